// The HTTP manager against real peers: nginx (plain, auth_basic), tinyproxy
// with BasicAuth, and the manager_peer.py script (statuses, redirects to
// 127.0.0.2, oversized bodies, an NTLM handshake).
#include "http/manager/http_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "http_servers.h"
#include "containers/pool/scratch_pool.h"
#include "http/auth/auth_http.h"
#include "http/cookie/cookie_http.h"
#include "http/header/header_http.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/settings/http_settings.h"
#include "http/tls/tls_http.h"
#include "http/url/target_http.h"
#include "base/dstring/d_string.h"
#include "base/logger/logger.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "threads.h"

namespace {

using namespace http_servers;

// One set of servers for the whole suite. The constructor makes the certificates first because the
// servers need them, and leaves ok false when anything fails; SetUp looks at that flag before a
// test runs.
struct peers {
  scratch_dir dir;
  certificates certs;
  nginx_server nginx;
  tinyproxy_server proxy;  // asks for Basic credentials (407)
  python_server peer;
  // Stays -1 until the peer's port file is read, so it is meaningful only while ok is true.
  int tls_port = -1;
  std::string ssl_lib, crypto_lib;
  bool ok = false;
  peers() {
    ok = certs.make(dir);
    if (!ok) return;
    // OpenSSL takes its default CA file from this variable, which lets a client in this process
    // accept certificates signed by the test CA. It holds for the whole process and is not put
    // back.
    setenv("SSL_CERT_FILE", certs.ca.c_str(), 1);
    // The chain stops at the first server that fails, so later ones are not started. The proxy's
    // user and password here must match those the ProxyAuthentication test supplies.
    ok = nginx.start(dir, certs) && proxy.start(dir, "BasicAuth proxyuser proxypass\n", "auth-proxy") &&
         peer.start(dir, "manager_peer.py", {certs.server_cert, certs.server_key});
    // atoi gives 0 for text without a leading number, so the check for a port above 0 turns an
    // unreadable port file into a failed setup.
    tls_port = atoi(file_text(dir.file("manager_peer.py.port.tls")).c_str());
    ok = ok && tls_port > 0;
    // Prints the path of libssl first and libcrypto second, one line each because awk exits at its
    // first match. The two reads below rely on that order.
    FILE* p = popen("ldconfig -p | awk '/libssl.so.3 /{print $NF; exit}'; ldconfig -p | awk '/libcrypto.so.3 /{print $NF; exit}'", "r");
    char line[512];
    // The newline is cut off because the text is passed on as a library path.
    if (p && fgets(line, sizeof line, p)) ssl_lib = std::string(line, strcspn(line, "\n"));
    if (p && fgets(line, sizeof line, p)) crypto_lib = std::string(line, strcspn(line, "\n"));
    if (p) pclose(p);
    // fetch_many accepts an answer only when its body is 1024 bytes long, so this size and that
    // check must change together.
    std::string page(1024, 'p');
    write_file_text(dir.path + "/www/hello.txt", "hello world\n");
    write_file_text(dir.path + "/www/page.html", page);
    write_file_text(dir.path + "/www/private/p.txt", "private\n");
  }
};

// Set by SetUpTestSuite and deleted by TearDownTestSuite; the tests in between share the same
// running servers.
peers* the_peers = nullptr;

// Every INFO line of a logger.
struct log_lines {
  // Guards lines while the sink appends. count and all read without it, so they are for moments
  // when no fetch is logging.
  std::mutex lock;
  std::vector<std::string> lines;
  // data is the log_lines object given to set_sink_logger. The stored form is level, module and
  // message with blanks between, as in "2 HTTP_MANAGER Retry http request to ...", which is what
  // the tests search for.
  static void sink(int32_t level, const char*, const char* module, const char* message, void* data) {
    log_lines* self = (log_lines*)data;
    std::lock_guard<std::mutex> g(self->lock);
    self->lines.push_back(std::to_string(level) + " " + module + " " + message);
  }
  // Counts the lines that contain part, not its occurrences: a line holding it twice adds 1, since
  // the comparison yields only 0 or 1.
  size_t count(const std::string& part) {
    size_t n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
  // Joins the lines into one text, used as the message of a failed expectation.
  std::string all() {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }
};

// The user data of the callbacks below: how often they ran, and the credentials supply hands out.
// The defaults are the ones nginx accepts for /private/; tests change the two pointers to try
// others.
struct counters {
  std::atomic<int> starts{0}, ends{0}, auth_calls{0};
  const char* user = "ann";
  const char* password = "secret";
};

void on_start(request_http*, void* c) { ((counters*)c)->starts++; }
void on_end(request_http*, response_http*, void* c) { ((counters*)c)->ends++; }
// Fills the challenge's scheme from the counters at the moment of the call, so a test may change
// the password between fetches. auth_calls shows how often the manager had to ask.
void supply(request_http*, auth_scheme_http* scheme, void* c) {
  counters* k = (counters*)c;
  k->auth_calls++;
  set_credentials_auth_scheme_http(scheme, k->user, k->password);
}
// As a filter, its 0 makes the loop skip the body and end with status 400.
int32_t refuse(request_http*, response_http*, void*) { return 0; }

// Reaches the manager's functions by slot number instead of by name, so the tests exercise the
// numbering too. Each pointer type repeats a signature from the header and must be changed along
// with it. The filter setter has no member here and is called directly.
struct manager_slots {
  http_manager* (*make)() = slot_fn<http_manager* (*)()>(2266);
  void (*release)(http_manager*) = slot_fn<void (*)(http_manager*)>(2358);
  int32_t (*prepare)(request_http*, http_manager*, const char*, scratch_pool*) =
      slot_fn<int32_t (*)(request_http*, http_manager*, const char*, scratch_pool*)>(2396);
  int32_t (*get)(http_manager*, request_http*, response_http*, scratch_pool*) =
      slot_fn<int32_t (*)(http_manager*, request_http*, response_http*, scratch_pool*)>(2355);
  int32_t (*head)(http_manager*, request_http*, response_http*, scratch_pool*) =
      slot_fn<int32_t (*)(http_manager*, request_http*, response_http*, scratch_pool*)>(2356);
  int32_t (*del)(http_manager*, request_http*, response_http*, scratch_pool*) =
      slot_fn<int32_t (*)(http_manager*, request_http*, response_http*, scratch_pool*)>(2354);
  int32_t (*post)(http_manager*, request_http*, response_http*, const void*, uint32_t, scratch_pool*) =
      slot_fn<int32_t (*)(http_manager*, request_http*, response_http*, const void*, uint32_t, scratch_pool*)>(2352);
  int32_t (*put)(http_manager*, request_http*, response_http*, const void*, uint32_t, scratch_pool*) =
      slot_fn<int32_t (*)(http_manager*, request_http*, response_http*, const void*, uint32_t, scratch_pool*)>(2353);
  void (*set_auth)(http_manager*, auth_callback_http, void*) =
      slot_fn<void (*)(http_manager*, auth_callback_http, void*)>(2345);
  void (*set_proxy_auth)(http_manager*, auth_callback_http, void*) =
      slot_fn<void (*)(http_manager*, auth_callback_http, void*)>(2346);
  void (*set_start)(http_manager*, start_callback_http, void*) =
      slot_fn<void (*)(http_manager*, start_callback_http, void*)>(2344);
  void (*set_end)(http_manager*, end_callback_http, void*) = slot_fn<void (*)(http_manager*, end_callback_http, void*)>(2347);
  void (*set_proxy)(http_manager*, const char*, int32_t) = slot_fn<void (*)(http_manager*, const char*, int32_t)>(2348);
  http_settings* (*settings)(http_manager*) = slot_fn<http_settings* (*)(http_manager*)>(2341);
  void (*set_settings)(http_manager*, http_settings*) = slot_fn<void (*)(http_manager*, http_settings*)>(2357);
  cookie_jar_http* (*jar)(http_manager*) = slot_fn<cookie_jar_http* (*)(http_manager*)>(2340);
  void (*set_jar)(http_manager*, cookie_jar_http*) = slot_fn<void (*)(http_manager*, cookie_jar_http*)>(2349);
  int32_t (*proxy_port)(http_manager*) = slot_fn<int32_t (*)(http_manager*)>(2343);
  void (*write)(http_manager*, FILE*) = slot_fn<void (*)(http_manager*, FILE*)>(2351);
  http_manager* (*read)(FILE*) = slot_fn<http_manager* (*)(FILE*)>(2335);
  void (*dump)(http_manager*, FILE*) = slot_fn<void (*)(http_manager*, FILE*)>(2350);
};

// Every test gets its own manager, logger, request, response and pool, so jars, settings and
// counts start fresh; only the servers are shared.
class Manager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { the_peers = new peers(); }
  static void TearDownTestSuite() {
    delete the_peers;
    the_peers = nullptr;
  }
  // A failed assertion here makes googletest skip the test body but still run TearDown, which then
  // sees the members not yet made as null.
  void SetUp() override {
    ASSERT_TRUE(the_peers->ok) << "a test peer did not start (see " << the_peers->dir.path << ")";
    m = s.make();
    ASSERT_NE(m, nullptr);
    lg = new_logger();
    // The sink gets the address of the fixture's log member, so the logger must not outlive the
    // fixture; TearDown frees it.
    set_sink_logger(lg, LOG_INFO, log_lines::sink, &log);
    // Set through the field, as the header declares no setter for it. The manager does not own the
    // logger.
    m->log = lg;
    s.set_start(m, on_start, &count);
    s.set_end(m, on_end, &count);
    // PreparedRequestsCarryTheStandardFields expects this 10 in the request's timeout.
    set_timeout_http_settings(s.settings(m), 10);
    req = new_request_http();
    resp = new_response_http();
    pool = new_scratch_pool();
  }
  void TearDown() override {
    free_request_http(req);
    free_response_http(resp);
    release_scratch_pool(pool, 0);
    // The manager goes before the logger because it still points to it.
    s.release(m);
    free_logger(lg);
    // Runs after every test: whatever was fetched, no log line may hold these user and password
    // forms. The full log is printed if one does.
    EXPECT_EQ(log.count("user:pw@"), 0u) << log.all();
    EXPECT_EQ(log.count("ann:secret@"), 0u) << log.all();
  }
  std::string peer(const std::string& path, const char* host = "127.0.0.1") {
    return std::string("http://") + host + ":" + std::to_string(the_peers->peer.port) + path;
  }
  std::string nginx(const std::string& path) { return "http://127.0.0.1:" + std::to_string(the_peers->nginx.port) + path; }
  // Prepares and fetches in one step. Preparing clears req, so the same request serves one URL
  // after another. The result of prepare is not looked at; tests that need the prepared fields
  // call the two steps themselves.
  int32_t get(const std::string& url) {
    s.prepare(req, m, url.c_str(), pool);
    return s.get(m, req, resp, pool);
  }
  // Built from the stored length, not up to a zero byte. For /echo the body is the request as the
  // peer received it, so tests read from it what was really sent.
  std::string body() { return std::string(resp->body->buf, resp->body_length); }
  manager_slots s;
  http_manager* m = nullptr;
  logger* lg = nullptr;
  log_lines log;
  counters count;
  request_http* req = nullptr;
  response_http* resp = nullptr;
  scratch_pool* pool = nullptr;
};

// Nothing is sent here: only prepare runs, so the host names need not exist.
TEST_F(Manager, PreparedRequestsCarryTheStandardFields) {
  set_user_agent_http_settings(s.settings(m), "qbot/1.0");
  // Adding a cookie leaves c with the caller, so it is freed here while the jar goes on serving
  // it.
  cookie_http* c = parse_set_cookie_http("http://site.a/", "sid=1; Path=/");
  add_cookie_jar_http(s.jar(m), c);
  free_cookie_http(c);
  // Three different values under similar keys make a wrong lookup visible: "site.a" for the
  // default port, "site.a:8080" for another port, and "proxy.b:3128" for the proxy.
  set_authorization_jar_http(m->auth_jar, "site.a", "Basic c2l0ZQ==");
  set_authorization_jar_http(m->auth_jar, "site.a:8080", "Basic cG9ydA==");
  set_authorization_jar_http(m->auth_jar, "proxy.b:3128", "Basic cHJveHk=");
  ASSERT_EQ(s.prepare(req, m, "http://site.a/x", pool), 1);
  d_string_holder text(64);
  write_header_http(req->header, text.s);
  // The whole header is compared, so the order of the fields counts as well. Proxy-Authorization
  // is missing because no proxy is set yet, although the jar already holds a value for one.
  EXPECT_EQ(text.text(),
            "Accept: */*\r\nProxy-Connection: Keep-Alive\r\nConnection: Keep-Alive\r\nUser-Agent: qbot/1.0\r\n"
            "Cookie: sid=1\r\nAuthorization: Basic c2l0ZQ==\r\n");
  EXPECT_EQ(req->absolute, 0);
  EXPECT_EQ(req->timeout, 10u);
  // The key holds the port when it is not the default; the proxy's value goes with a proxy.
  s.set_proxy(m, "proxy.b", 3128);
  EXPECT_EQ(s.proxy_port(m), 3128);
  ASSERT_EQ(s.prepare(req, m, "http://site.a:8080/x", pool), 1);
  EXPECT_STREQ(find_field_header_http(req->header, "Authorization"), "Basic cG9ydA==");
  EXPECT_STREQ(find_field_header_http(req->header, "Proxy-Authorization"), "Basic cHJveHk=");
  EXPECT_EQ(req->absolute, 1);
  // A null host returns to direct sending, so the remaining cases look only at the origin's own
  // value.
  s.set_proxy(m, nullptr, 0);
  ASSERT_EQ(s.prepare(req, m, "https://site.a/x", pool), 1);
  // The origin key holds no scheme: https on the default port shares the host's value.
  EXPECT_STREQ(find_field_header_http(req->header, "Authorization"), "Basic c2l0ZQ==");
  ASSERT_EQ(s.prepare(req, m, "http://other.c/x", pool), 1);
  // An origin with nothing kept gets no field at all, not an empty one.
  EXPECT_EQ(find_field_header_http(req->header, "Authorization"), nullptr);
  EXPECT_EQ(find_field_header_http(req->header, "Cookie"), nullptr);
}

// One row of the table: retries is what the settings allow, attempts the sends expected. Where the
// status allows retrying, attempts is retries + 1 and retry_lines is attempts - 1.
struct status_case {
  const char* path;
  uint64_t retries;
  int32_t result, status, attempts;
  size_t retry_lines;
};

TEST_F(Manager, StatusesRetryOrStop) {
  // 503 and 500 are repeated: with 2 retries that makes 3 sends and 2 log lines. 404, 502 and 505
  // end after one send in spite of the same allowance. 304 counts as success like 204 and 200.
  const status_case cases[] = {
      {"/status/503", 2, 0, 503, 3, 2}, {"/status/404", 2, 0, 404, 1, 0}, {"/status/502", 2, 0, 502, 1, 0},
      {"/status/505", 2, 0, 505, 1, 0}, {"/status/500", 2, 0, 500, 3, 2}, {"/status/500", 0, 0, 500, 1, 0},
      {"/status/204", 2, 1, 204, 1, 0}, {"/status/304", 2, 1, 304, 1, 0}, {"/echo", 1, 1, 200, 1, 0},
  };
  for (const status_case& c : cases) {
    set_retries_http_settings(s.settings(m), c.retries);
    // The log and the counters run on through the test, so they are emptied for each row;
    // otherwise a row would be judged by the sums of the earlier ones.
    log.lines.clear();
    count.starts = count.ends = 0;
    std::string url = peer(c.path);
    EXPECT_EQ(get(url), c.result) << c.path;
    EXPECT_EQ(resp->status, c.status) << c.path;
    EXPECT_EQ(count.starts.load(), c.attempts) << c.path;
    EXPECT_EQ(count.ends.load(), c.attempts) << c.path;
    // The wait shows as 0 because no retry delay is set in this test. The leading 2 is the level
    // the sink writes for INFO.
    EXPECT_EQ(log.count("2 HTTP_MANAGER Retry http request to " + url + " after 0 secs"), c.retry_lines) << log.all();
  }
  // nginx's 503 over a kept-alive connection; the other methods through their slots.
  set_retries_http_settings(s.settings(m), 1);
  count.starts = 0;
  EXPECT_EQ(get(nginx("/busy")), 0);
  EXPECT_EQ(resp->status, 503);
  // The first send plus the one retry allowed above.
  EXPECT_EQ(count.starts.load(), 2);
  s.prepare(req, m, nginx("/hello.txt").c_str(), pool);
  EXPECT_EQ(s.head(m, req, resp, pool), 1);
  EXPECT_EQ(req->method, HTTP_HEAD);
  // The file is 12 bytes long, but an answer to HEAD brings no body.
  EXPECT_EQ(resp->body_length, 0u);
  s.prepare(req, m, peer("/echo").c_str(), pool);
  EXPECT_EQ(s.post(m, req, resp, "a=1", 3, pool), 1);
  // rfind with position 0 can match only at the start, so a result of 0 means the body begins with
  // this text.
  EXPECT_EQ(body().rfind("POST /echo HTTP/1.0\r\n", 0), 0u) << body();
  s.prepare(req, m, peer("/echo").c_str(), pool);
  EXPECT_EQ(s.put(m, req, resp, "abc", 3, pool), 1);
  EXPECT_EQ(body().rfind("PUT /echo", 0), 0u) << body();
  s.prepare(req, m, peer("/echo").c_str(), pool);
  EXPECT_EQ(s.del(m, req, resp, pool), 1);
  EXPECT_EQ(body().rfind("DELETE /echo", 0), 0u) << body();
  // Nobody listening: status 400 and the connection end in the log.
  int dead = free_port();
  log.lines.clear();
  EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(dead) + "/x"), 0);
  EXPECT_EQ(resp->status, 400);
  // One retry is still allowed here, yet a single line is expected for the failed connection.
  EXPECT_EQ(log.count("Fail to connect server 127.0.0.1:" + std::to_string(dead)), 1u) << log.all();
}

