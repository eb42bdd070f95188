// target_http: where a request is sent (scheme, host, port, path). Scheme codes
// here are 0 http, 1 https, 2 ftp, 3 ftps, with default ports 80, 443, 21, 990.
// The three further texts are created, cleared, copied and freed with the
// record; nothing in the client fills them.
//
// One holder, no reference count, no lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;

struct target_http {
  int32_t scheme;
  d_string* host;
  int32_t port;
  d_string* path;
  d_string* extra[3];
};
static_assert(sizeof(target_http) == 56);
static_assert(offsetof(target_http, scheme) == 0);
static_assert(offsetof(target_http, host) == 8);
static_assert(offsetof(target_http, port) == 16);
static_assert(offsetof(target_http, path) == 24);
static_assert(offsetof(target_http, extra) == 32);

enum : int32_t { TARGET_HTTP = 0, TARGET_HTTPS = 1, TARGET_FTP = 2, TARGET_FTPS = 3 };

// A new request target: scheme 0 (http), port 80, empty host, path and three
// spare texts; free it with free_target_http. Null when no memory.
target_http* new_target_http(void);
// Frees the request target t together with its host, path and three spare texts; texts read
// from it must not be used afterwards. Only for a target the caller made with new_target_http:
// a request frees its own. Nothing for a null t. Returns nothing.
void free_target_http(target_http* t);
// Returns target t to its new state: scheme 0 (http), port 80, empty host,
// path and spare texts (their memory is kept). t must not be null.
void clear_target_http(target_http* t);
// Makes target to a copy of target from: scheme, port, host, path and the three
// spare texts. Nothing for a null argument or when to and from are one target.
void copy_target_http(target_http* to, target_http* from);
// The default port of a target scheme (80 for unknown codes).
int32_t default_port_target_http(int32_t scheme);

// Sets scheme, host, port and path from a URL text: 1, or 0 when t is null or
// the text names a scheme other than http, https and ftp. No scheme means http.
// The host ends at "/", "?" or "#"; the path runs to the fragment, which is
// dropped ("http://h?q#f" gives host "h" and path "/?q").
int32_t set_target_from_url_http(target_http* t, const char* text);
// The URL text of t into out: 1, or 0 when t is null or its host or path is empty.
int32_t write_url_target_http(d_string* out, target_http* t);

// Returns the scheme code of the request target t: 0 http (also for a new or cleared target), 1
// https, 2 ftp, 3 ftps. Note that these codes differ from the URL object's scheme codes. t must
// not be null.
int32_t get_scheme_target_http(target_http* t);
// The request target's host name, without user information or port ("" when
// unset). The target owns the text; it stays valid until t changes or is freed.
const char* get_host_target_http(target_http* t);
// Returns the port number the request target t connects to: the port written in the URL text it
// was set from, else its scheme's default (80, 443, 21, 990); 80 for a new or cleared target. t
// must not be null.
int32_t get_port_target_http(target_http* t);
// The request target's path with its query, starting with "/" once a URL was
// set ("" for a new target). The target owns the text; it stays valid until t
// changes or is freed.
const char* get_path_target_http(target_http* t);
// Replaces the request target's path with a copy of path, kept as given (null
// empties it). Host, port and scheme stay.
void set_path_target_http(target_http* t, const char* path);
