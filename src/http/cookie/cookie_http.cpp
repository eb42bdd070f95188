// Cookie records, Set-Cookie values, cookies files and the date forms of Expires.
#include "http/cookie/cookie_http.h"

#include <libpsl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "http/url/http_text.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/date/parse_time.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/stream/stream.h"

using namespace http_text;

cookie_http* new_cookie_http(void) {
  cookie_http* c = (cookie_http*)alloc_zeroed_mem(sizeof(cookie_http));
  if (!c) return nullptr;
  c->domain = new_d_string(16);
  c->path = new_d_string(16);
  c->name = new_d_string(16);
  c->value = new_d_string(16);
  if (!c->domain || !c->path || !c->name || !c->value) {
    free_cookie_http(c);
    return nullptr;
  }
  return c;
}

void free_cookie_http(cookie_http* c) {
  if (!c) return;
  free_d_string(c->domain);
  free_d_string(c->path);
  free_d_string(c->name);
  free_d_string(c->value);
  free_mem(c);
}

namespace {

bool copy_text(d_string* to, const d_string* from) { return put(to, from->buf, from->len); }

bool copy_into(cookie_http* to, cookie_http* from) {
  if (!copy_text(to->domain, from->domain) || !copy_text(to->path, from->path) ||
      !copy_text(to->name, from->name) || !copy_text(to->value, from->value))
    return false;
  to->expiry = from->expiry;
  to->secure = from->secure;
  return true;
}

}  // namespace

cookie_http* copy_cookie_http(cookie_http* c) {
  cookie_http* copy = new_cookie_http();
  if (copy && !copy_into(copy, c)) {
    free_cookie_http(copy);
    return nullptr;
  }
  return copy;
}

const char* get_domain_cookie_http(cookie_http* c) { return c->domain->buf; }
const char* get_path_cookie_http(cookie_http* c) { return c->path->buf; }
const char* get_name_cookie_http(cookie_http* c) { return c->name->buf; }
const char* get_value_cookie_http(cookie_http* c) { return c->value->buf; }
uint64_t get_expires_cookie_http(cookie_http* c) { return c->expiry; }
int32_t get_secure_cookie_http(cookie_http* c) { return c->secure; }
void set_domain_cookie_http(cookie_http* c, const char* text) { put(c->domain, text); }
void set_path_cookie_http(cookie_http* c, const char* text) { put(c->path, text); }
void set_name_cookie_http(cookie_http* c, const char* text) { put(c->name, text); }
void set_value_cookie_http(cookie_http* c, const char* text) { put(c->value, text); }
void set_expires_cookie_http(cookie_http* c, uint64_t t) { c->expiry = t; }
void set_secure_cookie_http(cookie_http* c, int32_t flag) { c->secure = flag; }

void write_cookie_http(cookie_http* c, FILE* f) {
  write_compact_d_string(f, c->domain, 0);
  write_compact_d_string(f, c->path, 0);
  write_compact_d_string(f, c->name, 0);
  write_compact_d_string(f, c->value, 0);
  write_uint32_stream(f, (uint32_t)c->secure);
  write_uint64_stream(f, c->expiry);
}

cookie_http* read_cookie_http(FILE* f) {
  cookie_http* c = (cookie_http*)alloc_zeroed_mem(sizeof(cookie_http));
  if (!c) return nullptr;
  uint32_t secure = 0;
  bool ok = (c->domain = read_d_string(f)) && (c->path = read_d_string(f)) && (c->name = read_d_string(f)) &&
            (c->value = read_d_string(f)) && read_uint32_checked_stream(f, &secure) &&
            read_uint64_checked_stream(f, &c->expiry);
  if (!ok) {
    free_cookie_http(c);
    return nullptr;
  }
  c->secure = (int32_t)secure;
  return c;
}

namespace {

// True when the text has no byte a cookies-file field cannot carry: NUL, CR,
// LF, and (unless inner_blanks) blanks and tabs.
bool fits_field(const d_string* s, bool inner_blanks) {
  for (uint64_t i = 0; i < s->len; i++) {
    char c = s->buf[i];
    if (c == 0 || c == '\r' || c == '\n' || (!inner_blanks && (c == ' ' || c == '\t'))) return false;
  }
  return true;
}

}  // namespace

int32_t fits_cookies_file_cookie_http(cookie_http* c) {
  // The reader splits fields at blanks, skips lines starting with "#" and
  // blanks before the value, and drops lines without a domain or a name.
  return c->domain->len && c->path->len && c->name->len && c->domain->buf[0] != '#' &&
                 fits_field(c->domain, false) && fits_field(c->path, false) && fits_field(c->name, false) &&
                 fits_field(c->value, true) && (c->value->len == 0 || (c->value->buf[0] != ' ' && c->value->buf[0] != '\t'))
             ? 1
             : 0;
}

