// Requests: building the text that is sent, and reading one on the server side.
#include "http/request/request_http.h"

#include <stdio.h>
#include <string.h>

#include "http/cgi/cgi.h"
#include "http/header/header_http.h"
#include "http/request/line_reader_http.h"
#include "http/url/http_text.h"
#include "http/url/target_http.h"
#include "http/url/url_http.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"

using namespace http_text;

namespace {

constexpr const char* METHODS[] = {"GET ", "HEAD ", "PUT ", "POST ", "CONNECT ", "DELETE "};

bool has_body(const request_http* req) {
  return (req->method == HTTP_PUT || req->method == HTTP_POST) && req->body_length > 0;
}

bool holds_line_break(const char* s) { return strpbrk(s, "\r\n") != nullptr; }

// True when nothing the request would send can end a line early: header names
// and values without CR or LF, a host without CR, LF, blank or "/".
bool safe_to_send(request_http* req) {
  if (strpbrk(req->target->host->buf, "\r\n /")) return false;
  d_strings* f = req->header->fields;
  for (uint32_t i = 0; i < 2 * req->header->count; i++)
    if (holds_line_break(get_d_strings(nullptr, f, i))) return false;
  return true;
}

// Appends the path with bytes at or below 0x20 and at or above 0x7F as "%XX".
bool add_path(d_string* out, const d_string* path) {
  static const char HEX[] = "0123456789ABCDEF";
  for (uint64_t i = 0; i < path->len; i++) {
    unsigned char c = (unsigned char)path->buf[i];
    if (c > 0x20 && c < 0x7F) {
      if (!add(out, (const char*)&c, 1)) return false;
    } else {
      char e[3] = {'%', HEX[c >> 4], HEX[c & 15]};
      if (!add(out, e, 3)) return false;
    }
  }
  return true;
}

bool add_port(d_string* out, int32_t port) {
  char digits[16];
  int n = snprintf(digits, sizeof digits, ":%d", port);
  return add(out, digits, (uint64_t)n);
}

// Reads the body of n bytes, growing the body only as bytes arrive.
bool read_body(request_http* req, int32_t sock, uint32_t n, uint64_t deadline) {
  d_string* body = req->body;
  uint64_t got = 0;
  while (got < n) {
    uint32_t left = remaining_us_http(deadline);
    if (left == 0) return false;
    uint64_t piece = n - got < 4096 ? n - got : 4096;
    if (body->capacity < got + piece + 1 && !reserve_factor_d_string(body, got + piece + 1, 2.0f)) return false;
    int64_t r = skt_read_block_with_timeout(sock, body->buf + got, (int64_t)piece, left);
    if (r <= 0) return false;
    got += (uint64_t)r;
  }
  body->buf[got] = 0;
  set_len_d_string(body, got);
  req->body_length = n;
  return true;
}

// The request line: method, then the target up to the blank before "HTTP/".
bool take_request_line(request_http* req, const char* line, const char* version) {
  if (strncmp(line, "GET", 3) == 0)
    req->method = HTTP_GET;
  else if (strncmp(line, "POST", 4) == 0)
    req->method = HTTP_POST;
  else if (strncmp(line, "HEAD", 4) == 0)
    req->method = HTTP_HEAD;
  else if (strncmp(line, "PUT", 3) == 0)
    req->method = HTTP_PUT;
  size_t start = (req->method == HTTP_HEAD || req->method == HTTP_POST) ? 5 : 4;
  size_t end = (size_t)(version - line);  // the blank before "HTTP/" is at end - 1
  end = end > 0 ? end - 1 : 0;
  if (start > end) start = end;
  if (!put(req->target->path, line + start, end - start)) return false;
  const char* target = req->target->path->buf;
  if (target[0] == '/') return put(req->url->path, target) && reprint_url_http(req->url);
  return parse_checked_url_http(req->url, target) == 1;
}

// A header line: the name before the first ":", the value after it without
// the blanks around it.
bool take_field(request_http* req, char* line, uint64_t len) {
  char* name;
  char* value;
  if (!split_field_line_http(line, len, &name, &value)) return true;
  // Fields replace their namesakes, but two lengths that disagree leave the
  // body's end unknown: such a head is refused.
  if (equal_ci(name, "Content-Length")) {
    const char* before = find_field_header_http(req->header, name);
    if (before && strcmp(before, value) != 0) return false;
  }
  if (!set_field_header_http(req->header, name, value)) return false;
  if (equal_ci(name, "Host")) {
    const char* port = strchr(value, ':');
    uint64_t host_len = port ? (uint64_t)(port - value) : strlen(value);
    if (!put(req->url->host, value, host_len)) return false;
    if (port) {
      int32_t p = port_value(port + 1, strlen(port + 1));
      if (p >= 0) req->url->port = p;
    }
    return reprint_url_http(req->url) == 1;
  }
  return true;
}

}  // namespace

