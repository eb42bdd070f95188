// url_http: a URL split into its components, with a normalised full text that
// is reprinted after every change, relative-link resolution, and the query
// parameters one by one.
//
// Scheme codes: 0 none (the text is kept but not split), 1 http, 2 https,
// 3 ftp, 4 ftps, 5 mailto, 6 about. Default ports: 80, 443, 21, 990.
//
// Query parameters live in one string list: the name of parameter i at 2i, its
// stored value at 2i + 1. The stored value keeps the "=" that separated it from
// the name ('a=1' is ('a', '=1'), a bare 'a' is ('a', '')); nothing is ever
// percent-decoded or encoded here.
//
// One holder, no reference count, no lock.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct scratch_pool;

struct url_http {
  d_string* raw;          // the text last parsed, unchanged
  d_string* full;         // printed from the components
  int32_t scheme;
  d_string* host;
  int32_t port;
  d_string* user;
  d_string* password;
  d_string* path;
  d_string* fragment;     // without the "#"
  d_strings* params;      // name 2i, stored value 2i + 1
  uint64_t param_count;
  int32_t sorted;         // 1 while the list is known to be sorted by name
  scratch_pool* scratch;  // temporary strings of setters and sorting; made on first use, null before
};
static_assert(sizeof(url_http) == 104);
static_assert(offsetof(url_http, raw) == 0);
static_assert(offsetof(url_http, full) == 8);
static_assert(offsetof(url_http, scheme) == 16);
static_assert(offsetof(url_http, host) == 24);
static_assert(offsetof(url_http, port) == 32);
static_assert(offsetof(url_http, user) == 40);
static_assert(offsetof(url_http, password) == 48);
static_assert(offsetof(url_http, path) == 56);
static_assert(offsetof(url_http, fragment) == 64);
static_assert(offsetof(url_http, params) == 72);
static_assert(offsetof(url_http, param_count) == 80);
static_assert(offsetof(url_http, sorted) == 88);
static_assert(offsetof(url_http, scratch) == 96);

enum : int32_t {
  URL_SCHEME_NONE = 0,
  URL_SCHEME_HTTP = 1,
  URL_SCHEME_HTTPS = 2,
  URL_SCHEME_FTP = 3,
  URL_SCHEME_FTPS = 4,
  URL_SCHEME_MAILTO = 5,
  URL_SCHEME_ABOUT = 6,
};

// ---- lifetime

// Returns a new empty URL object: every text (raw, full, host, user, password, path, fragment)
// empty, scheme 0 (none), port 0, no query parameters. Fill it with parse_url_http or the
// setters; the caller frees it with free_url_http. Null when no memory.
url_http* new_url_http(void);
// Returns a new URL object holding the NUL-ended text (null counts as "") parsed into its
// components (scheme, user, password, host, port, path, query parameters, fragment) with its
// full text reprinted; a text without a known scheme is kept whole and not split. A port that
// is not all digits warns "fail to to parse url <text>" and leaves the path "/". The caller
// frees it with free_url_http. Null when memory runs out.
url_http* new_url_from_text_http(const char* text);
// Frees the URL object url with every text and parameter it holds; nothing for
// a null url. Only for an object the caller made: a request frees its own.
void free_url_http(url_http* url);
// Returns url to the state of a new object: every text (raw, full, host,
// user, password, path, fragment) empty, no parameters, not sorted, scheme
// http and port 80; memory is kept. url must not be null.
void clear_url_http(url_http* url);
// Makes the URL object to a copy of from, component by component: the raw and full texts, scheme, host, port, user,
// password, path, fragment, the query parameters with their count, and the sorted flag. Nothing
// happens when either is null or both are one object. When memory runs out, to may hold a
// partial copy (its parameters then empty). Returns nothing.
void copy_url_http(url_http* from, url_http* to);

// ---- parsing and printing

// Splits text into the components and reprints; returns 1. A port that is not
// all digits or does not fit 31 bits warns "fail to to parse url <text>" and
// leaves the path "/" with no query or fragment.
int32_t parse_url_http(url_http* url, const char* text);
// The same with 0 when memory ran out (the object then holds a partial parse).
int32_t parse_checked_url_http(url_http* url, const char* text);
// Reprints the full text from the components; 1, or 0 when memory ran out.
int32_t reprint_url_http(url_http* url);
// Clears, then parses; returns 1.
int32_t reparse_url_http(url_http* url, const char* text);
// Without out: the stored full text. With out: prints the full text into out
// and returns its buffer.
const char* get_text_url_http(d_string* out, url_http* url);
// Replaces the text of out with the full text of url without the "#" and the fragment: scheme
// prefix, authority, path and "?" with the query when it has parameters (for a URL without a
// known scheme, its raw text as parsed, fragment included). Returns out's buffer, owned by out;
// when no memory, out is left empty or partial. out and url must not be null.
const char* get_text_no_fragment_url_http(d_string* out, url_http* url);
// Replaces the text of out with the address of the robots file of url's site:
// its scheme prefix ("http://", ...), its authority (user information and a
// port other than the scheme's default included) and "/robots.txt". Returns
// out's text, owned by out. out and url must not be null.
const char* get_robots_url_http(d_string* out, url_http* url);
// Replaces the text of out with the authority part of url: "user:password@host" when a user
// name is set ("user:@host" with an empty password), else the host alone, followed by ":port"
// when the port is not the scheme's default. Returns out's buffer, owned by out. out and url
// must not be null.
const char* write_authority_url_http(d_string* out, url_http* url);
// Replaces the text of out with the query of url without the "?": each parameter's name
// followed by its stored value (with its "="), joined by "&", in the list's order ("" when it
// has none). Nothing is percent-encoded. Returns out's buffer, owned by out. out and url must
// not be null.
const char* write_query_url_http(d_string* out, url_http* url);

