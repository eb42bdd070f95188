// Header list.
#include "http/header/header_http.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "platform/time_win.h"
#include "http/url/http_text.h"
#include "memory/mem/mem.h"
#include "base/date/parse_time.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

using namespace http_text;

namespace {

// Keeps the header fields of a message as name and value strings side by side in one string list,
// and converts dates, lengths and codings to and from their text. Lookups, replacements and
// removals by name go through one linear search that ignores case. The typed date and length
// getters answer from a cache when it is not zero, otherwise they parse the field and store the
// result. Generic edits do not touch those caches, so a typed value read earlier survives them
// until a typed setter or a clear. The framing checks for length and chunking skip the caches and
// walk the fields themselves.
constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Both tables are indexed straight from tm_wday and tm_mon, so Sunday and January must stay at 0.
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const char* name_at(const header_http* h, uint32_t i) { return get_d_strings(nullptr, h->fields, 2 * i); }
const char* value_at(const header_http* h, uint32_t i) { return get_d_strings(nullptr, h->fields, 2 * i + 1); }

// The result is 64 bits wide so that -1 stays distinct from every 32-bit field number. The first
// match wins when a name repeats.
int64_t find(const header_http* h, const char* name) {
  for (uint32_t i = 0; i < h->count; i++)
    if (equal_ci(name_at(h, i), name)) return i;
  return -1;
}

int32_t get_text(header_http* h, const char* name, d_string* out) { return get_field_header_http(h, name, out); }

// A text that does not parse is cached as 4294967295, which is not zero, so it is parsed only
// once. A date of exactly 0 looks like an empty cache and is parsed again on each call.
uint32_t get_date(header_http* h, const char* name, int64_t* cache) {
  if (*cache != 0) return (uint32_t)*cache;
  const char* value = find_field_header_http(h, name);
  if (!value) return 0;
  put(h->scratch, value);
  *cache = (int64_t)(uint32_t)parse_date_http(h->scratch->buf);
  return (uint32_t)*cache;
}

// The cache is filled directly, so a following getter returns t cut to 32 bits without parsing the
// text just written.
void set_date(header_http* h, const char* name, int64_t* cache, int64_t t) {
  *cache = t;
  d_string* text = new_d_string(40);
  if (!text) return;
  if (format_date_http(text, t)) set_field_header_http(h, name, text->buf);
  free_d_string(text);
}

}  // namespace

header_http* new_header_http(void) {
  header_http* h = (header_http*)alloc_zeroed_mem(sizeof(header_http));
  if (!h) return nullptr;
  h->fields = new_d_strings(16);
  h->scratch = new_d_string(32);
  // The block starts zeroed, so a part that was not made is null and free_header_http can take the
  // half-built list.
  if (!h->fields || !h->scratch) {
    free_header_http(h);
    return nullptr;
  }
  return h;
}

void free_header_http(header_http* h) {
  if (!h) return;
  // The test is needed because the owner is read through fields itself.
  if (h->fields) free_d_strings(h->fields, h->fields->owner);
  free_d_string(h->scratch);
  free_mem(h);
}

void clear_header_http(header_http* h) {
  clear_d_strings(h->fields);
  h->count = 0;
  h->date = 0;
  h->last_modified = 0;
  h->content_length = 0;
  empty(h->scratch);
}

int32_t set_field_header_http(header_http* h, const char* name, const char* value) {
  if (!name) return 0;
  if (!value) value = "";
  int64_t i = find(h, name);
  if (i < 0) return add_field_header_http(h, name, value);
  // The value may be a field of this list: it is copied before the list changes.
  d_string* copy = new_copy_d_string(value);
  if (!copy) return 0;
  int32_t ok = set_d_strings(h->fields, (uint32_t)(2 * i), name) && set_d_strings(h->fields, (uint32_t)(2 * i + 1), copy->buf);
  free_d_string(copy);
  return ok;
}

int32_t add_field_header_http(header_http* h, const char* name, const char* value) {
  if (!name) return 0;
  if (!value) value = "";
  // The string count before the pair is kept so that a failed append can be rolled back. A name
  // left without its value would shift every later pair off its even and odd places.
  uint32_t count = h->fields->count;
  if (append_d_strings(h->fields, name) == 100000000u || append_d_strings(h->fields, value) == 100000000u) {
    while (h->fields->count > count) remove_d_strings(h->fields, h->fields->count - 1);
    return 0;
  }
  h->count++;
  return 1;
}

void remove_field_header_http(header_http* h, const char* name) {
  if (!name) return;
  // The search starts afresh after each removal, because the fields behind the removed one have
  // moved down.
  for (int64_t i; (i = find(h, name)) >= 0;) {
    // The value goes first: removing the name first would move the value to 2i and make 2i + 1
    // point at the next field's name.
    remove_d_strings(h->fields, (uint32_t)(2 * i + 1));
    remove_d_strings(h->fields, (uint32_t)(2 * i));
    h->count--;
  }
}

