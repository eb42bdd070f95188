// header_http: the ordered header fields of one request or response. Names are
// compared ignoring ASCII case; fields keep their order and may repeat.
//
// The Date, Last-Modified and Content-Length caches are filled only by the
// typed getters and setters (0 means not read yet) and emptied only by
// clear_header_http. Dates are read and written in English whatever the
// host's locale, as seconds since 1970-01-01 00:00 GMT.
//
// One holder, no reference count, no lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;

struct header_http {
  d_strings* fields;        // name 2i, value 2i + 1
  int64_t date;             // cached Date
  int64_t last_modified;    // cached Last-Modified
  uint32_t content_length;  // cached Content-Length
  uint32_t count;           // fields
  d_string* scratch;        // the value a typed getter converts
};
static_assert(sizeof(header_http) == 40);
static_assert(offsetof(header_http, fields) == 0);
static_assert(offsetof(header_http, date) == 8);
static_assert(offsetof(header_http, last_modified) == 16);
static_assert(offsetof(header_http, content_length) == 24);
static_assert(offsetof(header_http, count) == 28);
static_assert(offsetof(header_http, scratch) == 32);

// A new empty list of HTTP header fields, freed with free_header_http; null
// when no memory.
header_http* new_header_http(void);
// Frees the header field list h with every field name and value it holds;
// nothing for a null h. Only for a list the caller made: a request or response
// frees its own.
void free_header_http(header_http* h);
// Removes every field of list h (memory kept) and forgets the cached Date,
// Last-Modified and Content-Length values, so the typed getters read the
// fields again. h must not be null.
void clear_header_http(header_http* h);

// Replaces the name and value of the first field named name, else appends the
// pair. 1, or 0 when memory ran out (the list then unchanged).
int32_t set_field_header_http(header_http* h, const char* name, const char* value);
// Appends the header field name: value to the end of list h, without looking for an existing
// field of that name (so a name may occur twice); a null value counts as "". Returns 1, or 0
// when name is null or memory runs out (h then unchanged). No check is made here for CR or LF
// in name or value. h must not be null.
int32_t add_field_header_http(header_http* h, const char* name, const char* value);
// Removes every field named name.
void remove_field_header_http(header_http* h, const char* name);
// Looks up the first field of list h whose name equals name ignoring ASCII case. When there is
// one, copies its value into out (when out is not null) and returns 1; returns 0, out
// unchanged, when no field has that name or name is null. h must not be null.
int32_t get_field_header_http(header_http* h, const char* name, d_string* out);
// The values of every field named name, in order, into out at 0 .. n - 1; n.
int32_t get_all_fields_header_http(header_http* h, const char* name, d_strings* out);
// 1 when list h holds a field called name (names compared without regard to
// ASCII case), else 0; 0 also for a null name. h must not be null.
int32_t has_field_header_http(header_http* h, const char* name);
// The value of the first field named name, or null (no copy).
const char* find_field_header_http(header_http* h, const char* name);
// Appends to out, after its current text, one "name: value\r\n" line per field
// of list h in list order (no closing empty line). A line that does not fit
// in memory is cut short silently. h and out must not be null.
void write_header_http(header_http* h, d_string* out);

