// cookie_table_http: a self-contained cookie store that the host drives through
// the entry table. Cookies are kept in parallel lists keyed by domain and path
// together ("domain" alone when the path is "/", else "domain" then "path"),
// with 32-bit expiries (0: none; later dates saturate).
//
// The header builder reads its target text as a URL, or as a host followed by
// a path, and sends a cookie when the host equals the key's domain (up to its
// first "/", one leading "." dropped) or ends with "." and it, and the target
// path contains the key's path. Secure cookies are kept in a flag list in
// memory and never sent to an http target; the binary form has no field for
// the flag, so it does not survive write and read.
//
// Trace lines show each value's size only. Nothing locks a table: it belongs
// to one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "http/cookie/cookie_http.h"

struct d_string;
struct d_strings;
struct int_array;

struct cookie_table_http {
  d_strings* keys;
  d_strings* names;
  d_strings* values;
  int_array* expiries;     // unsigned 32-bit seconds since 1970; 0: none
  uint32_t count;
  cookie_deleted_http callback;
  void* user;
  int_array* secure;       // 1: https only (kept in memory only)
};
static_assert(sizeof(cookie_table_http) == 64);
static_assert(offsetof(cookie_table_http, keys) == 0);
static_assert(offsetof(cookie_table_http, names) == 8);
static_assert(offsetof(cookie_table_http, values) == 16);
static_assert(offsetof(cookie_table_http, expiries) == 24);
static_assert(offsetof(cookie_table_http, count) == 32);
static_assert(offsetof(cookie_table_http, callback) == 40);
static_assert(offsetof(cookie_table_http, user) == 48);
static_assert(offsetof(cookie_table_http, secure) == 56);

// A new empty cookie table with no callback, freed with
// free_cookie_table_http; null when no memory.
cookie_table_http* new_cookie_table_http(void);
// Frees the cookie table t with every cookie it holds (the callback's user data
// stays the caller's); nothing for a null t.
void free_cookie_table_http(cookie_table_http* t);
// Removes every cookie of table t (count 0, list memory kept) without calling
// the callback, which stays set. t must not be null.
void clear_cookie_table_http(cookie_table_http* t);
// Sets the function that make_cookie_header_cookie_table_http calls, after
// removing it, for each outdated cookie it deletes, as fn(key, "", expiry, name,
// value, user); a null fn sets none. user is passed through, never freed. t
// must not be null.
void set_callback_cookie_table_http(cookie_table_http* t, cookie_deleted_http fn, void* user);
// The number of cookies table t holds now; indexes 0 to count - 1 are valid
// for the per-cookie accessors. t must not be null.
uint32_t get_count_cookie_table_http(cookie_table_http* t);
// The key of cookie index (from 0) of the table: its domain, followed by its
// path unless that is "/"; null when index is not less than the count. The
// table owns the text; it stays valid until the table changes.
const char* get_key_cookie_table_http(cookie_table_http* t, uint32_t index);
// The name of cookie index (from 0) of the table; null when index is not less
// than the count. The table owns the text; it stays valid until the table
// changes.
const char* get_name_cookie_table_http(cookie_table_http* t, uint32_t index);
// The value of cookie index (from 0) of the table; null when index is not less
// than the count. The table owns the text; it stays valid until the table
// changes.
const char* get_value_cookie_table_http(cookie_table_http* t, uint32_t index);
// The expiry of cookie index (from 0) of table t, in seconds since 1970-01-01
// 00:00 UTC (0: none, a session cookie); 0 also when index is not less than the
// count. t must not be null.
uint32_t get_expires_cookie_table_http(cookie_table_http* t, uint32_t index);

// Adds the cookie name=value for domain and path (null texts count as "") with
// expiry (seconds since 1970; 0 none), not secure. A cookie of the table whose
// key (domain, then path unless "/") and name equal these gets the new value
// and expiry instead. An expiry already past refuses the cookie with "fail to
// add a cookie, it is already outdated: ..." on the trace stream. Nothing is
// added when memory runs out.
void add_cookie_table_http(cookie_table_http* t, const char* domain, const char* path, uint32_t expiry,
                           const char* name, const char* value);
// Parses one Set-Cookie value of length bytes (-1: up to its NUL) received
// from the default domain and path: 1, or 0 when it holds no "=" or is
// ignored (a Domain the default domain is not under, or a public suffix other
// than the default domain itself). The text is not changed.
int32_t add_set_cookie_cookie_table_http(cookie_table_http* t, const char* domain, const char* path,
                                         const char* text, int64_t length);
// Parses cookies-file text of length bytes: the number of cookie lines taken
// (lines with fewer than seven fields or an empty domain or name add nothing
// and are not counted). The text is not changed. All or nothing: when memory
// runs out (reported by the memory layer) the table stays as it was and the
// result is -1.
int32_t add_cookies_text_cookie_table_http(cookie_table_http* t, const char* text, int64_t length);
// Adds to the table the cookies of the cookies file (Netscape layout: domain,
// flag, path, secure, expiry, name, value, one cookie a line) at path; returns
// the number of cookie lines taken (lines with fewer than seven fields or an
// empty domain or name add nothing). 0 when the file cannot be loaded
// ("Unable to open %s.") or is empty; -1, the table as it was, when memory ran
// out.
int32_t load_cookies_file_cookie_table_http(cookie_table_http* t, const char* path);
// Empties out and writes "name=value; " for each cookie sent to target (each
// followed by "; "): 1 when out is not empty. Outdated ones are deleted.
int32_t make_cookie_header_cookie_table_http(cookie_table_http* t, const char* target, d_string* out);

// Writes the binary form of the cookie table t to the open stream f: u32 version 1, u32 cookie
// count, one u32 expiry per cookie (seconds since 1970, 0 for none), then the keys, names and
// values as three string lists (each: u32 count, u32 highest index, u32 bytes used, count + 1
// u32 offsets, the characters). The secure flags are not written. Write errors are not
// reported. t and f must not be null. Returns nothing.
void write_cookie_table_http(cookie_table_http* t, FILE* f);
// Reads into t (or a new table when t is null): the table, or null with t
// unchanged when the version is not 1 or the form is cut short or malformed.
cookie_table_http* read_cookie_table_http(cookie_table_http* t, FILE* f);
