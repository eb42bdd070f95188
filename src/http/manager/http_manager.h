// http_manager: the long-lived HTTP client state a crawler's fetch threads
// share: a cookie jar, an authorization jar, an optional http proxy, the
// settings, an optional logger and five callbacks. prepare_headers readies a
// request for a URL; the five request loops fetch it with connection reuse,
// retries, Basic and NTLM answers to 401 and 407, and redirects.
//
// Authorization values that reach their final state are kept under the
// request's origin: its host, and ":port" when the port is not the scheme's
// default. A redirect to another origin sends the value kept for that origin
// or none, never the previous one, and none at all from https to http.
//
// Redirects (300, 301, 302, 303, 307, 308 with a Location) are followed at
// once, up to HTTP_MAX_REDIRECTS hops, and count neither as retries nor wait
// the retry delay; 303 (and 301 or 302 after a POST) continue with a GET.
// Retries are for failed exchanges and the statuses that allow them. A
// Location whose scheme the client does not speak (anything but http and
// https; ftp and ftps only through a proxy) ends the loop, as does a request
// URL with such a scheme (status 400).
//
// A loop that ends without success for a reason of its own says why once,
// as a warning through the error handler: "Redirect loop: more than 20
// redirects, the last from <URL>", "Unsupported URL scheme "<scheme>" in
// <URL>", and for a last attempt whose exchange failed (status 504) the
// texts of report_failure_http (time-out, an answer that ends early, refused
// framing, a request that could not be sent). Statuses the server chose are
// not reported.
//
// The maximum data size bounds the bytes actually read in every framing;
// a body that passes it ends the fetch with status 400. Each exchange takes
// at most the settings' transfer timeout (four times the timeout when 0).
//
// Log lines (INFO, module "HTTP_MANAGER") show URLs without user name and
// password. write_http_manager's form holds the authorization jar's values
// and the cookies in clear: its files must be private.
//
// The loops take no lock on the manager: the jars guard themselves; the
// settings, proxy, logger and callbacks are set before fetches start.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct auth_scheme_http;
struct authorization_jar_http;
struct cookie_jar_http;
struct d_string;
struct http_settings;
struct logger;
struct request_http;
struct response_http;
struct scratch_pool;

// Called with a parsed 401 (or 407) challenge: fills the scheme's credentials.
typedef void (*auth_callback_http)(request_http* req, auth_scheme_http* scheme, void* user);
// Called before each send.
typedef void (*start_callback_http)(request_http* req, void* user);
// Called after each attempt that got as far as sending.
typedef void (*end_callback_http)(request_http* req, response_http* resp, void* user);
// Decides after the head whether the body is read: 0 skips it (status 400).
typedef int32_t (*filter_callback_http)(request_http* req, response_http* resp, void* user);

// Redirect hops one request loop follows.
constexpr uint32_t HTTP_MAX_REDIRECTS = 20;

struct http_manager {
  cookie_jar_http* cookie_jar;
  authorization_jar_http* auth_jar;
  d_string* proxy_host;        // empty: no proxy
  int32_t proxy_port;
  http_settings* settings;
  logger* log;                 // the holder's, or null: nothing is logged
  auth_callback_http auth;
  void* auth_user;
  auth_callback_http proxy_auth;
  void* proxy_auth_user;
  filter_callback_http filter;
  void* filter_user;
  start_callback_http start;
  void* start_user;
  end_callback_http end;
  void* end_user;
};
static_assert(sizeof(http_manager) == 128);
static_assert(offsetof(http_manager, cookie_jar) == 0);
static_assert(offsetof(http_manager, auth_jar) == 8);
static_assert(offsetof(http_manager, proxy_host) == 16);
static_assert(offsetof(http_manager, proxy_port) == 24);
static_assert(offsetof(http_manager, settings) == 32);
static_assert(offsetof(http_manager, log) == 40);
static_assert(offsetof(http_manager, auth) == 48);
static_assert(offsetof(http_manager, auth_user) == 56);
static_assert(offsetof(http_manager, proxy_auth) == 64);
static_assert(offsetof(http_manager, proxy_auth_user) == 72);
static_assert(offsetof(http_manager, filter) == 80);
static_assert(offsetof(http_manager, filter_user) == 88);
static_assert(offsetof(http_manager, start) == 96);
static_assert(offsetof(http_manager, start_user) == 104);
static_assert(offsetof(http_manager, end) == 112);
static_assert(offsetof(http_manager, end_user) == 120);