TEST_F(Manager, RedirectsToAnotherHost) {
  set_retries_http_settings(s.settings(m), 2);
  std::string target = peer("/echo", "127.0.0.2");
  std::string start = peer("/redirect?to=" + target);
  // A cookie and an authorization value are stored for the first origin, so there is something
  // that could wrongly travel to the second.
  cookie_http* c = parse_set_cookie_http(peer("/").c_str(), "sid=1; Path=/");
  add_cookie_jar_http(s.jar(m), c);
  free_cookie_http(c);
  std::string here = "127.0.0.1:" + std::to_string(the_peers->peer.port);
  set_authorization_jar_http(m->auth_jar, here.c_str(), "Basic aGVyZQ==");
  s.prepare(req, m, start.c_str(), pool);
  // Checked before the fetch: without proof that both fields were there at the start, their
  // absence after the redirect would mean nothing.
  ASSERT_STREQ(find_field_header_http(req->header, "Authorization"), "Basic aGVyZQ==");
  ASSERT_STREQ(find_field_header_http(req->header, "Cookie"), "sid=1");
  EXPECT_EQ(s.get(m, req, resp, pool), 1);
  std::string head = body();
  // At the new origin the Cookie field is still present but empty, while Authorization is gone
  // altogether. The two cases are checked differently for that reason.
  EXPECT_NE(head.find("\r\nCookie: \r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
  EXPECT_NE(head.find("Host: 127.0.0.2"), std::string::npos) << head;
  EXPECT_EQ(log.count("Redirect to " + target + " from http://127.0.0.1:"), 1u) << log.all();

  // A value kept for the new origin goes there.
  std::string there = "127.0.0.2:" + std::to_string(the_peers->peer.port);
  set_authorization_jar_http(m->auth_jar, there.c_str(), "Basic dGhlcmU=");
  // Prepared again from the first URL, because following a redirect leaves the request pointing at
  // the last target.
  s.prepare(req, m, start.c_str(), pool);
  EXPECT_EQ(s.get(m, req, resp, pool), 1);
  EXPECT_NE(body().find("Authorization: Basic dGhlcmU="), std::string::npos) << body();

  // Redirects not allowed: 302 ends the loop.
  set_disallow_redirect_http_settings(s.settings(m), 1);
  count.starts = 0;
  s.prepare(req, m, start.c_str(), pool);
  EXPECT_EQ(s.get(m, req, resp, pool), 0);
  EXPECT_EQ(resp->status, 302);
  // The redirect answer itself is the end result: one send, and its 302 does not count as success.
  EXPECT_EQ(count.starts.load(), 1);
  // A redirect is not a retry: with the default settings (no retries) it is followed.
  set_disallow_redirect_http_settings(s.settings(m), 0);
  set_retries_http_settings(s.settings(m), 0);
  s.prepare(req, m, start.c_str(), pool);
  EXPECT_EQ(s.get(m, req, resp, pool), 1);
  EXPECT_EQ(resp->status, 200);
  // The request now holds the target of the last hop, so a caller can read from it where the fetch
  // ended.
  EXPECT_STREQ(get_host_target_http(req->target), "127.0.0.2");
  EXPECT_STREQ(get_path_target_http(req->target), "/echo");
  // Log lines never show a user name and password.
  log.lines.clear();
  s.prepare(req, m, peer("/redirect-userinfo").c_str(), pool);
  // The redirect leads to port 1, where the fetch fails; the result matters less than the log
  // line, which must show the target without user and password.
  EXPECT_EQ(s.get(m, req, resp, pool), 0);
  EXPECT_EQ(log.count("Redirect to http://127.0.0.2:1/echo from " + peer("/redirect-userinfo")), 1u) << log.all();
}

// Every redirect status is followed at once, whatever the retries and their
// delay, to a Location read with or without a blank after its colon; 303 and
// a POST moved by 301 or 302 go on as a GET; a loop ends after the last hop.
TEST_F(Manager, RedirectsAreFollowedWithoutRetriesOrWaits) {
  http_settings* set = s.settings(m);
  set_retries_http_settings(set, 0);
  set_retry_delay_http_settings(set, 30);  // a redirect that waited it would time the test out
  std::string echo = peer("/echo", "127.0.0.2");
  // method is what the first request uses, sent what must arrive at the target. A PUT moved by 303
  // arrives as GET, while a POST moved by 307 stays a POST.
  struct row {
    int32_t status, method;
    const char* sent;
  } rows[] = {{301, HTTP_GET, "GET"},  {302, HTTP_GET, "GET"},   {303, HTTP_GET, "GET"},  {307, HTTP_GET, "GET"},
              {308, HTTP_GET, "GET"},  {301, HTTP_POST, "GET"},  {303, HTTP_PUT, "GET"},  {307, HTTP_POST, "POST"},
              {308, HTTP_POST, "POST"}};
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.status) + " " + r.sent);
    count.starts = 0;
    s.prepare(req, m, peer("/moved/" + std::to_string(r.status) + "?to=" + echo).c_str(), pool);
    int32_t got = r.method == HTTP_POST  ? s.post(m, req, resp, "a=1", 3, pool)
                  : r.method == HTTP_PUT ? s.put(m, req, resp, "a=1", 3, pool)
                                         : s.get(m, req, resp, pool);
    EXPECT_EQ(got, 1);
    // One send for the redirecting page and one for its target.
    EXPECT_EQ(count.starts.load(), 2);
    EXPECT_EQ(body().rfind(std::string(r.sent) + " /echo HTTP/1.0\r\n", 0), 0u) << body();
    // The body "a=1" is 3 bytes long. It must go along exactly when the method stays POST; after a
    // change to GET no such length may be sent.
    EXPECT_EQ(body().find("Content-Length: 3") != std::string::npos, strcmp(r.sent, "POST") == 0) << body();
  }
  // A relative Location without a blank after the colon.
  s.prepare(req, m, peer("/moved/302?to=/echo").c_str(), pool);
  // The Location holds only a path, so it is resolved against the origin that sent it.
  EXPECT_EQ(s.get(m, req, resp, pool), 1);
  EXPECT_EQ(body().rfind("GET /echo HTTP/1.0\r\n", 0), 0u) << body();
  // Twenty hops are followed; the twenty-first is not.
  count.starts = 0;
  EXPECT_EQ(get(peer("/hops/" + std::to_string(HTTP_MAX_REDIRECTS))), 1);
  // 20 hops need 21 sends: the first request and one for each redirect followed.
  EXPECT_EQ(count.starts.load(), (int)HTTP_MAX_REDIRECTS + 1);
  count.starts = 0;
  EXPECT_EQ(get(peer("/hops/" + std::to_string(HTTP_MAX_REDIRECTS + 1))), 0);
  // The 21st redirect is received but not followed, so the response keeps its 302, and the number
  // of sends is the same as in the case above.
  EXPECT_EQ(resp->status, 302);
  EXPECT_EQ(count.starts.load(), (int)HTTP_MAX_REDIRECTS + 1);
  // The log is not emptied during this test, so this covers all the redirects above.
  EXPECT_EQ(log.count("Retry http request"), 0u) << log.all();
}

