// Page download over HTTP/1.0: one call that fetches a request's target
// (directly or through an http proxy, with a CONNECT tunnel for https), the
// connection steps a retry loop composes, and a plain-socket client for http
// targets. One request per connection; a body without length ends when the
// server closes. No redirects, retries or content decoding here.
//
// Answers are read as HTTP/1.1 frames them: the first line must be a status
// line ("HTTP/d.d", a blank, three digits; blank lines before it are passed
// over), interim 1xx heads before the final one are read past, field values
// lose the blanks around them, and a folded line continues its field. The
// body: none for HEAD, 1xx, 204 and 304; chunked when Transfer-Encoding ends
// in "chunked" (Content-Length then ignored, the connection not reused);
// until the close for any other Transfer-Encoding; else Content-Length bytes
// when every Content-Length field holds one plain 64-bit number; else until
// the close. A Content-Length that is not a number or disagrees with another,
// a chunk size line that is not hexadecimal (with an optional ";" extension)
// or beyond 32 bits, chunk data not followed by its line end, a body shorter
// than announced or cut before its last chunk, and a body that ends because a
// wait or the deadline ran out rather than because the peer closed, are
// short bodies: status 500, body emptied, result 0. So is a body that memory
// ran out for.
//
// Hostile peers: head lines are capped at 64 KiB and heads at 1,000 fields;
// bodies grow as bytes arrive and are never sized from Content-Length. Every
// wait is bounded by the request's timeout (15 s when 0), and the whole
// exchange, from the connection to the last body byte, by its transfer
// timeout (four times the timeout unless set): a peer that trickles bytes
// cannot hold a fetch longer.
//
// Through a proxy a CONNECT carries only Host, User-Agent and
// Proxy-Authorization; a request sent directly or inside a tunnel carries no
// Proxy-Authorization. TLS connections always verify the chain and the
// target host's name.
//
// Messages go to the engine's trace stream. A fetch that fails for a time-out,
// a cut answer, refused framing or a scheme the client does not speak also
// says so once through the error handler, as a warning (report_failure_http).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct request_http;
struct response_http;
struct target_http;
struct tls_connection_http;
struct cookie_jar_http;

// The connection one request travels on, made by open_channel_http and freed
// by close_channel_http (which leaves the socket open for its owner).
struct channel_http {
  int32_t socket;
  int32_t scheme;                // the target's scheme code
  tls_connection_http* tls;      // https and ftps; null otherwise
  uint32_t timeout;              // seconds per wait
  uint32_t no_memory;            // 1 once bytes were lost for want of memory
  d_string* buffer;              // bytes received and not yet used
  uint64_t pos;                  // first unused byte of buffer
  uint64_t deadline;             // monotonic microseconds the exchange ends by; 0: none
  uint32_t ended;                // CHANNEL_* once no more bytes come
  uint32_t no_reuse;             // 1 when the connection must not carry another exchange
  d_string* field;               // the field being read, until its folded lines are in
  uint32_t exchanges;            // requests sent on it
  uint32_t failure;              // HTTP_FAILURE_*: why the last exchange on it failed
};
static_assert(sizeof(channel_http) == 72);
static_assert(offsetof(channel_http, socket) == 0);
static_assert(offsetof(channel_http, tls) == 8);
static_assert(offsetof(channel_http, timeout) == 16);
static_assert(offsetof(channel_http, buffer) == 24);
static_assert(offsetof(channel_http, pos) == 32);
static_assert(offsetof(channel_http, deadline) == 40);
static_assert(offsetof(channel_http, ended) == 48);
static_assert(offsetof(channel_http, no_reuse) == 52);
static_assert(offsetof(channel_http, field) == 56);
static_assert(offsetof(channel_http, exchanges) == 64);
static_assert(offsetof(channel_http, failure) == 68);

// Why a channel gives no more bytes.
enum : uint32_t {
  CHANNEL_OPEN = 0,
  CHANNEL_CLOSED = 1,     // the peer closed
  CHANNEL_OUT_OF_TIME = 2,  // a wait or the exchange's deadline ran out
  CHANNEL_FAILED = 3,     // a receive failed
};

// Why an exchange failed, kept in its channel until the next exchange starts.
enum : uint32_t {
  HTTP_FAILURE_NONE = 0,
  HTTP_FAILURE_TIME = 1,     // a wait or the exchange's deadline ran out
  HTTP_FAILURE_CUT = 2,      // the peer closed (or a receive failed) before the answer ended
  HTTP_FAILURE_FRAMING = 3,  // a status line, field, length or chunk the client refuses
  HTTP_FAILURE_MEMORY = 4,   // memory ran out (the memory layer has reported it)
  HTTP_FAILURE_SEND = 5,     // the request could not be sent: the connection is gone
};