// Returns a new HTTP client manager: an empty cookie jar and authorization jar, no proxy (empty
// host, port 0), settings with their defaults (0 retries, a 15-second timeout, bodies up to
// 10000000 bytes, redirects followed, no user agent), and no logger, filter, authorization or
// progress callbacks. The caller frees it with free_http_manager. Null when no memory.
http_manager* new_http_manager(void);
// Frees manager m with its cookie jar, authorization jar, proxy host and
// settings; the logger and the callbacks' user data stay the caller's.
// Nothing for a null m.
void free_http_manager(http_manager* m);

// Frees the manager's present cookie jar and takes jar as its own (the manager
// frees it from then on); nothing when jar is already the manager's.
void set_cookie_jar_http_manager(http_manager* m, cookie_jar_http* jar);
// Frees the manager's present HTTP settings and takes settings as its own (the
// manager frees them from then on); nothing when settings are already the
// manager's.
void set_settings_http_manager(http_manager* m, http_settings* settings);
// Sends the manager's requests through the proxy at host and port (a copy of
// host is kept); a null or empty host sends them directly.
void set_proxy_http_manager(http_manager* m, const char* host, int32_t port);
// Sets the function called, with the request, the scheme parsed from a
// server's 401 challenge and user, to fill the scheme's credentials before the
// request is sent again. Null removes it.
void set_auth_callback_http_manager(http_manager* m, auth_callback_http fn, void* user);
// Sets the function called, with the request, the scheme parsed from a
// proxy's 407 challenge and user, to fill the scheme's credentials before the
// request is sent again. Null removes it.
void set_proxy_auth_callback_http_manager(http_manager* m, auth_callback_http fn, void* user);
// Sets the function called, with the request and user, before each send of the
// manager's request loops; null removes it.
void set_start_callback_http_manager(http_manager* m, start_callback_http fn, void* user);
// Sets the function called, with the request, the response and user, after
// each attempt of the manager's request loops that got as far as sending;
// null removes it.
void set_end_callback_http_manager(http_manager* m, end_callback_http fn, void* user);
// Sets the function called, with the request, the response and user, once a
// response's head is read: its 0 skips the body (status 400). Null removes it.
void set_filter_callback_http_manager(http_manager* m, filter_callback_http fn, void* user);
// Returns the cookie jar of manager m, which its fetches send cookies from and store received
// cookies in. The manager owns it: do not free it; it stays valid until the manager takes
// another jar or is freed. m must not be null.
cookie_jar_http* get_cookie_jar_http_manager(http_manager* m);
// Returns the HTTP settings of manager m (retries, timeouts, largest body, redirect rule, user
// agent), which the caller may change in place before fetches start. The manager owns them: do
// not free them; they stay valid until the manager takes other settings or is freed. m must not
// be null.
http_settings* get_settings_http_manager(http_manager* m);
// Returns the port of the HTTP proxy that manager m sends its requests through, as last set
// with set_proxy_http_manager (0 for a new manager); it is used only while a proxy host is set.
// m must not be null.
int32_t get_proxy_port_http_manager(http_manager* m);

// Clears req, sets it to the URL text and the standard fields (Accept,
// Proxy-Connection, Connection, User-Agent, Cookie, Authorization,
// Proxy-Authorization), the absolute form with a proxy and the timeouts. 1.
int32_t prepare_headers_http_manager(request_http* req, http_manager* m, const char* url_text, scratch_pool* pool);

