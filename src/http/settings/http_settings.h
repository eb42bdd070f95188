// http_settings: the tunable values of one HTTP client state (retries,
// timeout, retry delay, largest body, redirect rule, user agent), their binary
// form and a dump. Plus two URL-text helpers the fetch paths share.
//
// One holder, no reference count, no lock.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;

struct http_settings {
  uint64_t retries;            // 0
  uint64_t timeout;            // seconds per wait, 15 (at most 4294967295)
  uint64_t retry_delay;        // seconds, 0
  uint64_t max_data_size;      // bytes, 10000000
  int32_t disallow_redirect;   // 0: redirects are followed
  d_string* user_agent;        // empty
  uint64_t transfer_timeout;   // seconds one whole exchange may take; 0: four times the timeout
};
static_assert(sizeof(http_settings) == 56);
static_assert(offsetof(http_settings, retries) == 0);
static_assert(offsetof(http_settings, timeout) == 8);
static_assert(offsetof(http_settings, retry_delay) == 16);
static_assert(offsetof(http_settings, max_data_size) == 24);
static_assert(offsetof(http_settings, disallow_redirect) == 32);
static_assert(offsetof(http_settings, user_agent) == 40);
static_assert(offsetof(http_settings, transfer_timeout) == 48);

// A new record of HTTP client settings: 0 retries, a 15-second timeout, no
// retry delay, bodies of at most 10000000 bytes, redirects followed, an empty
// user agent, no transfer timeout (four times the timeout). Freed with
// free_http_settings; null when no memory.
http_settings* new_http_settings(void);
// Frees the HTTP settings record s with its user-agent text; texts read from it must not be
// used afterwards. Only for a record the caller made with new_http_settings: a manager frees
// its own settings. Nothing for a null s. Returns nothing.
void free_http_settings(http_settings* s);

// How many times a request that failed (no answer, or a 5xx status other than
// 502 and 505) is sent again before giving up; 0 by default. s must not be null.
uint64_t get_retries_http_settings(http_settings* s);
// The seconds each wait of an exchange (connecting, each send, each read) may
// take before the exchange fails; 15 by default. s must not be null.
uint64_t get_timeout_http_settings(http_settings* s);
// The seconds waited before each retry of a failed request; 0 by default
// (retry at once). s must not be null.
uint64_t get_retry_delay_http_settings(http_settings* s);
// Returns the largest response body, in bytes, that a fetch with settings s takes: a body
// announced or found to be longer is not kept (the fetch then reports status 400 and notes "The
// size of file is too large: <n>" for an announced length). 10000000 by default; 0 means no
// limit. s must not be null.
uint64_t get_max_data_size_http_settings(http_settings* s);
// The whole-exchange time-out as set (0: four times the timeout).
uint64_t get_transfer_timeout_http_settings(http_settings* s);
// The User-Agent text sent with each request, owned by s until it is changed
// or freed; null when it is empty (the default: no User-Agent field is added).
// s must not be null.
const char* get_user_agent_http_settings(http_settings* s);
// 1 when redirects (3xx answers) are followed, the default; 0 after
// set_disallow_redirect_http_settings(s, non-zero), when a redirect answer is
// returned as it is. s must not be null.
int32_t is_redirect_allowed_http_settings(http_settings* s);

// Sets how many times a request that failed (no answer, or a 5xx status other than 502 and 505)
// is sent again, after the retry delay, before giving up; 0 sends it once. A followed redirect
// does not count as a retry. s must not be null. Returns nothing.
void set_retries_http_settings(http_settings* s, uint64_t n);
// Sets the seconds each wait of an exchange (connecting, each send, each read)
// may take before the exchange fails; values past 4294967295 are stored as
// 4294967295. s must not be null.
void set_timeout_http_settings(http_settings* s, uint64_t seconds);
// Seconds one whole exchange may take (at most 4294967295); 0: four times the timeout.
void set_transfer_timeout_http_settings(http_settings* s, uint64_t seconds);
// Sets the seconds waited before each retry of a failed request (0: retry at
// once). s must not be null.
void set_retry_delay_http_settings(http_settings* s, uint64_t seconds);
// Sets the largest response body taken, in bytes: a longer one (announced or
// received) makes the request fail with status 400. 0 means no limit;
// 10000000 by default. s must not be null.
void set_max_data_size_http_settings(http_settings* s, uint64_t bytes);
// Sets whether redirects are refused: non-zero returns a redirect answer (3xx)
// as it is, without following it; 0 (the default) follows up to the client's
// redirect limit. s must not be null.
void set_disallow_redirect_http_settings(http_settings* s, int32_t flag);
// Sets the User-Agent text sent with each request to a copy of text; null or
// "" removes it. When no memory is left the earlier text stays. s must not be null.
void set_user_agent_http_settings(http_settings* s, const char* text);

// Writes the settings s on stream f, little-endian: u64 retries, u64 timeout,
// u64 retry delay, u64 maximum body size, the user agent as a counted string
// (u32 capacity N, u32 length, then N bytes: the text and its NUL), u32 the
// redirect flag. A transfer timeout other than 0 travels in the high 32 bits
// of the timeout word, so that a record without one writes the bytes it always
// did and older forms read as having none. No result: a failed write is not
// told.
void write_http_settings(http_settings* s, FILE* f);
// A new record from that form; null when the stream is cut short, the user
// agent is malformed, or no memory.
http_settings* read_http_settings(FILE* f);
// The values, one per line, between two banner lines ("transfer timeout" only when set).
void dump_http_settings(http_settings* s, FILE* f);

// URL texts: 1 "http://", 2 "https://", 3 "ftp://", 4 "ftps://", 5 "mailto:",
// 6 "about:" (case ignored), else 0.
int32_t get_scheme_url_text_http(const char* text);
// Writes the host of a URL text into out (empty for mailto:, about: and texts
// without a known prefix), skipping "user:password@"; returns out's text.
const char* get_host_url_text_http(d_string* out, const char* text);
