// Page download, connection steps and the plain-socket client.
#include "qbhttp/download/download_http.h"

#include <string.h>

#include "platform/socket_posix.h"
#include "qbhttp/cookie/cookie_http.h"
#include "qbhttp/header/header_http.h"
#include "qbhttp/manager/http_manager.h"
#include "qbhttp/request/line_reader_http.h"
#include "qbhttp/request/request_http.h"
#include "qbhttp/request/response_http.h"
#include "qbhttp/tls/tls_http.h"
#include "qbhttp/url/http_text.h"
#include "qbhttp/url/target_http.h"
#include "qbmemd/mem/mem.h"
#include "qbskt/skt/skt.h"
#include "qbskt/skt/skt_wire.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/dstrings/d_strings.h"
#include "qbstd/logger/logger.h"

using namespace http_text;

namespace {

// Serves both as the size of a channel's buffer and as the most bytes one read may put there, so
// the two uses must stay equal.
constexpr uint64_t PIECE = 16384;

uint32_t micros(uint32_t seconds) {
  uint64_t us = (uint64_t)seconds * 1000000u;
  // The product is formed in 64 bits, since 5000 seconds is already 5,000,000,000 microseconds.
  // Anything that would reach SKT_NO_WAIT is held one below it, so a long timeout is not taken for
  // that special value.
  return us >= SKT_NO_WAIT ? SKT_NO_WAIT - 1 : (uint32_t)us;
}

bool is_tls_scheme(int32_t scheme) { return scheme == TARGET_HTTPS || scheme == TARGET_FTPS; }

channel_http* make_channel(int32_t sock, int32_t scheme, tls_connection_http* tls, uint32_t timeout) {
  // The channel borrows the socket and the TLS connection. When this fails, both are still the
  // caller's to close.
  channel_http* ch = (channel_http*)alloc_zeroed_mem(sizeof(channel_http));
  if (!ch) return nullptr;
  ch->buffer = new_d_string(PIECE);
  if (!ch->buffer) {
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
  free_mem(ch);
}

// Makes sure unused bytes are buffered: their count, 0 when the peer closed,
// failed or stalled past the timeout.
uint64_t fill(channel_http* ch) {
  d_string* b = ch->buffer;
  // Bytes left from an earlier read are handed out first, so the reset below discards nothing.
  // This is how body bytes that arrived together with the head reach the body reader.
  if (ch->pos < b->len) return b->len - ch->pos;
  ch->pos = 0;
  set_len_d_string(b, 0);
  int64_t r;
  if (ch->tls) {
    r = read_some_tls_http(b->buf, (int64_t)PIECE, ch->tls);
  } else {
    r = 0;
    for (int tries = 0; tries < 4; tries++) {
      // A wait that is not answered with readiness ends the loop with r at 0 or at the last
      // failure's negative value; both come out as 0.
      if (plat_wait_socket(ch->socket, PLAT_WAIT_READ, micros(ch->timeout)) != 1) break;
      r = plat_recv(ch->socket, b->buf, PIECE, 0);
      if (r >= 0) break;  // a failed receive after readiness is retried a few times (EINTR)
    }
  }
  if (r <= 0) return 0;
  set_len_d_string(b, (uint64_t)r);
  return (uint64_t)r;
}

// One line without its LF and trailing CRs and LFs: an HTTP_LINE_* code.
int32_t take_line(channel_http* ch, d_string* line, uint64_t cap) {
  empty(line);
  for (;;) {
    uint64_t n = fill(ch);
    if (n == 0) return HTTP_LINE_CLOSED;
    const char* p = ch->buffer->buf + ch->pos;
    const char* lf = (const char*)memchr(p, '\n', n);
    uint64_t take = lf ? (uint64_t)(lf - p) : n;
    // Checked before the bytes are added, so the line does not grow past cap even when no LF
    // arrives. A line longer than one buffer is joined over several rounds.
    if (line->len + take > cap) return HTTP_LINE_TOO_LONG;
    if (!add(line, p, take)) return HTTP_LINE_NO_MEMORY;
    // The LF is consumed but not stored, which leaves pos at the first byte of the next line.
    ch->pos += lf ? take + 1 : take;
    if (lf) break;
  }
  // Removing the CR makes a bare CR LF an empty line, which is what the header readers look for as
  // the end of the head.
  while (line->len && (line->buf[line->len - 1] == '\r' || line->buf[line->len - 1] == '\n')) {
    line->buf[line->len - 1] = 0;
    set_len_d_string(line, line->len - 1);
  }
  return HTTP_LINE_OK;
}

// Appends up to n bytes (all that come when n is UINT64_MAX) to out, growing
// it as they arrive, and never more than limit bytes beyond what out held
// (limit: UINT64_MAX for none); the count.
uint64_t take_bytes(channel_http* ch, d_string* out, uint64_t n, uint64_t limit = UINT64_MAX) {
  if (n > limit) n = limit;
  uint64_t got = 0;
  while (got < n) {
    uint64_t have = fill(ch);
    if (have == 0) break;
    uint64_t take = have < n - got ? have : n - got;
    if (!add(out, ch->buffer->buf + ch->pos, take)) {
      // The flag lets callers tell a count cut short by memory from one cut short by the peer.
      ch->no_memory = 1;
      break;
    }
    ch->pos += take;
    got += take;
  }
  return got;
}

bool write_all(channel_http* ch, const char* bytes, uint64_t n) {
  if (ch->tls) return write_tls_http(ch->tls, bytes, (int64_t)n) == (int64_t)n;
  while (n) {
    // The send call takes an int32_t count, so larger texts go out in pieces of at most 2^30
    // bytes.
    int32_t piece = n > (1u << 30) ? (1 << 30) : (int32_t)n;
    if (skt_send_block_with_timeout(ch->socket, bytes, piece, micros(ch->timeout)) != 1) return false;
    bytes += piece;
    n -= (uint64_t)piece;
  }
  return true;
}

// A CR or LF inside a value would end its line early and let the rest be read as further fields of
// the CONNECT request.
bool field_is_safe(const char* v) { return !strpbrk(v, "\r\n"); }

// Builds the request text, leaving out Proxy-Authorization unless the request
// goes to an http proxy in absolute form.
bool build_text(request_http* req) {
  int32_t scheme = req->target->scheme;
  // In the other cases the request reaches the target server itself, directly or through a tunnel,
  // and the proxy's credentials must not go along. For a tunnel, open_tunnel has already sent them
  // in the CONNECT.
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
    // Names and values alternate in one list: field i has its name at 2 * i and its value at 2 * i
    // + 1.
    const char* name = get_d_strings(nullptr, kept->fields, 2 * i);
    if (equal_ci(name, "Proxy-Authorization")) continue;
    ok = add_field_header_http(sent, name, get_d_strings(nullptr, kept->fields, 2 * i + 1));
  }
  if (ok) {
    // The text builder reads req->header, so the reduced copy is swapped in for the call and the
    // real header put back before the copy is freed.
    req->header = sent;
    build_text_request_http(req);
    req->header = kept;
  }
  free_header_http(sent);
  return ok && req->text->len > 0;
}

// Opens the CONNECT tunnel on sock; true when the proxy answered 200. The
// CONNECT carries only Host, User-Agent and Proxy-Authorization.
bool open_tunnel(request_http* req, int32_t sock, uint32_t timeout) {
  target_http* t = req->target;
  d_string* text = new_d_string(256);
  d_string* line = new_d_string(256);
  // A blank or slash in the host would change how the CONNECT line is split, so such a host is
  // refused. From here on ok carries any failure down to the common release at the end.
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
  uint64_t deadline = deadline_after_http(timeout);
  ok = ok && read_line_http(line, sock, deadline, HTTP_LINE_CAP) == HTTP_LINE_OK;
  if (ok) {
    // Skips the nine characters of a start such as "HTTP/1.0 ", leaving "200 ..." to compare.
    const char* p = line->len > 9 ? line->buf + 9 : "";
    while (*p == ' ' || *p == '\t') p++;
    ok = strncmp(p, "200", 3) == 0;
  }
  // The rest of the proxy's head is read up to the first line without a colon, normally the empty
  // one, so that the next byte on the socket is the first of the TLS handshake.
  for (uint32_t n = 0; ok; n++) {
    if (n > HTTP_FIELD_CAP || read_line_http(line, sock, deadline, HTTP_LINE_CAP) != HTTP_LINE_OK) ok = false;
    else if (!strchr(line->buf, ':')) break;
  }
  free_d_string(text);
  free_d_string(line);
  return ok;
}

int32_t status_of_line(const char* line) {
  const char* blank = strchr(line, ' ');
  if (!blank) return -1;
  int64_t v = 0;
  // "HTTP/1.1 404 Not Found" gives 404. Digits stop counting once v has reached 100000, so the
  // largest result is 999999 and fits the return type. A blank without digits after it gives 0, a
  // line without a blank -1.
  for (const char* p = blank + 1; *p >= '0' && *p <= '9'; p++)
    if (v < 100000) v = v * 10 + (*p - '0');
  return (int32_t)v;
}

bool body_expected(request_http* req, response_http* resp) {
  int32_t s = resp->status;
  // These answers end with their head even if it names a length; waiting for a body would last
  // until the timeout.
  return req->method != HTTP_HEAD && !(s >= 100 && s < 200) && s != 204 && s != 304;
}

// Declared ahead because the functions above its definition call it. Its -1 stands for broken
// chunks as well as for a passed cap, and *over tells the two apart.
int64_t read_chunked(response_http* resp, channel_http* ch, uint64_t limit, bool* over);

// Reads the body into resp: 1, or 0 for a short body (then status 500, body
// emptied). With a limit other than UINT64_MAX, a body that passes it stops
// there: -1 with *got the bytes read.
int32_t read_body(response_http* resp, channel_http* ch, uint64_t limit = UINT64_MAX, uint64_t* read = nullptr) {
  header_http* h = resp->header;
  d_string* body = resp->body;
  empty(body);
  bool has_length = has_field_header_http(h, "Content-Length");
  uint64_t n = has_length ? get_content_length_header_http(h) : 0;
  int64_t got;
  bool short_body = false;
  const char* coding = find_field_header_http(h, "Transfer-Encoding");
  // One byte past the limit tells a body that passes it.
  uint64_t cap = limit == UINT64_MAX ? UINT64_MAX : limit + 1;
  bool over = false;
  if (n > 0) {
    // With a limit of 1000 the cap is 1001: a 5000-byte body stops after 1001 bytes and sets over,
    // while one of 1000 bytes is read whole.
    got = (int64_t)take_bytes(ch, body, n, cap);
    over = (uint64_t)got > limit;
    short_body = !over && (uint64_t)got < n;
  } else if (has_length) {
    // A stated length of 0 is a complete empty body, so nothing is read and the peer's close is
    // not awaited.
    got = 0;
  } else if (coding && !strstr(coding, "identity")) {
    got = read_chunked(resp, ch, cap, &over);
    // The chunk reader returned -1 here, so the count for the caller is taken from what the body
    // holds.
    if (over) got = (int64_t)body->len;
    short_body = !over && got < 0;
  } else {
    // With neither a length nor chunks, the body runs until no more bytes come, so there is no
    // short body to detect in this branch.
    got = (int64_t)take_bytes(ch, body, UINT64_MAX, cap);
    over = (uint64_t)got > limit;
  }
  if (over && !ch->no_memory) {
    if (read) *read = (uint64_t)got;
    empty(body);
    resp->body_length = 0;
    return -1;
  }
  if (short_body || ch->no_memory) {
    empty(body);
    resp->body_length = 0;
    resp->status = 500;
    return 0;
  }
  resp->body_length = (uint64_t)got;
  // The header is made to agree with the bytes held, which gives a chunked body a length field it
  // did not have. The value is capped because the setter takes a 32-bit count.
  set_content_length_header_http(h, got > INT32_MAX ? INT32_MAX : (int32_t)got);
  return 1;
}

}  // namespace