// A Location whose scheme the client does not speak is neither fetched over
// HTTP nor taken for a relative path: the loop ends on the redirect and says
// which scheme it refused. A request URL of such a scheme is never sent.
TEST_F(Manager, SchemesTheClientDoesNotSpeakEndTheLoop) {
  // Collects the reports as pairs of level and text while it is in scope.
  capture_errors errors;
  std::string port = std::to_string(the_peers->peer.port);
  struct row {
    std::string to;
    const char* scheme;
  } rows[] = {
      {"ftp://127.0.0.1:" + port + "/echo", "ftp"},
      {"FTP://127.0.0.1:" + port + "/echo", "ftp"},
      {"ftps://127.0.0.1:" + port + "/echo", "ftps"},
      {"file:///etc/hostname", "file"},
      {"gopher://127.0.0.1:" + port + "/echo", "gopher"},
      {"javascript:alert(1)", "javascript"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.to);
    errors.clear();
    count.starts = 0;
    EXPECT_EQ(get(peer("/redirect?to=" + r.to)), 0);
    EXPECT_EQ(resp->status, 302);
    // Only the redirecting page was asked for; the refused target causes no second send.
    EXPECT_EQ(count.starts.load(), 1);
    // An ASSERT, because the next lines read errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, ERR_WARNING);
    EXPECT_EQ(errors[0].second, "Unsupported URL scheme \"" + std::string(r.scheme) + "\" in " + r.to);
  }
  errors.clear();
  count.starts = 0;
  EXPECT_EQ(get("ftp://127.0.0.1:" + port + "/echo"), 0);
  EXPECT_EQ(resp->status, 400);
  // Refused before the start callback, so the status 400 does not come from a server.
  EXPECT_EQ(count.starts.load(), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unsupported URL scheme \"ftp\" in ftp://127.0.0.1:" + port + "/echo");
}