int32_t print_cookie_http(cookie_http* c, FILE* f) {
  if (!fits_cookies_file_cookie_http(c)) return 0;
  fprintf(f, "%s TRUE %s ", c->domain->buf, c->path->buf);
  fputs(c->secure ? "TRUE " : "FALSE ", f);
  fprintf(f, "%llu %s %s\n", (unsigned long long)c->expiry, c->name->buf, c->value->buf);
  return 1;
}

// ---- shared rules

namespace {

// An IP address literal (IPv4 dotted digits, or IPv6 with its colons) names
// one host: no other host is ever under it.
bool is_ip_literal(const char* host) {
  if (strchr(host, ':') || host[0] == '[') return true;
  if (!*host) return false;
  for (const char* p = host; *p; p++)
    if (!((*p >= '0' && *p <= '9') || *p == '.')) return false;
  return true;
}

// The public suffix list of the system (the publicsuffix package's data, or
// the copy built into libpsl, whichever is newer), loaded once; null when
// neither is there.
const psl_ctx_t* suffix_list = nullptr;
pthread_once_t suffix_list_once = PTHREAD_ONCE_INIT;
void load_suffix_list() {
  suffix_list = psl_latest(nullptr);
  if (!suffix_list) suffix_list = psl_builtin();
}

}  // namespace

int32_t domain_matches_cookie_http(const char* host, const char* domain, uint64_t domain_len) {
  if (domain_len && domain[0] == '.') domain++, domain_len--;
  if (domain_len == 0) return 0;
  uint64_t h = strlen(host);
  if (h == domain_len) return memcmp(host, domain, h) == 0 ? 1 : 0;
  if (is_ip_literal(host)) return 0;
  return h > domain_len && host[h - domain_len - 1] == '.' && memcmp(host + h - domain_len, domain, domain_len) == 0
             ? 1
             : 0;
}

int32_t is_public_suffix_cookie_http(const char* domain) {
  pthread_once(&suffix_list_once, load_suffix_list);
  // Without a list every name counts as one: a cookie then stays with its host.
  if (!suffix_list) return 1;
  return psl_is_public_suffix2(suffix_list, domain, PSL_TYPE_ANY) ? 1 : 0;
}

int32_t domain_attribute_cookie_http(const char* host, const char* value, uint64_t n, d_string* out) {
  empty(out);
  while (n && (*value == ' ' || *value == '\t')) value++, n--;
  while (n && (value[n - 1] == ' ' || value[n - 1] == '\t')) n--;
  const bool dotted = n && value[0] == '.';
  if (dotted) value++, n--;
  // An empty Domain is no Domain.
  if (n == 0) return COOKIE_DOMAIN_HOST;
  uint64_t h = strlen(host);
  if (n > 255 || h > 255) return COOKIE_DOMAIN_REFUSED;
  char lower_host[256];
  for (uint64_t i = 0; i <= h; i++) lower_host[i] = fold(host[i]);
  host = lower_host;
  char lower[256];
  for (uint64_t i = 0; i < n; i++) {
    if (value[i] == 0) return COOKIE_DOMAIN_REFUSED;
    lower[i] = fold(value[i]);
  }
  lower[n] = 0;
  if (!domain_matches_cookie_http(host, lower, n)) return COOKIE_DOMAIN_REFUSED;
  // A public suffix ("co.uk") would reach every site under it: only the host
  // that is itself that name keeps the cookie, as its own.
  if (is_public_suffix_cookie_http(lower)) return strcmp(host, lower) == 0 ? COOKIE_DOMAIN_HOST : COOKIE_DOMAIN_REFUSED;
  return (!dotted || put(out, ".", 1)) && add(out, lower, n) ? COOKIE_DOMAIN_TAKEN : COOKIE_DOMAIN_REFUSED;
}

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Matches the start of text against a date shape: 'a' three to five letters,
// 'w' one or more letters, 'n' one or more digits, 'd' one digit, anything
// else itself. The runs are followed by a byte they cannot hold, so taking
// them greedily decides the match.
bool matches_shape(const char* text, const char* shape) {
  for (; *shape; shape++) {
    char k = *shape;
    if (k == 'a' || k == 'w' || k == 'n') {
      bool (*in)(char) = k == 'n' ? is_digit : is_letter;
      int run = 0;
      while (in(*text)) text++, run++;
      if (run == 0 || (k == 'a' && (run < 3 || run > 5))) return false;
    } else if (k == 'd') {
      if (!is_digit(*text++)) return false;
    } else if (*text++ != k) {
      return false;
    }
  }
  return true;
}

