// Page download, connection steps and the plain-socket client.
#include "http/download/download_http.h"

#include <errno.h>
#include <string.h>
#include <sys/socket.h>

#include "platform/socket_posix.h"
#include "http/cookie/cookie_http.h"
#include "http/header/header_http.h"
#include "http/manager/http_manager.h"
#include "http/request/line_reader_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/tls/tls_http.h"
#include "http/url/http_text.h"
#include "http/url/target_http.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/logger/logger.h"

using namespace http_text;

namespace {

constexpr uint64_t PIECE = 16384;
// Interim (1xx) heads read past before the final one.
constexpr uint32_t INTERIM_CAP = 16;

uint32_t micros(uint32_t seconds) {
  uint64_t us = (uint64_t)seconds * 1000000u;
  return us >= SKT_NO_WAIT ? SKT_NO_WAIT - 1 : (uint32_t)us;
}

bool is_tls_scheme(int32_t scheme) { return scheme == TARGET_HTTPS || scheme == TARGET_FTPS; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The monotonic time an exchange of req that starts now must end by.
uint64_t exchange_deadline(uint64_t seconds) {
  if (seconds > 100000000) seconds = 100000000;  // about three years: no overflow
  return now_us_http() + seconds * 1000000u;
}
uint64_t exchange_deadline(request_http* req) { return exchange_deadline(get_transfer_timeout_request_http(req)); }

// Starts a new exchange on ch, ending by deadline.
void arm(channel_http* ch, uint64_t deadline) {
  ch->deadline = deadline;
  ch->ended = CHANNEL_OPEN;
  ch->failure = HTTP_FAILURE_NONE;
  if (ch->tls) set_deadline_tls_http(ch->tls, deadline);
}

// Microseconds the next wait may take: the per-wait time-out, cut to what is
// left before the deadline (0 once it has passed).
uint32_t wait_us(channel_http* ch) {
  uint32_t w = micros(ch->timeout);
  if (ch->deadline) {
    uint32_t left = remaining_us_http(ch->deadline);
    if (left < w) w = left;
  }
  return w;
}

channel_http* make_channel(int32_t sock, int32_t scheme, tls_connection_http* tls, uint32_t timeout) {
  channel_http* ch = (channel_http*)alloc_zeroed_mem(sizeof(channel_http));
  if (!ch) return nullptr;
  ch->buffer = new_d_string(PIECE);
  ch->field = ch->buffer ? new_d_string(256) : nullptr;
  if (!ch->field) {
    free_d_string(ch->buffer);
    free_mem(ch);
    return nullptr;
  }
  ch->socket = sock;
  ch->scheme = scheme;
  ch->tls = tls;
  ch->timeout = timeout;
  return ch;
}

void free_channel(channel_http* ch) {
  if (!ch) return;
  free_d_string(ch->buffer);
  free_d_string(ch->field);
  free_mem(ch);
}

// Receives at most cap (> 0) bytes into dst: their count, 0 when none came
// (ch->ended then says why). Bytes already waiting are taken without a wait;
// otherwise the wait is bounded by the time-out and the deadline.
uint64_t receive(channel_http* ch, char* dst, uint64_t cap) {
  if (ch->ended != CHANNEL_OPEN) return 0;
  int64_t r = -1;
  if (ch->tls) {
    r = read_some_tls_http(dst, (int64_t)cap, ch->tls);
    if (r <= 0) {
      ch->ended = ch->tls->timed_out ? CHANNEL_OUT_OF_TIME : CHANNEL_CLOSED;
      return 0;
    }
    return (uint64_t)r;
  }
  uint32_t w = wait_us(ch);
  if (w == 0) {
    ch->ended = CHANNEL_OUT_OF_TIME;
    return 0;
  }
  r = plat_recv(ch->socket, dst, cap, MSG_DONTWAIT);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    for (int tries = 0; tries < 4; tries++) {
      int32_t ready = w ? plat_wait_socket(ch->socket, PLAT_WAIT_READ, w) : 0;
      if (ready == 0) {
        ch->ended = CHANNEL_OUT_OF_TIME;
        return 0;
      }
      if (ready < 0) break;
      // A receive that fails right after readiness is tried again a few times.
      r = plat_recv(ch->socket, dst, cap, MSG_DONTWAIT);
      if (r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
      w = wait_us(ch);
    }
  }
  if (r <= 0) {
    ch->ended = r == 0 ? CHANNEL_CLOSED : CHANNEL_FAILED;
    return 0;
  }
  return (uint64_t)r;
}

// Makes sure unused bytes are buffered: their count, 0 when no more come
// (ch->ended then says why).
uint64_t fill(channel_http* ch) {
  d_string* b = ch->buffer;
  if (ch->pos < b->len) return b->len - ch->pos;
  ch->pos = 0;
  set_len_d_string(b, 0);
  uint64_t r = receive(ch, b->buf, PIECE);
  set_len_d_string(b, r);
  return r;
}

// One line without its LF and trailing CRs and LFs: an HTTP_LINE_* code.
int32_t take_line(channel_http* ch, d_string* line, uint64_t cap) {
  empty(line);
  for (;;) {
    uint64_t n = fill(ch);
    if (n == 0) return ch->ended == CHANNEL_OUT_OF_TIME ? HTTP_LINE_TIMEOUT : HTTP_LINE_CLOSED;
    const char* p = ch->buffer->buf + ch->pos;
    const char* lf = (const char*)memchr(p, '\n', n);
    uint64_t take = lf ? (uint64_t)(lf - p) : n;
    if (line->len + take > cap) return HTTP_LINE_TOO_LONG;
    if (!add(line, p, take)) return HTTP_LINE_NO_MEMORY;
    ch->pos += lf ? take + 1 : take;
    if (lf) break;
  }
  while (line->len && (line->buf[line->len - 1] == '\r' || line->buf[line->len - 1] == '\n')) {
    line->buf[line->len - 1] = 0;
    set_len_d_string(line, line->len - 1);
  }
  return HTTP_LINE_OK;
}

// Appends up to n bytes (all that come when n is UINT64_MAX) to out, growing
// it as they arrive, and never more than limit bytes beyond what out held
// (limit: UINT64_MAX for none); the count. Once the buffered bytes are used,
// a long remainder is received straight into out: a body is copied once, and
// out grows at most by doubling, never by what the peer announces.
uint64_t take_bytes(channel_http* ch, d_string* out, uint64_t n, uint64_t limit = UINT64_MAX) {
  if (n > limit) n = limit;
  uint64_t got = 0;
  while (got < n) {
    const uint64_t left = n - got;
    if (ch->pos >= ch->buffer->len && left >= PIECE) {
      uint64_t room = out->capacity > out->len + 1 ? out->capacity - out->len - 1 : 0;
      if (room < PIECE) {
        uint64_t step = out->len > 4 * PIECE ? out->len : 4 * PIECE;
        if (step > left) step = left;
        if (!reserve_d_string(out, out->len + step + 1)) {
          ch->no_memory = 1;
          break;
        }
        room = out->capacity - out->len - 1;
      }
      const uint64_t r = receive(ch, out->buf + out->len, room < left ? room : left);
      if (r == 0) break;
      out->buf[out->len + r] = 0;
      set_len_d_string(out, out->len + r);
      got += r;
      continue;
    }
    uint64_t have = fill(ch);
    if (have == 0) break;
    uint64_t take = have < left ? have : left;
    if (!add(out, ch->buffer->buf + ch->pos, take)) {
      ch->no_memory = 1;
      break;
    }
    ch->pos += take;
    got += take;
  }
  return got;
}

// Sends n bytes, each wait bounded by the time-out and the deadline.
bool write_all(channel_http* ch, const char* bytes, uint64_t n) {
  if (ch->tls) {
    if (write_tls_http(ch->tls, bytes, (int64_t)n) == (int64_t)n) return true;
    ch->failure = ch->tls->timed_out ? HTTP_FAILURE_TIME : HTTP_FAILURE_SEND;
    return false;
  }
  while (n) {
    uint32_t w = wait_us(ch);
    int32_t ready = w ? plat_wait_socket(ch->socket, PLAT_WAIT_WRITE, w) : 0;
    if (ready != 1) {
      ch->failure = ready == 0 ? HTTP_FAILURE_TIME : HTTP_FAILURE_SEND;
      return false;
    }
    // Never blocking: a peer that takes bytes slowly meets the deadline.
    ssize_t r = send(ch->socket, bytes, n > (1u << 20) ? (1u << 20) : n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
      ch->failure = HTTP_FAILURE_SEND;
      return false;
    }
    bytes += r;
    n -= (uint64_t)r;
  }
  return true;
}

bool field_is_safe(const char* v) { return !strpbrk(v, "\r\n"); }

// Builds the request text, leaving out Proxy-Authorization unless the request
// goes to an http proxy in absolute form.
bool build_text(request_http* req) {
  int32_t scheme = req->target->scheme;
  bool to_proxy = req->absolute && (scheme == TARGET_HTTP || scheme == TARGET_FTP);
  if (to_proxy || !has_field_header_http(req->header, "Proxy-Authorization")) {
    build_text_request_http(req);
    return req->text->len > 0;
  }
  header_http* kept = req->header;
  header_http* sent = new_header_http();
  if (!sent) return false;
  bool ok = true;
  for (uint32_t i = 0; ok && i < kept->count; i++) {
    const char* name = get_d_strings(nullptr, kept->fields, 2 * i);
    if (equal_ci(name, "Proxy-Authorization")) continue;
    ok = add_field_header_http(sent, name, get_d_strings(nullptr, kept->fields, 2 * i + 1));
  }
  if (ok) {
    req->header = sent;
    build_text_request_http(req);
    req->header = kept;
  }
  free_header_http(sent);
  return ok && req->text->len > 0;
}

// The status of a status line: "HTTP/", a digit, ".", a digit, a blank, three
// digits (100 to 999), then nothing or a blank and the reason. -1 otherwise.
int32_t status_of_line(const char* line) {
  if (strncmp(line, "HTTP/", 5) != 0) return -1;
  const char* p = line + 5;
  if (!is_digit(p[0]) || p[1] != '.' || !is_digit(p[2]) || p[3] != ' ') return -1;
  p += 4;
  if (p[0] < '1' || p[0] > '9' || !is_digit(p[1]) || !is_digit(p[2]) || (p[3] && p[3] != ' ')) return -1;
  return (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
}

// Opens the CONNECT tunnel on sock; true when the proxy answered 200. The
// CONNECT carries only Host, User-Agent and Proxy-Authorization.
bool open_tunnel(request_http* req, int32_t sock, uint32_t timeout, uint64_t deadline) {
  target_http* t = req->target;
  d_string* text = new_d_string(256);
  d_string* line = new_d_string(256);
  bool ok = text && line && field_is_safe(t->host->buf) && !strpbrk(t->host->buf, " /") &&
            append_printf_d_string(text, "CONNECT %s:%d HTTP/1.0\r\nHost: %s:%d\r\n", t->host->buf, t->port,
                                   t->host->buf, t->port);
  const char* kept[] = {"User-Agent", "Proxy-Authorization"};
  for (const char* name : kept) {
    const char* v = ok ? find_field_header_http(req->header, name) : nullptr;
    if (v) ok = field_is_safe(v) && append_printf_d_string(text, "%s: %s\r\n", name, v);
  }
  ok = ok && add(text, "\r\n", 2) &&
       skt_send_block_with_timeout(sock, text->buf, (int32_t)text->len, micros(timeout)) == 1;
  // The answer is read byte by byte: what follows it belongs to TLS.
  uint64_t answer_by = deadline_after_http(timeout);
  if (deadline && deadline < answer_by) answer_by = deadline;
  ok = ok && read_line_http(line, sock, answer_by, HTTP_LINE_CAP) == HTTP_LINE_OK;
  if (ok) ok = status_of_line(line->buf) == 200;
  for (uint32_t n = 0; ok; n++) {
    if (n > HTTP_FIELD_CAP || read_line_http(line, sock, answer_by, HTTP_LINE_CAP) != HTTP_LINE_OK) ok = false;
    else if (!strchr(line->buf, ':')) break;
  }
  free_d_string(text);
  free_d_string(line);
  return ok;
}

bool body_expected(request_http* req, response_http* resp) {
  int32_t s = resp->status;
  return req->method != HTTP_HEAD && !(s >= 100 && s < 200) && s != 204 && s != 304;
}

// Stores the field gathered in ch->field ("name", NUL, "value") into resp:
// appended, or with replace set in place of the first of its name (Set-Cookie
// values then go to the callback only). False when memory ran out.
bool flush_field(request_http* req, response_http* resp, channel_http* ch, bool replace) {
  if (ch->field->len == 0) return true;
  const char* name = ch->field->buf;
  const char* value = name + strlen(name) + 1;
  bool cookie = equal_ci(name, "Set-Cookie");
  bool ok = true;
  if (!replace) ok = add_field_header_http(resp->header, name, value);
  else if (!cookie) ok = set_field_header_http(resp->header, name, value);
  if (ok && cookie && has_cookie_callback_response_http(resp))
    call_cookie_callback_response_http(resp, req->target, value);
  empty(ch->field);
  return ok;
}

// One line of a head: true, or false with ch->failure saying why it did not come.
bool take_head_line(channel_http* ch, d_string* line) {
  int32_t r = take_line(ch, line, HTTP_LINE_CAP);
  if (r == HTTP_LINE_OK) return true;
  ch->failure = r == HTTP_LINE_TIMEOUT  ? HTTP_FAILURE_TIME
                : r == HTTP_LINE_CLOSED ? HTTP_FAILURE_CUT
                : r == HTTP_LINE_NO_MEMORY ? HTTP_FAILURE_MEMORY
                                           : HTTP_FAILURE_FRAMING;
  return false;
}

int32_t read_head_lines(request_http* req, response_http* resp, channel_http* ch, bool replace);

// Reads a response head into resp: 1 at the empty line of the final head, 0
// (ch->failure saying why) when the channel ended first, the status line is
// malformed (status then 0), a line is too long, the fields too many or
// memory short.
int32_t read_head(request_http* req, response_http* resp, channel_http* ch, bool replace) {
  ch->failure = HTTP_FAILURE_NONE;
  int32_t r = read_head_lines(req, resp, ch, replace);
  if (!r && ch->failure == HTTP_FAILURE_NONE) ch->failure = ch->no_memory ? HTTP_FAILURE_MEMORY : HTTP_FAILURE_FRAMING;
  return r;
}

// read_head without the failure default: a line that does not come says why.
int32_t read_head_lines(request_http* req, response_http* resp, channel_http* ch, bool replace) {
  d_string* line = resp->line;
  for (uint32_t interim = 0;; interim++) {
    int32_t status = -1;
    for (uint32_t blank = 0; status < 0; blank++) {
      if (!take_head_line(ch, line)) return 0;
      if (line->len == 0 && blank < HTTP_FIELD_CAP) continue;
      status = status_of_line(line->buf);
      if (status < 0) {
        resp->status = 0;
        return 0;
      }
    }
    resp->status = status;
    empty(ch->field);
    for (uint32_t fields = 0;;) {
      if (!take_head_line(ch, line)) return 0;
      if (line->len == 0) break;
      if (is_folded_line_http(line->buf)) {
        // An obsolete folded line goes on with the field before it, one blank between.
        const char* p = line->buf;
        const char* e = line->buf + line->len;
        while (p < e && (*p == ' ' || *p == '\t')) p++;
        while (e > p && (e[-1] == ' ' || e[-1] == '\t')) e--;
        if (ch->field->len && e > p && !(add(ch->field, " ", 1) && add(ch->field, p, (uint64_t)(e - p)))) return 0;
        continue;
      }
      if (!flush_field(req, resp, ch, replace)) return 0;
      char* name;
      char* value;
      if (!split_field_line_http(line->buf, line->len, &name, &value)) continue;
      if (++fields > HTTP_FIELD_CAP) return 0;
      if (!put(ch->field, name, strlen(name) + 1) || !add(ch->field, value)) return 0;
    }
    if (!flush_field(req, resp, ch, replace)) return 0;
    // Interim answers (100 Continue, 103 Early Hints) come before the real one.
    if (status >= 100 && status < 200 && status != 101 && interim < INTERIM_CAP) {
      clear_header_http(resp->header);
      continue;
    }
    return 1;
  }
}

int64_t read_chunked(response_http* resp, channel_http* ch, uint64_t limit, bool* over);

// Bytes until the peer closes (at most cap): the count, *complete set when
// the close ended them (not a time-out or a failed receive).
uint64_t take_until_close(channel_http* ch, d_string* body, uint64_t cap, bool* complete) {
  ch->no_reuse = 1;
  uint64_t got = take_bytes(ch, body, UINT64_MAX, cap);
  *complete = ch->ended == CHANNEL_CLOSED;
  return got;
}

// Reads the body the head frames into resp: 1, or 0 for a short or malformed
// body (then status 500, body emptied). With a limit other than UINT64_MAX,
// a body that passes it stops there: -1 with *read the bytes read.
int32_t read_body(response_http* resp, channel_http* ch, uint64_t limit = UINT64_MAX, uint64_t* read = nullptr) {
  header_http* h = resp->header;
  d_string* body = resp->body;
  empty(body);
  // One byte past the limit tells a body that passes it.
  uint64_t cap = limit == UINT64_MAX ? UINT64_MAX : limit + 1;
  bool over = false, short_body = false, dechunked = false, refused = false;
  uint64_t got = 0;
  if (has_field_header_http(h, "Transfer-Encoding")) {
    // The transfer coding frames the body, whatever Content-Length says; a
    // message carrying both is not trusted with a second exchange.
    if (has_field_header_http(h, "Content-Length")) ch->no_reuse = 1;
    if (is_chunked_header_http(h)) {
      int64_t n = read_chunked(resp, ch, cap, &over);
      got = over ? body->len : n < 0 ? 0 : (uint64_t)n;
      short_body = !over && n < 0;
      dechunked = true;
    } else {
      bool complete = false;
      got = take_until_close(ch, body, cap, &complete);
      over = got > limit;
      short_body = !over && !complete;
    }
  } else {
    uint64_t n = 0;
    int32_t framed = content_length_value_http(h, &n);
    if (framed < 0) {
      ch->no_reuse = 1;
      short_body = true;
      refused = true;
    } else if (framed > 0) {
      got = n > 0 ? take_bytes(ch, body, n, cap) : 0;
      over = got > limit;
      short_body = !over && got < n;
    } else {
      bool complete = false;
      got = take_until_close(ch, body, cap, &complete);
      over = got > limit;
      short_body = !over && !complete;
    }
  }
  if (over && !ch->no_memory) {
    if (read) *read = got;
    empty(body);
    resp->body_length = 0;
    return -1;
  }
  if (short_body || ch->no_memory) {
    // Bytes that stopped coming tell a cut or a time-out; bytes that came
    // but do not frame a body tell refused framing.
    ch->failure = ch->no_memory                     ? HTTP_FAILURE_MEMORY
                  : refused                         ? HTTP_FAILURE_FRAMING
                  : ch->ended == CHANNEL_OUT_OF_TIME ? HTTP_FAILURE_TIME
                  : ch->ended != CHANNEL_OPEN       ? HTTP_FAILURE_CUT
                                                    : HTTP_FAILURE_FRAMING;
    ch->no_reuse = 1;
    empty(body);
    resp->body_length = 0;
    resp->status = 500;
    return 0;
  }
  resp->body_length = got;
  // The body now stands without its transfer coding: the head says so.
  if (dechunked) remove_field_header_http(h, "Transfer-Encoding");
  set_content_length64_header_http(h, got);
  return 1;
}

}  // namespace

int64_t read_chunked_body_http(response_http* resp, channel_http* ch) {
  bool over = false;
  return read_chunked(resp, ch, UINT64_MAX, &over);
}

namespace {

inline int hex_value(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// read_chunked_body_http reading at most cap body bytes: past them *over is
// set and -1 returned.
int64_t read_chunked(response_http* resp, channel_http* ch, uint64_t cap, bool* over) {
  d_string* body = resp->body;
  empty(body);
  d_string* line = resp->line;
  uint32_t fields = resp->header->count;
  for (;;) {
    if (take_line(ch, line, HTTP_LINE_CAP) != HTTP_LINE_OK) return -1;
    // The size: hexadecimal digits, then nothing or blanks and a ";" extension.
    uint64_t size = 0;
    const char* p = line->buf;
    for (int d; (d = hex_value(*p)) >= 0; p++) {
      size = size * 16 + (uint64_t)d;
      if (size > UINT32_MAX) return -1;
    }
    if (p == line->buf) return -1;
    while (*p == ' ' || *p == '\t') p++;
    if (*p && *p != ';') return -1;
    if (size == 0) break;
    uint64_t room = cap == UINT64_MAX ? UINT64_MAX : cap - body->len;
    if (take_bytes(ch, body, size, room) < size) {
      *over = size > room && body->len >= cap;
      return -1;
    }
    // The data ends with its line end and nothing else.
    if (take_line(ch, line, HTTP_LINE_CAP) != HTTP_LINE_OK || line->len != 0) return -1;
  }
  // Trailer fields up to the empty line join the head.
  while (take_line(ch, line, HTTP_LINE_CAP) == HTTP_LINE_OK && line->len && fields++ < HTTP_FIELD_CAP) {
    char* name;
    char* value;
    if (!split_field_line_http(line->buf, line->len, &name, &value)) continue;
    if (!add_field_header_http(resp->header, name, value)) return -1;
  }
  return (int64_t)body->len;
}

}  // namespace

channel_http* open_channel_http(request_http* req, response_http* resp, tls_connection_http* tls,
                                int32_t through_proxy, int32_t sock) {
  (void)resp;
  int32_t scheme = req->target->scheme;
  uint32_t timeout = get_timeout_request_http(req);
  // The exchange's time starts with the channel: tunnel and handshake count.
  uint64_t deadline = exchange_deadline(req);
  if (!is_tls_scheme(scheme)) {
    channel_http* ch = make_channel(sock, scheme, nullptr, timeout);
    if (ch) arm(ch, deadline);
    return ch;
  }
  if (!tls) {
    trace_message("Cannot download HTTPS URL without penssl dlls.\n");
    return nullptr;
  }
  set_timeout_tls_http(tls, timeout);
  set_deadline_tls_http(tls, deadline);
  if (!set_peer_tls_http(tls, req->target->host->buf)) return nullptr;
  if (through_proxy && !open_tunnel(req, sock, timeout, deadline)) return nullptr;
  if (connect_tls_connection_http(tls, sock) != 1) {
    close_tls_connection_http(tls);
    return nullptr;
  }
  channel_http* ch = make_channel(sock, scheme, tls, timeout);
  if (!ch) {
    close_tls_connection_http(tls);
    return nullptr;
  }
  arm(ch, deadline);
  return ch;
}

int32_t send_request_channel_http(request_http* req, response_http* resp, channel_http* ch) {
  (void)resp;
  if (!ch || !build_text(req)) return 0;
  // A connection kept for another exchange gives it a time of its own.
  if (ch->exchanges++ > 0) arm(ch, exchange_deadline(req));
  return write_all(ch, req->text->buf, req->text->len) ? 1 : 0;
}

int32_t read_header_channel_http(request_http* req, response_http* resp, channel_http* ch) {
  if (!ch) return 0;
  return read_head(req, resp, ch, false);
}

int32_t read_body_channel_http(request_http* req, response_http* resp, channel_http* ch) {
  if (!ch) return 0;
  if (body_expected(req, resp) && !read_body(resp, ch)) return 0;
  return resp->status;
}

int32_t read_body_limited_channel_http(request_http* req, response_http* resp, channel_http* ch, uint64_t limit,
                                       uint64_t* read) {
  if (!ch) return 0;
  if (body_expected(req, resp)) {
    int32_t r = read_body(resp, ch, limit == 0 ? UINT64_MAX : limit, read);
    if (r <= 0) return r;
  }
  return resp->status;
}

int32_t read_response_channel_http(request_http* req, response_http* resp, channel_http* ch) {
  if (!read_header_channel_http(req, resp, ch)) return 0;
  return read_body_channel_http(req, resp, ch);
}

void close_channel_http(request_http* req, response_http* resp, channel_http* ch) {
  (void)req, (void)resp;
  if (!ch) return;
  if (ch->tls) close_tls_connection_http(ch->tls);
  free_channel(ch);
}

void report_failure_http(uint32_t failure, const char* host, int32_t port) {
  switch (failure) {
    case HTTP_FAILURE_TIME:
      REPORT_ERROR(ERR_WARNING, "Timed out waiting for server %s:%d", host, port);
      break;
    case HTTP_FAILURE_CUT:
      REPORT_ERROR(ERR_WARNING, "Response from server %s:%d ends early: the connection closed", host, port);
      break;
    case HTTP_FAILURE_FRAMING:
      REPORT_ERROR(ERR_WARNING, "Response from server %s:%d refused: malformed framing", host, port);
      break;
    case HTTP_FAILURE_SEND:
      REPORT_ERROR(ERR_WARNING, "Request to server %s:%d could not be sent", host, port);
      break;
    default:
      break;
  }
}

int32_t scheme_name_http(const char* text, char* out, uint64_t cap) {
  if (!text || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) return 0;
  uint64_t n = 0;
  for (;; n++) {
    char c = text[n];
    if (c == ':') break;
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '+' || c == '-' || c == '.';
    if (!allowed) return 0;
  }
  if (n + 1 > cap) return 0;
  for (uint64_t i = 0; i < n; i++) out[i] = fold(text[i]);
  out[n] = 0;
  return 1;
}

void report_unsupported_scheme_http(const char* url_text) {
  char name[32];
  if (!scheme_name_http(url_text, name, sizeof name)) strcpy(name, "?");
  // The text is shown without "user:password@".
  const char* authority = strstr(url_text, "://");
  const char* at = nullptr;
  if (authority) {
    authority += 3;
    size_t span = strcspn(authority, "/?#");
    for (size_t i = 0; i < span; i++)
      if (authority[i] == '@') at = authority + i;
  }
  if (at)
    REPORT_ERROR(ERR_WARNING, "Unsupported URL scheme \"%s\" in %.*s%s", name, (int)(authority - url_text), url_text,
                 at + 1);
  else
    REPORT_ERROR(ERR_WARNING, "Unsupported URL scheme \"%s\" in %s", name, url_text);
}

int32_t download_url_http(request_http* req, response_http* resp, tls_connection_http* tls, const char* proxy) {
  clear_response_http(resp);
  int32_t scheme = req->target->scheme;
  // FTP is fetched by an http proxy; the client itself would speak HTTP to an FTP server.
  if (scheme < TARGET_HTTP || scheme > TARGET_FTPS || ((scheme == TARGET_FTP || scheme == TARGET_FTPS) && !proxy)) {
    trace_message("Input URL is not http or https protocol.\n");
    return 0;
  }
  if (is_tls_scheme(scheme) && !tls) {
    trace_message("HTTPS is not supported.\n");
    return 0;
  }
  target_http* via = nullptr;
  if (proxy) {
    via = new_target_http();
    if (via && (!set_target_from_url_http(via, proxy) || via->scheme != TARGET_HTTP)) {
      free_target_http(via);
      via = nullptr;
    }
    if (via) set_absolute_request_http(req, 1);
  }
  target_http* to = via ? via : req->target;
  uint32_t timeout = get_timeout_request_http(req);
  int32_t sock = skt_open_with_timeout(to->host->buf, to->port, micros(timeout));
  if (sock < 0) {
    trace_printf("failed to connect http proxy %s:%d\n", to->host->buf, to->port);
    free_target_http(via);
    return 0;
  }
  int32_t result = 0;
  channel_http* ch = open_channel_http(req, resp, tls, via ? 1 : 0, sock);
  if (ch && send_request_channel_http(req, resp, ch) && read_header_channel_http(req, resp, ch))
    result = read_body_channel_http(req, resp, ch);
  if (ch && !result) report_failure_http(ch->failure, to->host->buf, to->port);
  close_channel_http(req, resp, ch);
  skt_close(sock);
  free_target_http(via);
  return result;
}

// ---- plain-socket client

namespace {

uint64_t plain_transfer(request_http* req, uint32_t timeout) {
  return req->transfer_timeout ? req->transfer_timeout : 4 * (uint64_t)timeout;
}

}  // namespace

int32_t send_request_socket_http(request_http* req, int32_t quick) {
  if (!req || req->target->scheme != TARGET_HTTP) return 400;
  uint32_t timeout = quick ? 15 : req->timeout;
  if (!build_text(req)) return 400;
  target_http* t = req->target;
  int32_t sock = skt_open_with_timeout(t->host->buf, t->port, micros(timeout));
  req->socket = sock;
  if (sock >= 0 && skt_is_connected(sock) != 0) {
    channel_http ch = {};
    ch.socket = sock;
    ch.timeout = timeout;
    ch.deadline = exchange_deadline(plain_transfer(req, timeout));
    if (write_all(&ch, req->text->buf, req->text->len)) return 200;
  }
  if (sock >= 0) skt_close(sock);
  req->socket = -1;
  return 400;
}

int32_t read_response_socket_http(request_http* req, response_http* resp, int32_t quick) {
  if (!req || !resp || req->socket < 0 || skt_is_connected(req->socket) == 0) return 400;
  clear_response_http(resp);
  uint32_t timeout = quick ? 15 : req->timeout;
  channel_http* ch = make_channel(req->socket, TARGET_HTTP, nullptr, timeout);
  int32_t result = 408;
  if (ch) {
    arm(ch, exchange_deadline(plain_transfer(req, timeout)));
    if (read_head(req, resp, ch, true)) {
      if (body_expected(req, resp)) read_body(resp, ch);
      result = resp->status;
    }
    free_channel(ch);
  }
  skt_close(req->socket);
  req->socket = -1;
  return result;
}

int32_t send_read_request_http(request_http* req, response_http* resp, int32_t quick) {
  int32_t sent = send_request_socket_http(req, quick);
  if (sent != 200) return sent;
  return read_response_socket_http(req, resp, quick);
}

int32_t execute_request_http(request_http* req, response_http* resp) { return send_read_request_http(req, resp, 0); }

int32_t store_cookie_callback_http(target_http* target, const char* value, void* manager) {
  cookie_jar_http* jar = manager ? ((http_manager*)manager)->cookie_jar : nullptr;
  if (!target || !value || !jar) return 0;
  d_string* url = new_d_string(128);
  if (!url) return 0;
  int32_t added = 0;
  if (write_url_target_http(url, target)) {
    cookie_http* c = parse_set_cookie_http(url->buf, value);
    if (c) added = add_cookie_jar_http(jar, c);
    free_cookie_http(c);
  }
  free_d_string(url);
  return added;
}