// A loop that fails for a reason of its own says why, once, as a warning,
// each reason in its own words; a status the server chose is not reported.
TEST_F(Manager, FailuresSayWhy) {
  capture_errors errors;
  set_timeout_http_settings(s.settings(m), 5);
  // Cuts off /trickle after about 1 second. Left at 0 the limit would be four times the timeout,
  // here 20 seconds.
  set_transfer_timeout_http_settings(s.settings(m), 1);
  std::string here = "127.0.0.1:" + std::to_string(the_peers->peer.port);
  // An empty text means that no warning is expected. For /hops/21, 20 redirects lead from /hops/21
  // down to /hops/1, whose own redirect is the one refused, so the message names /hops/1.
  struct row {
    std::string path;
    int32_t status;
    std::string text;
  } rows[] = {
      {"/hops/" + std::to_string(HTTP_MAX_REDIRECTS + 1), 302,
       "Redirect loop: more than 20 redirects, the last from " + peer("/hops/1")},
      {"/trickle", 504, "Timed out waiting for server " + here},
      {"/cut", 504, "Response from server " + here + " ends early: the connection closed"},
      {"/bad-length", 504, "Response from server " + here + " refused: malformed framing"},
      {"/status/404", 404, ""},
      {"/echo", 200, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    errors.clear();
    EXPECT_EQ(get(peer(r.path)), r.status == 200 ? 1 : 0);
    EXPECT_EQ(resp->status, r.status);
    if (r.text.empty()) {
      // errors[0] is read only when the expectation fails, and then there is an entry to read.
      EXPECT_TRUE(errors.empty()) << errors[0].second;
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].first, ERR_WARNING);
      EXPECT_EQ(errors[0].second, r.text);
    }
  }
}

