// request_http: one HTTP/1.0 request (target, URL, method, header fields, body)
// and the exact bytes that will be sent; plus the server-side reader that fills
// a request from a socket. Reusable: clearing returns it to its new state.
//
// One holder, no reference count, no lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct header_http;
struct target_http;
struct url_http;

enum : int32_t {
  HTTP_GET = 0,
  HTTP_HEAD = 1,
  HTTP_PUT = 2,
  HTTP_POST = 3,
  HTTP_CONNECT = 4,
  HTTP_DELETE = 5,
};

struct request_http {
  target_http* target;
  url_http* url;
  int32_t method;
  header_http* header;
  uint32_t timeout;      // seconds; 0 means 15
  uint32_t body_length;
  d_string* body;
  d_string* text;        // built by build_text_request_http
  int32_t socket;        // -1 when none is open
  int32_t absolute;      // 1: the request line names the whole URL (for a proxy)
  uint32_t transfer_timeout;  // seconds one whole exchange may take; 0: four times the timeout
};
static_assert(sizeof(request_http) == 72);
static_assert(offsetof(request_http, target) == 0);
static_assert(offsetof(request_http, url) == 8);
static_assert(offsetof(request_http, method) == 16);
static_assert(offsetof(request_http, header) == 24);
static_assert(offsetof(request_http, timeout) == 32);
static_assert(offsetof(request_http, body_length) == 36);
static_assert(offsetof(request_http, body) == 40);
static_assert(offsetof(request_http, text) == 48);
static_assert(offsetof(request_http, socket) == 56);
static_assert(offsetof(request_http, absolute) == 60);
static_assert(offsetof(request_http, transfer_timeout) == 64);

// Largest body read_request_http accepts.
constexpr uint32_t HTTP_BODY_CAP = 10000000;

// Returns a new HTTP/1.0 request in its cleared state: target and URL empty (scheme http, port
// 80), no header fields, empty body and text, method GET, timeout 30 seconds, transfer timeout
// 0, socket -1, not absolute. Give it an address with set_url_request_http; the caller frees it
// with free_request_http. Null when no memory.
request_http* new_request_http(void);
// Frees the request req with everything it owns: its target, URL object, header field list,
// body and built text (objects read from it with the getters go too). An open socket is not
// closed. Nothing for a null req. Returns nothing.
void free_request_http(request_http* req);
// Cleared target and URL, no fields, empty body and text, method GET, timeout 30,
// transfer timeout 0, socket -1, absolute flag 0.
void clear_request_http(request_http* req);

// Sets the address req is sent to: clears its target and URL object, then parses
// the URL text into both. Returns 1, or 0 when text is null or names a scheme
// other than http, https and ftp (no scheme means http); the URL object is
// filled either way. req must not be null.
int32_t set_url_request_http(request_http* req, const char* text);
// Stores a copy of the length bytes at bytes as the body req sends (a null
// bytes gives an empty body); the earlier body is replaced. Returns 1 when the
// body was stored. Returns 0 with nothing changed for a null req (warned
// "Condition failed: req != NULL", code 1) and, unreported, for a method other
// than PUT and POST (set the method first; such a request sends no body).
// Returns 0 when no memory is left for the copy (reported by the memory layer,
// code 2), with the body left empty rather than the earlier one.
int32_t set_body_request_http(request_http* req, const void* bytes, uint32_t length);
// Adds key (and "=" value when given) CGI-escaped to the target path after "?"
// or "&", and the unescaped pair to the URL object. Null request or key warns.
void add_cgi_param_request_http(request_http* request, const char* key, const char* value);
// Builds the HTTP/1.0 text of req into its own text buffer (read it with
// get_text_request_http): the request line (the target's host and port for
// CONNECT, the whole http or ftp URL when the request is marked absolute for a
// proxy, else the path), a Host field set in the request's header, every header
// field, and for PUT and POST with a body its Content-Length and the body.
// Path bytes from 0x00 to 0x20 and from 0x7F to 0xFF go out as "%XX". The text
// stays empty for an unknown method, when memory runs out, and for a header
// name or value holding CR or LF or a host holding CR, LF, a blank or "/": such
// a request cannot be sent.
void build_text_request_http(request_http* req);
// The request text (request line, header fields and body) that the last
// build_text_request_http made for req, owned by req until it is built again or
// cleared; "" before a build or when the build refused. The body may hold NUL
// bytes: take the length from get_text_length_request_http. req must not be null.
const char* get_text_request_http(request_http* req);
// The length in bytes of the request text that the last build_text_request_http
// made for req, body included; 0 before a build or when the build refused. req
// must not be null.
uint64_t get_text_length_request_http(request_http* req);

// The seconds req waits at most for each step of an exchange (connecting, each
// send, each read): the value set, 30 for a new or cleared request, and 15 when
// it was set to 0. req must not be null.
uint32_t get_timeout_request_http(request_http* req);
// Sets the seconds req waits at most for each step of an exchange (connecting,
// each send, each read); 0 means 15 seconds. It also bounds a server-side read
// into req. req must not be null.
void set_timeout_request_http(request_http* req, uint32_t seconds);
// The seconds one whole exchange (connection, request, head and body) may
// take, however the peer paces its bytes: the transfer timeout when set, else
// four times get_timeout_request_http (60 s for the 15 s default).
uint64_t get_transfer_timeout_request_http(request_http* req);
// Sets the seconds one whole exchange may take (0: four times the timeout).
void set_transfer_timeout_request_http(request_http* req, uint32_t seconds);
// The method code of req: HTTP_GET (0, the default), HTTP_HEAD, HTTP_PUT,
// HTTP_POST, HTTP_CONNECT or HTTP_DELETE, or a code read from a client's
// request line. req must not be null.
int32_t get_method_request_http(request_http* req);
// Sets the method code req is built and sent with: HTTP_GET, HTTP_HEAD,
// HTTP_PUT, HTTP_POST, HTTP_CONNECT or HTTP_DELETE. Any other code is stored,
// and the next build then leaves the request text empty. req must not be null.
void set_method_request_http(request_http* req, int32_t method);
// The header field list of req (owned by req: never free it), to which a host
// adds the fields to send; the next build writes them after the request line.
// req must not be null.
header_http* get_header_request_http(request_http* req);
// Returns the URL object of req, filled by set_url_request_http from the URL text given (empty
// for a new or cleared request). The request owns it: do not free it; it stays valid until req
// is freed, and its content changes when the request is cleared or given another URL. req must
// not be null.
url_http* get_url_request_http(request_http* req);
// Returns the target of req: the scheme, host, port and path set_url_request_http took from the
// URL text, which the request connects to and names in its request line (scheme http, port 80,
// empty host and path for a new or cleared request). The request owns it: do not free it; it
// stays valid until req is freed. req must not be null.
target_http* get_target_request_http(request_http* req);
// Non-zero: the request line of req names the whole URL ("GET http://host/path
// HTTP/1.0"), as a proxy needs; 0 (the default): only the path. Takes effect at
// the next build. req must not be null.
void set_absolute_request_http(request_http* req, int32_t flag);

// Server side: clears req and reads a request head (and a body of Content-Length
// bytes) from sock, all within the timeout req carried when called (30 s for a
// cleared request). 1, or 0 with req cleared when the socket is not connected,
// the time runs out, the peer leaves before the end, a line exceeds 64 KiB,
// more than 1,000 fields come, or Content-Length is not a plain number, is
// given twice with two values, or exceeds 10,000,000. Field values lose the
// blanks around them ("Host:h" and "Host: h" alike).
int32_t read_request_http(request_http* req, int32_t sock);