struct date_form {
  const char* shape;
  const char* format;
};
constexpr date_form DATE_FORMS[] = {
    {"a, n-w-dd dd:dd:dd GMT", "%a, %d-%b-%y %T GMT"},
    {"a w dd dd:dd:dd dddd GMT", "%a %b %d %T %Y GMT"},
    {"a, n-w-dddd dd:dd:dd GMT", "%a, %d-%b-%Y %T GMT"},
    {"a, n w dddd dd:dd:dd GMT", "%a, %d %b %Y %T GMT"},
};

uint64_t now_seconds() { return (uint64_t)time(nullptr); }

}  // namespace

uint64_t parse_expires_cookie_http(const char* text) {
  for (const date_form& form : DATE_FORMS) {
    if (!matches_shape(text, form.shape)) continue;
    tm_win w = {};
    if (!parse_time_string(text, form.format, &w)) return 0;
    struct tm t = {};
    t.tm_sec = w.tm_sec;
    t.tm_min = w.tm_min;
    t.tm_hour = w.tm_hour;
    t.tm_mday = w.tm_mday;
    t.tm_mon = w.tm_mon;
    t.tm_year = w.tm_year;
    time_t s = timegm(&t);
    if (s == (time_t)-1 && !(w.tm_year == 69 && w.tm_mon == 11 && w.tm_mday == 31)) return 0;
    return s <= 0 ? 1 : (uint64_t)s;
  }
  return 0;
}

namespace {

// The value of a decimal number as a signed 32-bit reader takes it: leading
// blanks and a sign accepted, reading stops at the first other byte, 0 when
// there is no number; saturating.
int32_t read_int32(const char* p, uint64_t n) {
  uint64_t i = 0;
  while (i < n && (p[i] == ' ' || p[i] == '\t')) i++;
  bool negative = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  int64_t v = 0;
  for (; i < n && is_digit(p[i]); i++)
    if (v <= INT32_MAX) v = v * 10 + (p[i] - '0');
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return (int32_t)v;
}

bool name_is(const char* p, uint64_t n, const char* keyword) {
  if (strlen(keyword) != n) return false;
  for (uint64_t i = 0; i < n; i++)
    if (fold(p[i]) != keyword[i]) return false;
  return true;
}

}  // namespace

namespace {

// The path a cookie without a usable Path attribute gets: the request path up
// to, not including, its last "/"; "/" when that leaves nothing.
bool put_default_path(d_string* out, const char* path) {
  const char* last = path[0] == '/' ? strrchr(path, '/') : nullptr;
  if (!last || last == path) return put(out, "/", 1);
  return put(out, path, (uint64_t)(last - path));
}

// Blanks and tabs around a name or value are not part of it.
void trim(const char** p, uint64_t* n) {
  while (*n && (**p == ' ' || **p == '\t')) ++*p, --*n;
  while (*n && ((*p)[*n - 1] == ' ' || (*p)[*n - 1] == '\t')) --*n;
}

}  // namespace

cookie_http* parse_set_cookie_http(const char* url_text, const char* value) {
  cookie_http* c = new_cookie_http();
  url_http* url = new_url_from_text_http(url_text ? url_text : "");
  d_string* domain = new_d_string(32);
  if (!c || !url || !domain) {
    free_cookie_http(c);
    free_url_http(url);
    free_d_string(domain);
    return nullptr;
  }
  const char* host = get_host_url_http(url);
  bool ok = put(c->domain, host) && put_default_path(c->path, get_path_url_http(url));
  bool refused = false, named = false;
  const char* p = value ? value : "";
  const char* end = p + strcspn(p, "\r\n");
  while (ok && p < end) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    const char* name = p;
    while (p < end && *p != '=' && *p != ';') p++;
    uint64_t name_len = (uint64_t)(p - name);
    if (p < end && *p == '=') {
      const char* v = ++p;
      while (p < end && *p != ';') p++;
      uint64_t v_len = (uint64_t)(p - v);
      if (name_is(name, name_len, "path")) {
        // A Path that does not start with "/" leaves the default path.
        trim(&v, &v_len);
        if (v_len && v[0] == '/') ok = put(c->path, v, v_len);
      } else if (name_is(name, name_len, "domain")) {
        int32_t taken = domain_attribute_cookie_http(host, v, v_len, domain);
        if (taken == COOKIE_DOMAIN_TAKEN) ok = put(c->domain, domain->buf, domain->len);
        else if (taken == COOKIE_DOMAIN_HOST) ok = put(c->domain, host);
        else refused = true;
      } else if (name_is(name, name_len, "max-age")) {
        c->expiry = now_seconds() + (int64_t)read_int32(v, v_len);
      } else if (name_is(name, name_len, "expires")) {
        c->expiry = parse_expires_cookie_http(v);
      } else if (name_is(name, name_len, "port") || name_is(name, name_len, "version") ||
                 name_is(name, name_len, "comment") || name_is(name, name_len, "commenturl") ||
                 name_is(name, name_len, "httponly")) {
      } else {
        trim(&name, &name_len);
        trim(&v, &v_len);
        ok = put(c->name, name, name_len) && put(c->value, v, v_len);
        named = true;
      }
    } else if (name_is(name, name_len, "secure")) {
      c->secure = 1;
    }
    if (p < end) p++;  // the ";"
  }
  // A cookie is kept only as it can be written to a cookies file and read
  // back: a name, and no blank inside the domain, the name or the path.
  if (ok && named && !fits_cookies_file_cookie_http(c)) refused = true;
  free_url_http(url);
  free_d_string(domain);
  if (!ok || refused || !named) {
    free_cookie_http(c);
    return nullptr;
  }
  return c;
}