// The Date field of h as seconds since 1970-01-01 00:00 GMT: the value cached
// by an earlier call or set_date_header_http, else the field read with
// "%a, %e %b %Y %T" and cached; 4294967295 when it does not parse as far as its
// year; 0 (not cached) when h has no Date field.
uint32_t get_date_header_http(header_http* h);
// The Last-Modified field of h as seconds since 1970-01-01 00:00 GMT: the value
// cached by an earlier call or set_last_modified_header_http, else the field
// read with "%a, %e %b %Y %T" and cached; 4294967295 when it does not parse as
// far as its year; 0 (not cached) when h has no Last-Modified field.
uint32_t get_last_modified_header_http(header_http* h);
// Caches t (seconds since 1970-01-01 00:00 GMT) as the Date of h and sets the
// Date field to t written "%a, %d %b %Y %H:%M:%S GMT" in English, replacing the
// first such field or appending one.
void set_date_header_http(header_http* h, int64_t t);
// Caches t (seconds since 1970-01-01 00:00 GMT) as the Last-Modified date of h
// and sets the Last-Modified field to t written "%a, %d %b %Y %H:%M:%S GMT" in
// English, replacing the first such field or appending one.
void set_last_modified_header_http(header_http* h, int64_t t);
// The cache when not 0, else the field's leading decimal value (0 when absent;
// a value beyond 32 bits gives 4294967295, never its low bits).
uint32_t get_content_length_header_http(header_http* h);
// The message framing's reading of Content-Length: 1 with the length in *n
// when every Content-Length field holds the same value (a comma list of equal
// values counts as one) made of digits only and below 2^63; 0 when there is
// none; -1 when one is malformed or two disagree.
int32_t content_length_value_http(header_http* h, uint64_t* n);
// 1 when the Transfer-Encoding fields name "chunked" as their final coding.
int32_t is_chunked_header_http(header_http* h);
// Sets the Content-Length field of list h to the decimal text of n (replacing
// the first such field, else appending one) and caches n for the typed getter.
// A negative n is written with its sign but cached as its unsigned 32-bit
// value. When memory runs out the field stays as it was. h must not be null.
void set_content_length_header_http(header_http* h, int32_t n);
// Sets the field to the decimal text of n and caches n (4294967295 beyond 32 bits).
void set_content_length64_header_http(header_http* h, uint64_t n);

// Copies the value of the first Content-Type field of h (name compared ignoring
// case) into out when out is not null and returns 1; 0 when h has none.
int32_t get_content_type_header_http(header_http* h, d_string* out);
// Copies the value of the first Host field of h (name compared ignoring case)
// into out when out is not null and returns 1; 0 when h has no such field.
int32_t get_host_header_http(header_http* h, d_string* out);
// Copies the value of the first User-Agent field of h (name compared ignoring
// case) into out when out is not null and returns 1; 0 when h has none.
int32_t get_user_agent_header_http(header_http* h, d_string* out);
// Copies the value of the first Server field of h (name compared ignoring case)
// into out when out is not null and returns 1; 0 when h has no such field.
int32_t get_server_header_http(header_http* h, d_string* out);
// Copies the value of the first Referer field of h (name compared ignoring
// case) into out when out is not null and returns 1; 0 when h has none.
int32_t get_referer_header_http(header_http* h, d_string* out);
// Sets the Content-Type field of h to a copy of text (null stores ""),
// replacing the first such field or appending one. Returns 1, even when memory
// ran out and h was left unchanged.
int32_t set_content_type_header_http(header_http* h, const char* text);
// Sets the Host field of h to a copy of text (null stores ""), replacing the
// first such field or appending one. Returns 1, even when memory ran out and h
// was left unchanged.
int32_t set_host_header_http(header_http* h, const char* text);
// Sets the User-Agent field of h to a copy of text (null stores ""), replacing
// the first such field or appending one. Returns 1, even when memory ran out
// and h was left unchanged.
int32_t set_user_agent_header_http(header_http* h, const char* text);
// Sets the Server field of h to a copy of text (null stores ""), replacing the
// first such field or appending one. Returns 1, even when memory ran out and h
// was left unchanged.
int32_t set_server_header_http(header_http* h, const char* text);
// Sets the Referer field of h to a copy of text (null stores ""), replacing the
// first such field or appending one. Returns 1, even when memory ran out and h
// was left unchanged.
int32_t set_referer_header_http(header_http* h, const char* text);

// The dates a date text can hold: 1900-01-01 00:00:00 up to, not including,
// 10000-01-01 00:00:00 (seconds since 1970).
constexpr int64_t FIRST_DATE_HTTP = -2208988800;
constexpr int64_t LAST_DATE_HTTP = 253402300800;
// Seconds since 1970 of a date text read with "%a, %e %b %Y %T", English
// names; -1 when it does not parse as far as its year or falls past 9999.
int64_t parse_date_http(const char* text);
// Writes t as "%a, %d %b %Y %H:%M:%S GMT" with English names into out; 0 when
// t is outside FIRST_DATE_HTTP .. LAST_DATE_HTTP or cannot be converted (out
// then empty). What it writes, parse_date_http reads back as t.
int32_t format_date_http(d_string* out, int64_t t);