int64_t read_chunked_body_http(response_http* resp, channel_http* ch) {
  bool over = false;
  return read_chunked(resp, ch, UINT64_MAX, &over);
}

namespace {

// read_chunked_body_http reading at most cap body bytes: past them *over is
// set and -1 returned.
int64_t read_chunked(response_http* resp, channel_http* ch, uint64_t cap, bool* over) {
  d_string* body = resp->body;
  empty(body);
  d_string* line = resp->line;
  if (take_line(ch, line, HTTP_LINE_CAP) != HTTP_LINE_OK) return -1;
  // Starts from the head's fields, so head and trailer together share HTTP_FIELD_CAP.
  uint32_t fields = resp->header->count;
  for (;;) {
    uint64_t size = 0;
    for (const char* p = line->buf;; p++) {
      char c = *p;
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      // The size ends at the first character that is not a hexadecimal digit, so "1A;x" gives 26
      // and an extension is ignored. A line without leading digits gives 0 and ends the body like
      // the last chunk.
      if (d < 0) break;
      size = size * 16 + (uint64_t)d;
      // Checked after each digit, which keeps size far below the point where the 64-bit product
      // could wrap.
      if (size > UINT32_MAX) return -1;
    }
    if (size == 0) break;
    // With a cap of 1001 and 900 bytes held, room is 101. A chunk of 200 then yields 101 bytes,
    // the body reaches the cap and *over is set; a chunk cut off by the peer leaves it false.
    uint64_t room = cap == UINT64_MAX ? UINT64_MAX : cap - body->len;
    if (take_bytes(ch, body, size, room) < size) {
      *over = size > room && body->len >= cap;
      return -1;
    }
    // The line end after the data, then the next size line.
    if (take_line(ch, line, HTTP_LINE_CAP) != HTTP_LINE_OK || take_line(ch, line, HTTP_LINE_CAP) != HTTP_LINE_OK)
      return -1;
  }
  // Trailer fields up to the empty line join the head.
  while (take_line(ch, line, HTTP_LINE_CAP) == HTTP_LINE_OK && line->len && fields++ < HTTP_FIELD_CAP) {
    char* colon = strchr(line->buf, ':');
    if (!colon) continue;
    *colon = 0;
    // The line is split in place at the colon. For a bare "Name:" the offset 4 + 2 exceeds the
    // length 5, so the value is empty and not a pointer past the text.
    const char* value = (uint64_t)(colon - line->buf) + 2 <= line->len ? colon + 2 : "";
    if (!add_field_header_http(resp->header, line->buf, value)) return -1;
  }
  return (int64_t)body->len;
}

}  // namespace