// Reports, as a warning through the error handler, why an exchange with
// host:port failed: "Timed out waiting for server %s:%d", "Response from
// server %s:%d ends early: the connection closed", "Response from server %s:%d
// refused: malformed framing", "Request to server %s:%d could not be sent".
// Nothing for HTTP_FAILURE_NONE and HTTP_FAILURE_MEMORY.
void report_failure_http(uint32_t failure, const char* host, int32_t port);
// Reports "Unsupported URL scheme \"%s\" in %s" with the scheme of url_text
// (the text shown without user name and password): the client speaks http
// and https, and ftp or ftps only through an http proxy.
void report_unsupported_scheme_http(const char* url_text);
// The scheme name of a URL reference (RFC 3986: a letter, then letters,
// digits, "+", "-" and "." up to a ":") into out, lower case; 0 when the
// reference has none (a relative reference) or it does not fit cap bytes.
int32_t scheme_name_http(const char* text, char* out, uint64_t cap);

// Fetches the request's target into resp: the status code, or 0 when no
// complete response was obtained. tls is needed for https and ftps; proxy is
// an http proxy URL text or null.
// An ftp or ftps target without a proxy is refused as "Input URL is not http or
// https protocol." (an http proxy fetches those; the client itself speaks no FTP).
int32_t download_url_http(request_http* req, response_http* resp, tls_connection_http* tls, const char* proxy);

// A channel over sock for the request's target (through a CONNECT tunnel when
// through_proxy is set and the target is https or ftps); null on failure.
channel_http* open_channel_http(request_http* req, response_http* resp, tls_connection_http* tls,
                                int32_t through_proxy, int32_t sock);
// Builds and sends the request text: 1 when all of it went out, else 0. The
// exchange's deadline starts here (and at open_channel_http, for the tunnel
// and the handshake).
int32_t send_request_channel_http(request_http* req, response_http* resp, channel_http* ch);
// Reads status line and fields: 1 at the empty line, 0 when the channel failed first.
int32_t read_header_channel_http(request_http* req, response_http* resp, channel_http* ch);
// Reads the response body the head already read into resp announces (Content-Length, chunked or
// up to the close) from the channel ch into resp's body, and sets the body length; a HEAD
// request and 1xx, 204 and 304 answers have none. Returns resp's status code; 0 when ch is null
// or the body came short, timed out, was malformed or memory ran out (resp's body is then
// emptied and its status set to 500; nothing is reported).
int32_t read_body_channel_http(request_http* req, response_http* resp, channel_http* ch);
// read_body_channel_http with at most limit body bytes (0: no limit): a body
// that passes it (in any framing) stops there with -1, *read the bytes read,
// the body emptied.
int32_t read_body_limited_channel_http(request_http* req, response_http* resp, channel_http* ch, uint64_t limit,
                                       uint64_t* read);
// Reads a whole answer to req from the open channel ch into resp: the status
// line and header fields, then the body they announce (fixed length, chunked
// or up to the close). Returns the status code, or 0 when the head or the
// body was cut short or the channel failed (resp then holds what arrived).
// All three must not be null; ch comes from open_channel_http.
int32_t read_response_channel_http(request_http* req, response_http* resp, channel_http* ch);
// Ends the exchange on channel ch: shuts its TLS session down when it has one (https, or a
// tunnel to one), then frees the channel. The socket stays open and the TLS connection stays
// allocated: close and free them yourself. req and resp are not used. Nothing for a null ch.
// Returns nothing.
void close_channel_http(request_http* req, response_http* resp, channel_http* ch);

// Reads a chunked body into resp (trailer fields join its head): the body
// bytes, or -1 when the body was cut before its last chunk, a size line is
// malformed or does not fit 32 bits, or chunk data is not followed by its line end.
int64_t read_chunked_body_http(response_http* resp, channel_http* ch);

// Plain-socket client, http targets only (400 otherwise). The timeout is 15 s
// with quick set, else the request's timeout field as it stands.
// Sends the request over a new socket kept in the request: 200 or 400.
int32_t send_request_socket_http(request_http* req, int32_t quick);
// Reads the response from the request's socket, then closes it: the status,
// 400 without a connected socket, 408 when the head stops short.
int32_t read_response_socket_http(request_http* req, response_http* resp, int32_t quick);
// Sends req to its http target over a new plain socket and reads the answer
// into resp (cleared first), then closes the socket. Each wait is bounded by
// 15 seconds when quick is nonzero, else by the request's timeout field as it
// stands. Returns the response's status; 400 when req is null, its target is
// not http, its text cannot be built, or the connection or the send fails;
// 408 when the response's head stops short.
int32_t send_read_request_http(request_http* req, response_http* resp, int32_t quick);
// Sends req to its http target over a new plain socket and reads the answer
// into resp (cleared first), then closes the socket; each wait is bounded by
// the request's own timeout. Returns the response's status: 400 when req is
// null, its target is not http, its text cannot be built, or the connection or
// the send fails; 408 when the answer's head stops short. https needs the
// http_manager request loops.
int32_t execute_request_http(request_http* req, response_http* resp);

// The Set-Cookie callback an http_manager installs in its responses (user
// data: the manager): parses the value against the target's URL and adds the
// cookie to the manager's cookie jar. 1 when added.
int32_t store_cookie_callback_http(target_http* target, const char* value, void* manager);