// Cookies of real exchanges as RFC 6265 keeps them: a cookie without Path
// belongs to the directory of the page that set it; a Domain the host is not
// under, or a public suffix, makes the cookie ignored.
TEST_F(Manager, SetCookieDomainsAndDefaultPaths) {
  cookie_jar_http* jar = s.jar(m);
  // %3D stands for "=", so the page sets dp=1. With no Path the cookie belongs to /c/dp: it goes
  // to /c/dp/check but not to /c/other.
  EXPECT_EQ(get(peer("/c/dp/set?set=dp%3D1")), 1);
  EXPECT_EQ(get(peer("/c/dp/check")), 1);
  EXPECT_NE(body().find("\r\nCookie: dp=1"), std::string::npos) << body();
  EXPECT_EQ(get(peer("/c/other")), 1);
  EXPECT_EQ(body().find("Cookie: dp"), std::string::npos) << body();

  clear_cookie_jar_http(jar);
  EXPECT_EQ(get(peer("/c/x?set=f%3D1%3B%20Domain%3Dsite.test")), 1);
  EXPECT_EQ(get_count_cookie_jar_http(jar), 0u);
  EXPECT_EQ(get(peer("/c/y")), 1);
  EXPECT_EQ(body().find("Cookie: f"), std::string::npos) << body();

  // Host names reach the peer through it as a proxy.
  s.set_proxy(m, "127.0.0.1", the_peers->peer.port);
  struct row {
    const char* from;
    const char* domain;
    const char* to;
    bool kept;
  } rows[] = {
      {"www.site.co.uk", "co.uk", "other.co.uk", false},
      {"www.site.co.uk", ".uk", "other.uk", false},
      {"www.site.co.uk", "site.co.uk", "shop.site.co.uk", true},
      {"www.site.example", "site.example", "shop.site.example", true},
      {"co.uk", "co.uk", "co.uk", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.from) + " " + r.domain);
    // Without this a cookie kept by one row would be counted in the next.
    clear_cookie_jar_http(jar);
    std::string set = std::string("http://") + r.from + "/c/set?set=d%3D1%3B%20Domain%3D" + r.domain;
    EXPECT_EQ(get(set), 1);
    EXPECT_EQ(get_count_cookie_jar_http(jar), r.kept ? 1u : 0u);
    EXPECT_EQ(get(std::string("http://") + r.to + "/c/check"), 1);
    // Storing and sending are checked apart: the jar's count above, the field that reached the
    // peer here.
    EXPECT_EQ(body().find("\r\nCookie: d=1") != std::string::npos, r.kept) << body();
  }
  s.set_proxy(m, nullptr, 0);
}