request_http* new_request_http(void) {
  request_http* req = (request_http*)alloc_zeroed_mem(sizeof(request_http));
  if (!req) return nullptr;
  req->target = new_target_http();
  req->url = new_url_http();
  req->header = new_header_http();
  req->body = new_d_string(0);
  req->text = new_d_string(256);
  if (!req->target || !req->url || !req->header || !req->body || !req->text) {
    free_request_http(req);
    return nullptr;
  }
  clear_request_http(req);
  return req;
}

void free_request_http(request_http* req) {
  if (!req) return;
  free_target_http(req->target);
  free_url_http(req->url);
  free_header_http(req->header);
  free_d_string(req->body);
  free_d_string(req->text);
  free_mem(req);
}

void clear_request_http(request_http* req) {
  clear_target_http(req->target);
  clear_url_http(req->url);
  clear_header_http(req->header);
  empty(req->body);
  empty(req->text);
  req->body_length = 0;
  req->method = HTTP_GET;
  req->timeout = 30;
  req->transfer_timeout = 0;
  req->socket = -1;
  req->absolute = 0;
}

int32_t set_url_request_http(request_http* req, const char* text) {
  clear_target_http(req->target);
  clear_url_http(req->url);
  parse_url_http(req->url, text);
  return set_target_from_url_http(req->target, text);
}

int32_t set_body_request_http(request_http* req, const void* bytes, uint32_t length) {
  if (CHECK_CONDITION(req != NULL)) return 0;
  if (req->method != HTTP_PUT && req->method != HTTP_POST) return 0;
  if (!bytes) length = 0;
  // No memory for the copy (reported by the memory layer): the body is left
  // empty, so that a caller that goes on never sends the earlier one.
  if (length && req->body->capacity < (uint64_t)length + 1 && !reserve_d_string(req->body, (uint64_t)length + 1)) {
    req->body->buf[0] = 0;
    set_len_d_string(req->body, 0);
    req->body_length = 0;
    return 0;
  }
  if (length) memcpy(req->body->buf, bytes, length);
  req->body->buf[length] = 0;
  set_len_d_string(req->body, length);
  req->body_length = length;
  return 1;
}

void add_cgi_param_request_http(request_http* request, const char* key, const char* value) {
  if (CHECK_CONDITION(request != NULL)) return;
  if (CHECK_CONDITION(key != NULL)) return;
  d_string* path = request->target->path;
  add(path, strchr(path->buf, '?') ? "&" : "?", 1);
  append_escaped_cgi(path, key, strlen(key));
  if (value && add(path, "=", 1)) append_escaped_cgi(path, value, strlen(value));
  set_param_url_http(request->url, key, value ? value : "");
}

