// Page download against real peers: nginx, tinyproxy, openssl s_server and
// python scripts with broken answers.
#include "http/download/download_http.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "http_servers.h"
#include "http/cookie/cookie_http.h"
#include "http/header/header_http.h"
#include "http/manager/http_manager.h"
#include "http/request/request_http.h"
#include "http/request/response_http.h"
#include "http/tls/tls_http.h"
#include "http/url/target_http.h"
#include "net/sockets/skt.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "threads.h"
#include "trace_capture.h"

namespace {

using namespace http_servers;

// Reaches the code under test through function pointers fetched by slot number, and runs it
// against live servers that the whole suite shares. Each test gets a new request, response and TLS
// connection from the fixture; get() sets URL and timeout and starts a fetch, and body() and
// field() read back what it left. The returned value and the status in the response are checked
// apart, because a fetch can return 0 and still leave 200 or 500 behind. The TLS library and
// SSL_CERT_FILE belong to the process, so a test that changes them must put them back for the
// next.
struct download_slots {
  int32_t (*download)(request_http*, response_http*, tls_connection_http*, const char*) =
      slot_fn<int32_t (*)(request_http*, response_http*, tls_connection_http*, const char*)>(2400);
  channel_http* (*open)(request_http*, response_http*, tls_connection_http*, int32_t, int32_t) =
      slot_fn<channel_http* (*)(request_http*, response_http*, tls_connection_http*, int32_t, int32_t)>(2401);
  int32_t (*send)(request_http*, response_http*, channel_http*) =
      slot_fn<int32_t (*)(request_http*, response_http*, channel_http*)>(2406);
  int32_t (*read_header)(request_http*, response_http*, channel_http*) =
      slot_fn<int32_t (*)(request_http*, response_http*, channel_http*)>(2405);
  int32_t (*read_body)(request_http*, response_http*, channel_http*) =
      slot_fn<int32_t (*)(request_http*, response_http*, channel_http*)>(2404);
  int32_t (*read_response)(request_http*, response_http*, channel_http*) =
      slot_fn<int32_t (*)(request_http*, response_http*, channel_http*)>(2403);
  void (*close)(request_http*, response_http*, channel_http*) =
      slot_fn<void (*)(request_http*, response_http*, channel_http*)>(2402);
  int32_t (*send_read)(request_http*, response_http*, int32_t) =
      slot_fn<int32_t (*)(request_http*, response_http*, int32_t)>(2407);
  int32_t (*execute)(request_http*, response_http*) = slot_fn<int32_t (*)(request_http*, response_http*)>(2399);
  // Takes the libssl path first and the libcrypto path second; 1 means loaded. SetUp calls it
  // before every test although the library is unloaded only now and then, so a repeated load must
  // give 1 as well.
  int32_t (*load_tls)(const char*, const char*) = slot_fn<int32_t (*)(const char*, const char*)>(2339);
  int32_t (*unload_tls)() = slot_fn<int32_t (*)()>(2275);
  tls_connection_http* (*new_tls)() = slot_fn<tls_connection_http* (*)()>(2272);
  void (*free_tls)(tls_connection_http*) = slot_fn<void (*)(tls_connection_http*)>(2257);
};

// Every peer of the suite, started once.
struct peers {
  // Declared first, so it is built before the servers and destroyed after them: members go in
  // reverse order, and the servers were started with files from this directory.
  scratch_dir dir;
  certificates certs;
  nginx_server nginx;
  tinyproxy_server tinyproxy;
  stalled_tls_server stalled;
  python_server answers, recorder;
  std::string ssl_lib, crypto_lib;
  // Stays false when the certificates or a server fail. A constructor cannot fail a test by
  // itself, so SetUp asserts this flag instead.
  bool ok = false;
  peers() {
    ok = certs.make(dir);
    if (!ok) return;
    // OpenSSL takes its default CA file from this variable. It has to be set before SetUp first
    // loads the library; the last argument 1 replaces a value inherited from the caller's
    // environment.
    setenv("SSL_CERT_FILE", certs.ca.c_str(), 1);
    write_file_text(dir.path + "/www/hello.txt", "hello world\n");
    // The chain stops at the first server that does not start. The recording proxy is given the
    // path of heads.txt, where ThroughProxies later reads the CONNECT it received.
    ok = nginx.start(dir, certs) && tinyproxy.start(dir) && stalled.start(dir, certs) &&
         answers.start(dir, "answers.py") && recorder.start(dir, "connect_proxy.py", {dir.file("heads.txt")});
    write_file_text(dir.path + "/www/hello.txt", "hello world\n");
    // This is the page FromNginx asks for twice: 401 without an Authorization field, 200 with one.
    write_file_text(dir.path + "/www/private/p.txt", "private\n");
    // Each awk prints the last column of its first match, which is the path, and exits. With both
    // libraries in the cache the output is two lines, libssl first, and the two reads below rely
    // on that order.
    FILE* p = popen("ldconfig -p | awk '/libssl.so.3 /{print $NF; exit}'; ldconfig -p | awk '/libcrypto.so.3 /{print $NF; exit}'", "r");
    char line[512];
    // fgets keeps the line end, so the string is cut at the length strcspn finds before it; a path
    // with a trailing newline could not be opened.
    if (fgets(line, sizeof line, p)) ssl_lib = std::string(line, strcspn(line, "\n"));
    if (fgets(line, sizeof line, p)) crypto_lib = std::string(line, strcspn(line, "\n"));
    pclose(p);
  }
};

peers* the_peers = nullptr;

class Download : public ::testing::Test {
 protected:
  // Built here rather than as a static object, so the servers start when the suite runs and not
  // while the program is being loaded.
  static void SetUpTestSuite() { the_peers = new peers(); }
  static void TearDownTestSuite() {
    // A static method has no fixture object and so no s; a temporary slot table supplies the call.
    download_slots().unload_tls();
    delete the_peers;
    the_peers = nullptr;
  }
  // A failed ASSERT here skips the test body, but googletest still runs TearDown. The three
  // pointers therefore start as null and never hold a leftover from another test.
  void SetUp() override {
    ASSERT_TRUE(the_peers->ok) << "a test peer did not start (see " << the_peers->dir.path << ")";
    ASSERT_EQ(s.load_tls(the_peers->ssl_lib.c_str(), the_peers->crypto_lib.c_str()), 1);
    req = new_request_http();
    resp = new_response_http();
    tls = s.new_tls();
    ASSERT_NE(tls, nullptr);
  }
  void TearDown() override {
    free_request_http(req);
    free_response_http(resp);
    s.free_tls(tls);
  }
  // Puts nothing between port and path, so the path brings its own "/". MessageFramings uses this
  // to build a URL that goes straight from the port to "?q=1".
  std::string url(const std::string& scheme, int port, const std::string& path, const char* host = "127.0.0.1") {
    return scheme + "://" + host + ":" + std::to_string(port) + path;
  }
  // Works on the fixture's req and resp, so several calls in one test reuse the same response.
  // Tests rely on that to show that nothing of an earlier answer shines through.
  int32_t get(const std::string& u, const char* proxy = nullptr, uint32_t timeout = 10) {
    EXPECT_EQ(set_url_request_http(req, u.c_str()), 1);
    set_timeout_request_http(req, timeout);
    return s.download(req, resp, tls, proxy);
  }
  // Takes the length from body_length and does not look for a terminator, so bodies with zero
  // bytes in them compare whole.
  std::string body() { return std::string(resp->body->buf, resp->body_length); }
  // A missing field becomes "(none)", which keeps it apart from an empty value and avoids building
  // a std::string from null.
  std::string field(const char* name) {
    const char* v = find_field_header_http(resp->header, name);
    return v ? v : "(none)";
  }
  download_slots s;
  request_http* req = nullptr;
  response_http* resp = nullptr;
  tls_connection_http* tls = nullptr;
};

TEST_F(Download, FromNginx) {
  int port = the_peers->nginx.port;
  EXPECT_EQ(get(url("http", port, "/hello.txt")), 200);
  EXPECT_EQ(body(), "hello world\n");
  EXPECT_EQ(resp->body_length, 12u);
  // Copied out now because the next fetch overwrites the response. Sent back unchanged in
  // If-Modified-Since, it makes nginx answer 304.
  std::string modified = field("Last-Modified");

  set_method_request_http(req, HTTP_HEAD);
  EXPECT_EQ(s.download(req, resp, tls, nullptr), 200);
  EXPECT_EQ(body(), "");
  // The length is the one the server announced for the page; a HEAD answer keeps that field
  // although no body follows and body() is empty.
  EXPECT_EQ(field("Content-Length"), "12");

  set_method_request_http(req, HTTP_GET);
  set_field_header_http(req->header, "If-Modified-Since", modified.c_str());
  EXPECT_EQ(s.download(req, resp, tls, nullptr), 304);
  EXPECT_EQ(body(), "");
  clear_request_http(req);

  struct row {
    const char* path;
    int32_t status;
  } rows[] = {{"/empty", 204}, {"/moved", 301}, {"/found", 302}, {"/busy", 503}, {"/private/p.txt", 401},
              {"/missing", 404}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(get(url("http", port, r.path)), r.status);
  }
  // The last row, /missing, has no Location, while /moved and /found filled the same response
  // earlier. The check shows that each fetch starts with an empty head.
  EXPECT_EQ(field("Location"), "(none)");
  EXPECT_EQ(get(url("http", port, "/moved")), 301);
  EXPECT_NE(field("Location").find("/hello.txt"), std::string::npos);
  set_url_request_http(req, url("http", port, "/private/p.txt").c_str());
  set_field_header_http(req->header, "Authorization", "Basic YW5uOnNlY3JldA==");
  EXPECT_EQ(s.download(req, resp, tls, nullptr), 200);
  EXPECT_EQ(body(), "private\n");
}

TEST_F(Download, VerifiedTls) {
  EXPECT_EQ(get(url("https", the_peers->nginx.tls_port, "/hello.txt")), 200);
  EXPECT_EQ(body(), "hello world\n");
  EXPECT_EQ(get(url("https", the_peers->nginx.tls_port, "/hello.txt", "localhost")), 200);
  // The certificate of 127.0.0.2 names wrong.test.
  EXPECT_EQ(get(url("https", the_peers->nginx.wrong_port, "/hello.txt", "127.0.0.2")), 0);
  // Again after a failed handshake, with the same connection object.
  EXPECT_EQ(get(url("https", the_peers->nginx.tls_port, "/hello.txt")), 200);

  // A trust store holding another CA only.
  s.free_tls(tls);
  // The connection goes before the library it came from, and the variable changes before the next
  // load. In any other order the fetch below could still run with the first trust store.
  s.unload_tls();
  setenv("SSL_CERT_FILE", (the_peers->dir.path + "/other-ca.pem").c_str(), 1);
  ASSERT_EQ(s.load_tls(the_peers->ssl_lib.c_str(), the_peers->crypto_lib.c_str()), 1);
  tls = s.new_tls();
  // The same URL gave 200 above, so the trust store is the only difference that can turn the
  // result into 0.
  EXPECT_EQ(get(url("https", the_peers->nginx.tls_port, "/hello.txt")), 0);
  // Puts back the trust store and the library for the tests that follow, and leaves a live
  // connection in tls for TearDown to free.
  s.free_tls(tls);
  s.unload_tls();
  setenv("SSL_CERT_FILE", the_peers->certs.ca.c_str(), 1);
  ASSERT_EQ(s.load_tls(the_peers->ssl_lib.c_str(), the_peers->crypto_lib.c_str()), 1);
  tls = s.new_tls();
}

TEST_F(Download, RefusedTargets) {
  trace_capture trace;
  set_url_request_http(req, url("https", the_peers->nginx.tls_port, "/hello.txt").c_str());
  EXPECT_EQ(s.download(req, resp, nullptr, nullptr), 0);
  EXPECT_EQ(trace.text(), "HTTPS is not supported.\n");
  // Writes a scheme code straight into the parsed target, so the refusal is tested without
  // depending on what the URL parser accepts. The trace adds up, so the next comparison expects
  // both messages.
  req->target->scheme = 7;
  EXPECT_EQ(s.download(req, resp, tls, nullptr), 0);
  EXPECT_EQ(trace.text(), "HTTPS is not supported.\nInput URL is not http or https protocol.\n");
  int closed = free_port();
  EXPECT_EQ(get(url("http", closed, "/")), 0);
  // The same words are used for a direct connection: no proxy was given here, and the address in
  // the message is the target's own.
  EXPECT_NE(trace.text().find("failed to connect http proxy 127.0.0.1:" + std::to_string(closed) + "\n"),
            std::string::npos);
}

TEST_F(Download, ThroughProxies) {
  std::string proxy = "http://127.0.0.1:" + std::to_string(the_peers->tinyproxy.port) + "/";
  std::string target = url("http", the_peers->nginx.port, "/hello.txt");
  EXPECT_EQ(get(target, proxy.c_str()), 200);
  EXPECT_EQ(body(), "hello world\n");
  std::string sent(req->text->buf, req->text->len);
  // rfind with start 0 can match only at the beginning, so this is a prefix test. A plain http
  // target goes to the proxy with its whole URL in the request line, not just the path.
  EXPECT_EQ(sent.rfind("GET " + target + " HTTP/1.0\r\n", 0), 0u) << sent;
  EXPECT_EQ(req->absolute, 1);

  // https through the recording proxy: a CONNECT with no secrets, then the
  // request with the path only inside TLS.
  free_request_http(req);
  req = new_request_http();
  std::string recorder = "http://127.0.0.1:" + std::to_string(the_peers->recorder.port);
  set_url_request_http(req, url("https", the_peers->nginx.tls_port, "/hello.txt").c_str());
  set_field_header_http(req->header, "Cookie", "sid=abc");
  set_field_header_http(req->header, "Authorization", "Basic YW5uOnNlY3JldA==");
  // This field must turn up in the CONNECT and nowhere else: the comparison with heads.txt expects
  // it, and the search in the text sent through the tunnel must not find it.
  set_field_header_http(req->header, "Proxy-Authorization", "Basic cHJveHk6cHc=");
  set_field_header_http(req->header, "User-Agent", "rvqb-test");
  set_timeout_request_http(req, 10);
  EXPECT_EQ(s.download(req, resp, tls, recorder.c_str()), 200);
  EXPECT_EQ(body(), "hello world\n");
  std::string head = file_text(the_peers->dir.file("heads.txt"));
  std::string hostport = "127.0.0.1:" + std::to_string(the_peers->nginx.tls_port);
  // Comparing the whole head, not searching it, is what proves that Cookie and Authorization were
  // kept from the proxy: one extra field would fail it.
  EXPECT_EQ(head, "CONNECT " + hostport + " HTTP/1.0\r\nHost: " + hostport +
                      "\r\nUser-Agent: rvqb-test\r\nProxy-Authorization: Basic cHJveHk6cHc=\r\n\r\n");
  sent.assign(req->text->buf, req->text->len);
  EXPECT_EQ(sent.rfind("GET /hello.txt HTTP/1.0\r\n", 0), 0u) << sent;
  EXPECT_EQ(sent.find("Proxy-Authorization"), std::string::npos);
  EXPECT_NE(sent.find("Cookie: sid=abc"), std::string::npos);

  // A proxy that refuses the tunnel.
  set_url_request_http(req, "https://localhost:1/");
  EXPECT_EQ(s.download(req, resp, tls, recorder.c_str()), 0);
}

// Appends a copy of each value to the vector behind user, so the text needs to live only during
// the call. A test must keep that vector alive for as long as the callback is installed.
int32_t count_cookie(target_http*, const char* value, void* user) {
  ((std::vector<std::string>*)user)->push_back(value);
  return 1;
}

TEST_F(Download, BrokenAndOddAnswers) {
  int port = the_peers->answers.port;
  struct row {
    const char* path;
    // What download returns, as against the status left in the response. A failed body gives 0 and
    // 500; a head that breaks after its status line, as in /head-cut, gives 0 but leaves 200;
    // /garbage has no status line and leaves 0.
    int32_t result;
    int32_t status;
    const char* body;
    // A complete body gets its real length written into the head: /chunk-ext decodes to 13 bytes
    // and so shows "13". Answers without a body, and the short one, keep the number the server
    // sent.
    const char* length_field;
  } rows[] = {
      {"/hello", 200, 200, "hello", "5"},
      {"/chunked", 200, 200, "hello", "5"},
      {"/chunk-ext", 200, 200, "0123456789abc", "13"},
      {"/chunk-cut", 0, 500, "", "(none)"},
      {"/chunk-no-end", 0, 500, "", "(none)"},
      {"/chunk-huge", 0, 500, "", "(none)"},
      {"/short", 0, 500, "", "5"},
      {"/identity", 200, 200, "to the end", "10"},
      {"/until-close", 200, 200, "to the end", "10"},
      {"/no-content", 204, 204, "", "5"},
      {"/not-modified", 304, 304, "", "5"},
      {"/long-line", 0, 200, "", "(none)"},
      {"/head-cut", 0, 200, "", "(none)"},
      {"/garbage", 0, 0, "", "(none)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(get(url("http", port, r.path)), r.result);
    EXPECT_EQ(resp->status, r.status);
    EXPECT_EQ(body(), r.body);
    EXPECT_EQ(field("Content-Length"), r.length_field);
  }
  EXPECT_EQ(get(url("http", port, "/chunk-ext")), 200);
  // This field came after the last chunk, not in the head, and is found among the header fields
  // once the body has been read.
  EXPECT_EQ(field("X-Trailer"), "t");
  EXPECT_EQ(get(url("http", port, "/x-a")), 200);
  EXPECT_EQ(field("X-A"), "b");

  std::vector<std::string> cookies;
  set_cookie_callback_response_http(resp, count_cookie, &cookies);
  EXPECT_EQ(get(url("http", port, "/cookies")), 200);
  EXPECT_EQ(cookies, (std::vector<std::string>{"a=1; Path=/", "b=2"}));
  d_strings* all = new_d_strings(4);
  // With this client the cookie fields stay in the head although the callback has already seen
  // them; PlainSocketClient expects the opposite.
  EXPECT_EQ(get_all_fields_header_http(resp->header, "Set-Cookie", all), 2);
  free_d_strings(all, 0);
  // The vector dies with this test body, before TearDown frees the response, so the response must
  // not keep a pointer to it.
  set_cookie_callback_response_http(resp, nullptr, nullptr);

  {
    counting_hooks_scope hooks;
    EXPECT_EQ(get(url("http", port, "/claim")), 0);
    EXPECT_EQ(resp->status, 500);
    // No single allocation reached 1,000,000 bytes, so memory followed the bytes that arrived and
    // not the length the peer claimed.
    EXPECT_LT(counting_hooks::largest, 1000000u);
  }
  // Stalled peers end the fetch within the request's timeout.
  EXPECT_EQ(get(url("http", port, "/stall"), nullptr, 1), 0);
  EXPECT_EQ(get(url("https", the_peers->stalled.port, "/"), nullptr, 1), 0);
}

// A fetch that fails says why once, as a warning: a cut answer, refused
// framing and a time-out each in their own words; a whole answer says nothing.
TEST_F(Download, FailedFetchesSayWhy) {
  capture_errors errors;
  int port = the_peers->answers.port;
  std::string at = "127.0.0.1:" + std::to_string(port);
  const std::string cut = "Response from server " + at + " ends early: the connection closed";
  const std::string refused = "Response from server " + at + " refused: malformed framing";
  struct row {
    const char* path;
    std::string text;
  } rows[] = {
      {"/short", cut},          {"/chunk-cut", cut},           {"/head-cut", cut},
      {"/chunk-huge", refused}, {"/cl-not-a-number", refused}, {"/long-line", refused},
      {"/garbage", refused},    {"/stall", "Timed out waiting for server " + at},
      {"/hello", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    // Emptied before each fetch, so the count of one below belongs to this row alone.
    errors.clear();
    get(url("http", port, r.path), nullptr, 1);
    if (r.text.empty()) {
      // googletest evaluates the streamed part only when the check fails, that is when there is a
      // first error to show; with an empty list errors[0] is not touched.
      EXPECT_TRUE(errors.empty()) << errors[0].second;
    } else {
      // An ASSERT, because the two lines after it index the first error and must not run on an
      // empty list.
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].first, ERR_WARNING);
      EXPECT_EQ(errors[0].second, r.text);
    }
  }
  // Without a proxy an ftp target is not fetched: the client speaks no FTP.
  trace_capture trace;
  EXPECT_EQ(get(url("ftp", port, "/hello")), 0);
  EXPECT_EQ(trace.text(), "Input URL is not http or https protocol.\n");
}

// How the head frames the body, and what a head must look like, against
// canned answers: the rules of HTTP/1.1 message syntax, as curl applies them.
TEST_F(Download, MessageFramings) {
  int port = the_peers->answers.port;
  struct row {
    const char* path;
    int32_t result;  // also the status left in the response unless 0
    int32_t status;
    const char* body;
  } rows[] = {
      // A field value starts after the colon and its blanks, whether or not there are any.
      {"/cl-no-blank", 200, 200, "hello world!"},
      {"/cl-blanks", 200, 200, "hello world!"},
      // The transfer coding frames the body; Content-Length is then ignored.
      {"/te-and-cl", 200, 200, "hello"},
      {"/te-gzip-chunked", 200, 200, "hi"},
      {"/te-not-chunked", 200, 200, "2\r\nhi"},
      // A length is a plain 64-bit number, one value however often it is given.
      {"/cl-beyond-32-bits", 0, 500, ""},
      {"/cl-not-a-number", 0, 500, ""},
      {"/cl-sign", 0, 500, ""},
      {"/cl-two-values", 0, 500, ""},
      {"/cl-same-twice", 200, 200, "hello"},
      // Chunk sizes are hexadecimal to the last digit, "f" and "F" included.
      {"/chunk-f", 200, 200, "0123456789abcdefedcba987654321"},
      {"/chunk-1f", 200, 200, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"},
      {"/chunk-not-hex", 0, 500, ""},
      {"/chunk-size-junk", 0, 500, ""},
      {"/chunk-overrun", 0, 500, ""},
      // A status line is "HTTP/d.d", a blank and three digits.
      {"/status-2OO", 0, 0, ""},
      {"/status-20", 0, 0, ""},
      {"/status-99999", 0, 0, ""},
      {"/status-no-reason", 200, 200, "ok"},
      // Interim answers are read past.
      {"/interim", 200, 200, "ok"},
      // A head may hold 1,000 fields.
      {"/fields-at-cap", 200, 200, "ok"},
      {"/fields-over-cap", 0, 200, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(get(url("http", port, r.path)), r.result);
    EXPECT_EQ(resp->status, r.status);
    EXPECT_EQ(body(), r.body);
    if (r.result) {
      // Also holds for chunked answers and those that run to the close. For /chunk-f, chunks of f
      // and F are 15 bytes each, so the field must say 30; strlen works because no body in the
      // table contains a zero byte.
      EXPECT_EQ(field("Content-Length"), std::to_string(strlen(r.body)));
    }
  }
  // A decoded chunked body stands without its coding.
  EXPECT_EQ(get(url("http", port, "/te-and-cl")), 200);
  // The body handed out is already decoded, so leaving the field would tell a reader to decode it
  // again.
  EXPECT_EQ(field("Transfer-Encoding"), "(none)");
  EXPECT_EQ(get(url("http", port, "/interim")), 200);
  // This field belonged to the interim head. It must be dropped there and not merged into the
  // final answer's fields.
  EXPECT_EQ(field("X-Early"), "(none)");
  // Folded lines continue their field with one blank.
  EXPECT_EQ(get(url("http", port, "/folded")), 200);
  EXPECT_EQ(field("X-F"), "a b");
  EXPECT_EQ(field("X-G"), "c");
  // The fragment stays with the client: the server is asked for /echo.
  EXPECT_EQ(get(url("http", port, "/echo#top")), 200);
  EXPECT_EQ(body().rfind("GET /echo HTTP/1.0\r\n", 0), 0u) << body();
  EXPECT_EQ(get(url("http", port, "?q=1#top")), 404);
  // A URL without a path gets "/" in front of its query, and the fragment is gone. The 404 above
  // is the script's answer to that target.
  EXPECT_STREQ(get_path_target_http(req->target), "/?q=1");
}

// A peer that trickles bytes never lets one wait run out; the transfer
// timeout ends the exchange all the same, for the head and for the body.
TEST_F(Download, TricklingPeerMeetsTheDeadline) {
  int port = the_peers->answers.port;
  for (const char* path : {"/trickle", "/trickle-head"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(set_url_request_http(req, url("http", port, path).c_str()), 1);
    set_timeout_request_http(req, 2);
    // Shorter than the 2 seconds allowed per wait, so the exchange's deadline is the limit that
    // comes first.
    set_transfer_timeout_request_http(req, 1);
    double start = now_ms();
    EXPECT_EQ(s.download(req, resp, tls, nullptr), 0);
    double took = now_ms() - start;
    EXPECT_EQ(body(), "");
    // The peer would go on for 30 s; the cut came from the deadline.
    EXPECT_LT(took, 20000.0);
  }
  // Without a transfer timeout the default is four times the timeout.
  set_url_request_http(req, url("http", port, "/trickle").c_str());
  set_timeout_request_http(req, 1);
  set_transfer_timeout_request_http(req, 0);
  EXPECT_EQ(get_transfer_timeout_request_http(req), 4u);
  double start = now_ms();
  EXPECT_EQ(s.download(req, resp, tls, nullptr), 0);
  // Checked only here because /trickle breaks off in the body, which sets 500; /trickle-head in
  // the loop above never gets that far.
  EXPECT_EQ(resp->status, 500);
  EXPECT_LT(now_ms() - start, 20000.0);
}

// Bodies of megabytes arrive byte for byte, whatever frames them (length,
// chunks, the close) and over TLS too; one cut short of its length is refused.
// The second fetch of each goes into the buffer the first one left.
TEST_F(Download, LargeBodiesArriveWhole) {
  std::string file(5u << 20, 0);
  // A fixed seed gives the same 5,242,880 bytes on every run. It must not be zero: shifts and
  // exclusive-ors of zero stay zero, and the file would hold a single repeated byte.
  uint64_t x = 88172645463325252ull;
  for (char& c : file) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = (char)x;
  }
  write_file_text(the_peers->dir.path + "/www/five.bin", file);
  std::string pattern;
  // Gives 11953 * 251 = 3,000,203 bytes and must match what the script sends. As 251 shares no
  // factor with a power of two, a lost or doubled block shows: dropping 4096 bytes shifts the
  // pattern by 80.
  for (int i = 0; i < 11953; i++)
    for (int b = 0; b < 251; b++) pattern += (char)b;
  struct row {
    std::string url;
    const std::string* expected;
  } rows[] = {{url("http", the_peers->nginx.port, "/five.bin"), &file},
              {url("https", the_peers->nginx.tls_port, "/five.bin"), &file},
              {url("http", the_peers->answers.port, "/big-until-close"), &pattern},
              {url("http", the_peers->answers.port, "/big-chunked"), &pattern}};
  for (const row& r : rows) {
    for (int round = 0; round < 2; round++) {
      SCOPED_TRACE(r.url + " round " + std::to_string(round));
      EXPECT_EQ(get(r.url), 200);
      EXPECT_EQ(resp->body_length, r.expected->size());
      // A plain true or false check, so a mismatch does not print megabytes of binary data.
      EXPECT_TRUE(body() == *r.expected);
      // The buffer holds a zero byte just past the body, which lets callers treat a text body as a
      // C string; body_length does not count it.
      EXPECT_EQ(resp->body->buf[resp->body_length], 0);
    }
  }
  EXPECT_EQ(get(url("http", the_peers->answers.port, "/big-cut")), 0);
  EXPECT_EQ(resp->status, 500);
  EXPECT_EQ(resp->body_length, 0u);
}

TEST_F(Download, StepsComposeAFetch) {
  for (int tls_target = 0; tls_target < 2; tls_target++) {
    SCOPED_TRACE(tls_target);
    int port = tls_target ? the_peers->nginx.tls_port : the_peers->nginx.port;
    set_url_request_http(req, url(tls_target ? "https" : "http", port, "/hello.txt").c_str());
    set_timeout_request_http(req, 10);
    // Cleared by hand before each exchange, so the status and body checked below can only come
    // from this one.
    clear_response_http(resp);
    int32_t sock = skt_open_with_timeout("127.0.0.1", port, 10000000);
    ASSERT_GE(sock, 0);
    channel_http* ch = s.open(req, resp, tls, 0, sock);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(s.send(req, resp, ch), 1);
    EXPECT_EQ(s.read_header(req, resp, ch), 1);
    EXPECT_EQ(s.read_body(req, resp, ch), 200);
    EXPECT_EQ(body(), "hello world\n");
    // The channel goes first: closing it may still send the TLS shutdown over the socket, which
    // stays open for the caller to close afterwards.
    s.close(req, resp, ch);
    skt_close(sock);

    clear_response_http(resp);
    sock = skt_open_with_timeout("127.0.0.1", port, 10000000);
    ch = s.open(req, resp, tls, 0, sock);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(s.send(req, resp, ch), 1);
    // Takes the place of the separate read_header and read_body calls above and must give the same
    // result on a new connection.
    EXPECT_EQ(s.read_response(req, resp, ch), 200);
    EXPECT_EQ(body(), "hello world\n");
    s.close(req, resp, ch);
    skt_close(sock);
  }
  trace_capture trace;
  set_url_request_http(req, url("https", the_peers->nginx.tls_port, "/").c_str());
  EXPECT_EQ(s.open(req, resp, nullptr, 0, 0), nullptr);
  EXPECT_EQ(trace.text(), "Cannot download HTTPS URL without penssl dlls.\n");
}

TEST_F(Download, PlainSocketClient) {
  int port = the_peers->answers.port;
  set_url_request_http(req, url("https", the_peers->nginx.tls_port, "/").c_str());
  EXPECT_EQ(s.send_read(req, resp, 1), 400);
  set_url_request_http(req, url("http", port, "/head-cut").c_str());
  set_timeout_request_http(req, 5);
  // The same cut head makes download return 0; this client reports it as 408.
  EXPECT_EQ(s.send_read(req, resp, 0), 408);
  // Reading the response closes the request's socket and marks it as gone, even when the head
  // stops short.
  EXPECT_EQ(req->socket, -1);
  set_url_request_http(req, url("http", port, "/until-close").c_str());
  set_timeout_request_http(req, 5);
  EXPECT_EQ(s.execute(req, resp), 200);
  EXPECT_EQ(body(), "to the end");
  EXPECT_EQ(field("Content-Length"), "10");
  set_url_request_http(req, url("http", port, "/short").c_str());
  set_timeout_request_http(req, 5);
  // Unlike download, which returns 0 for a short body, this client returns the 500 left in the
  // response.
  EXPECT_EQ(s.send_read(req, resp, 1), 500);
  std::vector<std::string> cookies;
  set_cookie_callback_response_http(resp, count_cookie, &cookies);
  set_url_request_http(req, url("http", port, "/cookies").c_str());
  set_timeout_request_http(req, 5);
  EXPECT_EQ(s.send_read(req, resp, 1), 200);
  EXPECT_EQ(cookies.size(), 2u);
  // The callback took both cookies and the head keeps neither, where download leaves them in
  // place.
  EXPECT_EQ(field("Set-Cookie"), "(none)");
}

TEST_F(Download, CookiesFromNginxReachTheJar) {
  http_manager* m = new_http_manager();
  cookie_jar_http* jar = m->cookie_jar;
  set_cookie_callback_response_http(resp, store_cookie_callback_http, m);
  EXPECT_EQ(get(url("http", the_peers->nginx.port, "/cookie")), 200);
  EXPECT_EQ(get_count_cookie_jar_http(jar), 2u);
  d_string_holder h(16);
  // The URL names no port although the cookies came from nginx's own port: cookies are matched by
  // host and path, not by port.
  EXPECT_EQ(make_cookie_header_http(h.s, jar, "http://127.0.0.1/cookie"), 1);
  EXPECT_EQ(h.text(), "sid=abc; b=2");
  // The response still has the callback with m as its user data, so no further fetch may use resp
  // in this test.
  free_http_manager(m);

  // The file curl keeps for the same answer reads back.
  std::string path = the_peers->dir.file("curl-cookies.txt");
  ASSERT_TRUE(run("curl -s -o /dev/null --max-time 10 -c '" + path + "' " + url("http", the_peers->nginx.port, "/cookie")));
  ptr_array* out = new_ptr_array(2);
  // An ASSERT, because the code below takes elements 0 and 1 without looking at the count again.
  ASSERT_EQ(read_cookies_file_http(out, path.c_str()), 2);
  std::string names = std::string(get_name_cookie_http((cookie_http*)get_ptr_array(out, 0))) + " " +
                      get_name_cookie_http((cookie_http*)get_ptr_array(out, 1));
  // Either order is accepted, since the order in which curl writes its cookies is not part of what
  // is tested.
  EXPECT_TRUE(names == "sid b" || names == "b sid") << names;
  EXPECT_STREQ(get_domain_cookie_http((cookie_http*)get_ptr_array(out, 0)), "127.0.0.1");
  // The array holds only pointers here, so each cookie is freed before the array that leads to it.
  free_cookie_http((cookie_http*)get_ptr_array(out, 0));
  free_cookie_http((cookie_http*)get_ptr_array(out, 1));
  free_array(out);
}

}  // namespace

namespace {

// Uses the TLS calls alone, on sockets the test opens itself, with no channel or request around
// them. One connection object serves four peers in turn, so each close must leave it ready for the
// next connect, even after a failed handshake.
TEST_F(Download, TlsConnectionSlots) {
  auto connect = slot_fn<int32_t (*)(tls_connection_http*, int32_t)>(2258);
  auto close_tls = slot_fn<void (*)(tls_connection_http*)>(2256);
  auto write = slot_fn<int64_t (*)(tls_connection_http*, const void*, int64_t)>(2260);
  auto read_line = slot_fn<int64_t (*)(d_string*, tls_connection_http*)>(2255);
  auto read_n = slot_fn<int64_t (*)(void*, int64_t, tls_connection_http*)>(2261);
  auto read_all = slot_fn<int64_t (*)(d_string*, tls_connection_http*)>(2254);
  auto set_timeout = slot_fn<void (*)(tls_connection_http*, uint32_t)>(2259);
  const std::string get = "GET /hello.txt HTTP/1.0\r\nHost: localhost\r\n\r\n";
  // A host's own socket and no peer name: the chain is verified, the name is
  // not, so the wrong.test certificate of 127.0.0.2 is taken.
  for (int wrong = 0; wrong < 2; wrong++) {
    SCOPED_TRACE(wrong);
    int32_t sock = wrong ? skt_open_with_timeout("127.0.0.2", the_peers->nginx.wrong_port, 10000000)
                         : skt_open_with_timeout("127.0.0.1", the_peers->nginx.tls_port, 10000000);
    ASSERT_GE(sock, 0);
    // Set before connect so that the handshake is bounded too, not only the reads after it.
    set_timeout(tls, 10);
    ASSERT_EQ(connect(tls, sock), 1);
    EXPECT_EQ(write(tls, get.data(), (int64_t)get.size()), (int64_t)get.size());
    d_string_holder line(8);
    // The count includes the line end: "HTTP/1.1 200 OK" is 15 bytes and CR LF makes 17.
    EXPECT_EQ(read_line(line.s, tls), 17);
    EXPECT_EQ(line.text().substr(0, 17), "HTTP/1.1 200 OK\r\n");
    char four[4];
    // Takes four bytes out of the middle of the head. The reads share one stream, so read_all must
    // go on exactly after them and still deliver the blank line and the body.
    EXPECT_EQ(read_n(four, 4, tls), 4);
    d_string_holder rest(8);
    int64_t n = read_all(rest.s, tls);
    std::string all = std::string(rest.s->buf, (size_t)n);
    EXPECT_NE(all.find("\r\n\r\nhello world\n"), std::string::npos);
    close_tls(tls);
    skt_close(sock);
  }
  // The stalled peer: each step gives up after the connection's timeout.
  int32_t sock = skt_open_with_timeout("127.0.0.1", the_peers->stalled.port, 10000000);
  ASSERT_GE(sock, 0);
  set_timeout(tls, 1);
  // This peer completes the handshake and then stays silent, so connect succeeds and the read is
  // the step that runs into the 1 second limit, returning 0.
  ASSERT_EQ(connect(tls, sock), 1);
  d_string_holder line(8);
  EXPECT_EQ(read_line(line.s, tls), 0);
  close_tls(tls);
  skt_close(sock);
  // A peer that is not TLS at all.
  sock = skt_open_with_timeout("127.0.0.1", the_peers->nginx.port, 10000000);
  // A failed handshake may give 0 or a negative number, so callers must test for 1 and not merely
  // for nonzero.
  EXPECT_LE(connect(tls, sock), 0);
  close_tls(tls);
  skt_close(sock);
}

}  // namespace
