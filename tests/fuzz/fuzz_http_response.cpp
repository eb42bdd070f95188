// Response heads and bodies from a peer: the input sits in a socket pair whose
// far end is closed after it, and is read by the connection steps (request
// sent, header, body in whatever framing the head names), by the header and
// chunked-body readers alone, or by the plain-socket client. A response that
// reads is written again as a plain head with Content-Length and reads back to
// the same status and body. Every input's first line is also read as an HTTP
// date: a date that reads is written, read and written again to the same text
// and time.
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "harness.h"
#include "http/download/download_http.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/url/target_http.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t READERS = 4;

int32_t note_cookie(target_http*, const char* value, void* user) {
  *(size_t*)user += strlen(value);
  return 1;
}

// A socket pair with bytes waiting at the returned end and the other end
// closed; -1 when it cannot be made.
int pair_holding(const char* bytes, size_t n, int* far) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
  int big = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  size_t done = 0;
  while (done < n) {
    ssize_t w = send(fds[0], bytes + done, n - done, MSG_NOSIGNAL);
    if (w <= 0) break;
    done += (size_t)w;
  }
  *far = fds[0];
  return fds[1];
}

// The steps over bytes: the status read, or 0.
int32_t read_with_steps(request_http* req, response_http* resp, const char* bytes, size_t n, uint32_t how) {
  int far;
  int sock = pair_holding(bytes, n, &far);
  int32_t r = 0;
  channel_http* ch = open_channel_http(req, resp, nullptr, 0, sock);
  if (!ch) abort();
  if (how == 0 || how == 1) {
    send_request_channel_http(req, resp, ch);  // lands in the far end's buffer
    close(far);
    r = read_response_channel_http(req, resp, ch);
  } else {
    close(far);
    if (read_header_channel_http(req, resp, ch)) r = read_chunked_body_http(resp, ch) >= 0 ? resp->status : 0;
  }
  close_channel_http(req, resp, ch);
  close(sock);
  return r;
}

// The first line of bytes as a date text: what reads, written and read again,
// gives the same time and the same text.
void date_round_trip(const char* bytes, size_t n) {
  size_t line = 0;
  while (line < n && line < 80 && bytes[line] != '\n' && bytes[line] != 0) line++;
  std::string text(bytes, line);
  int64_t t = parse_date_http(text.c_str());
  if (t < 0) return;
  d_string* first = new_d_string(40);
  d_string* second = new_d_string(40);
  if (format_date_http(first, t) != 1 || parse_date_http(first->buf) != t || format_date_http(second, t) != 1 ||
      strcmp(first->buf, second->buf) != 0) {
    fprintf(stderr, "date '%s' -> %lld -> '%s'\n", text.c_str(), (long long)t, first->buf);
    abort();
  }
  free_d_string(first);
  free_d_string(second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 200000) return 0;  // what one socket buffer holds
  fuzz::quiet_errors();
  uint32_t how = fuzz::pick(data[0], READERS);
  const char* bytes = (const char*)data + 1;
  size_t n = size - 1;
  date_round_trip(bytes, n);
  request_http* req = new_request_http();
  response_http* resp = new_response_http();
  set_url_request_http(req, "http://127.0.0.1:1/p");
  set_timeout_request_http(req, 1);
  size_t cookies = 0;
  set_cookie_callback_response_http(resp, note_cookie, &cookies);
  if (how == 1) set_method_request_http(req, HTTP_HEAD);
  int32_t status;
  if (how == 3) {
    int far;
    req->socket = pair_holding(bytes, n, &far);
    close(far);
    int sock = req->socket;
    status = read_response_socket_http(req, resp, 0);
    // Only a socket found closed before anything was read stays with the caller.
    if (req->socket != -1 && status != 400) abort();
    if (req->socket != -1) close(sock);
    req->socket = -1;
  } else {
    status = read_with_steps(req, resp, bytes, n, how);
  }
  if (status > 0 && how == 0 && resp->body_length == resp->body->len) {
    // The same answer as a plain head reads back alike.
    d_string* again = new_d_string(256);
    append_printf_d_string(again, "HTTP/1.0 %d X\r\nContent-Length: %lu\r\n\r\n", status,
                           (unsigned long)resp->body_length);
    append_bytes_d_string(again, resp->body->buf, resp->body_length);
    response_http* back = new_response_http();
    int32_t status_back = read_with_steps(req, back, again->buf, again->len, 0);
    bool no_body = (status >= 100 && status < 200) || status == 204 || status == 304;
    if (status_back != status || (!no_body && (back->body_length != resp->body_length ||
                                               memcmp(back->body->buf, resp->body->buf, resp->body_length) != 0))) {
      fprintf(stderr, "status %d/%d length %lu/%lu\n", status, status_back, (unsigned long)resp->body_length,
              (unsigned long)back->body_length);
      abort();
    }
    free_response_http(back);
    free_d_string(again);
  }
  free_response_http(resp);
  free_request_http(req);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  const char* answers[] = {
      "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
      "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA;ext=1\r\n0123456789\r\n3\r\nabc\r\n0\r\nX-T: t\r\n\r\n",
      "HTTP/1.0 200 OK\r\nSet-Cookie: a=1; Path=/\r\nSet-Cookie: b=2\r\nX-A:b\r\n\r\nto the end",
      "HTTP/1.0 304 Not Modified\r\nContent-Length: 5\r\n\r\n",
      "HTTP/1.0 200 OK\r\nContent-Length: 200000000\r\n\r\nshort",
      "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1ffffffff\r\nabc",
  };
  for (uint32_t k = 0; k < READERS; k++) {
    for (const char* a : answers) out.push_back(std::string(1, (char)k) + a);
  }
  // Dates at the ends of what a date text holds.
  for (const char* date : {"Fri, 31 Dec 9999 23:59:59 GMT", "Fri, 31 Dec 9999 23:59:60 GMT",
                           "Mon, 01 Jan 1900 00:00:00 GMT", "Thu, 29 Feb 2024 23:59:59"})
    out.push_back(std::string(1, '\0') + date + "\r\n");
  // One made by the engine's own writers: a request's header fields as a head.
  header_http* h = new_header_http();
  set_content_type_header_http(h, "text/plain");
  set_date_header_http(h, 1623233894);
  set_content_length_header_http(h, 3);
  d_string* text = new_d_string(64);
  set_d_string(text, "HTTP/1.0 200 OK\r\n");
  write_header_http(h, text);
  append_d_string(text, "\r\nabc");
  out.push_back(std::string(1, '\0') + std::string(text->buf, text->len));
  free_d_string(text);
  free_header_http(h);
}