// Prepares a connected socket for the request. The socket stays the caller's in every case; a null
// result means that TLS, the tunnel or memory failed, with a started TLS connection already
// closed.
channel_http* open_channel_http(request_http* req, response_http* resp, tls_connection_http* tls,
                                int32_t through_proxy, int32_t sock) {
  (void)resp;
  int32_t scheme = req->target->scheme;
  uint32_t timeout = get_timeout_request_http(req);
  // A channel without a TLS connection makes fill and write_all use the socket directly.
  if (!is_tls_scheme(scheme)) return make_channel(sock, scheme, nullptr, timeout);
  if (!tls) {
    trace_message("Cannot download HTTPS URL without penssl dlls.\n");
    return nullptr;
  }
  set_timeout_tls_http(tls, timeout);
  if (!set_peer_tls_http(tls, req->target->host->buf)) return nullptr;
  // The tunnel must stand before the handshake: the proxy reads the CONNECT in plain text, and the
  // handshake is then held with the target through it. For the same reason the peer name set above
  // is the target's, not the proxy's.
  if (through_proxy && !open_tunnel(req, sock, timeout)) return nullptr;
  if (connect_tls_connection_http(tls, sock) != 1) {
    close_tls_connection_http(tls);
    return nullptr;
  }
  channel_http* ch = make_channel(sock, scheme, tls, timeout);
  // Without a channel, close_channel_http could not end the TLS connection, so it is ended here.
  if (!ch) close_tls_connection_http(tls);
  return ch;
}

