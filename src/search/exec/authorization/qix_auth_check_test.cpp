// The questions to authorization servers, against a real server process on
// loopback (tests/data/http/auth_server.py, over http and https with the test
// CA), and the authorized request run's fail-closed start.
#include "search/exec/authorization/qix_auth_check.h"

#include <string.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "search/index/doc_values/auth_set.h"
#include "search/index/doc_values/qix_doc_access.h"
#include "search/index/load/qix_load_fixture.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/index/builder/qix_builder_fixture.h"
#include "search/index/core/qix.h"
#include "search/postings/filter/doc_filter.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/ranking.h"
#include "search/rank/result_set/result_set.h"
#include "http_servers.h"
#include "http/tls/tls_http.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace http_servers;

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += digits[c >> 4], out += digits[c & 15];
  return out;
}

// The server's log line for one question: path, user, n, items.
std::string question(const std::string& path, const std::string& user, const std::vector<std::string>& items) {
  std::string line = path + "\t" + hex(user) + "\t" + std::to_string(items.size()) + "\t";
  for (size_t i = 0; i < items.size(); i++) line += (i ? "," : "") + hex(items[i]);
  return line + "\n";
}

struct auth_peer {
  scratch_dir dir;
  certificates certs;
  python_server server;
  int tls_port = -1;
  std::string ssl_lib, crypto_lib;
  bool ok = false;
  auth_peer() {
    ok = certs.make(dir);
    if (!ok) return;
    setenv("SSL_CERT_FILE", certs.ca.c_str(), 1);
    ok = server.start(dir, "auth_server.py", {dir.file("questions.log"), certs.server_cert, certs.server_key});
    tls_port = atoi(file_text(dir.file("auth_server.py.port.tls")).c_str());
    ok = ok && tls_port > 0;
    FILE* p = popen("ldconfig -p | awk '/libssl.so.3 /{print $NF; exit}'; "
                    "ldconfig -p | awk '/libcrypto.so.3 /{print $NF; exit}'",
                    "r");
    char line[512];
    if (p && fgets(line, sizeof line, p)) ssl_lib = std::string(line, strcspn(line, "\n"));
    if (p && fgets(line, sizeof line, p)) crypto_lib = std::string(line, strcspn(line, "\n"));
    if (p) pclose(p);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port); }
  std::string questions() const { return file_text(dir.file("questions.log")); }
  void forget() const { write_file_text(dir.file("questions.log"), ""); }
};

auth_peer* the_peer = nullptr;

struct hit {
  uint32_t doc, server;
  std::string access;
};

// Settings (timeout 10 s, on, no proxy), a state and a hit list, freed at scope end.
struct fixture {
  qix_auth_settings settings = {10, 1, new_d_strings(8), new_d_string(16)};
  qix_auth_set* state = new_qix_auth_set();
  qix_auth_hits hits = {0, 0, new_int_array(8), new_d_strings(8), new_int_array(8)};
  ~fixture() {
    free_d_strings(settings.urls, 0);
    free_d_string(settings.proxy);
    release_qix_auth_set(state);
    free_array(hits.docs);
    free_d_strings(hits.access, 0);
    free_array(hits.servers);
  }
  void url(uint32_t server, const std::string& u) { set_d_strings(settings.urls, server, u.c_str()); }
  void set_hits(const std::vector<hit>& list) {
    clear_d_strings(hits.access);
    for (uint32_t i = 0; i < list.size(); i++) {
      set_int_array(hits.docs, i, (int32_t)list[i].doc);
      set_int_array(hits.servers, i, (int32_t)list[i].server);
      append_d_strings(hits.access, list[i].access.c_str());
    }
    hits.count = (uint32_t)list.size();
  }
  uint32_t ask(const char* user) { return authenticate_user_qix(&settings, state, user, &hits); }
  bool accepted(uint32_t doc) const { return is_allowed_qix_auth_set(state, doc) == 1; }
};

// ---- the authorized run

