// Requests and responses: the bytes a request sends, and the server side that
// reads one from a real loopback socket.
#include "http/request/request_http.h"
#include "http/request/line_reader_http.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "loopback.h"
#include "http/header/header_http.h"
#include "http/request/response_http.h"
#include "http/status/status_http.h"
#include "http/url/target_http.h"
#include "http/url/url_http.h"
#include "base/dstring/d_string.h"
#include "net/sockets/skt_wire.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "threads.h"

// Drives requests and responses through function pointers fetched by slot number and compares the
// exact bytes, fields and results they give. The first tests stay in memory: they set a URL,
// method, body or field, build the request, then compare its text. The server tests write raw
// bytes into the client end of a connected pair and let a request parse them from the server end.
// The last one runs an accept loop on its own thread and starts a curl process against it, which
// is handed environ.
extern char** environ;

namespace {

// A slot number carries no type, so the signature given as the template argument must match the
// function behind it; change the two together.
struct request_slots {
  request_http* (*make)() = slot_fn<request_http* (*)()>(2269);
  void (*drop)(request_http*) = slot_fn<void (*)(request_http*)>(2388);
  void (*clear)(request_http*) = slot_fn<void (*)(request_http*)>(2387);
  int32_t (*set_url)(request_http*, const char*) = slot_fn<int32_t (*)(request_http*, const char*)>(2410);
  int32_t (*set_body)(request_http*, const void*, uint32_t) =
      slot_fn<int32_t (*)(request_http*, const void*, uint32_t)>(2395);
  void (*add_cgi)(request_http*, const char*, const char*) =
      slot_fn<void (*)(request_http*, const char*, const char*)>(2412);
  void (*build)(request_http*) = slot_fn<void (*)(request_http*)>(2386);
  const char* (*text)(request_http*) = slot_fn<const char* (*)(request_http*)>(2391);
  uint64_t (*text_length)(request_http*) = slot_fn<uint64_t (*)(request_http*)>(2390);
  uint32_t (*timeout)(request_http*) = slot_fn<uint32_t (*)(request_http*)>(2392);
  void (*set_timeout)(request_http*, uint32_t) = slot_fn<void (*)(request_http*, uint32_t)>(2408);
  int32_t (*method)(request_http*) = slot_fn<int32_t (*)(request_http*)>(2389);
  void (*set_method)(request_http*, int32_t) = slot_fn<void (*)(request_http*, int32_t)>(2397);
  url_http* (*url)(request_http*) = slot_fn<url_http* (*)(request_http*)>(2393);
  target_http* (*target)(request_http*) = slot_fn<target_http* (*)(request_http*)>(2394);
  header_http* (*header)(request_http*) = slot_fn<header_http* (*)(request_http*)>(2411);
  void (*set_absolute)(request_http*, int32_t) = slot_fn<void (*)(request_http*, int32_t)>(2398);
  int32_t (*read)(request_http*, int32_t) = slot_fn<int32_t (*)(request_http*, int32_t)>(2409);
};

// Builds afresh on each call, so a URL, method or field changed since the last call shows up. The
// explicit length keeps NUL bytes in a body, and a request that cannot be built comes out as an
// empty string.
std::string sent(request_http* req) {
  request_slots s;
  s.build(req);
  return std::string(s.text(req), s.text_length(req));
}

TEST(RequestHttp, BuildsTheBytesToSend) {
  request_slots s;
  request_http* req = s.make();
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(s.set_url(req, "http://h/a?b=1"), 1);
  // Port 80 is left out of the Host value. The cases below show 8080, 443 and 21 written out,
  // although the last two are the defaults of their schemes.
  EXPECT_EQ(sent(req), "GET /a?b=1 HTTP/1.0\r\nHost: h\r\n\r\n");
  EXPECT_EQ(s.set_url(req, "http://h:8080/a?b=1"), 1);
  // The flag stays on until the clear below, so it also covers the https, CONNECT and ftp cases.
  // The ftp URL goes out whole, while https keeps the path form and CONNECT names host and port.
  s.set_absolute(req, 1);
  EXPECT_EQ(sent(req), "GET http://h:8080/a?b=1 HTTP/1.0\r\nHost: h:8080\r\n\r\n");
  // Through a tunnel the path form is used.
  EXPECT_EQ(s.set_url(req, "https://h/a"), 1);
  EXPECT_EQ(sent(req), "GET /a HTTP/1.0\r\nHost: h:443\r\n\r\n");
  s.set_method(req, HTTP_CONNECT);
  EXPECT_EQ(sent(req), "CONNECT h:443 HTTP/1.0\r\nHost: h:443\r\n\r\n");
  EXPECT_EQ(s.set_url(req, "ftp://h/f"), 1);
  s.set_method(req, HTTP_HEAD);
  EXPECT_EQ(sent(req), "HEAD ftp://h/f HTTP/1.0\r\nHost: h:21\r\n\r\n");
  // With method 9 the build leaves an empty text rather than a request line without a method name.
  s.set_method(req, 9);
  EXPECT_EQ(sent(req), "");

  // Clearing drops the absolute form as well as the method: the next request line reads GET /f
  // again, not the whole URL.
  s.clear(req);
  EXPECT_EQ(s.method(req), HTTP_GET);
  EXPECT_EQ(s.set_url(req, "http://h/f"), 1);
  // Fields added by hand come first in the text; Host and Content-Length are put after them by the
  // build.
  set_user_agent_header_http(s.header(req), "x");
  s.set_body(req, "hello", 5);  // a GET keeps no body
  EXPECT_EQ(req->body_length, 0u);
  EXPECT_EQ(sent(req), "GET /f HTTP/1.0\r\nUser-Agent: x\r\nHost: h\r\n\r\n");
  s.set_method(req, HTTP_POST);
  // The method has to be set before the body, because storing depends on it: the same call that
  // kept nothing under GET now keeps 5 bytes.
  s.set_body(req, "hello", 5);
  EXPECT_EQ(sent(req), "POST /f HTTP/1.0\r\nUser-Agent: x\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello");
  // A body never goes out without its length.
  s.set_method(req, HTTP_DELETE);
  // The body set under POST is left out together with its Content-Length once the method is
  // DELETE.
  EXPECT_EQ(sent(req), "DELETE /f HTTP/1.0\r\nUser-Agent: x\r\nHost: h\r\n\r\n");
  EXPECT_EQ(s.set_url(req, "ftps://h/"), 0);
  s.drop(req);
}

// A body that is not stored says so: 0 for a null request (warned), for a
// method that sends none, and when no memory is left for the copy; then the
// earlier body is gone too, so it can never go out in the new one's place.
TEST(RequestHttp, BodyNotStoredIsAFailure) {
  request_slots s;
  capture_errors errors;
  request_http* req = s.make();
  ASSERT_NE(req, nullptr);
  EXPECT_EQ(s.set_url(req, "http://h/f"), 1);
  EXPECT_EQ(s.set_body(req, "hello", 5), 0);  // a GET
  EXPECT_EQ(s.set_body(nullptr, "hello", 5), 0);
  // Two calls failed but one entry was captured: the null request is reported, while a body for a
  // GET is turned down silently.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 1u);
  s.set_method(req, HTTP_POST);
  EXPECT_EQ(s.set_body(req, "hello", 5), 1);
  EXPECT_EQ(sent(req), "POST /f HTTP/1.0\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello");

  errors.clear();
  // The new body must be far larger than the five bytes stored so far, or it could fit the present
  // buffer and never need the allocation that is made to fail.
  const std::string big(200000, 'b');
  // The failure is expected here, so the capturing handler takes over for this one call, and
  // abort_on_error_mem goes in right after it.
  set_error_handler_mem(capture_errors::handler);
  int32_t stored;
  {
    // The braces limit the failing allocations to this call; stored is declared outside them so
    // that it can be checked afterwards.
    counting_hooks_scope failing(true);
    stored = s.set_body(req, big.data(), (uint32_t)big.size());
  }
  set_error_handler_mem(abort_on_error_mem);
  EXPECT_EQ(stored, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 2u);
  EXPECT_EQ(req->body_length, 0u);
  EXPECT_EQ(sent(req), "POST /f HTTP/1.0\r\nHost: h\r\n\r\n");
  // The same call works once memory is back, so a failed store leaves the request usable.
  EXPECT_EQ(s.set_body(req, big.data(), (uint32_t)big.size()), 1);
  EXPECT_EQ(req->body_length, big.size());
  s.drop(req);
}

TEST(RequestHttp, AccessorsTimeoutsAndCgiParameters) {
  request_slots s;
  request_http* req = s.make();
  EXPECT_EQ(s.timeout(req), 30u);
  // Zero does not switch the limit off: it reads back as 15, while a new request starts at 30.
  s.set_timeout(req, 0);
  EXPECT_EQ(s.timeout(req), 15u);
  // These compare pointers: the accessors hand out the request's own objects, so a change made
  // through them changes the request.
  EXPECT_EQ(s.header(req), req->header);
  EXPECT_EQ(s.url(req), req->url);
  EXPECT_EQ(s.target(req), req->target);

  s.set_url(req, "http://h/x");
  s.add_cgi(req, "a", "b c");
  // Each byte of key and value is escaped, plain letters too: a is 0x61 and gives %61, and "b c"
  // gives %62%20%63. The first parameter follows a question mark, later ones an ampersand.
  EXPECT_STREQ(get_path_target_http(s.target(req)), "/x?%61=%62%20%63");
  s.add_cgi(req, "k", nullptr);
  EXPECT_STREQ(get_path_target_http(s.target(req)), "/x?%61=%62%20%63&%6B");
  // The URL object holds the same parameters unescaped, and a lookup returns the text from the
  // equals sign on. A key added with a null value reads "=" here, although the path above shows no
  // equals sign for it.
  EXPECT_STREQ(find_param_url_http(s.url(req), "a"), "=b c");
  EXPECT_STREQ(find_param_url_http(s.url(req), "k"), "=");

  capture_errors errors;
  s.add_cgi(nullptr, "a", "b");
  s.add_cgi(req, nullptr, "b");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Condition failed: request != NULL")));
  EXPECT_EQ(errors[1], std::make_pair(1u, std::string("Condition failed: key != NULL")));
  // Neither refused call left a trace in the path.
  EXPECT_STREQ(get_path_target_http(s.target(req)), "/x?%61=%62%20%63&%6B");
  s.drop(req);
}

// Text from a page (a link, a Location value) can never split a request.
TEST(RequestHttp, NothingCanEndALineEarly) {
  // A null name means that no extra field is added.
  struct row {
    const char* path;
    const char* host;
    const char* name;
    const char* value;
    const char* request_line;  // null: nothing can be sent
  };
  // Two treatments are covered. Odd bytes in a path are escaped and the request still goes out, so
  // CR LF becomes %0D%0A. CR or LF in a field's name or value, or a space, slash or line end in a
  // host, stops the whole request. A tab inside a value is allowed.
  const row rows[] = {
      {"/a b\r\nX: y", "h", nullptr, nullptr, "GET /a%20b%0D%0AX:%20y HTTP/1.0"},
      {"/caf\xc3\xa9\x7f\x01", "h", nullptr, nullptr, "GET /caf%C3%A9%7F%01 HTTP/1.0"},
      {"/", "h", "User-Agent", "x\r\nHost: evil", nullptr},
      {"/", "h", "User-Agent", "x\nHost: evil", nullptr},
      {"/", "h", "X\r\nHost", "evil", nullptr},
      {"/", "h\r\nX: y", nullptr, nullptr, nullptr},
      {"/", "h x", nullptr, nullptr, nullptr},
      {"/", "h/x", nullptr, nullptr, nullptr},
      {"/", "h", "X-Tab", "a\tb", "GET / HTTP/1.0"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.path);
    request_http* req = new_request_http();
    // The host is written straight into the target's string, past any URL parsing, so that the raw
    // bytes reach the build step itself.
    set_d_string(req->target->host, r.host);
    set_path_target_http(req->target, r.path);
    if (r.name) add_field_header_http(req->header, r.name, r.value);
    std::string text = sent(req);
    if (!r.request_line) {
      EXPECT_EQ(text, "");
    } else {
      // Cutting at the first CR LF exposes an early line end: had the path's own CR LF gone out
      // raw, the compared text would stop in the middle of the path.
      EXPECT_EQ(text.substr(0, text.find("\r\n")), r.request_line);
    }
    EXPECT_STREQ(get_path_target_http(req->target), r.path);  // the target keeps its text raw
    free_request_http(req);
  }
}

TEST(ResponseHttp, ClearsAndKeepsItsBuffers) {
  auto make = slot_fn<response_http* (*)()>(2270);
  auto drop = slot_fn<void (*)(response_http*)>(2414);
  auto clear = slot_fn<void (*)(response_http*)>(2413);
  auto status = slot_fn<int32_t (*)(response_http*)>(2421);
  auto set_status = slot_fn<void (*)(response_http*, int32_t)>(2425);
  auto header = slot_fn<header_http* (*)(response_http*)>(2424);
  auto body = slot_fn<d_string* (*)(response_http*)>(2423);
  auto body_length = slot_fn<uint64_t (*)(response_http*)>(2422);
  auto set_body_length = slot_fn<void (*)(response_http*, uint64_t)>(2426);
  auto set_callback = slot_fn<void (*)(response_http*, cookie_callback_http, void*)>(2417);
  auto has_callback = slot_fn<int32_t (*)(response_http*)>(2415);
  auto call_callback = slot_fn<int32_t (*)(response_http*, target_http*, const char*)>(2418);

  response_http* r = make();
  EXPECT_EQ(status(r), 200);
  EXPECT_GE(body(r)->capacity, 1000u);
  set_status(r, 404);
  add_field_header_http(header(r), "Set-Cookie", "a=1");
  reserve_d_string(body(r), 5000);
  set_d_string(body(r), "small");
  set_body_length(r, 5);
  EXPECT_EQ(body_length(r), 5u);
  // The pointer is taken after the reserve, since growing can move the bytes. Finding the same one
  // after the clear shows that a buffer below the limit is reused.
  d_string* kept = body(r);
  char* buffer = kept->buf;
  clear(r);
  EXPECT_EQ(status(r), 200);
  EXPECT_EQ(has_field_header_http(header(r), "Set-Cookie"), 0);
  EXPECT_EQ(body_length(r), 0u);
  EXPECT_EQ(body(r)->buf, buffer);
  EXPECT_EQ(body(r)->len, 0u);

  // Five million is past the limit of 1000001, so this clear must swap the buffer. The length is
  // set by hand because memset writes behind the string's back.
  reserve_d_string(body(r), 5000000);
  memset(body(r)->buf, 'x', 4999999);
  set_len_d_string(body(r), 4999999);
  set_body_length(r, 4999999);
  clear(r);
  // The replacement sits exactly at the limit, not above it, so the next clear would keep it.
  EXPECT_EQ(body(r)->capacity, 1000001u);
  EXPECT_EQ(body(r)->len, 0u);
  // Starts at 7 so that a zero afterwards proves the length was really stored.
  uint64_t n = 7;
  EXPECT_STREQ(get_body_response_http(r, &n), "");
  EXPECT_EQ(n, 0u);

  EXPECT_EQ(has_callback(r), 0);
  EXPECT_EQ(call_callback(r, nullptr, "v"), 0);
  // A lambda passed as a plain function pointer cannot capture, so what it saw goes into a static;
  // the 42 it returns travels through the user pointer.
  static std::string seen;
  set_callback(
      r, [](target_http*, const char* value, void* user) -> int32_t {
        seen = value;
        return *(int32_t*)user;
      },
      new int32_t(42));
  EXPECT_EQ(has_callback(r), 1);
  EXPECT_EQ(call_callback(r, nullptr, "k=v"), 42);
  EXPECT_EQ(seen, "k=v");
  // The response never frees its user data, so the test does, and before drop, because r->user
  // cannot be read once r is gone.
  delete (int32_t*)r->user;
  drop(r);
}

// ---- the server side over real loopback sockets

// Reads one request from the server end of a pair whose client sent bytes
// (then closed its end when close_after is set).
struct served {
  // Neither 0 nor 1, so a run that stops at its failed assertion is not taken for a finished read.
  int32_t result = -1;
  request_http* req = new_request_http();
  ~served() { free_request_http(req); }
  void run(const std::string& bytes, bool close_after, uint32_t timeout = 5) {
    conn_pair c;
    ASSERT_TRUE(put_raw(c.client, bytes));
    // Closing makes the reader see the end of the stream. With the client left open, the read has
    // to end by itself, through a complete request, a refusal or its timeout.
    if (close_after) c.close_client();
    // Set right before the read, because the read clears the request and puts the timeout back to
    // 30.
    set_timeout_request_http(req, timeout);
    result = slot_fn<int32_t (*)(request_http*, int32_t)>(2409)(req, c.server);
  }
};

TEST(RequestHttpServer, ReadsARequest) {
  served s;
  // The client stays open, so the read must stop after the 3 bytes announced by Content-Length
  // instead of waiting for the stream to end.
  s.run("POST /form HTTP/1.0\r\nHost: h:81\r\nContent-Length: 3\r\n\r\nabc", false);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(s.req->method, HTTP_POST);
  EXPECT_STREQ(get_path_target_http(s.req->target), "/form");
  EXPECT_STREQ(get_path_url_http(s.req->url), "/form");
  EXPECT_STREQ(get_host_url_http(s.req->url), "h");
  EXPECT_EQ(get_port_url_http(s.req->url), 81);
  EXPECT_EQ(s.req->body_length, 3u);
  EXPECT_EQ(std::string(s.req->body->buf, s.req->body->len), "abc");
  EXPECT_EQ(s.req->timeout, 30u);  // the request was cleared

  struct row {
    const char* bytes;
    int32_t method;
    const char* path;
    const char* url;
  };
  const row rows[] = {
      {"junk\r\n\r\nHEAD /x?y HTTP/1.0\nA:\nB: 2\nno colon\n\n", HTTP_HEAD, "/x?y", "http:///x?y"},
      {"PUT http://o:9/p HTTP/1.1\r\n\r\n", HTTP_PUT, "http://o:9/p", "http://o:9/p"},
      {"OPT /pot HTTP/1.0\r\n\r\n", HTTP_GET, "/pot", "http:///pot"},
      {"GET HTTP/1.0\r\n\r\n", HTTP_GET, "", ""},
  };
  for (const row& r : rows) {
    served t;
    t.run(r.bytes, true);
    EXPECT_EQ(t.result, 1) << r.bytes;
    EXPECT_EQ(t.req->method, r.method) << r.bytes;
    EXPECT_STREQ(get_path_target_http(t.req->target), r.path) << r.bytes;
    EXPECT_STREQ(get_text_url_http(nullptr, t.req->url), r.url) << r.bytes;
  }
  served fields;
  // Names match without regard to case and the later value wins, so B finds 3. Blanks and tabs
  // around a value are cut, and a field without a value gives an empty string, not null.
  fields.run("GET / HTTP/1.0\r\nA:\r\nB: 2\r\nb: 3\r\nC:c\r\nD: \t d \r\n\r\n", true);
  EXPECT_STREQ(find_field_header_http(fields.req->header, "A"), "");
  EXPECT_STREQ(find_field_header_http(fields.req->header, "B"), "3");
  EXPECT_STREQ(find_field_header_http(fields.req->header, "C"), "c");
  EXPECT_STREQ(find_field_header_http(fields.req->header, "D"), "d");
  // A head of exactly the field cap is whole.
  std::string at_cap = "GET / HTTP/1.0\r\n";
  // The names differ (X0, X1 and so on), so each line is a field of its own and the count can be
  // compared with the cap.
  for (uint32_t i = 0; i < HTTP_FIELD_CAP; i++) at_cap += "X" + std::to_string(i) + ": y\r\n";
  served full;
  full.run(at_cap + "\r\n", false);
  EXPECT_EQ(full.result, 1);
  EXPECT_EQ(full.req->header->count, HTTP_FIELD_CAP);
}

// Heads that are cut, too big, or stalled give 0 with the request cleared.
TEST(RequestHttpServer, RefusesBadOrStalledHeads) {
  std::string many = "GET / HTTP/1.0\r\n";
  for (int i = 0; i < 1001; i++) many += "X: y\r\n";
  struct row {
    const char* what;
    std::string bytes;
    bool close_after;
  };
  // In the rows with false the client stays connected, so the refusal must come from a size, count
  // or value check or from the timeout, not from the end of the stream. 3x must not pass as 3, nor
  // may one of two differing lengths be picked.
  const row rows[] = {
      {"nothing", "", true},
      {"no empty line", "GET / HTTP/1.0\r\nHost: h\r\n", true},
      {"body cut short", "POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\nab", true},
      {"line over 64 KiB", "GET /" + std::string(70000, 'a') + " HTTP/1.0\r\n\r\n", false},
      {"1001 fields", many + "\r\n", false},
      {"Content-Length 20,000,000", "POST / HTTP/1.0\r\nContent-Length: 20000000\r\n\r\nabc", false},
      {"Content-Length not a number", "POST / HTTP/1.0\r\nContent-Length: 3x\r\n\r\nabc", false},
      {"two Content-Length values", "POST / HTTP/1.0\r\nContent-Length: 3\r\nContent-Length: 2\r\n\r\nabc", false},
      {"half a line, then a stall", "GET /x HT", false},
      {"a body that stalls", "POST / HTTP/1.0\r\nContent-Length: 5\r\n\r\nab", false},
  };
  for (const row& r : rows) {
    served s;
    // One second keeps the stalling rows short, as each of them waits its timeout out.
    s.run(r.bytes, r.close_after, 1);
    EXPECT_EQ(s.result, 0) << r.what;
    EXPECT_EQ(s.req->body_length, 0u) << r.what;
    EXPECT_EQ(s.req->header->count, 0u) << r.what;
    EXPECT_STREQ(get_path_target_http(s.req->target), "") << r.what;
  }
  served fine;
  // This line has 5 + 60000 + 9 = 60014 bytes, below 64 KiB (65536), so a long path alone is no
  // ground for refusal.
  fine.run("GET /" + std::string(60000, 'a') + " HTTP/1.0\r\n\r\n", false, 5);
  EXPECT_EQ(fine.result, 1);
  EXPECT_EQ(read_request_http(fine.req, -1), 0);
}

// A small web service made of these operations answers a real HTTP/1.0 client.
struct tiny_server {
  loopback lb;
  // Atomic because the destructor sets it while the serving thread reads it.
  std::atomic<bool> stop{false};
  pthread_t* thread = nullptr;