int32_t split_cookie_line_http(cookie_line_http* out, const char* line, uint64_t n) {
  uint64_t i = 0;
  for (int f = 0; f < 6; f++) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) i++;
    out->field[f] = line + i;
    uint64_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t') i++;
    out->len[f] = i - start;
    if (i == start || i == n) return 0;
  }
  while (i < n && (line[i] == ' ' || line[i] == '\t')) i++;
  out->field[6] = line + i;
  out->len[6] = n - i;
  return 1;
}

namespace {

// An expiry field: a sign and decimal digits, negative values sign-extended
// into 64 bits and values past 64 bits saturated, so that every expiry the
// writer prints reads back as itself.
uint64_t read_expiry(const char* p, uint64_t n) {
  uint64_t i = 0;
  bool negative = false;
  if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  uint64_t v = 0;
  for (; i < n && is_digit(p[i]); i++) {
    uint64_t d = (uint64_t)(p[i] - '0');
    v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
  }
  if (negative) return v > (uint64_t)INT64_MAX ? (uint64_t)INT64_MIN : (uint64_t)-(int64_t)v;
  return v;
}

void drop_stored(ptr_array* out, int32_t stored) {
  for (int32_t i = 0; i < stored; i++) {
    free_cookie_http((cookie_http*)get_ptr_array(out, (uint32_t)i));
    set_ptr_array(out, (uint32_t)i, nullptr);
  }
}

}  // namespace

int32_t read_cookies_text_http(ptr_array* out, const char* text, uint64_t n) {
  const uint64_t failed = failed_allocations_mem();
  int32_t stored = 0;
  uint64_t i = 0;
  while (i < n) {
    while (i < n && (text[i] == '\r' || text[i] == '\n')) i++;
    uint64_t start = i;
    while (i < n && text[i] != '\r' && text[i] != '\n') i++;
    if (i == start || text[start] == '#') continue;
    cookie_line_http line;
    if (!split_cookie_line_http(&line, text + start, i - start)) continue;
    // A NUL or a domain starting with "#" could not be written as this line again.
    if (memchr(text + start, 0, i - start) || line.field[0][0] == '#') continue;
    cookie_http* c = new_cookie_http();
    bool ok = c && put(c->domain, line.field[0], line.len[0]) && put(c->path, line.field[2], line.len[2]) &&
              put(c->name, line.field[5], line.len[5]) && put(c->value, line.field[6], line.len[6]);
    if (ok) {
      c->secure = line.len[3] >= 4 && starts_ci(line.field[3], "TRUE") ? 1 : 0;
      c->expiry = read_expiry(line.field[4], line.len[4]);
      ok = set_ptr_array(out, (uint32_t)stored, c);
    }
    if (!ok) {
      free_cookie_http(c);
      break;
    }
    stored++;
  }
  // Part of a file would pass for all of it: a memory failure fails the read.
  if (failed_allocations_mem() != failed) {
    drop_stored(out, stored);
    return -1;
  }
  return stored;
}

int32_t read_cookies_file_http(ptr_array* out, const char* path) {
  const uint64_t failed = failed_allocations_mem();
  d_string* text = new_d_string(1024);
  if (!text) return -1;
  int32_t n = 0;
  if (!internal_load_filename_d_string(text, path)) {
    // The loader has reported the file it could not read.
    if (failed_allocations_mem() != failed) n = -1;
  } else if (text->len == 0) {
    REPORT_ERROR(ERR_WARNING, "Fail to read cookies file %s", path);
  } else {
    n = read_cookies_text_http(out, text->buf, text->len);
  }
  free_d_string(text);
  return n;
}
