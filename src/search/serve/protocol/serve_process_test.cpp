// The host tool's server command as a real process on loopback: it prints its
// kernel-chosen port, answers requests over a small index built here, listens
// on 127.0.0.1 only, refuses foreign prefixes and untrusted underscore
// requests without replying, and survives clients that misbehave with only
// their own connection ended. Every wait is bounded; the process is stopped by
// pid (SIGTERM, then SIGKILL if it does not end).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "search/serve/protocol/serve_process_util.h"
#include "search/index/rewrite/qix_rewrite_fixture.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace serve_process;

const char* const PING = "PING ENDRQ";
const char* const PING_REPLY = "ping_version=1\nOK\n";
const char* const ERROR_UNPARSED = "NB_DOC=0\nALERT=ERROR\nrequest does not parse\nEND_ALERT\nOK\n";
const char* const ERROR_REFUSED = "NB_DOC=0\nALERT=ERROR\nrequest refused\nEND_ALERT\nOK\n";
const char* const ALPHA = "FSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=1 "
                          "TYPE=\"body\" QUERY=\"alpha\" ENDTYPE ENDRQ";

// The index every server here serves, built once.
struct served_index {
  scratch_dir dir;
  std::string prefix = dir.path + "/ix";
  bool built;
  explicit served_index(const char* config = rewrite_fixture::CONFIG)
      : built(rewrite_fixture::build(dir.path, prefix, 0, config) == 1) {}
};
served_index& index_on_disk() {
  static served_index ix;  // removed at exit
  return ix;
}
// The same documents in an index that keeps per-document access data.
served_index& access_index_on_disk() {
  static served_index ix(
      "std:title:title\nstd:body:body\nstd:lang:lang\nbol:lang\nurl:u\ninfo:who\nauthtype:at\nauth:ac\n");
  return ix;
}

// A local address other than loopback, or "" when the machine has none.
std::string other_local_address() {
  ifaddrs* list = nullptr;
  std::string found;
  if (getifaddrs(&list) != 0) return found;
  for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &((sockaddr_in*)i->ifa_addr)->sin_addr, text, sizeof text);
    if (strncmp(text, "127.", 4) != 0) found = text;
  }
  freeifaddrs(list);
  return found;
}

TEST(ServeProcess, AnswersOnLoopbackOnlyAndManyConnectionsAtOnce) {
  ASSERT_TRUE(index_on_disk().built);
  server_process server(index_options(index_on_disk().prefix));
  ASSERT_GT(server.port, 0) << file_text(server.err_path);
  EXPECT_EQ(ask(server.port, PING), PING_REPLY);
  std::string alone = ask(server.port, ALPHA);
  // Documents 0, 2 and 5 hold "alpha" in their body.
  EXPECT_NE(alone.find("NB_DOC=3"), std::string::npos) << alone;
  EXPECT_EQ(alone.substr(alone.size() - 3), "OK\n");

  // Eight connections at once each get the reply one connection gets.
  std::vector<std::string> replies(8);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < replies.size(); i++)
    clients.emplace_back([&, i] { replies[i] = ask(server.port, i % 2 ? PING : ALPHA); });
  for (std::thread& c : clients) c.join();
  for (size_t i = 0; i < replies.size(); i++) EXPECT_EQ(replies[i], i % 2 ? PING_REPLY : alone) << i;

  std::string other = other_local_address();
  if (!other.empty()) {
    EXPECT_EQ(connect_to(other.c_str(), server.port), -1) << other;
  }
  EXPECT_EQ(server.stop(), 0);
}

// A reply leaves in one write and must not wait for the client to
// acknowledge its first segments before its last one goes: the server's
// connections send at once (no coalescing of small segments).
TEST(ServeProcess, RepliesAreNotHeldForAcknowledgements) {
  ASSERT_TRUE(index_on_disk().built);
  server_process server(index_options(index_on_disk().prefix));
  ASSERT_GT(server.port, 0) << file_text(server.err_path);
  int s = connect_to(server.port);
  ASSERT_GE(s, 0);
  ASSERT_TRUE(send_text(s, std::string(PING) + "\n"));
  EXPECT_EQ(read_reply(s), PING_REPLY);
  int nodelay = server_tcp_option(server.pid, server.port, TCP_NODELAY);
  close(s);
  if (nodelay < 0) GTEST_SKIP() << "the kernel does not lend the server's socket to this test";
  EXPECT_EQ(nodelay, 1);
  EXPECT_EQ(server.stop(), 0);
}

