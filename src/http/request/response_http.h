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

// Returns a new empty HTTP response: status 200, no header fields, body length 0 with a body
// buffer of room for 1000 bytes, no cookie callback. A fetch fills it; the caller frees it with
// free_response_http. Null when no memory.
response_http* new_response_http(void);
// Frees response resp with its header field list, body and line buffers (the
// cookie callback's user data is the caller's); nothing for a null resp.
void free_response_http(response_http* resp);
// Status 200, no fields, empty line and body, length 0; a body buffer grown past
// 1000001 bytes is replaced by one with room for 1000000.
void clear_response_http(response_http* resp);

// Returns the HTTP status code of resp: the code of the last response read into it (such as 200
// or 404), the code set with set_status_response_http, or a code the client set for a failed
// fetch (400 for a request it could not make, 504 when the server did not answer in time); 200
// for a new or cleared response. resp must not be null.
int32_t get_status_response_http(response_http* resp);
// Sets the HTTP status code of resp to status (such as 404), as a server writing its answer
// does; any value is stored, with no check of its range. resp must not be null. Returns
// nothing.
void set_status_response_http(response_http* resp, int32_t status);
// Returns the list of header fields of resp, filled by the last response read into it (empty
// for a new or cleared response); read fields with get_field_header_http. The response owns the
// list: do not free it; it stays valid until resp is freed, and clearing the response empties
// it. resp must not be null.
header_http* get_header_response_http(response_http* resp);
// Returns the string that holds the body bytes of resp. The body's length is the one set for
// the response (get_body_length_response_http), not the string's, and the body may hold NUL
// bytes. The response owns the string: do not free it; it stays valid until resp is freed or
// cleared (clear_response_http replaces a buffer grown past 1000001 bytes with a new one). resp
// must not be null.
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