struct run_fixture {
  qix* index = qix_load_fixture::small_index(3, false);
  qix_auth_set* auth = new_qix_auth_set();
  qix_auth_hits hits = {5, 0, nullptr, nullptr, nullptr};
  qix_auth_settings settings = {10, 1, nullptr, nullptr};
  qix_auth_run run = {};
  qix_auth_totals totals = {7, 7};
  run_fixture() {
    run.search = 1, run.asked = 10, run.total = 9, run.auth = auth, run.hits = &hits;
    // A BSEARCH under a sort code the boolean search does not support: every
    // execution leaves the result empty and says so once.
    run.request = new_qix_request();
    run.result = new_qix_search_result();
    run.context = new_query_context_qix();
    run.request->search->kind = SEARCH_QUERY_BSEARCH;
    run.request->search->sort = 12;
  }
  ~run_fixture() {
    free_query_context_qix(run.context, 0);
    release_qix_search_result(run.result);
    free_qix_request(run.request, 0);
    release_qix_auth_set(auth);
    rm_qix(index, 0);
  }
};

// Each execution of the fixture's request reports once (the unsupported sort
// code, or the boolean search's absence): the reports count the executions.
size_t calls(const capture_errors& errors) {
  size_t n = 0;
  for (size_t i = 0; i < errors.size(); i++)
    n += errors[i].second == "operation not available" || errors[i].second == "Unsupported sort method 12";
  return n;
}

class AuthCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { the_peer = new auth_peer(); }
  static void TearDownTestSuite() {
    delete the_peer;
    the_peer = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(the_peer && the_peer->ok) << "the authorization test server did not start";
    the_peer->forget();
  }
};

TEST_F(AuthCheck, GroupsAskEachServerOnce) {
  capture_errors errors;
  fixture f;
  f.url(7, the_peer->base() + "/s7/*");
  f.url(2, the_peer->base() + "/a*b");
  f.set_hits({{10, 7, "allow-a"}, {11, 2, "deny-b"}, {12, 7, "allow-c"}, {13, 2, "allow-d"}});
  EXPECT_EQ(f.ask("ann"), 3u);
  EXPECT_EQ(f.state->answered, 1u);
  // Two groups in first-seen order: server 7 with two items, server 2.
  ASSERT_EQ(f.state->type_count, 2u);
  EXPECT_EQ(get_int_array(f.state->list, 0), 7);
  EXPECT_EQ(get_int_array(f.state->list, 1), 2);
  EXPECT_EQ(get_int_array(f.state->second, 0), 2);
  EXPECT_EQ(get_int_array(f.state->second, 1), 2);
  EXPECT_EQ(get_int_array_2d(f.state->table, 0, 1), 12);
  for (uint32_t d : {10u, 12u, 13u}) EXPECT_TRUE(f.accepted(d)) << d;
  for (uint32_t d : {0u, 11u, 14u, 1000u}) EXPECT_FALSE(f.accepted(d)) << d;
  EXPECT_EQ(the_peer->questions(), question("/s7/ann", "ann", {"allow-a", "allow-c"}) +
                                       question("/a*b", "ann", {"deny-b", "allow-d"}));
  EXPECT_TRUE(errors.empty());

  // The next call starts from a clear state: words 1, 0, 1 accept the first
  // and third documents only.
  the_peer->forget();
  f.set_hits({{20, 7, "allow-x"}, {21, 7, "no"}, {22, 7, "allow-z"}});
  EXPECT_EQ(f.ask("ann"), 2u);
  EXPECT_EQ(f.state->type_count, 1u);
  EXPECT_TRUE(f.accepted(20) && !f.accepted(21) && f.accepted(22));
  EXPECT_FALSE(f.accepted(10));
  EXPECT_EQ(the_peer->questions(), question("/s7/ann", "ann", {"allow-x", "no", "allow-z"}));
}