// The settings' transfer timeout reaches every exchange of the loop, over TLS
// as over plain TCP: a peer that trickles one byte at a time is cut off.
TEST_F(Manager, TransferTimeoutEndsATricklingExchange) {
  // An https fetch needs the OpenSSL libraries loaded first; the paths were found when the peers
  // started. They are unloaded again at the end of the test.
  ASSERT_EQ(load_openssl_dlls_http(the_peers->ssl_lib.c_str(), the_peers->crypto_lib.c_str()), 1);
  http_settings* set = s.settings(m);
  set_timeout_http_settings(set, 3);
  // Without it the exchange could take four times the timeout, 12 seconds.
  set_transfer_timeout_http_settings(set, 1);
  for (const std::string& url : {peer("/trickle"), "https://127.0.0.1:" + std::to_string(the_peers->tls_port) + "/trickle"}) {
    SCOPED_TRACE(url);
    double start = now_ms();
    EXPECT_EQ(get(url), 0);
    EXPECT_EQ(resp->status, 504);
    // The peer would go on for 30 s.
    EXPECT_LT(now_ms() - start, 20000.0);
  }
  unload_openssl_dlls_http();
}

TEST_F(Manager, NoCredentialsFromHttpsDownToHttp) {
  ASSERT_EQ(load_openssl_dlls_http(the_peers->ssl_lib.c_str(), the_peers->crypto_lib.c_str()), 1);
  std::string plain = peer("/echo");
  std::string secure = "https://127.0.0.1:" + std::to_string(the_peers->tls_port);
  std::string here = "127.0.0.1:" + std::to_string(the_peers->tls_port);
  std::string there = "127.0.0.1:" + std::to_string(the_peers->peer.port);
  // Both origins have a value, so a missing field after the redirect comes from the step down to
  // http and not from an empty jar.
  set_authorization_jar_http(m->auth_jar, here.c_str(), "Basic c2VjdXJl");
  set_authorization_jar_http(m->auth_jar, there.c_str(), "Basic cGxhaW4=");
  // Over TLS the kept value goes along; a redirect down to http sends none, even the one kept there.
  s.prepare(req, m, (secure + "/echo").c_str(), pool);
  EXPECT_EQ(s.get(m, req, resp, pool), 1) << resp->status;
  // Shows first that the value does go out over TLS; only then does its absence below say
  // something.
  EXPECT_NE(body().find("Authorization: Basic c2VjdXJl"), std::string::npos) << body();
  s.prepare(req, m, (secure + "/redirect?to=" + plain).c_str(), pool);
  set_retries_http_settings(s.settings(m), 1);
  EXPECT_EQ(s.get(m, req, resp, pool), 1) << resp->status;
  EXPECT_EQ(body().find("Authorization"), std::string::npos) << body();
  // Makes sure the body really is the echoed request, as the search for a missing field would also
  // pass on an empty body.
  EXPECT_NE(body().find("GET /echo"), std::string::npos) << body();
  unload_openssl_dlls_http();
}