// A refused request gets the error reply at once, the server warns, and the
// connection goes on serving.
TEST(ServeProcess, RefusesForeignPrefixesAndUntrustedUnderscoreRequests) {
  ASSERT_TRUE(index_on_disk().built);
  // A trusted list without loopback makes this test's own address untrusted.
  server_process server(index_options(index_on_disk().prefix, {"-trusted", "192.0.2.1"}));
  ASSERT_GT(server.port, 0) << file_text(server.err_path);
  struct refused {
    std::string line, warning;
  } cases[] = {
      {"FSEARCH INDEX_PREFIX=\"/etc/passwd\" FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=1 "
       "TYPE=\"body\" QUERY=\"alpha\" ENDTYPE ENDRQ",
       "Index prefix refused: /etc/passwd"},
      {std::string("_") + ALPHA, "Index prefix refused: _FSEARCH"},
  };
  int s = connect_to("127.0.0.1", server.port);
  ASSERT_GE(s, 0);
  for (const refused& c : cases) {
    ASSERT_TRUE(send_text(s, c.line + "\n"));
    EXPECT_EQ(read_reply(s), ERROR_REFUSED) << c.line;
    ASSERT_TRUE(send_text(s, std::string(PING) + "\n"));
    EXPECT_EQ(read_reply(s), PING_REPLY) << c.line;
    EXPECT_TRUE(server.warned(c.warning)) << c.line << "\n" << file_text(server.err_path);
  }
  close(s);
  // The served prefix itself is allowed.
  std::string own = ask(server.port, "FSEARCH INDEX_PREFIX=\"" + index_on_disk().prefix +
                                         "\" FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=1 TYPE=\"body\" "
                                         "QUERY=\"alpha\" ENDTYPE ENDRQ");
  EXPECT_NE(own.find("NB_DOC=3"), std::string::npos) << own;
}

enum class then { close_now, server_closes, still_serves };
struct abrupt {
  const char* name;
  std::string bytes;
  then after;
};

// Each misbehaving client ends (at most) its own connection: another client
// is answered meanwhile (no lock is left held), the server still searches,
// and once the client is gone the server holds no more descriptors than before.
void serve_abrupt_clients(const std::vector<abrupt>& cases) {
  ASSERT_TRUE(index_on_disk().built);
  server_process server(index_options(index_on_disk().prefix));
  ASSERT_GT(server.port, 0) << file_text(server.err_path);
  // Counted before the first connection; serving opens nothing that stays open.
  const int idle_fds = server.fd_count();
  ASSERT_GT(idle_fds, 0);
  ASSERT_EQ(ask(server.port, PING), PING_REPLY);
  ASSERT_TRUE(server.fds_at_most(idle_fds)) << server.fd_count() << " descriptors, " << idle_fds << " before";
  for (const abrupt& c : cases) {
    SCOPED_TRACE(c.name);
    int s = connect_to("127.0.0.1", server.port);
    ASSERT_GE(s, 0);
    send_text(s, c.bytes);  // the server may close during a long send
    EXPECT_EQ(ask(server.port, PING), PING_REPLY);
    if (c.after == then::server_closes) {
      EXPECT_TRUE(closed_by_peer(s));
    }
    if (c.after == then::still_serves) {
      EXPECT_EQ(read_reply(s), ERROR_UNPARSED);
      ASSERT_TRUE(send_text(s, std::string(PING) + "\n"));
      EXPECT_EQ(read_reply(s), PING_REPLY) << file_text(server.err_path);
    }
    close(s);
    EXPECT_TRUE(server.fds_at_most(idle_fds)) << server.fd_count() << " descriptors, " << idle_fds << " before";
    EXPECT_NE(ask(server.port, ALPHA).find("NB_DOC=3"), std::string::npos);
  }
  // SIGTERM with an idle connection open still ends the process cleanly.
  int idle = connect_to("127.0.0.1", server.port);
  EXPECT_EQ(server.stop(), 0) << file_text(server.err_path);
  if (idle >= 0) close(idle);
}

