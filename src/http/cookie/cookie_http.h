// cookie_http, one cookie; cookie_jar_http, the cookies an HTTP client state
// has received, turned into the Cookie field of each request.
//
// Sending rule: a cookie goes to a host that equals its domain (one leading
// "." dropped) or ends with "." and the domain; its path must occur in the
// request path; a secure cookie goes to https only; an IP address only ever
// matches itself. A Set-Cookie value is read as RFC 6265 reads it: name and
// value lose the blanks around them, a missing Path gives the request path up
// to its last "/", and a cookie whose Domain the request host does not belong
// to, or whose Domain is a public suffix (the system's public suffix list,
// through libpsl) other than the host itself, is ignored. Expires and Max-Age are honoured: a cookie whose expiry has
// come is removed when it would have been sent, and the jar's expiration
// callback is called once for it after the lock is released.
//
// The binary form and the cookies-file lines that print_cookie_http writes
// hold the values in the clear (session secrets): their callers create them
// private. The dump shows each value's size only.
//
// A cookie has one holder; a jar is guarded by its readers-writer lock.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct ptr_array;
struct rw_lock;

struct cookie_http {
  d_string* domain;
  d_string* path;
  d_string* name;
  d_string* value;
  uint64_t expiry;   // seconds since 1970 UTC; 0: none
  int32_t secure;    // 1: https only
};
static_assert(sizeof(cookie_http) == 48);
static_assert(offsetof(cookie_http, domain) == 0);
static_assert(offsetof(cookie_http, path) == 8);
static_assert(offsetof(cookie_http, name) == 16);
static_assert(offsetof(cookie_http, value) == 24);
static_assert(offsetof(cookie_http, expiry) == 32);
static_assert(offsetof(cookie_http, secure) == 40);

// Called for a removed cookie: (domain followed by path, "", expiry, name, value, user data).
typedef void (*cookie_deleted_http)(const char* key, const char* empty, uint64_t expiry, const char* name,
                                    const char* value, void* user);

struct cookie_jar_http {
  ptr_array* cookies;     // owned records, 0 .. count - 1 in first-added order
  uint64_t count;
  cookie_deleted_http callback;
  void* user;
  rw_lock* lock;
};
static_assert(sizeof(cookie_jar_http) == 40);
static_assert(offsetof(cookie_jar_http, cookies) == 0);
static_assert(offsetof(cookie_jar_http, count) == 8);
static_assert(offsetof(cookie_jar_http, callback) == 16);
static_assert(offsetof(cookie_jar_http, user) == 24);
static_assert(offsetof(cookie_jar_http, lock) == 32);

// ---- the cookie record

// A new cookie record with empty domain, path, name and value, no expiry (0)
// and not secure; the caller frees it with free_cookie_http. Null when no memory.
cookie_http* new_cookie_http(void);
// Frees the cookie record and its four texts; nothing for null. Only for a
// cookie the caller owns: a jar frees its own copies.
void free_cookie_http(cookie_http* c);
// A copy of all six fields; null when no memory.
cookie_http* copy_cookie_http(cookie_http* c);

// The domain the cookie is sent to ("" when unset). The cookie owns the text;
// it stays valid until the cookie changes or is freed.
const char* get_domain_cookie_http(cookie_http* c);
// The path the cookie is sent under ("" when unset). The cookie owns the text;
// it stays valid until the cookie changes or is freed.
const char* get_path_cookie_http(cookie_http* c);
// The cookie's name ("" when unset). The cookie owns the text; it stays valid
// until the cookie changes or is freed.
const char* get_name_cookie_http(cookie_http* c);
// The cookie's value ("" when unset). The cookie owns the text; it stays valid
// until the cookie changes or is freed.
const char* get_value_cookie_http(cookie_http* c);
// The cookie's expiry in seconds since 1970-01-01 00:00 GMT; 0 for a cookie
// without one (kept for the session).
uint64_t get_expires_cookie_http(cookie_http* c);
// The cookie's secure flag as set: nonzero when the cookie is sent over https
// only, 0 otherwise.
int32_t get_secure_cookie_http(cookie_http* c);
// Sets the domain the cookie is sent to, to a copy of text (null stores "").
// Unchanged when memory runs out.
void set_domain_cookie_http(cookie_http* c, const char* text);
// Sets the path the cookie is sent under, to a copy of text (null stores "").
// Unchanged when memory runs out.
void set_path_cookie_http(cookie_http* c, const char* text);
// Sets the cookie's name to a copy of text (null stores ""). Unchanged when
// memory runs out.
void set_name_cookie_http(cookie_http* c, const char* text);
// Sets the cookie's value to a copy of text (null stores ""). Unchanged when
// memory runs out.
void set_value_cookie_http(cookie_http* c, const char* text);
// Sets the cookie's expiry to t seconds since 1970-01-01 00:00 GMT (0: none,
// kept for the session).
void set_expires_cookie_http(cookie_http* c, uint64_t t);
// Sets whether the cookie is sent over https only: nonzero yes, 0 no (the
// value is stored as given).
void set_secure_cookie_http(cookie_http* c, int32_t flag);