// ---- components

// The text url last parsed, unchanged ("" for a new object). The URL object
// owns the text; it stays valid until url is parsed again or freed.
const char* get_raw_text_url_http(url_http* url);
// The URL's scheme code: 0 none or unknown, 1 http, 2 https, 3 ftp, 4 ftps,
// 5 mailto, 6 about.
int32_t get_scheme_url_http(url_http* url);
// The URL's host name, without user information or port ("" when none). The
// URL object owns the text; it stays valid until url changes or is freed.
const char* get_host_url_http(url_http* url);
// The URL's port number: the one written in the text, else its scheme's
// default (80, 443, 21, 990). A text without a known scheme, or a mailto or
// about text, leaves the number it had before (0 for a new object).
int32_t get_port_url_http(url_http* url);
// The user name of the URL's "user:password@" part ("" when none). The URL
// object owns the text; it stays valid until url changes or is freed.
const char* get_user_url_http(url_http* url);
// The password of the URL's "user:password@" part ("" when none). The URL
// object owns the text; it stays valid until url changes or is freed.
const char* get_password_url_http(url_http* url);
// The URL's path, from the "/" after the host up to the query or fragment
// ("/" when the text has none or no known scheme; for a mailto or about text
// everything after the scheme). The URL object owns the text; it stays valid until url
// changes or is freed.
const char* get_path_url_http(url_http* url);
// The URL's fragment, without the "#" ("" when none). The URL object owns the
// text; it stays valid until url changes or is freed.
const char* get_fragment_url_http(url_http* url);

// Sets the URL's scheme code (0 none, 1 http, 2 https, 3 ftp, 4 ftps, 5 mailto,
// 6 about) and reprints the full text; does nothing when code is already set.
// The port stays as it was: set it with set_port_url_http when it must follow.
void set_scheme_url_http(url_http* url, int32_t code);
// Replaces the host name of url with text (null or "" empties it; no check of its form), then
// reprints the full text from the components. url must not be null. Returns nothing.
void set_host_url_http(url_http* url, const char* text);
// Sets the URL's port number and reprints the full text, which shows the port
// only when it is not the scheme's default.
void set_port_url_http(url_http* url, int32_t port);
// Replaces the user name of the URL's "user:password@" part with text (null
// empties it, and an empty user name drops the whole part from the printed
// text) and reprints the full text.
void set_user_url_http(url_http* url, const char* text);
// Replaces the password of the URL's "user:password@" part with text (null
// empties it) and reprints the full text; it is printed only while the user
// name is not empty.
void set_password_url_http(url_http* url, const char* text);
// Replaces the URL's path with text (null empties it), kept as given (it
// should start with "/"), and reprints the full text.
void set_path_url_http(url_http* url, const char* text);
// Replaces the URL's fragment with text, given without the "#" (null empties
// it), and reprints the full text.
void set_fragment_url_http(url_http* url, const char* text);

// The path from its last "/" inclusive (the whole path when it has none).
const char* get_file_url_http(url_http* url);
// Cuts the path after its last "/" (none: "/") and appends name; no reprint.
void set_file_url_http(url_http* url, const char* name);

// ---- query parameters

// Replaces every query parameter of url by those of text, a query given without the leading "?"
// ("a=1&b&c=" gives a with "=1", b with "", c with "="); reading stops at a "#". The list is
// then marked unsorted and the full text reprinted. A null text only removes the parameters.
// Nothing is percent-decoded. url must not be null. Returns nothing.
void set_query_url_http(url_http* url, const char* text);
uint64_t get_param_count_url_http(url_http* url);
// The name of parameter index (copied into out when given), or null past the count.
const char* get_param_name_url_http(d_string* out, url_http* url, uint64_t index);
// The value without its leading "=" (copied into out when given), or null past the count.
const char* get_param_value_url_http(d_string* out, url_http* url, uint64_t index);
// Returns the stored value of the first query parameter of url named exactly name (bytes
// compared): the value with its leading "=" ("=1" for "a=1", "" for a bare "a"). The text
// belongs to url and stays valid until its parameters change or url is freed. Null when name is
// null or no parameter has that name. url must not be null.
const char* find_param_url_http(url_http* url, const char* name);
// Stores "=value" under name: replaces an existing parameter, else appends, or
// inserts in name order when the list is sorted. Reprints.
void set_param_url_http(url_http* url, const char* name, const char* value);
// Orders the parameters by name, ASCII case folded, keeping one per name with
// the value of its last occurrence; marks the list sorted and reprints.
void sort_params_url_http(url_http* url);

// ---- links

// Replaces the text of out with the absolute URL of link read against the page address base. A
// link that begins with a known scheme prefix ("http://", "mailto:", ...) is copied as it is,
// as is any link when base has no http, https, ftp or ftps scheme; "//host/..." takes base's
// scheme; "?query" and "#fragment" keep base's path (and, for "#", its query); any other link
// replaces the last step of base's path, "./" and "../" steps resolved. A null link counts as
// "". Returns out's buffer, owned by out (left empty when no memory). out and base must not be
// null.
const char* resolve_link_url_http(d_string* out, url_http* base, const char* link);