const char* find_field_header_http(header_http* h, const char* name) {
  if (!name) return nullptr;
  int64_t i = find(h, name);
  return i < 0 ? nullptr : value_at(h, (uint32_t)i);
}

int32_t get_field_header_http(header_http* h, const char* name, d_string* out) {
  const char* value = find_field_header_http(h, name);
  if (!value) return 0;
  if (out) put(out, value);
  return 1;
}

int32_t get_all_fields_header_http(header_http* h, const char* name, d_strings* out) {
  if (!name || !out) return 0;
  int32_t n = 0;
  for (uint32_t i = 0; i < h->count; i++)
    if (equal_ci(name_at(h, i), name) && set_d_strings(out, (uint32_t)n, value_at(h, i))) n++;
  return n;
}

int32_t has_field_header_http(header_http* h, const char* name) { return find_field_header_http(h, name) ? 1 : 0; }

void write_header_http(header_http* h, d_string* out) {
  for (uint32_t i = 0; i < h->count; i++) {
    add(out, name_at(h, i));
    add(out, ": ", 2);
    add(out, value_at(h, i));
    add(out, "\r\n", 2);
  }
}

int64_t parse_date_http(const char* text) {
  // The reader lets a missing year pass; a year still at the mark was not there.
  constexpr int32_t NO_YEAR = INT32_MIN;
  tm_win w;
  memset(&w, 0, sizeof w);
  // A zeroed tm_year would mean 1900, a valid year, so the mark has to lie outside any real one.
  w.tm_year = NO_YEAR;
  if (!parse_time_string(text, "%a, %e %b %Y %T", &w)) {
    // Only the time went wrong: the date up to the year still counts.
    memset(&w, 0, sizeof w);
    // The memset also wiped the mark, so it is set again. With the time fields at zero the result
    // is midnight: "Sun, 06 Nov 1994" gives 784080000, while with 08:49:37 it gives 784111777.
    w.tm_year = NO_YEAR;
    if (!parse_time_string(text, "%a, %e %b %Y", &w)) return -1;
  }
  if (w.tm_year == NO_YEAR) return -1;
  struct tm t;
  memset(&t, 0, sizeof t);
  t.tm_sec = w.tm_sec;
  t.tm_min = w.tm_min;
  t.tm_hour = w.tm_hour;
  t.tm_mday = w.tm_mday;
  t.tm_mon = w.tm_mon;
  t.tm_year = w.tm_year;
  int64_t seconds = (int64_t)timegm(&t);
  // Second 60 of the last minute of 9999 would fall in a year of five digits,
  // which no date text holds.
  return seconds >= LAST_DATE_HTTP ? -1 : seconds;
}

int32_t format_date_http(d_string* out, int64_t t) {
  tm_win w;
  empty(out);
  // Only the years a date text reads back (1900 to 9999) are written.
  if (t < FIRST_DATE_HTTP || t >= LAST_DATE_HTTP) return 0;
  // The weekday and month are checked because they index the name tables below.
  if (!gmtime_r_win(&t, &w) || w.tm_wday < 0 || w.tm_wday > 6 || w.tm_mon < 0 || w.tm_mon > 11) return 0;
  char text[80];
  // For t = 0 this gives "Thu, 01 Jan 1970 00:00:00 GMT", 29 characters.
  int n = snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d GMT", DAYS[w.tm_wday], w.tm_mday,
                   MONTHS[w.tm_mon], w.tm_year + 1900, w.tm_hour, w.tm_min, w.tm_sec);
  if (n <= 0 || n >= (int)sizeof text) return 0;
  return put(out, text, (uint64_t)n) ? 1 : 0;
}

uint32_t get_date_header_http(header_http* h) { return get_date(h, "Date", &h->date); }
uint32_t get_last_modified_header_http(header_http* h) { return get_date(h, "Last-Modified", &h->last_modified); }
void set_date_header_http(header_http* h, int64_t t) { set_date(h, "Date", &h->date, t); }
void set_last_modified_header_http(header_http* h, int64_t t) {
  set_date(h, "Last-Modified", &h->last_modified, t);
}

uint32_t get_content_length_header_http(header_http* h) {
  if (h->content_length != 0) return h->content_length;
  const char* value = find_field_header_http(h, "Content-Length");
  if (!value) return 0;
  // Leading blanks, a sign and digits as strtol takes them, but saturating:
  // a length of 2^32 + 3 must not read as 3.
  const char* p = value;
  while (*p == ' ' || *p == '\t') p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  uint64_t v = 0;
  // Once v passes 32 bits it stops growing, so the product never exceeds 42949672959 and cannot
  // overflow. Reading ends at the first character that is not a digit: "12abc" gives 12.
  for (; *p >= '0' && *p <= '9'; p++) v = v > UINT32_MAX ? v : v * 10 + (uint64_t)(*p - '0');
  // "-5" becomes 4294967291, the same value set_content_length_header_http caches for -5.
  if (negative) v = v == 0 ? 0 : (uint64_t)(uint32_t)-(int64_t)(v > UINT32_MAX ? UINT32_MAX : v);
  h->content_length = v > UINT32_MAX ? UINT32_MAX : (uint32_t)v;
  return h->content_length;
}

