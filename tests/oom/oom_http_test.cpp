// Allocation failures while URL texts are parsed and while a request is read
// from a socket: a clean failure or a complete object, nothing left allocated.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "oom_sweep.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/url/target_http.h"
#include "http/url/url_http.h"
#include "base/dstring/d_string.h"

namespace {

// Puts the parts of a URL into one line with bars between them, so that a part lost to a refused
// allocation shows up as a different text. RequestReading uses it too, for the URL inside the
// request.
std::string url_form(url_http* u) {
  std::string s = std::string(get_text_url_http(nullptr, u)) + "|" + get_raw_text_url_http(u) + "|" +
                  get_host_url_http(u) + "|" + get_user_url_http(u) + "|" + get_password_url_http(u) + "|" +
                  get_path_url_http(u) + "|" + get_fragment_url_http(u) + "|" + std::to_string(get_port_url_http(u));
  // Parameters follow in index order, each as "|name=value"; x=1 adds "|x=1".
  for (uint64_t i = 0; i < get_param_count_url_http(u); i++)
    s += std::string("|") + get_param_name_url_http(nullptr, u, i) + "=" + get_param_value_url_http(nullptr, u, i);
  return s;
}

TEST(OomHttp, UrlParsing) {
  // The first text has every part, with parameters that lack a value, lack a name or have an empty
  // value. The second has a scheme but no host with slashes, and the third has no scheme at all.
  const char* texts[] = {"HTTP://us:pw@Host:8080/a/b/c.html?x=1&y&=z&w=#top", "mailto:someone@example.org",
                         "h/a?b"};
  for (const char* text : texts) {
    oom::loader l{[text]() -> void* { return new_url_from_text_http(text); },
                  [](void* p) { return url_form((url_http*)p); }, [](void* p) { free_url_http((url_http*)p); }};
    // The URL text doubles as the name of the sweep.
    EXPECT_GT(oom::sweep(text, l), 0u);
  }
}

TEST(OomHttp, RequestReading) {
  // The same field comes twice in different letter case, and Content-Length is 11, the exact
  // length of "hello world".
  const std::string bytes =
      "POST /form?a=1 HTTP/1.0\r\nHost: h:81\r\nUser-Agent: sweep\r\nSet-Cookie: a=1\r\nset-cookie: b=2\r\n"
      "Content-Length: 11\r\n\r\nhello world";
  oom::loader l{[bytes]() -> void* {
                  int fds[2];
                  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
                  if (write(fds[0], bytes.data(), bytes.size()) != (ssize_t)bytes.size()) return nullptr;
                  // The request is fully buffered before reading starts, and closing the writing
                  // end makes a reader that wants more meet the end of the stream instead of
                  // waiting for the timeout.
                  close(fds[0]);
                  request_http* req = new_request_http();
                  // Without a request object the read is skipped, but control still reaches the
                  // close of fds[1], so descriptors do not pile up over the many runs.
                  if (req) {
                    set_timeout_request_http(req, 5);
                    if (!read_request_http(req, fds[1])) {
                      free_request_http(req);
                      req = nullptr;
                    }
                  }
                  close(fds[1]);
                  return req;
                },
                [](void* p) {
                  request_http* req = (request_http*)p;
                  d_string* h = new_d_string(64);
                  write_header_http(req->header, h);
                  // Both the header text and the body are taken by length, and body_length is
                  // added so that a wrong count shows even when the body is right.
                  std::string s = std::to_string(req->method) + "|" + get_path_target_http(req->target) + "|" +
                                  url_form(req->url) + "|" + std::string(h->buf, h->len) + "|" +
                                  std::string(req->body->buf, req->body->len) + "|" + std::to_string(req->body_length);
                  free_d_string(h);
                  return s;
                },
                [](void* p) { free_request_http((request_http*)p); }};
  EXPECT_GT(oom::sweep("read_request_http", l), 0u);
}

}  // namespace