TEST(ServeProcess, AbruptClientsEndOnlyTheirOwnConnection) {
  serve_abrupt_clients({
      {"closes mid-request", "FSEARCH FROM=0 TO=10 FROMDATE=0", then::close_now},
      {"closes before reading the reply", std::string(ALPHA) + "\n", then::close_now},
      {"bytes that are not a request", "\x01\x02\xff not a request\n", then::still_serves},
      {"half a line, then silence", "PING EN", then::close_now},
  });
}

// A request that does not parse is answered at once with the error reply and
// logged, long before any read time-out, and the connection keeps serving.
TEST(ServeProcess, UnparsedRequestsGetTheErrorReplyAtOnce) {
  ASSERT_TRUE(index_on_disk().built);
  server_process server(index_options(index_on_disk().prefix));
  ASSERT_GT(server.port, 0) << file_text(server.err_path);
  int s = connect_to("127.0.0.1", server.port);
  ASSERT_GE(s, 0);
  for (const char* line : {"FSEARCH FROM=x ENDRQ", "PING ENDRQ ", "hello", "BSEARCH QUERY={^a^} ENDRQ"}) {
    ASSERT_TRUE(send_text(s, std::string(line) + "\n"));
    // Well inside the line time-out (10 s) the server would otherwise wait out.
    EXPECT_EQ(read_reply(s, 5000), ERROR_UNPARSED) << line;
  }
  ASSERT_TRUE(send_text(s, std::string(PING) + "\n"));
  EXPECT_EQ(read_reply(s), PING_REPLY);
  close(s);
  EXPECT_TRUE(server.warned("Request does not parse: hello")) << file_text(server.err_path);
  EXPECT_EQ(server.stop(), 0);
}

// Idle connections hold no worker: with two workers and eight connections
// that send nothing, another client's requests are answered at once, and the
// idle ones are served in turn when they speak.
TEST(ServeProcess, IdleConnectionsDoNotHoldWorkers) {
  ASSERT_TRUE(index_on_disk().built);
  server_process server(index_options(index_on_disk().prefix, {"-thread", "2"}));
  ASSERT_GT(server.port, 0) << file_text(server.err_path);
  std::vector<int> idle;
  for (int i = 0; i < 8; i++) {
    idle.push_back(connect_to("127.0.0.1", server.port));
    ASSERT_GE(idle.back(), 0);
  }
  // Without readiness-driven reads the ninth client would wait out an idle
  // connection's read time-out (30 s).
  for (int round = 0; round < 3; round++) EXPECT_EQ(ask(server.port, PING, 5000), PING_REPLY) << round;
  for (int s : idle) {
    ASSERT_TRUE(send_text(s, std::string(PING) + "\n"));
    EXPECT_EQ(read_reply(s, 5000), PING_REPLY);
  }
  for (int s : idle) close(s);
  EXPECT_EQ(server.stop(), 0);
}

// The rest of a line too long to read must not be taken for a request: the
// server ends that connection.
TEST(ServeProcess, LineOverTheCapEndsItsConnection) {
  serve_abrupt_clients({{"line over the cap", std::string("PING ") + std::string((64u << 20) - 4, 'x') + "\n",
                         then::server_closes}});
}

// A search that names no user sees nothing of an index with access data;
// the other requests are answered as usual.
TEST(ServeProcess, SearchesWithoutAUserSeeNothingOnAccessData) {
  ASSERT_TRUE(access_index_on_disk().built);
  server_process server(index_options(access_index_on_disk().prefix));
  ASSERT_GT(server.port, 0) << file_text(server.err_path);
  EXPECT_EQ(ask(server.port, ALPHA), "NB_DOC=0\nOK\n") << file_text(server.err_path);
  EXPECT_EQ(ask(server.port, PING), PING_REPLY);
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