// The request loops: 1 when the final status is 2xx or 304, else 0; the
// response keeps the last status, fields and body.
int32_t delete_url_http_manager(http_manager* m, request_http* req, response_http* resp, scratch_pool* pool);
// Fetches with GET the URL of request req (method set here), which must be
// first prepared by prepare_headers_http_manager(req, m, url, pool); pool
// may be null. Reuses the manager's open connection, retries failures as the
// settings say, answers 401 and 407 through the authorization callbacks and
// follows redirects (unless disallowed); Set-Cookie fields go into the
// manager's cookie jar. Returns 1 when the final status is 2xx or 304, else 0;
// resp keeps the last status, fields and body (400 for a refused or oversized
// answer, 504 when the server gave none, which is also reported as a warning).
int32_t get_url_http_manager(http_manager* m, request_http* req, response_http* resp, scratch_pool* pool);
// Asks with HEAD for the head only of the URL of request req (method set
// here), which must be first prepared by prepare_headers_http_manager(req, m, url, pool); pool
// may be null. Reuses the manager's open connection, retries failures as the
// settings say, answers 401 and 407 through the authorization callbacks and
// follows redirects (unless disallowed); Set-Cookie fields go into the
// manager's cookie jar. Returns 1 when the final status is 2xx or 304, else 0;
// resp keeps the last status, fields and body (400 for a refused or oversized
// answer, 504 when the server gave none, which is also reported as a warning).
int32_t head_url_http_manager(http_manager* m, request_http* req, response_http* resp, scratch_pool* pool);
// Sends with POST the length bytes at body (copied into req; null sends none)
// to the URL of request req, which must be first prepared by prepare_headers_http_manager(req, m, url, pool); pool
// may be null. Reuses the manager's open connection, retries failures as the
// settings say, answers 401 and 407 through the authorization callbacks and
// follows redirects (unless disallowed); Set-Cookie fields go into the
// manager's cookie jar. Returns 1 when the final status is 2xx or 304, else 0;
// resp keeps the last status, fields and body (400 for a refused or oversized
// answer, 504 when the server gave none, which is also reported as a warning).
// A body that cannot be copied for lack of memory (reported by the memory layer,
// code 2) is not sent: 0 with status 400.
int32_t post_url_http_manager(http_manager* m, request_http* req, response_http* resp, const void* body,
                              uint32_t length, scratch_pool* pool);
// Sends with PUT the length bytes at body (copied into req; null sends none)
// to the URL of request req, which must be first prepared by prepare_headers_http_manager(req, m, url, pool); pool
// may be null. Reuses the manager's open connection, retries failures as the
// settings say, answers 401 and 407 through the authorization callbacks and
// follows redirects (unless disallowed); Set-Cookie fields go into the
// manager's cookie jar. Returns 1 when the final status is 2xx or 304, else 0;
// resp keeps the last status, fields and body (400 for a refused or oversized
// answer, 504 when the server gave none, which is also reported as a warning).
// A body that cannot be copied for lack of memory (reported by the memory layer,
// code 2) is not sent: 0 with status 400.
int32_t put_url_http_manager(http_manager* m, request_http* req, response_http* resp, const void* body,
                             uint32_t length, scratch_pool* pool);

// The cookie jar, proxy host (write_d_string form), u32 proxy port, the
// settings and the authorization jar, each in its own form.
void write_http_manager(http_manager* m, FILE* f);
// A new manager from that form (no logger, no callbacks); null when any part
// is cut short or malformed, or no memory.
http_manager* read_http_manager(FILE* f);
// Writes a readable description of manager m to stream f for debugging: a
// banner line, the proxy, the cookie jar (value sizes only), the settings, the
// authorization jar, whether each callback is set, and the banner again. m and
// f must not be null.
void dump_http_manager(http_manager* m, FILE* f);