// Writes the cookie c on stream f, little-endian: domain, path, name and value,
// each as a counted string (u32 capacity N, u32 length, then N bytes: the text
// and its NUL), then u32 the secure flag and u64 the expiry. No result: a
// failed write is not told.
void write_cookie_http(cookie_http* c, FILE* f);
// Reads one cookie from the open stream f in the form write_cookie_http writes (domain, path,
// name and value as counted strings, then u32 secure flag and u64 expiry) and returns it as a
// new cookie, which the caller frees with free_cookie_http. Null when the stream ends early, a
// counted string is malformed (its length past its capacity, reported as "Incorrect file type")
// or memory runs out; what was read is then freed. f must not be null.
cookie_http* read_cookie_http(FILE* f);
// 1 when the cookie has a cookies-file line that reads back as itself: a
// domain, a path and a name, none holding blanks, tabs, CR, LF or NUL, a
// domain not starting with "#", and a value without CR, LF or NUL that does
// not start with a blank or a tab. Else 0.
int32_t fits_cookies_file_cookie_http(cookie_http* c);
// Writes the cookies-file line "domain TRUE path TRUE|FALSE expiry name
// value\n": 1, or 0 with nothing written for a cookie that does not fit
// (fits_cookies_file_cookie_http).
int32_t print_cookie_http(cookie_http* c, FILE* f);

// A new cookie from a Set-Cookie value received for the URL text; null when no
// memory or when the cookie is to be ignored: no name=value item, a Domain
// attribute that is a public suffix or does not domain-match the URL's host,
// or a cookie no cookies-file line could hold (an empty name, a blank or tab
// inside the domain, the name or the path). Every cookie it gives is written
// to a cookies file as a line that reads back as itself.
cookie_http* parse_set_cookie_http(const char* url_text, const char* value);
// Reads a cookies file (Netscape layout), storing new records at 0, 1, ... of
// out; the caller owns them. The number stored; 0 when it cannot be read (the
// loader's error) or is empty (the warning "Fail to read cookies file %s"); -1 when
// memory ran out (reported by the memory layer; nothing is then stored).
// Comment lines, lines with fewer than seven fields, lines holding a NUL and
// lines whose domain starts with "#" are dropped: every cookie read is written
// back to a cookies file as a line that reads back as itself. Expiries are
// 64-bit (negative ones sign-extended), so every cookies-file line the engine
// writes reads back.
int32_t read_cookies_file_http(ptr_array* out, const char* path);
// The same over a text of n bytes (-1 when memory ran out).
int32_t read_cookies_text_http(ptr_array* out, const char* text, uint64_t n);

// ---- the jar