  static void* serve(void* arg) {
    tiny_server* self = (tiny_server*)arg;
    request_http* req = new_request_http();
    response_http* resp = new_response_http();
    d_string* out = new_d_string(256);
    // The bound counts turns, including those where no client came, and the limited wait in accept
    // lets the loop look at stop again and again.
    for (int served = 0; served < 100 && !self->stop.load(); served++) {
      int32_t sock = skt_accept_with_timeout(self->lb.listener, 100000);
      if (sock < 0) continue;
      // Needed on each turn, since the previous read cleared the request and its timeout with it.
      set_timeout_request_http(req, 5);
      clear_response_http(resp);
      if (read_request_http(req, sock)) {
        set_d_string(resp->body, "you asked for ");
        append_d_string(resp->body, get_path_target_http(req->target));
        // The length reported to the client is body_length, not the string's own, so it must
        // follow each change of the body.
        resp->body_length = resp->body->len;
        set_server_header_http(resp->header, "rvqb-test");
      } else {
        // A head that was cut, refused or stalled still gets an answer, with an empty body.
        resp->status = 408;
      }
      // Despite the function's name, out also carries the fields and the body, as the curl test
      // sees, so this one send is the whole answer.
      int64_t n = write_status_line_http(resp, out);
      skt_send_block64(sock, out->buf, n);
      skt_close(sock);
    }
    free_d_string(out);
    free_response_http(resp);
    free_request_http(req);
    return nullptr;
  }
  tiny_server() { thread = start_thread(serve, this); }
  ~tiny_server() {
    // The join must finish before the members go away, because the thread uses the listener in lb
    // until its loop ends.
    stop = true;
    join_and_free(thread);
  }
};

// Runs argv with standard output into path; the exit status, or -1 when it
// did not end within 10 s (it is then killed).
int run_bounded(const std::vector<std::string>& args, const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The pointers refer to the strings in args, which therefore must outlive the spawn; the list
  // ends with the null that posix_spawnp requires.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back((char*)a.c_str());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Sets a program that could not be started apart from one that was killed or ended by a signal,
  // which gives -1.
  if (rc != 0) return -2;
  int status = 0;
  for (double start = now_ms(); now_ms() - start < 10000;) {
    // WNOHANG returns at once, so the loop can watch the clock between looks 10 ms apart.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  // Collects the killed child so that it does not stay behind as a zombie.
  waitpid(pid, &status, 0);
  return -1;
}

TEST(RequestHttpServer, AnswersCurl) {
  tiny_server server;
  scratch_dir dir;
  std::string path = dir.path + "/answer";
  std::string url = "http://127.0.0.1:" + std::to_string(server.lb.port) + "/hello?x=1";
  // curl's own limit of 8 s is below the 10 s of run_bounded, so a hanging server shows up as a
  // curl error status. -i puts the head into the output file too.
  int rc = run_bounded({"curl", "--http1.0", "-s", "-i", "--max-time", "8", url}, path);
  if (rc == -2) GTEST_SKIP() << "curl is not installed";
  ASSERT_EQ(rc, 0);
  std::string answer = file_text(path);
  ASSERT_GE(answer.size(), 17u);
  std::string body = "you asked for /hello?x=1";
  EXPECT_EQ(answer.substr(0, 17), "HTTP/1.0 200 OK\r\n");
  // The body is 14 + 10 = 24 bytes long, so the field must read Content-Length: 24.
  EXPECT_NE(answer.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\r\nServer: rvqb-test\r\n"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(answer.size() - body.size()), body);
}

}  // namespace