int32_t send_request_channel_http(request_http* req, response_http* resp, channel_http* ch) {
  (void)resp;
  if (!ch || !build_text(req)) return 0;
  return write_all(ch, req->text->buf, req->text->len) ? 1 : 0;
}

int32_t read_header_channel_http(request_http* req, response_http* resp, channel_http* ch) {
  if (!ch) return 0;
  d_string* line = resp->line;
  bool have_status = false;
  for (uint32_t fields = 0;;) {
    if (take_line(ch, line, HTTP_LINE_CAP) != HTTP_LINE_OK) return 0;
    if (!have_status) {
      if (equal_ci(line->buf, "HTTP/")) continue;
      int32_t status = status_of_line(line->buf);
      // Lines before the status line are skipped, including empty ones, so an empty line ends the
      // head only once a status is known.
      if (status < 0) continue;
      resp->status = status;
      have_status = true;
      continue;
    }
    if (line->len == 0) return 1;
    char* colon = strchr(line->buf, ':');
    if (!colon) continue;
    if (++fields > HTTP_FIELD_CAP) return 0;
    *colon = 0;
    // The value starts two bytes after the ":" (one blank is expected).
    const char* value = (uint64_t)(colon - line->buf) + 2 <= line->len ? colon + 2 : "";
    // Stored before the cookie callback runs, so here a Set-Cookie field is in the header as well
    // as reported.
    if (!add_field_header_http(resp->header, line->buf, value)) return 0;
    if (equal_ci(line->buf, "Set-Cookie") && has_cookie_callback_response_http(resp))
      call_cookie_callback_response_http(resp, req->target, value);
  }
}