// A new, empty cookie jar with its own readers-writer lock and no expiration
// callback; free it with free_cookie_jar_http. Null when no memory.
cookie_jar_http* new_cookie_jar_http(void);
// Frees the cookie jar jar: takes its lock, frees every cookie it holds and its list, then
// frees the lock and the record; the expiration callback is not called and its user data is the
// caller's. No other thread may use the jar during or after the call. Nothing for a null jar.
// Returns nothing.
void free_cookie_jar_http(cookie_jar_http* jar);
// Frees every cookie stored in jar, under its lock, leaving it empty (count 0)
// with its callback kept; the expiration callback is not called. Nothing for a
// null jar.
void clear_cookie_jar_http(cookie_jar_http* jar);
// Sets the function jar calls, outside its lock, for each stored cookie found expired and
// dropped while make_cookie_header_http selects cookies: fn(key, "", expiry, name, value,
// user), where key is the cookie's domain followed by its path (the domain alone when the path
// is "/"); the texts are valid only during the call. A null fn turns the calls off. jar must
// not be null. Returns nothing.
void set_expiration_callback_cookie_jar_http(cookie_jar_http* jar, cookie_deleted_http fn, void* user);
// Stores a copy of c in the jar (c stays the caller's), under the jar's lock.
// A stored cookie whose domain (one leading "." dropped on either side), path
// and name equal c's is freed and replaced in place; otherwise the copy is
// appended. 1, or 0 when no memory (jar unchanged).
int32_t add_cookie_jar_http(cookie_jar_http* jar, cookie_http* c);
// The number of cookies stored in jar now, read under its lock; indexes 0 to
// count - 1 are valid for get_cookie_jar_http. jar must not be null.
uint64_t get_count_cookie_jar_http(cookie_jar_http* jar);
// Copies every field of cookie index (from 0, in the order first added) of jar
// into the caller's cookie out, under the jar's lock. Returns 1, or 0 when
// index is not less than the count (out unchanged) or memory ran out while
// copying (out partly changed). out and jar must not be null.
int32_t get_cookie_jar_http(cookie_http* out, cookie_jar_http* jar, uint64_t index);
// Empties out and writes the Cookie value for the URL text ("a=1; b=2"): 1 when
// it is not empty, else 0. Expired cookies met are removed.
int32_t make_cookie_header_http(d_string* out, cookie_jar_http* jar, const char* url_text);
// Writes jar on stream f, under its lock, little-endian: u64 version 1, u64
// the cookie count, then each cookie in the form write_cookie_http writes
// (values in the clear). The callback is not written. No result: a failed
// write is not told. jar and f must not be null.
void write_cookie_jar_http(cookie_jar_http* jar, FILE* f);
// A new jar (no callback) from that form; null when it is cut short or malformed.
cookie_jar_http* read_cookie_jar_http(FILE* f);
// Banner, version, callback flag, count, one line per cookie with each value
// shown as "<N bytes>", banner.
void dump_cookie_jar_http(cookie_jar_http* jar, FILE* f);

// ---- shared with the cookie table

// 1 when host equals domain (one leading "." dropped) or, when host is a name
// and not an IP address, ends with "." and it.
int32_t domain_matches_cookie_http(const char* host, const char* domain, uint64_t domain_len);
// 1 when domain (lower case, no leading ".") is a public suffix such as "uk"
// or "co.uk" by the system's list; 1 for every name when no list can be loaded.
int32_t is_public_suffix_cookie_http(const char* domain);
// What a Set-Cookie Domain value of n bytes received from host makes of the cookie.
enum : int32_t {
  COOKIE_DOMAIN_TAKEN = 0,    // out holds the domain, lower case, its leading "." kept
  COOKIE_DOMAIN_HOST = 1,     // no domain (empty), or a public suffix that is the host itself: host only
  COOKIE_DOMAIN_REFUSED = 2,  // the host is not under it, or it is a public suffix above the host
};
int32_t domain_attribute_cookie_http(const char* host, const char* value, uint64_t n, d_string* out);
// Seconds since 1970 of an Expires date in one of the four cookie date forms
// (anchored at the start); 0 when none matches or it does not convert. A date
// at or before 1970 gives 1 (expired).
uint64_t parse_expires_cookie_http(const char* text);
// One cookies-file line (without its line end) split into its seven fields:
// pointers into the line, with lengths. Fields are separated by runs of spaces
// and tabs; the value runs to the end of the line, inner blanks kept. 1 when
// all seven are there (the value may be empty).
struct cookie_line_http {
  const char* field[7];
  uint64_t len[7];
};
int32_t split_cookie_line_http(cookie_line_http* out, const char* line, uint64_t n);