// Both seen and length carry over from one field to the next, so repeated fields and comma lists
// obey the same rule: "5, 5" gives 5, "5, 6" gives -1. *n is written only when the result is 1.
int32_t content_length_value_http(header_http* h, uint64_t* n) {
  bool seen = false;
  uint64_t length = 0;
  for (uint32_t i = 0; i < h->count; i++) {
    if (!equal_ci(name_at(h, i), "Content-Length")) continue;
    // A comma list of one value repeated is that value.
    for (const char* p = value_at(h, i);;) {
      while (*p == ' ' || *p == '\t') p++;
      // Each element must start with a digit, so a sign, an empty value or a trailing comma as in
      // "5," gives -1.
      if (*p < '0' || *p > '9') return -1;
      uint64_t v = 0;
      for (; *p >= '0' && *p <= '9'; p++) {
        // The bound keeps v * 10 + 9 below 2^63 before the multiplication is done.
        if (v > (UINT64_MAX / 2 - 9) / 10) return -1;
        v = v * 10 + (uint64_t)(*p - '0');
      }
      while (*p == ' ' || *p == '\t') p++;
      if (seen && v != length) return -1;
      seen = true;
      length = v;
      if (*p == 0) break;
      if (*p != ',') return -1;
      p++;
    }
  }
  if (!seen) return 0;
  *n = length;
  return 1;
}

int32_t is_chunked_header_http(header_http* h) {
  const char* last = nullptr;
  uint64_t last_len = 0;
  for (uint32_t i = 0; i < h->count; i++) {
    if (!equal_ci(name_at(h, i), "Transfer-Encoding")) continue;
    // The final coding is the last non-empty element of the last field.
    for (const char* p = value_at(h, i); *p;) {
      while (*p == ' ' || *p == '\t' || *p == ',') p++;
      const char* start = p;
      while (*p && *p != ',') p++;
      const char* stop = p;
      while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t')) stop--;
      // Each later element replaces the earlier one, so "gzip, chunked" ends on chunked and
      // "chunked, gzip" does not. Empty elements are passed over, so "chunked," still counts.
      if (stop > start) last = start, last_len = (uint64_t)(stop - start);
    }
  }
  // last points into the field's text and has no terminator of its own, so the length is compared
  // before the seven characters.
  if (!last || last_len != 7) return 0;
  for (uint64_t i = 0; i < 7; i++)
    if (fold(last[i]) != "chunked"[i]) return 0;
  return 1;
}

void set_content_length_header_http(header_http* h, int32_t n) {
  char digits[16];
  snprintf(digits, sizeof digits, "%d", n);
  set_field_header_http(h, "Content-Length", digits);
  // Done after the field is set, since set_field_header_http leaves the cache alone and an old
  // length would otherwise still be returned.
  h->content_length = (uint32_t)n;
}

void set_content_length64_header_http(header_http* h, uint64_t n) {
  char digits[24];
  snprintf(digits, sizeof digits, "%llu", (unsigned long long)n);
  set_field_header_http(h, "Content-Length", digits);
  // Caps the cache as the getter does when it reads a long value: 4294967299 is cached as
  // 4294967295, while the field keeps all its digits.
  h->content_length = n > UINT32_MAX ? UINT32_MAX : (uint32_t)n;
}

// These text getters have no cache: each call searches the list again and so sees any change at
// once.
int32_t get_content_type_header_http(header_http* h, d_string* out) { return get_text(h, "Content-Type", out); }
int32_t get_host_header_http(header_http* h, d_string* out) { return get_text(h, "Host", out); }
int32_t get_user_agent_header_http(header_http* h, d_string* out) { return get_text(h, "User-Agent", out); }
int32_t get_server_header_http(header_http* h, d_string* out) { return get_text(h, "Server", out); }
int32_t get_referer_header_http(header_http* h, d_string* out) { return get_text(h, "Referer", out); }
// The result of set_field_header_http is dropped here and in the setters below; a caller that must
// know whether the text was stored calls that function directly.
int32_t set_content_type_header_http(header_http* h, const char* text) {
  set_field_header_http(h, "Content-Type", text);
  return 1;
}
int32_t set_host_header_http(header_http* h, const char* text) {
  set_field_header_http(h, "Host", text);
  return 1;
}
int32_t set_user_agent_header_http(header_http* h, const char* text) {
  set_field_header_http(h, "User-Agent", text);
  return 1;
}
int32_t set_server_header_http(header_http* h, const char* text) {
  set_field_header_http(h, "Server", text);
  return 1;
}
int32_t set_referer_header_http(header_http* h, const char* text) {
  set_field_header_http(h, "Referer", text);
  return 1;
}
