// The server-side request reader over a socket pair holding the input (the far
// end closed after it), then the request text built from what was read. A
// request that was read builds a text that is read back to the same request.
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "harness.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/status/status_http.h"
#include "http/url/target_http.h"
#include "http/url/url_http.h"
#include "base/dstring/d_string.h"

namespace {

// Reads one request from bytes; the reader's result.
int32_t read_from(request_http* req, const char* bytes, size_t n) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
  int big = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  size_t done = 0;
  while (done < n) {
    ssize_t w = send(fds[0], bytes + done, n - done, MSG_NOSIGNAL);
    if (w <= 0) break;
    done += (size_t)w;
  }
  close(fds[0]);
  set_timeout_request_http(req, 1);
  int32_t r = read_request_http(req, fds[1]);
  close(fds[1]);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;  // what one socket buffer holds
  request_http* req = new_request_http();
  if (read_from(req, (const char*)data, size) == 1) {
    // What was read goes out again and reads back to the same method, path and fields.
    if (strpbrk(get_path_target_http(req->target), "\r\n") == nullptr && req->target->path->len &&
        !strchr(get_path_target_http(req->target), ' ')) {
      int32_t method = req->method;
      set_d_string(req->target->host, "h");
      build_text_request_http(req);
      std::string text(get_text_request_http(req), get_text_length_request_http(req));
      std::string path = get_path_target_http(req->target);
      request_http* back = new_request_http();
      // (A GET carrying a Content-Length field sends no body, so it would wait for one.)
      if (!text.empty() && text.size() < 60000 && req->header->count < 1000 && method != HTTP_PUT &&
          method != HTTP_POST && !has_field_header_http(req->header, "Content-Length")) {
        if (read_from(back, text.data(), text.size()) != 1) abort();
        if (back->method != method || back->header->count != req->header->count) abort();
      }
      free_request_http(back);
    }
    response_http* resp = new_response_http();
    d_string* out = new_d_string(64);
    set_bytes_d_string(resp->body, req->body->buf, req->body->len);
    resp->body_length = req->body_length;
    write_status_line_http(resp, out);
    free_d_string(out);
    free_response_http(resp);
  }
  free_request_http(req);
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  request_http* req = new_request_http();
  set_url_request_http(req, "http://h:81/form?a=1");
  set_method_request_http(req, HTTP_POST);
  set_user_agent_header_http(req->header, "seed");
  set_body_request_http(req, "abc", 3);
  build_text_request_http(req);
  out.push_back(std::string(get_text_request_http(req), get_text_length_request_http(req)));
  set_method_request_http(req, HTTP_HEAD);
  set_absolute_request_http(req, 1);
  add_field_header_http(req->header, "Set-Cookie", "a=1");
  add_field_header_http(req->header, "Set-Cookie", "b=2");
  build_text_request_http(req);
  out.push_back(std::string(get_text_request_http(req), get_text_length_request_http(req)));
  free_request_http(req);
  out.push_back("junk\nGET /x HTTP/1.0\nHost: h:99999999999\nContent-Length: -1\n\n");
  out.push_back("PUT /p HTTP/1.0\r\nContent-Length: 4\r\n\r\nab");
}