TEST_F(Manager, BodySizeLimitAndFilter) {
  // max is the size limit, where 0 means none, and line the log text expected. A declared length
  // is refused by its own number, 10000001. Chunked and close-delimited bodies tell no size
  // beforehand, so they are refused at the first byte past the limit, 5001 for 5000.
  struct {
    const char* path;
    uint64_t max;
    int32_t result, status;
    const char* line;
  } cases[] = {
      {"/length/10000001", 10000000, 0, 400, "The size of file is too large: 10000001"},
      {"/length/10000001", 0, 1, 200, nullptr},
      {"/chunked/20000", 5000, 0, 400, "The size of file is too large: 5001"},
      {"/chunked/20000", 20000, 1, 200, nullptr},
      {"/close/20000", 5000, 0, 400, "The size of file is too large: 5001"},
      {"/close/20000", 0, 1, 200, nullptr},
  };
  // The struct has no name, so auto is needed here.
  for (auto& c : cases) {
    set_max_data_size_http_settings(s.settings(m), c.max);
    log.lines.clear();
    EXPECT_EQ(get(peer(c.path)), c.result) << c.path << " " << c.max;
    EXPECT_EQ(resp->status, c.status) << c.path << " " << c.max;
    if (c.line) {
      EXPECT_EQ(log.count(std::string("2 HTTP_MANAGER ") + c.line), 1u) << log.all();
      // A refused body leaves nothing behind, not even the part already read.
      EXPECT_EQ(resp->body_length, 0u);
    } else {
      // The number after the last slash is the body's size: "/chunked/20000" must give 20000
      // bytes.
      EXPECT_EQ(resp->body_length, (uint64_t)atoi(strrchr(c.path, '/') + 1)) << c.path;
    }
  }
  set_filter_callback_http_manager(m, refuse, nullptr);
  log.lines.clear();
  EXPECT_EQ(get(nginx("/hello.txt")), 0);
  EXPECT_EQ(resp->status, 400);
  // The page is small and the last row left no size limit, so this 400 comes from the filter
  // alone.
  EXPECT_EQ(log.count("response body is skipped due to filtering rules"), 1u) << log.all();
}

TEST_F(Manager, BasicAuthenticationWithNginx) {
  s.set_auth(m, supply, &count);
  std::string url = nginx("/private/p.txt");
  EXPECT_EQ(get(url), 1);
  EXPECT_EQ(body(), "private\n");
  // The first send is answered with 401, the second carries the credentials. No retry is allowed
  // here, so answering a challenge does not use one up.
  EXPECT_EQ(count.starts.load(), 2);
  EXPECT_EQ(count.auth_calls.load(), 1);
  std::string key = "127.0.0.1:" + std::to_string(the_peers->nginx.port);
  d_string_holder v(16);
  // The key includes the port because nginx does not listen on the default one.
  ASSERT_EQ(get_authorization_jar_http(v.s, m->auth_jar, key.c_str()), 1);
  EXPECT_EQ(v.text(), "Basic YW5uOnNlY3JldA==");
  s.prepare(req, m, url.c_str(), pool);
  EXPECT_STREQ(find_field_header_http(req->header, "Authorization"), "Basic YW5uOnNlY3JldA==");
  count.starts = 0;
  EXPECT_EQ(s.get(m, req, resp, pool), 1);
  // The kept value goes out with the first send, so no 401 comes back.
  EXPECT_EQ(count.starts.load(), 1);

  // A wrong password: one answer, then 401 again ends the loop.
  http_manager* other = s.make();
  counters wrong;
  wrong.password = "nope";
  s.set_auth(other, supply, &wrong);
  s.set_start(other, on_start, &wrong);
  set_retries_http_settings(s.settings(other), 3);
  s.prepare(req, other, url.c_str(), pool);
  EXPECT_EQ(s.get(other, req, resp, pool), 0);
  EXPECT_EQ(resp->status, 401);
  // 3 retries are allowed, yet only the first send and the one with the wrong password happen: a
  // repeated 401 is not retried.
  EXPECT_EQ(wrong.starts.load(), 2);
  // Without a callback: one attempt.
  s.set_auth(other, nullptr, nullptr);
  wrong.starts = 0;
  s.prepare(req, other, nginx("/private/none").c_str(), pool);
  EXPECT_EQ(s.get(other, req, resp, pool), 0);
  EXPECT_EQ(resp->status, 401);
  EXPECT_EQ(wrong.starts.load(), 1);
  s.release(other);
}

TEST_F(Manager, NtlmHandshakeOnOneConnection) {
  counters c;
  // The domain and the user name in one string, separated by a single backslash.
  c.user = "CORP\\ann";
  c.password = "Secret1";
  s.set_auth(m, supply, &c);
  // Replaces the fixture's counter, so the sends of this test are counted in c.
  s.set_start(m, on_start, &c);
  EXPECT_EQ(get(peer("/ntlm")), 1) << resp->status;
  EXPECT_EQ(body(), "ntlm ok");
  // NTLM takes three sends: the bare request, the negotiate message, and the answer to the
  // server's challenge.
  EXPECT_EQ(c.starts.load(), 3);
  d_string_holder v(16);
  std::string key = "127.0.0.1:" + std::to_string(the_peers->peer.port);
  ASSERT_EQ(get_authorization_jar_http(v.s, m->auth_jar, key.c_str()), 1);
  // Only the beginning is compared, as the rest depends on the handshake.
  EXPECT_EQ(v.text().rfind("NTLM TlRMTVNTUAAD", 0), 0u) << v.text();
  // A wrong password is refused by the peer.
  http_manager* other = s.make();
  // supply reads the password when it is called, so the change takes effect for the next
  // handshake.
  c.password = "wrong";
  s.set_auth(other, supply, &c);
  s.prepare(req, other, peer("/ntlm").c_str(), pool);
  EXPECT_EQ(s.get(other, req, resp, pool), 0);
  EXPECT_EQ(resp->status, 401);
  s.release(other);
}

TEST_F(Manager, ProxyAuthentication) {
  s.set_proxy(m, "127.0.0.1", the_peers->proxy.port);
  counters c;
  c.user = "proxyuser";
  c.password = "proxypass";
  std::string url = nginx("/hello.txt");
  // The proxy's 407 ends the loop while no proxy callback is set.
  EXPECT_EQ(get(url), 0);
  EXPECT_EQ(resp->status, 407);
  s.set_proxy_auth(m, supply, &c);
  EXPECT_EQ(get(url), 1) << resp->status;
  EXPECT_EQ(body(), "hello world\n");
  // One call answers the proxy; the origin asks for nothing.
  EXPECT_EQ(c.auth_calls.load(), 1);
  // Nothing is kept for a proxy answer.
  EXPECT_EQ(m->auth_jar->count, 0u);
}

