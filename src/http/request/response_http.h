// response_http: the status, header fields and body of one answer. Reusable:
// clearing keeps the buffers unless the body grew past a million bytes.
//
// One holder, no reference count, no lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct header_http;
struct target_http;

// Called with a received Set-Cookie value: (target of the request, value, user data).
typedef int32_t (*cookie_callback_http)(target_http* target, const char* value, void* user);

struct response_http {
  int32_t status;
  header_http* header;
  d_string* body;
  uint64_t body_length;
  d_string* line;                 // each received head line
  cookie_callback_http callback;  // or null
  void* user;
};
static_assert(sizeof(response_http) == 56);
static_assert(offsetof(response_http, status) == 0);
static_assert(offsetof(response_http, header) == 8);
static_assert(offsetof(response_http, body) == 16);
static_assert(offsetof(response_http, body_length) == 24);
static_assert(offsetof(response_http, line) == 32);
static_assert(offsetof(response_http, callback) == 40);
static_assert(offsetof(response_http, user) == 48);

// Status 200, no fields, a body with room for 1000 bytes; null when no memory.
response_http* new_response_http(void);
// Frees response resp with its header field list, body and line buffers (the
// cookie callback's user data is the caller's); nothing for a null resp.
void free_response_http(response_http* resp);
// Status 200, no fields, empty line and body, length 0; a body buffer grown past
// 1000001 bytes is replaced by one with room for 1000000.
void clear_response_http(response_http* resp);

// The status code of the response (200 for a new or cleared one).
int32_t get_status_response_http(response_http* resp);
// Sets the status code of the response to status; no check of its range.
void set_status_response_http(response_http* resp, int32_t status);
// The list of header fields of the response. The response owns it: do not free
// it; it stays valid until resp is freed.
header_http* get_header_response_http(response_http* resp);
// The buffer that holds the response's body bytes; the body's length is the
// one set for the response, not the buffer's. The response owns it: do not free it;
// clear_response_http frees a buffer grown past 1000001 bytes and puts a new
// one in its place.
d_string* get_body_string_response_http(response_http* resp);
// Sets the length in bytes of resp's body, as the response reports it to
// readers. Nothing is checked: the body buffer must already hold that many bytes
// (write them through get_body_string_response_http). resp must not be null.
void set_body_length_response_http(response_http* resp, uint64_t length);
// The length in bytes of resp's body as last set (by a read or by
// set_body_length_response_http); 0 for a new or cleared response. resp must
// not be null.
uint64_t get_body_length_response_http(response_http* resp);
// The body bytes, with the length stored through length when given.
const char* get_body_response_http(response_http* resp, uint64_t* length);

// Sets the function that a read of resp calls for each Set-Cookie field
// received, as fn(target of the request, the field's value, user); its result
// is ignored. A null fn removes the callback. user is passed through, never
// freed. resp must not be null.
void set_cookie_callback_response_http(response_http* resp, cookie_callback_http fn, void* user);
// 1 when resp has a Set-Cookie callback set by
// set_cookie_callback_response_http, else 0. resp must not be null.
int32_t has_cookie_callback_response_http(response_http* resp);
// Calls resp's Set-Cookie callback with target, value and the user data set
// with it, and returns what the callback returns; returns 0 without calling
// anything when no callback is set. resp must not be null; target and value are
// passed on as given.
int32_t call_cookie_callback_response_http(response_http* resp, target_http* target, const char* value);
