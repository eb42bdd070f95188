// Crawler administration service: the bytes as one request on a connection,
// read with the HTTP request reader and served by the request table of a
// crawler that is not running (selector bit 0: with a token configured). The
// reply must be whole and well formed: a status of the table, a body without
// a NUL, JSON rows one object that parses with no raw "<", ">" or "&", and no
// value of a secret parameter in the log line.
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "harness.h"
#include "crawler/admin/admin_service.h"
#include "crawler/config/nvcrawler_config.h"
#include "crawler/run/crawler.h"
#include "containers/json/json.h"
#include "containers/string_map/string_map.h"
#include "http/cgi/cgi.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/url/target_http.h"
#include "base/dstring/d_string.h"

namespace {

// Larger inputs would not fit the connection's buffer before it is read.
constexpr size_t MAX_INPUT = 60000;

std::string logged;

void keep_line(int32_t, const char*, const char* module, const char* message, void*) {
  if (!strcmp(module, "NVCRAWLER_ADMIN")) logged += std::string(message) + "\n";
}

// A JSON row: 3, 4 and 7 to 19.
bool json_row(int32_t row) { return row == 3 || row == 4 || row >= 7; }

// The request the reader took from the bytes; -1 when it took none.
int32_t serve(nvcrawler* c, const uint8_t* data, size_t size, request_http* req, response_http* resp) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) abort();
  if (size && write(fds[0], data, size) != (ssize_t)size) abort();
  shutdown(fds[0], SHUT_WR);
  set_timeout_request_http(req, 1);
  const int32_t read = read_request_http(req, fds[1]);
  close(fds[0]);
  close(fds[1]);
  if (!read) return -3;
  return handle_request_nvcrawler_admin(c, req, resp);
}

size_t occurrences(const std::string& text, const char* part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// A secret value the target holds once, as itself, never reaches the log.
void check_secrets(request_http* req) {
  const std::string target = get_target_request_http(req)->path->buf;
  string_map* params = new_string_map();
  parse_query_text_cgi(target.c_str(), params);
  for (const char* name : {"pass", "password", "token", "cookies"}) {
    const char* v = find_value_string_map(name, params);
    const bool distinct = v && strlen(v) >= 8 && strspn(v, "abcdefghijklmnopqrstuvwxyz") == strlen(v);
    if (distinct && occurrences(target, v) == 1 && occurrences(logged, v) != 0) abort();
  }
  release_string_map(params, params->owner);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > MAX_INPUT) return 0;
  const uint8_t selector = data[0];
  data++;
  size--;
  // A proxy is probed over the network: never from here.
  if (memmem(data, size, "SetHttpProxy", 12)) return 0;
  static nvcrawler* c = nullptr;
  static request_http* req = nullptr;
  static response_http* resp = nullptr;
  if (!c) {
    c = new_nvcrawler();
    req = new_request_http();
    resp = new_response_http();
    if (!c || !req || !resp) abort();
    for (int32_t level = 0; level <= 5; level++) set_logging_callback_nvcrawler(c, level, keep_line, nullptr);
  }
  // Each request meets a crawler that is not running, whatever the last one did.
  c->stop_requested = 0;
  c->run_state = 0;
  c->state_before_backup = 0;
  logged.clear();
  set_d_string(c->config->admin_token, (selector & 1) ? "tk" : "");
  const int32_t row = serve(c, data, size, req, resp);
  if (row == -2) abort();
  if (row != -3) {
    uint64_t length = 0;
    const char* body = get_body_response_http(resp, &length);
    const int32_t status = get_status_response_http(resp);
    if (row == -1 ? status != 404 : (status != 200 && status != 403)) abort();
    if (length != strlen(body)) abort();
    if (row >= 0 && (json_row(row) || status == 403)) {
      json_value* v = parse_json(body, nullptr);
      if (!v || strpbrk(body, "<>&")) abort();
      free_json(v);
    }
    check_secrets(req);
  }
  return 0;
}

void fuzz_seeds(std::vector<std::string>& out) {
  static const char* const targets[] = {
      "/webadmin/GetStatus",
      "/webadmin/GetStatus?token=tk",
      "/webadmin/Shutdown",
      "/webadmin/Pause",
      "/webadmin/Resume",
      "/webadmin/Backup",
      "/webadmin/AddSeedUrl?url=http%3A%2F%2F127.0.0.1%3A9%2F&depth=2&force=1",
      "/webadmin/AddUrl?url=http://127.0.0.1:9/a?x=/webadmin/Shutdown",
      "/webadmin/AddCookiesFile?cookies=/etc/passwd",
      "/webadmin/SetUserAgent?user_agent=bot+1",
      "/webadmin/SetRateLimit?interval=5",
      "/webadmin/AddCredential?site=%22%3C/script%3E&user=u&pass=secretword",
      "/webadmin/SetSiteMaxPages?site=a.example&pages=-3",
      "/webadmin/SetSiteMaxMbytes?site=a.example;mbytes=4",
      "/webadmin/SetMaxPages?pages=+12",
      "/webadmin/SetMaxMbytes",
      "/webadmin/SetMaxDepth?depth=3&seed=http://127.0.0.1:9/",
      "/webadmin/SetForeverMode?forever=1",
      "/webadmin/SetMaxFileLength?len=100",
      "/webadmin/SetDupDocDetectMode?enable=1",
      "/webadmin/Nothing",
  };
  request_http* req = new_request_http();
  for (const char* target : targets) {
    clear_request_http(req);
    const std::string url = std::string("http://127.0.0.1:8080") + target;
    set_url_request_http(req, url.c_str());
    build_text_request_http(req);
    const std::string text(get_text_request_http(req), get_text_length_request_http(req));
    fuzz::add_seed(out, 0, text);
    fuzz::add_seed(out, 1, text);
  }
  free_request_http(req);
}