TEST_F(Manager, BinaryFormAndDump) {
  s.set_proxy(m, "proxy.b", 3128);
  set_retries_http_settings(s.settings(m), 4);
  set_user_agent_http_settings(s.settings(m), "qbot");
  cookie_http* c = parse_set_cookie_http("http://site.a/", "sid=1");
  add_cookie_jar_http(s.jar(m), c);
  free_cookie_http(c);
  set_authorization_jar_http(m->auth_jar, "site.a", "Basic eA==");
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { s.write(m, f); });
  FILE* f = stream_with(bytes);
  http_manager* back = s.read(f);
  fclose(f);
  ASSERT_NE(back, nullptr);
  // Writing the manager that was read must give the same bytes, which covers every part of the
  // form at once. The checks below make sure the values really reached the fields.
  EXPECT_EQ(bytes_written([&](FILE* g) { s.write(back, g); }), bytes);
  EXPECT_STREQ(back->proxy_host->buf, "proxy.b");
  EXPECT_EQ(back->proxy_port, 3128);
  EXPECT_EQ(get_retries_http_settings(back->settings), 4u);
  EXPECT_EQ(get_count_cookie_jar_http(back->cookie_jar), 1u);
  EXPECT_EQ(back->auth_jar->count, 1u);
  // m has a logger and a start callback, but neither is part of the form, so both are null after
  // reading.
  EXPECT_EQ(back->log, nullptr);
  EXPECT_EQ(back->start, nullptr);

  FILE* t = tmpfile();
  s.dump(m, t);
  rewind(t);
  std::string dump = read_rest(t);
  fclose(t);
  size_t at = 0;
  // The search for each part starts where the one before was found, so the order of the sections
  // is checked too.
  for (const char* part :
       {"************ HTTP MANAGER ************\nproxy=proxy.b:3128\n", "************ COOKIE JAR", "qbot",
        "************ AUTHORIZATION JAR ************\nHost: site.a; Authorization: Basic ****\n",
        "require authentication callback = 0\nrequire proxy authentication callback = 0\n"
        "request start callback = 1\nrequest end callback = 1\n************ HTTP MANAGER ************\n"}) {
    size_t found = dump.find(part, at);
    ASSERT_NE(found, std::string::npos) << part << "\n" << dump;
    at = found;
  }
  // The jar's value may appear only as "****", and nowhere else in the dump.
  EXPECT_EQ(dump.find("eA=="), std::string::npos);

  // Cut short anywhere: nothing.
  capture_errors errors;
  // Tries every seventh length, from the empty stream up to less than the full size.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    FILE* g = stream_with(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    EXPECT_EQ(s.read(g), nullptr) << cut;
    fclose(g);
  }
  // Setters take over what they are given.
  s.set_settings(back, new_http_settings());
  // The 4 retries that came with the form are gone; new settings have 0.
  EXPECT_EQ(get_retries_http_settings(s.settings(back)), 0u);
  s.set_jar(back, new_cookie_jar_http());
  EXPECT_EQ(get_count_cookie_jar_http(s.jar(back)), 0u);
  s.release(back);
  // Releasing null does nothing.
  s.release(nullptr);
}

// Shared by the fetching threads. m, url and per_thread are set before they start and only read
// afterwards; the two counts are atomic because the threads add to them at the same time.
struct shared_run {
  http_manager* m;
  std::string url;
  int per_thread;
  std::atomic<int> ok{0}, failed{0};
};

// The work of one thread. Request, response and pool belong to the thread alone; only the manager
// is shared, which is the use the test is about.
void* fetch_many(void* arg) {
  shared_run* run = (shared_run*)arg;
  request_http* req = new_request_http();
  response_http* resp = new_response_http();
  scratch_pool* pool = new_scratch_pool();
  for (int i = 0; i < run->per_thread; i++) {
    prepare_headers_http_manager(req, run->m, run->url.c_str(), pool);
    // The status and the exact size are checked too, so a short or mixed-up answer counts as
    // failed even if the loop reports success.
    if (get_url_http_manager(run->m, req, resp, pool) == 1 && resp->status == 200 && resp->body_length == 1024)
      run->ok++;
    else
      run->failed++;
  }
  free_request_http(req);
  free_response_http(resp);
  release_scratch_pool(pool, 0);
  return nullptr;
}

TEST_F(Manager, EightThreadsShareOneManager) {
  // Cleared before the threads start, since the loops read these fields without a lock.
  m->start = nullptr, m->end = nullptr;
  m->log = nullptr;
  // Cookies from nginx first, then 2,000 fetches that send them (the
  // benchmark makes 10,000 of them in a release build).
  EXPECT_EQ(get(nginx("/cookie")), 1);
  for (int i = 0; i < 50; i++) {
    std::string v = "c" + std::to_string(i) + "=" + std::to_string(i) + "; Path=/";
    cookie_http* c = parse_set_cookie_http(nginx("/").c_str(), v.c_str());
    add_cookie_jar_http(s.jar(m), c);
    free_cookie_http(c);
  }
  // The 50 cookies added above and 2 from nginx's /cookie page.
  ASSERT_EQ(get_count_cookie_jar_http(s.jar(m)), 52u);
  shared_run run;
  run.m = m;
  run.url = nginx("/page.html");
  run.per_thread = 250;
  // 8 threads with 250 fetches each make the 2000 expected below. run is a local variable, so it
  // must outlast the threads.
  run_threads(8, fetch_many, &run);
  EXPECT_EQ(run.ok.load(), 2000);
  EXPECT_EQ(run.failed.load(), 0);
  // The same 52 as before: the parallel fetches neither lost a cookie nor stored one twice.
  EXPECT_EQ(get_count_cookie_jar_http(s.jar(m)), 52u);
  d_string_holder h(64);
  ASSERT_EQ(make_cookie_header_http(h.s, s.jar(m), run.url.c_str()), 1);
  // The cookie from nginx comes first and the last one added is there as well, so the jar still
  // gives a complete header after the run.
  EXPECT_EQ(h.text().find("sid=abc; "), 0u) << h.text();
  EXPECT_NE(h.text().find("; c49=49"), std::string::npos) << h.text();
}

}  // namespace