void build_text_request_http(request_http* req) {
  d_string* out = req->text;
  empty(out);
  if (req->method < 0 || req->method > HTTP_DELETE || !safe_to_send(req)) return;
  target_http* t = req->target;
  bool ok = add(out, METHODS[req->method]);
  if (req->method == HTTP_CONNECT) {
    ok = ok && add(out, t->host->buf, t->host->len) && add_port(out, t->port);
  } else if (req->absolute && (t->scheme == TARGET_HTTP || t->scheme == TARGET_FTP)) {
    int32_t standard = t->scheme == TARGET_HTTP ? 80 : 21;
    ok = ok && add(out, t->scheme == TARGET_HTTP ? "http://" : "ftp://") && add(out, t->host->buf, t->host->len);
    if (t->port != standard) ok = ok && add_port(out, t->port);
    ok = ok && add_path(out, t->path);
  } else {
    ok = ok && add_path(out, t->path);
  }
  ok = ok && add(out, " HTTP/1.0\r\n", 11);
  d_string* host = new_d_string(t->host->len + 16);
  ok = ok && host && add(host, t->host->buf, t->host->len);
  if (ok && t->port != 80) ok = add_port(host, t->port);
  ok = ok && set_field_header_http(req->header, "Host", host->buf);
  free_d_string(host);
  if (ok) write_header_http(req->header, out);
  if (ok && has_body(req)) {
    char line[48];
    int n = snprintf(line, sizeof line, "Content-Length: %d\r\n", (int32_t)req->body_length);
    ok = add(out, line, (uint64_t)n);
  }
  ok = ok && add(out, "\r\n", 2);
  // A body goes out only with its Content-Length, so only for PUT and POST.
  if (ok && has_body(req)) ok = add(out, req->body->buf, req->body_length);
  if (!ok) empty(out);
}

const char* get_text_request_http(request_http* req) { return req->text->buf; }
uint64_t get_text_length_request_http(request_http* req) { return req->text->len; }
uint32_t get_timeout_request_http(request_http* req) { return req->timeout ? req->timeout : 15; }
void set_timeout_request_http(request_http* req, uint32_t seconds) { req->timeout = seconds; }
uint64_t get_transfer_timeout_request_http(request_http* req) {
  return req->transfer_timeout ? req->transfer_timeout : 4 * (uint64_t)get_timeout_request_http(req);
}
void set_transfer_timeout_request_http(request_http* req, uint32_t seconds) { req->transfer_timeout = seconds; }
int32_t get_method_request_http(request_http* req) { return req->method; }
void set_method_request_http(request_http* req, int32_t method) { req->method = method; }
url_http* get_url_request_http(request_http* req) { return req->url; }
header_http* get_header_request_http(request_http* req) { return req->header; }
target_http* get_target_request_http(request_http* req) { return req->target; }
void set_absolute_request_http(request_http* req, int32_t flag) { req->absolute = flag; }

int32_t read_request_http(request_http* req, int32_t sock) {
  // The time the request carries bounds the whole read, so that a client that
  // stalls or drips bytes cannot hold the serving thread.
  uint32_t seconds = get_timeout_request_http(req);
  clear_request_http(req);
  if (skt_is_connected(sock) <= 0) return 0;
  uint64_t deadline = deadline_after_http(seconds);
  d_string* line = new_d_string(256);
  if (!line) return 0;
  bool ok = false;
  bool seen_request_line = false;
  // Lines before the request line and field lines are counted apart: a head
  // of exactly HTTP_FIELD_CAP fields is whole, one more is refused.
  uint32_t skipped = 0, fields = 0;
  for (;;) {
    if (read_line_http(line, sock, deadline, HTTP_LINE_CAP) != HTTP_LINE_OK) break;
    if (!seen_request_line) {
      const char* version = strstr(line->buf, "HTTP/");
      if (!version) {
        if (++skipped > HTTP_FIELD_CAP) break;
        continue;
      }
      if (!take_request_line(req, line->buf, version)) break;
      seen_request_line = true;
      continue;
    }
    if (line->len == 0) {
      ok = true;
      break;
    }
    if (++fields > HTTP_FIELD_CAP || !take_field(req, line->buf, line->len)) break;
  }
  free_d_string(line);
  if (ok) {
    // A length that is not a plain number, or two that disagree, leave the
    // body's end unknown: the request is refused rather than guessed at.
    uint64_t n = 0;
    int32_t framed = content_length_value_http(req->header, &n);
    if (framed < 0 || n > HTTP_BODY_CAP) ok = false;
    else if (n > 0) ok = read_body(req, sock, (uint32_t)n, deadline);
  }
  if (!ok) {
    clear_request_http(req);
    return 0;
  }
  return 1;
}
