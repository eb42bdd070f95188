// URL object: parsing, printing, components, query parameters, link resolution.
#include "http/url/url_http.h"

#include <stdio.h>
#include <string.h>

#include "containers/pool/scratch_pool.h"
#include "http/url/http_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

using namespace http_text;

namespace {

// The URL's scratch pool, made on first use; null when memory is short.
scratch_pool* scratch_of(url_http* url) {
  // A failed creation leaves the field null, so the next call tries again.
  if (!url->scratch) url->scratch = new_scratch_pool();
  return url->scratch;
}

// One known scheme: the prefix as it is matched and printed, its length, its URL_SCHEME_ code and
// its port.
struct scheme_row {
  const char* prefix;
  uint32_t len;
  int32_t code;
  int32_t port;  // default, or -1
};
// Rows stand in the order of the codes 1 to 6, because row_of takes row code - 1. Adding a scheme
// means a new row at the end, a new upper limit in row_of and, for a prefix beginning with "h", a
// test in prefix_row.
constexpr scheme_row SCHEMES[] = {
    {"http://", 7, URL_SCHEME_HTTP, 80},   {"https://", 8, URL_SCHEME_HTTPS, 443},
    {"ftp://", 6, URL_SCHEME_FTP, 21},     {"ftps://", 7, URL_SCHEME_FTPS, 990},
    {"mailto:", 7, URL_SCHEME_MAILTO, -1}, {"about:", 6, URL_SCHEME_ABOUT, -1},
};

// The row of a known scheme code, or null for 0 and unknown codes.
const scheme_row* row_of(int32_t code) { return code >= 1 && code <= 6 ? &SCHEMES[code - 1] : nullptr; }

// The row whose prefix starts text (case ignored), or null.
const scheme_row* prefix_row(const char* text) {
  // The two rows beginning with "h" are tested directly, so an "h" text that matches neither is
  // given up without walking the table. A text such as "help.html" ends here.
  if (fold(text[0]) == 'h') {
    if (starts_ci(text, "http://")) return &SCHEMES[0];
    if (starts_ci(text, "https://")) return &SCHEMES[1];
    return nullptr;
  }
  for (const scheme_row& r : SCHEMES)
    if (starts_ci(text, r.prefix)) return &r;
  return nullptr;
}

bool shows_port(const url_http* url) {
  const scheme_row* r = row_of(url->scheme);
  // The -1 of mailto and about means that no port is printed for them, whatever url->port holds.
  // Neither is one printed when the scheme has no row.
  return r && r->port >= 0 && url->port != r->port;
}

const char* param_at(const url_http* url, uint64_t i) { return get_d_strings(nullptr, url->params, (uint32_t)i); }

// Appends the authority: user information, host, and a port other than the default.
bool add_authority(d_string* out, const url_http* url) {
  bool ok = true;
  // The user name decides for the whole part: with an empty one the password is not printed
  // either, though it stays stored.
  if (url->user->len) {
    ok = add(out, url->user->buf, url->user->len) && add(out, ":", 1) &&
         add(out, url->password->buf, url->password->len) && add(out, "@", 1);
  }
  ok = ok && add(out, url->host->buf, url->host->len);
  if (ok && shows_port(url)) {
    char digits[16];
    int n = snprintf(digits, sizeof digits, ":%d", url->port);
    ok = add(out, digits, (uint64_t)n);
  }
  return ok;
}

bool add_params(d_string* out, const url_http* url) {
  for (uint64_t i = 0; i < url->param_count; i++) {
    if (i && !add(out, "&", 1)) return false;
    // The stored value brings its own "=", so name and value are joined with nothing between them:
    // ("a", "=1") and ("b", "") print as "a=1&b".
    if (!add(out, param_at(url, 2 * i)) || !add(out, param_at(url, 2 * i + 1))) return false;
  }
  return true;
}

// Appends the printed text; false when no memory.
bool print(d_string* out, const url_http* url, bool with_fragment) {
  // Without a known scheme there are no split components to print, so the raw text stands in for
  // them, its fragment included even when with_fragment is false.
  if (url->scheme == URL_SCHEME_NONE || !row_of(url->scheme)) return add(out, url->raw->buf, url->raw->len);
  const scheme_row* r = row_of(url->scheme);
  // An upper estimate that lets the text grow once instead of at each add. The 16 covers ":" and
  // "@" of the user information and a port of at most 12 characters, the final 2 cover "?" and
  // "#", and the extra byte below is for the NUL.
  uint64_t need = out->len + r->len + url->user->len + url->password->len + url->host->len + 16 +
                  url->path->len + url->params->bytes_used + url->param_count * 2 + url->fragment->len + 2;
  if (out->capacity < need + 1 && !reserve_d_string(out, need + 1)) return false;
  bool ok = add(out, r->prefix, r->len) && add_authority(out, url) && add(out, url->path->buf, url->path->len);
  if (ok && url->param_count) ok = add(out, "?", 1) && add_params(out, url);
  if (ok && with_fragment && url->fragment->len) ok = add(out, "#", 1) && add(out, url->fragment->buf, url->fragment->len);
  return ok;
}

bool reprint(url_http* url) {
  // print appends, so the old text has to go first.
  empty(url->full);
  return print(url->full, url, true);
}

// Appends the pair (name, stored value); false when no memory.
bool append_pair(d_strings* l, const char* name, uint32_t n, const char* value, uint32_t v) {
  // Remembered so that a failure between name and value can be undone. A name left without its
  // value would shift each later pair off its 2i and 2i + 1 places.
  uint32_t count = l->count;
  if (append_n_d_strings(l, name, n) != 100000000u && append_n_d_strings(l, value, v) != 100000000u) return true;
  while (l->count > count) remove_d_strings(l, l->count - 1);
  return false;
}

// Reads parameters from p up to "#" or the end into the list; returns where it
// stopped, or null when memory ran out.
const char* read_params(url_http* url, const char* p) {
  for (;;) {
    const char* name = p;
    while (*p && *p != '=' && *p != '&' && *p != '#') p++;
    const char* name_end = p;
    // The value starts at the "=" itself, not after it, and runs on over further "=" signs:
    // "a=b=c" is stored as ("a", "=b=c").
    const char* value = p;
    if (*p == '=')
      while (*p && *p != '&' && *p != '#') p++;
    // Skips pieces with neither name nor value, so "a&&b" gives two parameters. A piece such as
    // "=x" is kept, with an empty name.
    if (name_end > name || p > value) {
      if (!append_pair(url->params, name, (uint32_t)(name_end - name), value, (uint32_t)(p - value))) return nullptr;
      url->param_count++;
    }
    if (*p != '&') return p;
    p++;
  }
}

void empty_params(url_http* url) {
  clear_d_strings(url->params);
  url->param_count = 0;
  // An empty list counts as unsorted, so parameters added next go to the end in the order they
  // come.
  url->sorted = 0;
}

// Index of the first parameter named exactly name, or -1. With the sorted flag
// the search halves the list in the folded order the sort made, then compares
// bytes among the names equal under folding, so it finds what a scan finds.
int64_t find_index(const url_http* url, const char* name) {
  // Counts pairs, while param_at takes string positions, hence the 2 * i throughout.
  uint64_t n = url->param_count;
  if (!url->sorted) {
    for (uint64_t i = 0; i < n; i++)
      if (strcmp(param_at(url, 2 * i), name) == 0) return (int64_t)i;
    return -1;
  }
  uint64_t lo = 0, hi = n;
  while (lo < hi) {
    // Finds the first name not below the wanted one. In the sorted names a, b, B, c a search for
    // "B" probes 2, 1 and 0 and ends with lo = 1; the scan below then passes "b" and returns 2.
    uint64_t mid = lo + (hi - lo) / 2;
    if (compare_ci(param_at(url, 2 * mid), name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (uint64_t i = lo; i < n; i++) {
    const char* at = param_at(url, 2 * i);
    // Names equal under folding stand together, so the first different one ends the search.
    if (!equal_ci(at, name)) break;
    if (strcmp(at, name) == 0) return (int64_t)i;
  }
  return -1;
}

// Position after the last name not above name in folded order (sorted lists).
uint64_t insert_position(const url_http* url, const char* name) {
  uint64_t lo = 0, hi = url->param_count;
  while (lo < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    // The <= puts a new name behind those equal to it under folding: "B" into a, b, c probes 1 and
    // then 2 and gives position 2, between b and c.
    if (compare_ci(param_at(url, 2 * mid), name) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

void set_text(url_http* url, d_string* field, const char* text) {
  put(field, text);
  reprint(url);
}

}  // namespace

url_http* new_url_http(void) {
  // Zeroed memory gives scheme 0, port 0, no parameters and a null scratch pool. It also lets
  // free_url_http tell on a partial object whether params was made.
  url_http* url = (url_http*)alloc_zeroed_mem(sizeof(url_http));
  if (!url) return nullptr;
  url->raw = new_d_string(32);
  url->full = new_d_string(32);
  url->host = new_d_string(16);
  url->user = new_d_string(0);
  url->password = new_d_string(0);
  url->path = new_d_string(32);
  url->fragment = new_d_string(0);
  url->params = new_d_strings(8);
  // The scratch pool comes with the first operation that needs it: most URL
  // objects (a page's links) are parsed and printed only, and a pool costs
  // more than the rest of the object.
  if (!url->raw || !url->full || !url->host || !url->user || !url->password || !url->path || !url->fragment ||
      !url->params) {
    free_url_http(url);
    return nullptr;
  }
  return url;
}

url_http* new_url_from_text_http(const char* text) {
  url_http* url = new_url_http();
  // Uses the checked parse because parse_url_http returns 1 even when memory ran out. A bad port
  // still counts as success here.
  if (url && !parse_checked_url_http(url, text)) {
    free_url_http(url);
    return nullptr;
  }
  return url;
}

void free_url_http(url_http* url) {
  if (!url) return;
  free_d_string(url->raw);
  free_d_string(url->full);
  free_d_string(url->host);
  free_d_string(url->user);
  free_d_string(url->password);
  free_d_string(url->path);
  free_d_string(url->fragment);
  // Guarded because the owner is read through the list, which is null when new_url_http failed to
  // make it.
  if (url->params) free_d_strings(url->params, url->params->owner);
  release_scratch_pool(url->scratch, 0);
  free_mem(url);
}

void clear_url_http(url_http* url) {
  empty(url->raw);
  empty(url->full);
  empty(url->host);
  empty(url->user);
  empty(url->password);
  empty(url->path);
  empty(url->fragment);
  empty_params(url);
  // These values outlast a following parse in one case: a text without a known scheme sets the
  // scheme to none but leaves the port at 80.
  url->scheme = URL_SCHEME_HTTP;
  url->port = 80;
}

// The argument order is source first, the reverse of copy_target_http. The scratch pool is not
// copied: each object keeps its own.
void copy_url_http(url_http* from, url_http* to) {
  if (!from || !to || from == to) return;
  put(to->raw, from->raw->buf, from->raw->len);
  put(to->full, from->full->buf, from->full->len);
  put(to->host, from->host->buf, from->host->len);
  put(to->user, from->user->buf, from->user->len);
  put(to->password, from->password->buf, from->password->len);
  put(to->path, from->path->buf, from->path->len);
  put(to->fragment, from->fragment->buf, from->fragment->len);
  clear_d_strings(to->params);
  to->param_count = concat_d_strings(to->params, from->params) ? from->param_count : 0;
  // The flag has to travel with the list: find_index halves a list marked sorted and would miss
  // names if the order did not hold.
  to->sorted = from->sorted;
  to->scheme = from->scheme;
  to->port = from->port;
}

// Works from left to right with p marking what is still unread: prefix, user information, host,
// port, path, parameters, fragment. ok gathers the results of the text copies, so after a failed
// put the later ones are skipped and the result is 0.
int32_t parse_checked_url_http(url_http* url, const char* text) {
  if (!text) text = "";
  bool ok = put(url->raw, text);
  empty(url->user);
  empty(url->password);
  empty(url->host);
  empty(url->path);
  empty(url->fragment);
  empty_params(url);
  const scheme_row* r = prefix_row(text);
  if (!r) {
    url->scheme = URL_SCHEME_NONE;
    ok = ok && put(url->path, "/", 1);
    // full then equals raw, since print falls back to it; the path "/" shows only through
    // get_path_url_http.
    return (ok && reprint(url)) ? 1 : 0;
  }
  url->scheme = r->code;
  if (r->port >= 0) url->port = r->port;
  const char* p = text + r->len;
  if (r->port < 0) {  // mailto, about: the rest is the path
    ok = ok && put(url->path, p);
    return (ok && reprint(url)) ? 1 : 0;
  }
  // User information only for a ":" before an "@", both past the first byte.
  const char* colon = nullptr;
  const char* at = nullptr;
  // Stops at the end of the authority, so a ":" or "@" in a path or query is not taken for user
  // information.
  for (const char* q = p; *q && *q != '#' && *q != '/' && *q != '?'; q++) {
    if (*q == ':' && !colon) colon = q;
    if (*q == '@' && !at) at = q;
  }
  if (colon && at && colon > p && at > p && colon < at) {
    // For "u:p@h" colon is at 1 and at is at 3, which gives user "u" and password "p" and moves p
    // on to "h".
    ok = ok && put(url->user, p, (uint64_t)(colon - p)) && put(url->password, colon + 1, (uint64_t)(at - colon - 1));
    p = at + 1;
  }
  const char* host = p;
  while (*p && *p != ':' && *p != '/' && *p != '?' && *p != '#') p++;
  ok = ok && put(url->host, host, (uint64_t)(p - host));
  if (*p == ':') {
    p++;
    const char* digits = p;
    while (*p && *p != '/' && *p != '?' && *p != '#') p++;
    if (p > digits) {
      bool all_digits = true;
      for (const char* q = digits; q < p; q++) all_digits = all_digits && *q >= '0' && *q <= '9';
      int32_t port = all_digits ? port_value(digits, (uint64_t)(p - digits)) : -1;
      if (port < 0) {
        REPORT_ERROR(ERR_WARNING, "fail to to parse url %s", text);
        ok = ok && put(url->path, "/", 1);
        return (ok && reprint(url)) ? 1 : 0;
      }
      url->port = port;
    }
  }
  const char* path = p;
  while (*p && *p != '?' && *p != '#') p++;
  ok = ok && (p > path ? put(url->path, path, (uint64_t)(p - path)) : put(url->path, "/", 1));
  if (*p == '?') {
    p = read_params(url, p + 1);
    if (!p) return 0;
  }
  // Everything behind the first "#" belongs to the fragment, further "#" signs included.
  if (*p == '#') ok = ok && put(url->fragment, p + 1);
  return (ok && reprint(url)) ? 1 : 0;
}

int32_t parse_url_http(url_http* url, const char* text) {
  parse_checked_url_http(url, text);
  return 1;
}

int32_t reprint_url_http(url_http* url) { return reprint(url) ? 1 : 0; }

int32_t reparse_url_http(url_http* url, const char* text) {
  // Matters for the port: parse_url_http alone keeps the former number when the new text has no
  // default of its own.
  clear_url_http(url);
  return parse_url_http(url, text);
}

const char* get_text_url_http(d_string* out, url_http* url) {
  // The stored text is as old as the last reprint, while the branch below prints the components as
  // they are now. The two differ after set_file_url_http.
  if (!out) return url->full->buf;
  empty(out);
  print(out, url, true);
  return out->buf;
}

const char* get_text_no_fragment_url_http(d_string* out, url_http* url) {
  empty(out);
  print(out, url, false);
  return out->buf;
}

const char* get_robots_url_http(d_string* out, url_http* url) {
  empty(out);
  const scheme_row* r = row_of(url->scheme);
  // Without a known scheme the prefix and port are left out and the result is just the authority
  // and "/robots.txt".
  if (r) add(out, r->prefix, r->len);
  add_authority(out, url);
  add(out, "/robots.txt", 11);
  return out->buf;
}

const char* write_authority_url_http(d_string* out, url_http* url) {
  empty(out);
  add_authority(out, url);
  return out->buf;
}

const char* write_query_url_http(d_string* out, url_http* url) {
  empty(out);
  add_params(out, url);
  return out->buf;
}

const char* get_raw_text_url_http(url_http* url) { return url->raw->buf; }
int32_t get_scheme_url_http(url_http* url) { return url->scheme; }
const char* get_host_url_http(url_http* url) { return url->host->buf; }
int32_t get_port_url_http(url_http* url) { return url->port; }
const char* get_user_url_http(url_http* url) { return url->user->buf; }
const char* get_password_url_http(url_http* url) { return url->password->buf; }
const char* get_path_url_http(url_http* url) { return url->path->buf; }
const char* get_fragment_url_http(url_http* url) { return url->fragment->buf; }

void set_scheme_url_http(url_http* url, int32_t code) {
  // An unchanged code skips the reprint as well, so this call does not refresh a full text that is
  // out of date.
  if (url->scheme == code) return;
  url->scheme = code;
  reprint(url);
}
void set_host_url_http(url_http* url, const char* text) { set_text(url, url->host, text); }
void set_port_url_http(url_http* url, int32_t port) {
  url->port = port;
  reprint(url);
}
void set_user_url_http(url_http* url, const char* text) { set_text(url, url->user, text); }
void set_password_url_http(url_http* url, const char* text) { set_text(url, url->password, text); }
void set_path_url_http(url_http* url, const char* text) { set_text(url, url->path, text); }
void set_fragment_url_http(url_http* url, const char* text) { set_text(url, url->fragment, text); }

const char* get_file_url_http(url_http* url) {
  const char* slash = strrchr(url->path->buf, '/');
  return slash ? slash : url->path->buf;
}

// The full text stays old until reprint_url_http or another reprinting setter runs, so a caller
// can make further changes first.
void set_file_url_http(url_http* url, const char* name) {
  const char* slash = strrchr(url->path->buf, '/');
  if (slash) {
    // The slash itself is kept: in "/a/b.html" it is at 2, keep is 3, and the name "c" gives
    // "/a/c". The NUL and the stored length are set together so that add continues at the right
    // place.
    uint64_t keep = (uint64_t)(slash - url->path->buf) + 1;
    url->path->buf[keep] = 0;
    set_len_d_string(url->path, keep);
  } else {
    put(url->path, "/", 1);
  }
  if (name) add(url->path, name);
}

void set_query_url_http(url_http* url, const char* text) {
  empty_params(url);
  // The stopping point is not needed here: whatever follows a "#" is ignored.
  if (text) read_params(url, text);
  reprint(url);
}

uint64_t get_param_count_url_http(url_http* url) { return url->param_count; }

const char* get_param_name_url_http(d_string* out, url_http* url, uint64_t index) {
  if (index >= url->param_count) return nullptr;
  const char* name = param_at(url, 2 * index);
  if (!out) return name;
  put(out, name);
  return out->buf;
}

const char* get_param_value_url_http(d_string* out, url_http* url, uint64_t index) {
  if (index >= url->param_count) return nullptr;
  const char* value = param_at(url, 2 * index + 1);
  // Drops just the separator, so "b=" and a bare "b" both give "". find_param_url_http tells them
  // apart, with "=" and "".
  if (*value == '=') value++;
  if (!out) return value;
  put(out, value);
  return out->buf;
}

const char* find_param_url_http(url_http* url, const char* name) {
  if (!name) return nullptr;
  int64_t i = find_index(url, name);
  return i < 0 ? nullptr : param_at(url, 2 * (uint64_t)i + 1);
}

void set_param_url_http(url_http* url, const char* name, const char* value) {
  if (!name) return;
  scratch_pool* scratch = scratch_of(url);
  // The value is built in a temporary string before the list is touched. Without one the call
  // returns with the parameters and the full text unchanged.
  d_string* v = scratch ? get_tmp_d_string(scratch) : nullptr;
  if (!v) return;
  // A null value is stored as "=", the same as an empty one, so this function does not make a bare
  // name.
  bool ok = put(v, "=", 1) && add(v, value ? value : "");
  // The match is exact even in a sorted list: setting "B" when only "b" exists adds a second
  // parameter next to it.
  int64_t i = find_index(url, name);
  if (ok && i >= 0) {
    set_d_strings(url->params, (uint32_t)(2 * i + 1), v->buf);
  } else if (ok) {
    uint64_t at = url->sorted ? insert_position(url, name) : url->param_count;
    if (append_pair(url->params, name, (uint32_t)strlen(name), v->buf, (uint32_t)v->len)) {
      // Moves the new pair down to its place, keeping the order of the others.
      for (uint64_t k = url->param_count; k > at; k--) {
        swap_d_strings(url->params, (uint32_t)(2 * k), (uint32_t)(2 * k - 2));
        swap_d_strings(url->params, (uint32_t)(2 * k + 1), (uint32_t)(2 * k - 1));
      }
      url->param_count++;
    }
  }
  release_tmp_d_string(scratch, v);
  reprint(url);
}

void sort_params_url_http(url_http* url) {
  uint64_t n = url->param_count;
  // A list already sorted needs no work because set_param_url_http inserts in order. With fewer
  // than two parameters the flag stays 0 and find_index simply scans.
  if (n < 2 || url->sorted) return;
  // Pair indexes are sorted here, not the strings, so the list stays untouched until the new one
  // is complete.
  uint32_t* order = (uint32_t*)alloc_mem(n * sizeof(uint32_t));
  scratch_pool* scratch = scratch_of(url);
  d_strings* sorted = scratch ? take_string_table_scratch_pool(scratch) : nullptr;
  if (!order || !sorted) {
    free_mem(order);
    if (sorted) recycle_string_table_scratch_pool(scratch, sorted);
    return;
  }
  // A stable insertion sort by folded name: equal names keep their order, so the
  // last of a run is the last occurrence.
  for (uint64_t i = 0; i < n; i++) {
    uint64_t j = i;
    const char* name = param_at(url, 2 * i);
    // Moving past greater names but not equal ones is what makes the sort stable. For b=1, A=2,
    // a=3, B=4 order becomes 1, 2, 0, 3.
    while (j > 0 && compare_ci(param_at(url, 2 * (uint64_t)order[j - 1]), name) > 0) {
      order[j] = order[j - 1];
      j--;
    }
    order[j] = (uint32_t)i;
  }
  bool ok = true;
  uint64_t kept = 0;
  for (uint64_t i = 0; i < n && ok;) {
    uint64_t last = i;
    // The first of a run gives the spelling of the name, the last gives the value: b=1, A=2, a=3,
    // B=4 ends as A=3, b=4 with kept = 2.
    const char* name = param_at(url, 2 * (uint64_t)order[i]);
    while (last + 1 < n && equal_ci(param_at(url, 2 * (uint64_t)order[last + 1]), name)) last++;
    const char* value = param_at(url, 2 * (uint64_t)order[last] + 1);
    ok = append_pair(sorted, name, (uint32_t)strlen(name), value, (uint32_t)strlen(value));
    kept++;
    i = last + 1;
  }
  // If a pair could not be appended, the original parameters and their count stay as they were.
  if (ok) {
    d_strings* params = url->params;
    clear_d_strings(params);
    if (concat_d_strings(params, sorted)) {
      url->param_count = kept;
      // Set after the list is filled, because find_index and insert_position rely on the order as
      // soon as the flag is 1.
      url->sorted = 1;
    } else {
      url->param_count = 0;
    }
  }
  recycle_string_table_scratch_pool(scratch, sorted);
  free_mem(order);
  reprint(url);
}

const char* resolve_link_url_http(d_string* out, url_http* base, const char* link) {
  // out is emptied and written while link and base are still being read, so neither may have its
  // text in out.
  empty(out);
  if (!link) link = "";
  if (prefix_row(link) || base->scheme == URL_SCHEME_NONE || base->scheme == URL_SCHEME_MAILTO ||
      base->scheme == URL_SCHEME_ABOUT || !row_of(base->scheme)) {
    put(out, link);
    return out->buf;
  }
  const scheme_row* r = row_of(base->scheme);
  if (link[0] == '/' && link[1] == '/') {
    while (*link == '/') link++;
    if (add(out, r->prefix, r->len)) add(out, link);
    return out->buf;
  }
  uint64_t link_len = strlen(link);
  // One sum for all the forms below: the 16 covers the user information marks and the port, the 4
  // covers separators and the final NUL.
  uint64_t need = r->len + base->user->len + base->password->len + base->host->len + 16 + base->path->len +
                  base->params->bytes_used + 2 * base->param_count + link_len + 4;
  if (out->capacity < need && !reserve_d_string(out, need)) return out->buf;
  add(out, r->prefix, r->len);
  add_authority(out, base);
  if (link[0] == '?') {
    add(out, base->path->buf, base->path->len);
    add(out, link, link_len);
    return out->buf;
  }
  if (link[0] == '#') {
    add(out, base->path->buf, base->path->len);
    if (base->param_count && add(out, "?", 1)) add_params(out, base);
    add(out, link, link_len);
    return out->buf;
  }
  // The new path is built in place after the prefix; the room was reserved above
  // (it never grows past the base path plus the link).
  uint64_t mark = out->len;
  // Valid only while out does not grow, so nothing may be added to out through add until the
  // length is set at the end.
  char* buf = out->buf;
  uint64_t len = mark;
  const char* p = link;
  if (*p == '/') {
    buf[len++] = '/';
    p++;
  } else {
    const char* slash = strrchr(base->path->buf, '/');
    if (slash) {
      // Keeps the base path up to and including its last slash: "/a/b/c" contributes "/a/b/".
      uint64_t keep = (uint64_t)(slash - base->path->buf) + 1;
      memcpy(buf + len, base->path->buf, keep);
      len += keep;
    } else {
      buf[len++] = '/';
    }
  }
  while (*p) {
    if (p[0] == '.' && p[1] == '/') {
      p += 2;
      continue;
    }
    if (p[0] == '.' && p[1] == '.' && p[2] == '/') {
      p += 3;
      // Drops the closing slash first, then the step before it: for "/a/b/" and "../d" the path
      // shrinks to "/a/b", then to "/a/", and ends as "/a/d".
      if (len > mark && buf[len - 1] == '/') len--;
      while (len > mark && buf[len - 1] != '/') len--;
      // At the root there is no step to drop; the slash is put back, so surplus "../" steps stay
      // at "/".
      if (len == mark) buf[len++] = '/';
      continue;
    }
    buf[len++] = *p++;
  }
  // The bytes were written straight into the buffer, so out still has its length from mark; the
  // NUL and the new length bring it up to date.
  buf[len] = 0;
  set_len_d_string(out, len);
  return out->buf;
}