int32_t read_body_channel_http(request_http* req, response_http* resp, channel_http* ch) {
  if (!ch) return 0;
  // A short body returns 0 although resp->status then says 500; callers must look at the status to
  // tell it from a missing channel.
  if (body_expected(req, resp) && !read_body(resp, ch)) return 0;
  return resp->status;
}

int32_t read_body_limited_channel_http(request_http* req, response_http* resp, channel_http* ch, uint64_t limit,
                                       uint64_t* read) {
  if (!ch) return 0;
  if (body_expected(req, resp)) {
    // A limit of 0 means none. Past a real limit the result is -1, and that is the case in which
    // *read is set.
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
  // Ends TLS while the socket is still open; closing the socket is left to whoever opened it.
  if (ch->tls) close_tls_connection_http(ch->tls);
  free_channel(ch);
}

int32_t download_url_http(request_http* req, response_http* resp, tls_connection_http* tls, const char* proxy) {
  clear_response_http(resp);
  int32_t scheme = req->target->scheme;
  // The range test relies on the order of the TARGET_ values, with the accepted schemes between
  // these two.
  if (scheme < TARGET_HTTP || scheme > TARGET_FTPS) {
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
    // A proxy URL that cannot be parsed or is not plain http is dropped, and the request then goes
    // straight to its target.
    if (via && (!set_target_from_url_http(via, proxy) || via->scheme != TARGET_HTTP)) {
      free_target_http(via);
      via = nullptr;
    }
    // Set before the text is built, because build_text uses this flag to decide whether
    // Proxy-Authorization stays in the request.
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
  // Reached after success and failure alike. The channel goes first because its TLS connection
  // runs over the socket closed next.
  close_channel_http(req, resp, ch);
  skt_close(sock);
  free_target_http(via);
  return result;
}

// ---- plain-socket client

int32_t send_request_socket_http(request_http* req, int32_t quick) {
  // In this client 400 reports that the request could not be sent, whatever the reason, and 200
  // that it was sent; neither comes from the server.
  if (!req || req->target->scheme != TARGET_HTTP) return 400;
  uint32_t timeout = quick ? 15 : req->timeout;
  if (!build_text(req)) return 400;
  target_http* t = req->target;
  int32_t sock = skt_open_with_timeout(t->host->buf, t->port, micros(timeout));
  req->socket = sock;
  if (sock >= 0 && skt_is_connected(sock) != 0) {
    // Sending needs no buffer, so a channel on the stack with the socket and timeout is enough;
    // its null tls selects the plain path in write_all.
    channel_http ch = {};
    ch.socket = sock;
    ch.timeout = timeout;
    // On success the socket stays open in req->socket, where read_response_socket_http picks it up
    // and closes it.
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
  // The result stays 408 unless the head is read to its empty line, so a timeout, an early close,
  // too many fields or lack of memory all report it.
  int32_t result = 408;
  if (ch) {
    d_string* line = resp->line;
    bool have_status = false;
    uint32_t fields = 0;
    while (take_line(ch, line, HTTP_LINE_CAP) == HTTP_LINE_OK) {
      if (!have_status) {
        int32_t status = equal_ci(line->buf, "HTTP/") ? -1 : status_of_line(line->buf);
        if (status >= 0) resp->status = status, have_status = true;
        continue;
      }
      if (line->len == 0) {
        header_http* h = resp->header;
        d_string* body = resp->body;
        uint64_t n = get_content_length_header_http(h);
        if (n > 0) {
          uint64_t got = take_bytes(ch, body, n);
          // A body shorter than announced is discarded whole, and the 500 stored here becomes the
          // function's result below.
          if (got < n || ch->no_memory) {
            empty(body);
            resp->status = 500;
            got = 0;
          }
          resp->body_length = got;
        } else {
          uint64_t got = take_bytes(ch, body, UINT64_MAX);
          if (ch->no_memory) {
            empty(body);
            resp->status = 500;
            got = 0;
          }
          resp->body_length = got;
          // A HEAD answer that brought no bytes keeps its header as received, since a count of 0
          // would say nothing about the resource.
          if (req->method != HTTP_HEAD || got > 0)
            set_content_length_header_http(h, got > INT32_MAX ? INT32_MAX : (int32_t)got);
        }
        result = resp->status;
        break;
      }
      char* colon = strchr(line->buf, ':');
      if (!colon) continue;
      if (++fields > HTTP_FIELD_CAP) break;
      *colon = 0;
      const char* value = (uint64_t)(colon - line->buf) + 2 <= line->len ? colon + 2 : "";
      // Unlike read_header_channel_http, this client hands cookies to the callback without storing
      // them in the header.
      if (equal_ci(line->buf, "Set-Cookie")) {
        call_cookie_callback_response_http(resp, req->target, value);
      } else if (!set_field_header_http(resp->header, line->buf, value)) {
        break;
      }
    }
    free_channel(ch);
  }
  // The socket serves one exchange: it is closed on every path that got past the first checks, and
  // -1 makes a second read fail with 400.
  skt_close(req->socket);
  req->socket = -1;
  return result;
}

int32_t send_read_request_http(request_http* req, response_http* resp, int32_t quick) {
  int32_t sent = send_request_socket_http(req, quick);
  // Here 200 means only that the request went out; the server's own status comes from the read
  // that follows.
  if (sent != 200) return sent;
  return read_response_socket_http(req, resp, quick);
}

int32_t execute_request_http(request_http* req, response_http* resp) { return send_read_request_http(req, resp, 0); }

int32_t store_cookie_callback_http(target_http* target, const char* value, void* manager) {
  // The untyped argument must be an http_manager; without one, or without a cookie jar in it, the
  // cookie is ignored.
  cookie_jar_http* jar = manager ? ((http_manager*)manager)->cookie_jar : nullptr;
  if (!target || !value || !jar) return 0;
  d_string* url = new_d_string(128);
  if (!url) return 0;
  int32_t added = 0;
  if (write_url_target_http(url, target)) {
    // The target's URL is passed along with the value because a Set-Cookie field may omit the
    // domain and path it applies to.
    cookie_http* c = parse_set_cookie_http(url->buf, value);
    if (c) added = add_cookie_jar_http(jar, c);
    // This function gives up its cookie whether or not the jar accepted it.
    free_cookie_http(c);
  }
  free_d_string(url);
  return added;
}
