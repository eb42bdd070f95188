// Request target record.
#include "http/url/target_http.h"

#include <stdio.h>
#include <string.h>

#include "http/url/http_text.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

using namespace http_text;

namespace {
constexpr const char* PREFIXES[] = {"http://", "https://", "ftp://", "ftps://"};
}

int32_t default_port_target_http(int32_t scheme) {
  switch (scheme) {
    case TARGET_HTTPS: return 443;
    case TARGET_FTP: return 21;
    case TARGET_FTPS: return 990;
    default: return 80;
  }
}

target_http* new_target_http(void) {
  // Zeroed memory already means scheme TARGET_HTTP, and it leaves null in each text slot not yet
  // filled, so the failure path below hands free_target_http no stray pointers.
  target_http* t = (target_http*)alloc_zeroed_mem(sizeof(target_http));
  if (!t) return nullptr;
  t->port = 80;
  t->host = new_d_string(16);
  t->path = new_d_string(32);
  bool ok = t->host && t->path;
  // The allocation stands left of the && so that each slot is tried even after an earlier one
  // failed.
  for (d_string*& e : t->extra) ok = (e = new_d_string(0)) && ok;
  if (!ok) {
    free_target_http(t);
    return nullptr;
  }
  return t;
}

void free_target_http(target_http* t) {
  if (!t) return;
  free_d_string(t->host);
  free_d_string(t->path);
  for (d_string* e : t->extra) free_d_string(e);
  free_mem(t);
}

void clear_target_http(target_http* t) {
  t->scheme = TARGET_HTTP;
  t->port = 80;
  empty(t->host);
  empty(t->path);
  for (d_string* e : t->extra) empty(e);
}

void copy_target_http(target_http* to, target_http* from) {
  if (!to || !from || to == from) return;
  to->scheme = from->scheme;
  to->port = from->port;
  put(to->host, from->host->buf, from->host->len);
  put(to->path, from->path->buf, from->path->len);
  for (int i = 0; i < 3; i++) put(to->extra[i], from->extra[i]->buf, from->extra[i]->len);
}

int32_t set_target_from_url_http(target_http* t, const char* text) {
  if (!t || !text) return 0;
  const char* rest = text;
  if (const char* sep = strstr(text, "://")) {
    if (starts_ci(text, "http://")) {
      t->scheme = TARGET_HTTP;
    } else if (starts_ci(text, "https://")) {
      t->scheme = TARGET_HTTPS;
      t->port = 443;
    } else if (starts_ci(text, "ftp://")) {
      t->scheme = TARGET_FTP;
      t->port = 21;
    } else {
      return 0;
    }
    rest = sep + 3;
  } else {
    t->scheme = TARGET_HTTP;
  }
  // The authority ends at the path, the query or the fragment.
  uint64_t host_len = strcspn(rest, "/?#");
  // Taken before user information and port are cut off: those cuts move rest and host_len, while
  // after must keep pointing at the path.
  const char* after = rest + host_len;
  // User information before the host is not where the request goes: without
  // this, "u:p@h" would connect to a host named "u".
  for (uint64_t i = host_len; i > 0; i--) {
    // Searching from the end makes the last "@" the cut: in "u:p@h" it is found at i = 4, which
    // leaves rest at "h" and host_len 1.
    if (rest[i - 1] == '@') {
      host_len -= i;
      rest += i;
      break;
    }
  }
  const char* colon = (const char*)memchr(rest, ':', host_len);
  if (colon) {
    // A port whose digits do not fit stays as it was.
    int32_t port = port_value(colon + 1, (uint64_t)(rest + host_len - colon - 1));
    if (port >= 0) t->port = port;
    // The host ends at the colon whether or not the port was accepted: "h:8080" gives host "h" and
    // port 8080.
    host_len = (uint64_t)(colon - rest);
  }
  put(t->host, rest, host_len);
  // The fragment belongs to the client: it never reaches the server.
  uint64_t path_len = strcspn(after, "#");
  if (*after == '/') {
    put(t->path, after, path_len);
  } else {
    put(t->path, "/", 1);
    add(t->path, after, path_len);
  }
  return 1;
}

int32_t write_url_target_http(d_string* out, target_http* t) {
  if (!t || !t->host->len || !t->path->len) return 0;
  // A code outside the table prints as http. The check above comes before out is emptied, so a 0
  // result leaves out as it was.
  int32_t s = t->scheme >= 0 && t->scheme <= 3 ? t->scheme : 0;
  empty(out);
  add(out, PREFIXES[s]);
  add(out, t->host->buf, t->host->len);
  if (t->port != default_port_target_http(s)) {
    // The longest text, ":-2147483648", takes 12 characters and the NUL, so it is not cut and n is
    // the length written.
    char digits[16];
    int n = snprintf(digits, sizeof digits, ":%d", t->port);
    add(out, digits, (uint64_t)n);
  }
  add(out, t->path->buf, t->path->len);
  return 1;
}

int32_t get_scheme_target_http(target_http* t) { return t->scheme; }
const char* get_host_target_http(target_http* t) { return t->host->buf; }
int32_t get_port_target_http(target_http* t) { return t->port; }
const char* get_path_target_http(target_http* t) { return t->path->buf; }
void set_path_target_http(target_http* t, const char* path) { put(t->path, path); }
