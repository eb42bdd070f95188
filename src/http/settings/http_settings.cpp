// HTTP client settings and URL-text helpers.
#include "http/settings/http_settings.h"

#include <string.h>

#include "http/url/http_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/stream/stream.h"

using namespace http_text;

// Keeps the tunable values of an HTTP client in one heap record, moves them to and from a binary
// stream, prints them, and picks the scheme and host out of URL texts. A record is born zeroed, so
// only non-zero defaults are assigned. It owns its user-agent string, and neither creation nor
// reading hands out a record without one, which is why the getters and the writer use it
// unchecked. Writer and reader must keep the same field order.
http_settings* new_http_settings(void) {
  http_settings* s = (http_settings*)alloc_zeroed_mem(sizeof(http_settings));
  if (!s) return nullptr;
  s->timeout = 15;
  s->max_data_size = 10000000;
  s->user_agent = new_d_string(32);
  if (!s->user_agent) {
    free_mem(s);
    return nullptr;
  }
  return s;
}

// The string goes first, since its pointer lives in the record.
void free_http_settings(http_settings* s) {
  if (!s) return;
  free_d_string(s->user_agent);
  free_mem(s);
}

uint64_t get_retries_http_settings(http_settings* s) { return s->retries; }
uint64_t get_timeout_http_settings(http_settings* s) { return s->timeout; }
uint64_t get_retry_delay_http_settings(http_settings* s) { return s->retry_delay; }
uint64_t get_max_data_size_http_settings(http_settings* s) { return s->max_data_size; }
uint64_t get_transfer_timeout_http_settings(http_settings* s) { return s->transfer_timeout; }
// Gives the record's own buffer, not a copy, and turns an empty text into null.
const char* get_user_agent_http_settings(http_settings* s) {
  return s->user_agent->len ? s->user_agent->buf : nullptr;
}
int32_t is_redirect_allowed_http_settings(http_settings* s) { return s->disallow_redirect == 0 ? 1 : 0; }

void set_retries_http_settings(http_settings* s, uint64_t n) { s->retries = n; }
// The cap keeps the value within the low 32 bits used when written: 4294967296 becomes 4294967295
// instead of being masked to 0.
void set_timeout_http_settings(http_settings* s, uint64_t seconds) {
  s->timeout = seconds > UINT32_MAX ? UINT32_MAX : seconds;
}
// Capped because writing shifts it left by 32, where higher bits would be lost and 4294967296
// would come out as 0, meaning unset.
void set_transfer_timeout_http_settings(http_settings* s, uint64_t seconds) {
  s->transfer_timeout = seconds > UINT32_MAX ? UINT32_MAX : seconds;
}
void set_retry_delay_http_settings(http_settings* s, uint64_t seconds) { s->retry_delay = seconds; }
void set_max_data_size_http_settings(http_settings* s, uint64_t bytes) { s->max_data_size = bytes; }
void set_disallow_redirect_http_settings(http_settings* s, int32_t flag) { s->disallow_redirect = flag; }
void set_user_agent_http_settings(http_settings* s, const char* text) { put(s->user_agent, text); }

void write_http_settings(http_settings* s, FILE* f) {
  write_uint64_stream(f, s->retries);
  // The transfer timeout rides in the high half of the timeout word.
  uint64_t timeouts = s->timeout;
  // With a timeout of 15 and a transfer timeout of 60 the word is 60 * 2^32 + 15 = 257698037775.
  if (s->transfer_timeout) timeouts = (s->timeout & UINT32_MAX) | (s->transfer_timeout << 32);
  write_uint64_stream(f, timeouts);
  write_uint64_stream(f, s->retry_delay);
  write_uint64_stream(f, s->max_data_size);
  write_compact_d_string(f, s->user_agent, 0);
  write_uint32_stream(f, (uint32_t)s->disallow_redirect);
}

// Reads everything before allocating the record, so a short stream leaves at most the agent string
// to free.
http_settings* read_http_settings(FILE* f) {
  uint64_t v[4];
  for (uint64_t& x : v)
    if (!read_uint64_checked_stream(f, &x)) return nullptr;
  d_string* agent = read_d_string(f);
  if (!agent) return nullptr;
  uint32_t flag;
  if (!read_uint32_checked_stream(f, &flag)) {
    free_d_string(agent);
    return nullptr;
  }
  http_settings* s = (http_settings*)alloc_zeroed_mem(sizeof(http_settings));
  if (!s) {
    free_d_string(agent);
    return nullptr;
  }
  s->retries = v[0];
  // Undoes the packing: 257698037775 gives 15 here and 60 from the shift below.
  s->timeout = v[1] & UINT32_MAX;
  s->transfer_timeout = v[1] >> 32;
  s->retry_delay = v[2];
  s->max_data_size = v[3];
  // Ownership of the string passes to the record here; before this point each failure path frees
  // it.
  s->user_agent = agent;
  s->disallow_redirect = (int32_t)flag;
  return s;
}

void dump_http_settings(http_settings* s, FILE* f) {
  fputs("************ HTTP_SETTINGS ************\n", f);
  fprintf(f, "number of retries = %lu\n", (unsigned long)s->retries);
  fprintf(f, "timeout = %lu seconds\n", (unsigned long)s->timeout);
  if (s->transfer_timeout) fprintf(f, "transfer timeout = %lu seconds\n", (unsigned long)s->transfer_timeout);
  fprintf(f, "retry delay = %lu seconds\n", (unsigned long)s->retry_delay);
  fprintf(f, "max data size = %lu bytes\n", (unsigned long)s->max_data_size);
  // Prints the buffer directly because the getter returns null for an empty agent, which must not
  // reach %s.
  fprintf(f, "user agent = '%s'\n", s->user_agent->buf);
  fprintf(f, "disallow redirect = %d\n", s->disallow_redirect);
  fputs("************ HTTP_SETTINGS ************\n", f);
}

namespace {
// Position matters: a scheme code is the index plus one, and the host helper relies on the first
// four entries being the ones with a host.
constexpr const char* PREFIXES[] = {"http://", "https://", "ftp://", "ftps://", "mailto:", "about:"};
}  // namespace

int32_t get_scheme_url_text_http(const char* text) {
  if (!text) return 0;
  for (int32_t i = 0; i < 6; i++)
    if (starts_ci(text, PREFIXES[i])) return i + 1;
  return 0;
}

// Emptying out first makes each early return yield "".
const char* get_host_url_text_http(d_string* out, const char* text) {
  empty(out);
  int32_t code = get_scheme_url_text_http(text);
  if (code == 0 || code >= 5) return out->buf;
  const char* p = text + strlen(PREFIXES[code - 1]);
  // Limits the search for ":" and "@" to the part before the path, so those in a path or query are
  // not taken for a login.
  uint64_t end = strcspn(p, "/?#");
  // "user:password@" is skipped when a ":" comes before an "@", neither first.
  const char* colon = (const char*)memchr(p, ':', end);
  const char* at = (const char*)memchr(p, '@', end);
  if (colon && at && colon < at && colon != p && at != p) p = at + 1;
  put(out, p, strcspn(p, "/?#:"));
  return out->buf;
}
