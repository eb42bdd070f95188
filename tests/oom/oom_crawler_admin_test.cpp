// The allocation-failure sweep (oom_sweep.h) over one administration
// request: read from a connection and served by the request table of a
// crawler that is not running. A refused allocation gives no reply with
// nothing left allocated, never a reply cut short.
#include <sys/socket.h>
#include <unistd.h>

#include "oom_sweep.h"
#include "crawler/admin/admin_service.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/run/crawler.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "base/dstring/d_string.h"

using namespace oom;

namespace {

struct served {
  request_http* req;
  response_http* resp;
};

void drop(void* p) {
  served* s = (served*)p;
  free_request_http(s->req);
  free_response_http(s->resp);
  free_mem(s);
}

// The request's bytes on a connection, read and served; null when either failed.
loader request_loader(nvcrawler* c, const std::string& bytes) {
  return {[c, bytes]() -> void* {
            served* s = (served*)alloc_zeroed_mem(sizeof(served));
            if (!s) return nullptr;
            s->req = new_request_http();
            s->resp = new_response_http();
            int fds[2];
            bool ok = s->req && s->resp && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
            if (ok) {
              ok = write(fds[0], bytes.data(), bytes.size()) == (ssize_t)bytes.size();
              shutdown(fds[0], SHUT_WR);
              set_timeout_request_http(s->req, 2);
              ok = ok && read_request_http(s->req, fds[1]) == 1;
              close(fds[0]);
              close(fds[1]);
            }
            if (!ok || handle_request_nvcrawler_admin(c, s->req, s->resp) == -2) {
              drop(s);
              return nullptr;
            }
            return s;
          },
          [](void* p) {
            served* s = (served*)p;
            uint64_t length = 0;
            const char* body = get_body_response_http(s->resp, &length);
            return std::to_string(get_status_response_http(s->resp)) + "\n" + std::string(body, length);
          },
          drop};
}

}  // namespace

TEST(OomCrawlerAdmin, RequestsReadAndServed) {
  nvcrawler* c;
  {
    capture_errors errors;
    c = new_nvcrawler();
    ASSERT_NE(c, nullptr);
  }
  const char* const targets[] = {
      "/webadmin/GetStatus",
      "/webadmin/SetRateLimit?interval=5&x=%3C%3E",
      "/webadmin/SetMaxPages",
      "/webadmin/SetMaxDepth?depth=2&seed=%22%3C%2Fscript%3E",
      "/webadmin/Nothing?pass=secret",
  };
  for (const char* target : targets) {
    const std::string bytes = std::string("GET ") + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    sweep(target, request_loader(c, bytes));
  }
  // With a token: the refusal.
  set_d_string(c->config->admin_token, "tk");
  sweep("token", request_loader(c, "GET /webadmin/Resume?token=no HTTP/1.0\r\n\r\n"));
  capture_errors errors;
  free_nvcrawler(c);
}