TEST_F(AuthCheck, UserNamesCannotChangeTheTarget) {
  fixture f;
  f.url(0, the_peer->base() + "/u/*");
  f.set_hits({{1, 0, "allow"}});
  const struct {
    const char* user;
    const char* path;
  } cases[] = {{"a&b/c?d", "/u/a%26b%2Fc%3Fd"},
               {"x@evil/?", "/u/x%40evil%2F%3F"},
               {"A-z.0_9~", "/u/A-z.0_9~"},
               {"..", "/u/.."},
               {"sp ce\r\n#%", "/u/sp%20ce%0D%0A%23%25"},
               {"", "/u/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    the_peer->forget();
    EXPECT_EQ(f.ask(c.user), 1u);
    // The name itself travels unchanged in the body; an empty one as U = 0.
    EXPECT_EQ(the_peer->questions(), question(c.path, c.user, {"allow"}));
  }
}

TEST_F(AuthCheck, FailuresAcceptNothingOfTheirGroup) {
  fixture f;
  // A server that is gone: its port, once free.
  int gone = free_port();
  f.url(1, "http://127.0.0.1:" + std::to_string(gone) + "/x");
  f.url(2, the_peer->base() + "/forbidden");
  f.url(3, the_peer->base() + "/short");
  f.url(4, the_peer->base() + "/ok");
  // Server 5 has no URL: never asked.
  f.set_hits({{1, 1, "allow"}, {2, 2, "allow"}, {3, 3, "allow"}, {4, 3, "allow"}, {5, 5, "allow"}, {6, 4, "allow"}});
  testing::internal::CaptureStderr();
  uint32_t n = f.ask("bob");
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(n, 1u);
  for (uint32_t d = 1; d <= 5; d++) EXPECT_FALSE(f.accepted(d)) << d;
  EXPECT_TRUE(f.accepted(6));
  EXPECT_EQ(printed,
            "Fail to authenticate, unable to connect authorization server\n"
            "Fail to authenticate, authorization server return 403\n");
  EXPECT_EQ(the_peer->questions(), question("/forbidden", "bob", {"allow"}) +
                                       question("/short", "bob", {"allow", "allow"}) +
                                       question("/ok", "bob", {"allow"}));
  EXPECT_EQ(f.state->answered, 1u);
}

TEST_F(AuthCheck, MalformedRepliesAcceptNothingTheyShouldNot) {
  fixture f;
  f.set_hits({{4, 0, "allow"}, {9, 0, "allow"}});
  const std::string ones = "0000000100000001";
  const struct {
    std::string path;
    uint32_t accepted;
    const char* printed;  // null: nothing
  } cases[] = {
      {"/raw/length/" + ones, 2, nullptr},
      {"/raw/close/" + ones, 2, nullptr},
      {"/raw/chunked/" + ones, 2, nullptr},
      {"/raw/length/00000001", 0, nullptr},  // 4n - 4 bytes
      {"/raw/length/" + ones + "00000001", 0, nullptr},
      {"/raw/length/", 0, nullptr},
      {"/raw/length/0100000001000000", 0, nullptr},  // little-endian ones
      {"/raw/length/00000002ffffffff", 0, nullptr},
      {"/raw/length/0000000200000001", 1, nullptr},
      {"/raw/length/000000010000", 0, nullptr},
      // A body cut short of its length is no complete response.
      {"/raw/cut/" + ones, 0, "Fail to authenticate, unable to connect authorization server\n"},
      {"/raw/length/" + ones + "/201", 0, "Fail to authenticate, authorization server return 201\n"},
      {"/raw/length/" + ones + "/302", 0, "Fail to authenticate, authorization server return 302\n"},
      {"/raw/length/" + ones + "/999", 0, "Fail to authenticate, authorization server return 999\n"},
      {"/raw/garbage/" + ones, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    f.url(0, the_peer->base() + c.path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(f.ask("ann"), c.accepted);
    std::string printed = testing::internal::GetCapturedStderr();
    // A reply the client cannot read is also said by the client itself, as a
    // warning line before the check's own.
    if (!c.printed) {
      EXPECT_EQ(printed, "");
    }
    else if (*c.printed) {
      EXPECT_TRUE(printed.size() >= strlen(c.printed) &&
                                       printed.compare(printed.size() - strlen(c.printed), std::string::npos, c.printed) == 0)
          << printed;
    }
    else EXPECT_NE(printed.find("Fail to authenticate, "), std::string::npos) << printed;
    EXPECT_EQ(f.accepted(4), c.accepted == 2);
    EXPECT_EQ(f.accepted(9), c.accepted >= 1);
    for (uint32_t d : {0u, 5u, 10u}) EXPECT_FALSE(f.accepted(d));
  }
}

TEST(AuthReply, OnlyTheGroupsItemsAreMarked) {
  fixture f;
  // Groups without any URL: made, never asked.
  f.set_hits({{3, 5, "a"}, {70, 6, "b"}, {8, 5, "c"}});
  EXPECT_EQ(f.ask("ann"), 0u);
  ASSERT_EQ(f.state->type_count, 2u);
  const uint8_t two_ones[] = {0, 0, 0, 1, 0, 0, 0, 1};
  const uint8_t one[] = {0, 0, 0, 1};
  EXPECT_EQ(read_auth_reply_qix(f.state, 2, two_ones, 8), 0u);  // no such group
  EXPECT_EQ(read_auth_reply_qix(f.state, 1, two_ones, 8), 0u);  // group 1 has one item
  EXPECT_EQ(read_auth_reply_qix(f.state, 0, two_ones, 7), 0u);
  EXPECT_EQ(read_auth_reply_qix(f.state, 0, nullptr, 8), 0u);
  EXPECT_FALSE(f.accepted(3) || f.accepted(8) || f.accepted(70));
  EXPECT_EQ(read_auth_reply_qix(f.state, 0, two_ones, 8), 2u);
  EXPECT_TRUE(f.accepted(3) && f.accepted(8));
  EXPECT_FALSE(f.accepted(70));
  EXPECT_EQ(read_auth_reply_qix(f.state, 1, one, 4), 1u);
  EXPECT_TRUE(f.accepted(70));
  for (uint32_t d = 0; d < 72; d++) {
    if (d != 3 && d != 8 && d != 70) {
      EXPECT_FALSE(f.accepted(d)) << d;
    }
  }
}

TEST_F(AuthCheck, NoHitsAskNobody) {
  fixture f;
  f.url(0, the_peer->base() + "/x");
  f.set_hits({});
  f.state->answered = 0;
  EXPECT_EQ(f.ask("ann"), 0u);
  EXPECT_EQ(f.state->answered, 1u);
  EXPECT_EQ(f.state->type_count, 0u);
  EXPECT_EQ(the_peer->questions(), "");
}

TEST_F(AuthCheck, HttpsVerifiesTheServer) {
  ASSERT_EQ(load_openssl_dlls_http(the_peer->ssl_lib.c_str(), the_peer->crypto_lib.c_str()), 1);
  fixture f;
  std::string port = std::to_string(the_peer->tls_port);
  f.url(0, "https://127.0.0.1:" + port + "/t/*");
  f.url(1, "https://127.0.0.1:" + port + "/u/*");
  f.set_hits({{1, 0, "allow-1"}, {2, 0, "deny"}, {3, 1, "allow-3"}});
  EXPECT_EQ(f.ask("ann"), 2u);
  EXPECT_TRUE(f.accepted(1) && !f.accepted(2) && f.accepted(3));
  EXPECT_EQ(the_peer->questions(),
            question("/t/ann", "ann", {"allow-1", "deny"}) + question("/u/ann", "ann", {"allow-3"}));
  // A certificate the trust store does not vouch for accepts nothing.
  the_peer->forget();
  setenv("SSL_CERT_FILE", "/dev/null", 1);
  unload_openssl_dlls_http();
  ASSERT_EQ(load_openssl_dlls_http(the_peer->ssl_lib.c_str(), the_peer->crypto_lib.c_str()), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(f.ask("ann"), 0u);
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("Fail to authenticate"), std::string::npos);
  EXPECT_EQ(the_peer->questions(), "");
  unload_openssl_dlls_http();
  setenv("SSL_CERT_FILE", the_peer->certs.ca.c_str(), 1);
}

TEST(AuthRun, SearchesWithoutAUserSeeNothing) {
  run_fixture f;
  ASSERT_EQ(has_doc_access_data_qix(f.index), 1u);
  for (const char* user : {(const char*)nullptr, ""}) {
    SCOPED_TRACE(user ? "empty user" : "no user");
    capture_errors errors;
    f.run.user = user;
    f.hits.count = 5, f.run.total = 9, f.totals = {7, 7};
    run_request_authorized_qix(&f.totals, &f.run, f.index, &f.settings, nullptr);
    // Only the result's reset: nothing executed.
    EXPECT_EQ(calls(errors), 0u);
    EXPECT_EQ(f.totals.authorized, 0u);
    EXPECT_EQ(f.totals.total, 0u);
    EXPECT_EQ(f.hits.count, 0u);
    EXPECT_EQ(f.run.total, 0u);
  }
  // Without an index argument the server state's default index decides.
  qix_protocol_holder* holder = new_protocol_holder_qix();
  ASSERT_NE(holder, nullptr);
  holder->index = f.index;
  {
    capture_errors errors;
    f.run.user = nullptr;
    f.totals = {7, 7};
    run_request_authorized_qix(&f.totals, &f.run, nullptr, &f.settings, holder);
    EXPECT_EQ(calls(errors), 0u);
    EXPECT_EQ(f.totals.authorized, 0u);
  }
  holder->index = nullptr;
  free_protocol_holder_qix(holder);
}

TEST(AuthRun, OtherRequestsRunOnce) {
  run_fixture f;
  f.run.user = nullptr;
  {
    // An index without access data: executed (both halves) once, untrimmed.
    f.index->docs->has_auth = 0;
    capture_errors errors;
    run_request_authorized_qix(&f.totals, &f.run, f.index, &f.settings, nullptr);
    EXPECT_EQ(calls(errors), 1u);
    EXPECT_EQ(f.totals.authorized, 7u);
    EXPECT_EQ(f.run.asked, 10u);
    f.index->docs->has_auth = 1;
  }
  {
    // A request of another kind on an index with access data.
    f.run.search = 0;
    capture_errors errors;
    run_request_authorized_qix(&f.totals, &f.run, f.index, &f.settings, nullptr);
    EXPECT_EQ(calls(errors), 1u);
  }
}

TEST(AuthRun, AccessCheckOfTheRequest) {
  qix_auth_set* s = new_qix_auth_set();
  EXPECT_EQ(check_doc_access_request_qix(nullptr, 1), 0);
  EXPECT_EQ(check_doc_access_request_qix(s, 1), 1);  // never answered: not trimmed
  s->answered = 1;
  EXPECT_EQ(check_doc_access_request_qix(s, 1), 0);
  set_bytes_d_string(s->allowed, "\x01\x00\x01", 3);
  EXPECT_EQ(check_doc_access_request_qix(s, 0), 1);
  EXPECT_EQ(check_doc_access_request_qix(s, 1), 0);
  EXPECT_EQ(check_doc_access_request_qix(s, 3), 0);
  release_qix_auth_set(s);
}

// The fixture's request finds nothing, so the hit list is what the test gives
// and the total stays. Each execution is one report.
TEST_F(AuthCheck, AuthorizedRunPasses) {
  fixture h;
  h.url(0, the_peer->base() + "/s/*");
  h.set_hits({{0, 0, "allow"}, {1, 0, "allow"}, {2, 0, "deny"}, {3, 0, "allow"}});
  run_fixture f;
  f.run.hits = &h.hits;
  f.run.user = "ann";
  {
    // More than N = 2 visible on the first pass: that pass and the final run.
    capture_errors errors;
    f.run.asked = 2;
    run_request_authorized_qix(&f.totals, &f.run, f.index, &h.settings, nullptr);
    EXPECT_EQ(calls(errors), 2u);
    EXPECT_EQ(f.totals.authorized, 3u);
    EXPECT_EQ(f.run.asked, 2u);
    EXPECT_EQ(f.run.pass, 0u);
    EXPECT_EQ(the_peer->questions(), question("/s/ann", "ann", {"allow", "allow", "deny", "allow"}));
  }
  {
    // Too few visible: a second, wider pass whose total did not change is the
    // last; then the final run. The result is reset between the passes.
    capture_errors errors;
    the_peer->forget();
    f.run.asked = 3;
    f.run.counters[0] = f.run.counters[1] = 5;
    run_request_authorized_qix(&f.totals, &f.run, f.index, &h.settings, nullptr);
    EXPECT_EQ(calls(errors), 3u);
    EXPECT_EQ(f.totals.authorized, 3u);
    EXPECT_EQ(f.run.asked, 3u);
    EXPECT_EQ(f.run.counters[0] + f.run.counters[1], 0u);
    std::string one = question("/s/ann", "ann", {"allow", "allow", "deny", "allow"});
    EXPECT_EQ(the_peer->questions(), one + one);
  }
  {
    // Authorization off: one pass asking for every hit, then the final run.
    capture_errors errors;
    h.settings.enabled = 0;
    f.run.asked = 3;
    run_request_authorized_qix(&f.totals, &f.run, f.index, &h.settings, nullptr);
    EXPECT_EQ(calls(errors), 2u);
    EXPECT_EQ(f.run.asked, 3u);
    h.settings.enabled = 1;
  }
  {
    // A huge request: the doubled count stops at 100000000 and the passes end.
    capture_errors errors;
    f.run.asked = 99999999;
    run_request_authorized_qix(&f.totals, &f.run, f.index, &h.settings, nullptr);
    EXPECT_EQ(calls(errors), 2u);
    EXPECT_EQ(f.run.asked, 99999999u);
  }
}

// Ten documents on disk, judged by server 1, with dates out of document
// order; "alpha" is in five of them. Newest first: 8 6 3 1 4 0 2 5 7 9.
struct guarded_index {
  static constexpr uint32_t DATES[10] = {20200105, 20200301, 20190101, 20211212, 20200202,
                                         20180808, 20220707, 20170303, 20230101, 20160606};
  scratch_dir dir;
  qix* x = nullptr;
  static bool allowed(uint32_t n) { return n == 3 || n == 5 || n == 7 || n == 9; }
  static std::string access(uint32_t n) { return (allowed(n) ? "allow-" : "deny-") + std::to_string(n); }
  guarded_index() {
    std::string list;
    for (uint32_t n = 0; n < 10; n++) {
      bool alpha = n == 8 || n == 3 || n == 5 || n == 6 || n == 9;
      std::string text = "<d><who>p" + std::to_string(n) + "</who><body>common" + (alpha ? " alpha" : "") +
                         "</body><pdate>" + std::to_string(DATES[n]) + "</pdate><acl>" + access(n) +
                         "</acl><at>1</at></d>";
      list += dir.write("doc" + std::to_string(n) + ".xml", text) + "\n";
    }
    std::string fields = dir.write("fields", "std:body:body\ninfo:who\nauth:acl\nauthtype:at\n");
    std::string prefix = dir.path + "/ix";
    testing::internal::CaptureStdout();  // the build's progress lines
    int32_t built = builder_fixture::build_and_write(
        {{"-fields", fields}, {"-ext", "xml xml"}, {"-list", dir.write("docs.list", list)}, {"-prefix", prefix}},
        prefix);
    testing::internal::GetCapturedStdout();
    if (built == 1) x = builder_fixture::load_index(prefix);
  }
  ~guarded_index() { rm_qix(x, 0); }
};

// One FSEARCH for "ann" through the authorized run, newest first.
struct real_run {
  qix_protocol_parser* parsers = new_protocol_parser_qix();
  qix_query_context* context = new_query_context_qix();
  qix_request* request = new_qix_request();
  qix_search_result* result = new_qix_search_result();
  qix_auth_hits hits = {0, 0, new_int_array(8), new_d_strings(8), new_int_array(8)};
  qix_auth_settings settings = {10, 1, new_d_strings(8), new_d_string(16)};
  qix_auth_totals totals = {0, 0};
  ~real_run() {
    free_array(hits.docs);
    free_d_strings(hits.access, 0);
    free_array(hits.servers);
    free_d_strings(settings.urls, 0);
    free_d_string(settings.proxy);
    release_qix_search_result(result);
    free_qix_request(request, 0);
    free_query_context_qix(context, 0);
    free_protocol_parser_qix(parsers, 0);
  }
  // Runs the request for word and ranks 0 .. to; the documents of the final
  // result by their info field ("p3" -> '3'), or why there are none.
  std::string run(qix* x, const char* word, uint32_t to) {
    std::string text = "FSEARCH FROM=0 TO=" + std::to_string(to) +
                       " FROMDATE=0 TODATE=99999999 SORT=3 BLNDISP=0 TYPE=\"body\" QUERY=\"" + word +
                       "\" ENDTYPE ENDRQ";
    if (!run_request_text_qix(request, parsers, nullptr, context, text.c_str(), x)) return "(not prepared)";
    qix_search_query* q = request->search;
    qix_auth_run r = {};
    r.result = result, r.request = request, r.context = context;
    r.search = 1, r.asked = q->to - q->from + 1, r.user = "ann";
    r.auth = q->filter->auth, r.hits = &hits;
    run_request_authorized_qix(&totals, &r, x, &settings, nullptr);
    EXPECT_EQ(q->to, to);  // the request keeps its own window
    std::string docs;
    d_string* who = new_d_string(16);
    for (uint32_t i = 0; i < result->entry_count; i++) docs += get_info_field_of_entry_qix(who, result, i, "who")[1];
    free_d_string(who);
    return docs;
  }
};

// Over real results: each pass asks about the pass's own hits in their rank
// order (here by date), asking for 2N + 2 and then twice that plus 2; a pass
// with more than N visible hits is the last, and so is one whose total did
// not change; the final run keeps only the visible documents, in rank order,
// within the request's window; the authorized count lands in the totals.
TEST_F(AuthCheck, PassesWidenOverRealResults) {
  capture_errors errors;
  guarded_index ix;
  ASSERT_NE(ix.x, nullptr);
  ASSERT_EQ(has_doc_access_data_qix(ix.x), 1u);
  real_run f;
  set_d_strings(f.settings.urls, 1, (the_peer->base() + "/a/*").c_str());
  auto items = [](const char* order) {
    std::vector<std::string> list;
    for (const char* p = order; *p; p++) list.push_back(guarded_index::access((uint32_t)(*p - '0')));
    return list;
  };
  const struct {
    const char* word;
    uint32_t to;
    std::vector<const char*> passes;  // each pass's hits, in the order asked
    const char* result;
    uint32_t authorized;
  } cases[] = {
      // N = 1 and 4 hits asked: 3 and 5 of 8 6 3 5 are visible, more than N.
      {"alpha", 0, {"8635"}, "3", 2},
      // N = 3: 8 hits show two visible ones; 18 hits show all four.
      {"common", 2, {"86314025", "8631402579"}, "357", 4},
      // N = 5: 12 hits show four; the wider pass finds the same total and is the last.
      {"common", 4, {"8631402579", "8631402579"}, "3579", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " TO=" + std::to_string(c.to));
    the_peer->forget();
    f.totals = {0, 0};
    EXPECT_EQ(f.run(ix.x, c.word, c.to), c.result);
    std::string asked;
    for (const char* pass : c.passes) asked += question("/a/ann", "ann", items(pass));
    EXPECT_EQ(the_peer->questions(), asked);
    EXPECT_EQ(f.totals.authorized, c.authorized);
  }
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

}  // namespace
