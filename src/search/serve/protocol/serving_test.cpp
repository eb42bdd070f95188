// Request lines run from streams and sockets: skipping what does not parse,
// dropping the index after a failed preparation, the read lock held exactly
// when the socket operation gives 1, the serving policy's refusals and the
// masked session key in the log.
#include "search/serve/protocol/protocol_handler.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>
#include <thread>

#include "search/query/request/protocol_parsed.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/serve/protocol/reply_writer.h"
#include "search/index/core/qix.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/query/search_query/search_query.h"
#include "search/query/languages/query_language_fixture.h"
#include "search/rank/result_set/result_set.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"
#include "test_support.h"

namespace {

// Building the parser set takes seconds under the sanitizers: one for all.
qix_protocol_parser* shared_parsers() {
  // A function-local static is built on the first call only and handed back on later ones. The
  // tests share this one set and none frees it, so a handler made from it must be released without
  // its parsers.
  static qix_protocol_parser* set = new_protocol_parser_qix();
  return set;
}

// Carries no line end, so each caller appends the one it wants to test, or passes the text as it
// stands to run_request_text_qix. It names no INDEX_PREFIX, so whether it prepares depends on the
// index the caller supplies.
const char* const SEARCH = "FSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=1 "
                           "TYPE=\"title\" QUERY=\"apple\" ENDTYPE ENDRQ";

// The rewind is needed because fputs leaves the position at the end, where a reader would find
// nothing. The caller closes the stream, which also removes the temporary file.
FILE* stream_of(const std::string& text) {
  FILE* f = tmpfile();
  fputs(text.c_str(), f);
  rewind(f);
  return f;
}

TEST(Serving, StreamSkipsBadLinesAndDropsTheIndexAfterAFailedPreparation) {
  capture_errors errors;
  query_language_index ix{{"apple"}, {"title"}};
  qix_request* request = new_qix_request();
  // Four lines: one that does not parse, an empty one, a search that fails to prepare and a PING.
  // One call is expected to pass over the first three and return 1 for the PING.
  FILE* f = stream_of(std::string("not a request\n\n") + SEARCH + "\r\nPING ENDRQ\r\n");
  // No index given: the FSEARCH needs the one its INDEX_PREFIX names, which cannot be loaded.
  ASSERT_EQ(run_requests_from_stream_qix(request, shared_parsers(), nullptr, ix.c, f, nullptr), 1u);
  // Shows that the 1 came from the PING and not from the search before it.
  EXPECT_EQ(request->search->ping, 1u);
  EXPECT_EQ(ix.c->current, nullptr);
  // The line ended in "\r\n", and neither byte may remain in the stored request.
  EXPECT_STREQ(ix.c->parsed->request->buf, "PING ENDRQ");
  // The PING was the last line, so a second call on the same stream finds its end and gives 0.
  EXPECT_EQ(run_requests_from_stream_qix(request, shared_parsers(), nullptr, ix.c, f, nullptr), 0u);
  fclose(f);
  // The failed preparation cleared the current index, so it is put back before the next request.
  ix.c->current = ix.x;
  // With the index at hand the same request prepares.
  EXPECT_EQ(run_request_text_qix(request, shared_parsers(), nullptr, ix.c, SEARCH, ix.x), 1u);
  EXPECT_EQ(request->search->kind, (uint32_t)SEARCH_QUERY_FSEARCH);
  // Text after ENDRQ makes the whole request fail, even though the part before it is a valid PING.
  EXPECT_EQ(run_request_text_qix(request, shared_parsers(), nullptr, ix.c, "PING ENDRQ trailing", ix.x), 0u);
  free_qix_request(request, 0);
}

// A protocol holder over a socket pair, the index of the fixture served.
struct socket_serving {
  // Declared first and therefore destroyed last: the destructor body frees the holder, handler and
  // request while the index they refer to still exists.
  query_language_index ix{{"apple"}, {"title"}};
  qix_protocol_handler* handler = new_protocol_handler_from_parser_qix(shared_parsers());
  qix_protocol_holder* holder = new_protocol_holder_qix();
  qix_request* request = new_qix_request();
  // The handler reads from fds[0] and the test plays the peer on fds[1]. A test that closes fds[1]
  // itself sets it to -1, so the destructor does not close it twice.
  int fds[2] = {-1, -1};
  socket_serving() {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    set_d_string(ix.x->prefix, "ix");
    holder->index = ix.x;
    holder->handler = handler;
    holder->rwlock = new_rw_lock();
    holder->lock = new_mutex_cond();
    holder->ready = 1;
    holder->timeout_applies = 1;
    holder->read_timeout = 5000;
  }
  // The read lock must be free by now, because the lock itself is freed here. A test whose run()
  // gave 1 therefore has to unlock first.
  ~socket_serving() {
    close(fds[0]);
    if (fds[1] >= 0) close(fds[1]);
    free_rw_lock(holder->rwlock);
    free_mutex_cond(holder->lock);
    free_protocol_holder_qix(holder);
    free_mem(handler);  // the parser set is shared
    free_qix_request(request, 0);
  }
  // ASSERT_EQ returns from the enclosing function, which must be void. A failed write is recorded
  // but leaves only send(), and the test goes on.
  void send(const std::string& bytes) { ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  // Reads one request from the server end. On 1 the caller holds the read lock and must release
  // it; on 0 there is nothing to release.
  uint32_t run(FILE* log = nullptr) {
    return run_socket_protocol_handler_qix(request, handler, fds[0], holder, ix.c, log);
  }
  // A write lock cannot be had while a reader holds the lock, so a timed attempt reveals a held
  // one. When the attempt succeeds the lock is given back at once, leaving the state as it was
  // found.
  bool lock_is_free() {
    if (!timed_write_lock_rw_lock(holder->rwlock, 1)) return false;
    write_unlock_rw_lock(holder->rwlock);
    return true;
  }
};

TEST(Serving, SocketRequestHoldsTheReadLockUntilAnswered) {
  capture_errors errors;
  socket_serving s;
  s.send("PING ENDRQ\n");
  // The promises fix the order: the server reports that it has prepared, the main thread probes
  // the lock, and only then may the server answer.
  std::promise<uint32_t> prepared;
  std::promise<void> answer;
  std::promise<bool> writer_got_it;
  std::thread server([&] {
    uint32_t ok = s.run();
    prepared.set_value(ok);
    answer.get_future().wait();
    qix_search_result* r = new_qix_search_result();
    execute_request_qix(r, s.request, s.ix.x, nullptr, s.holder, s.ix.c);
    gather_results_qix(r, s.request, s.ix.x, s.holder, s.ix.c);
    d_string* out = new_d_string(64);
    run_request_qix(out, r, s.ix.x, s.request, nullptr, s.ix.c);
    EXPECT_EQ(write(s.fds[0], out->buf, out->len), (ssize_t)out->len);
    free_d_string(out);
    release_qix_search_result(r);
    // Taken inside run(), the lock is released only after the reply is written, and only when
    // run() gave 1.
    if (ok) read_unlock_rw_lock(s.holder->rwlock);
  });
  ASSERT_EQ(prepared.get_future().get(), 1u);
  // An index update waits while the request is being answered.
  EXPECT_FALSE(s.lock_is_free());
  // Stands for an index update: it blocks for as long as the server thread holds the read lock.
  std::thread writer([&] {
    write_lock_rw_lock(s.holder->rwlock);
    writer_got_it.set_value(true);
    write_unlock_rw_lock(s.holder->rwlock);
  });
  answer.set_value();
  char reply[64] = {0};
  ssize_t n = 0;
  // The reply is 15 bytes for "ping_version=1\n" plus 3 for "OK\n", 18 in all. A stream socket may
  // deliver it in pieces, hence the loop. Reading at most 63 bytes into the zeroed buffer keeps it
  // terminated for the comparison.
  while (n < 18) {
    ssize_t got = read(s.fds[1], reply + n, sizeof reply - 1 - (size_t)n);
    if (got <= 0) break;
    n += got;
  }
  EXPECT_STREQ(reply, "ping_version=1\nOK\n");
  EXPECT_TRUE(writer_got_it.get_future().get());
  // Both threads are joined before the captured errors are checked, so nothing can still add to
  // them.
  server.join();
  writer.join();
  EXPECT_TRUE(errors.empty());
}

// A request read from a socket is marked served, so the boolean search
// writes no dump file for it.
TEST(Serving, SocketRequestIsMarkedServed) {
  capture_errors errors;
  socket_serving s;
  s.send("BSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99 SORT=1 BLNDISP=0 QUERY={^apple^} ENDRQ\n");
  ASSERT_EQ(s.run(), 1u);
  ASSERT_NE(s.request->search, nullptr);
  EXPECT_EQ(s.request->search->served, 1u);
  read_unlock_rw_lock(s.holder->rwlock);
}

TEST(Serving, SocketFailuresLeaveTheLockFree) {
  struct row {
    const char* name;
    std::string bytes;
    bool close_after;
    // The exact text expected in an error whose first member is 1. For a null the loop below never
    // matches, so such a row checks only the result and the lock.
    const char* warning;
  };
  const row rows[] = {
      {"read time-out", "PING", false, nullptr},
      {"peer closed mid-line", "PING EN", true, nullptr},
      {"not a request", "GET / HTTP/1.0\r\n", false, nullptr},
      {"builder command", "COMMAND=\"x\"\n", false, nullptr},
      {"failed preparation", std::string(SEARCH) + "\n", false, nullptr},
      {"prefix outside the roots", "BSEARCH INDEX_PREFIX=\"/etc/x\" FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 "
                                   "QUERY={apple} ENDRQ\n",
       false, "Index prefix refused: /etc/x"},
      {"underscore from an untrusted peer", "_GETDOC /etc/passwd\n", false, "Index prefix refused: _GETDOC"},
      {"global statistics from an untrusted peer",
       "FSEARCH GLOBAL_NB_DOCS=5 FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=1 TYPE=\"title\" "
       "QUERY=\"apple\" ENDTYPE ENDRQ\n",
       false, "Index prefix refused: FSEARCH"},
  };
  for (const row& c : rows) {
    capture_errors errors;
    socket_serving s;
    // The time-out row sends no line end and keeps the socket open, so run() returns only when
    // this limit expires. It is lowered from the 5000 of the fixture.
    s.holder->read_timeout = 100;
    s.ix.c->current = nullptr;
    s.holder->index = s.ix.x;
    // The row is picked by its name, so renaming it in the table would drop this setup and the
    // search would find an index.
    if (std::string(c.name) == "failed preparation") s.holder->index = nullptr;
    s.send(c.bytes);
    if (c.close_after) {
      // Closing the peer's end after the partial line makes the handler meet the end of input in
      // the middle of a request.
      close(s.fds[1]);
      s.fds[1] = -1;
    }
    EXPECT_EQ(s.run(), 0u) << c.name;
    EXPECT_TRUE(s.lock_is_free()) << c.name;
    bool warned = false;
    for (size_t i = 0; i < errors.size(); i++) warned = warned || (errors[i].first == 1 && c.warning && errors[i].second == c.warning);
    EXPECT_EQ(warned, c.warning != nullptr) << c.name;
  }
}

TEST(Serving, PolicyAllowsRootsAndTrustedPeersAndTheLogMasksTheSessionKey) {
  capture_errors errors;
  socket_serving s;
  qix_serving_policy* policy = new_serving_policy_qix();
  append_d_strings(policy->index_roots, "/srv/idx");
  s.holder->policy = policy;
  s.holder->logging = 1;
  FILE* log = tmpfile();
  std::string line = "BSEARCH SESSION_KEY=\"s3cret\" INDEX_PREFIX=\"/srv/idx/a\" FROM=0 TO=1 FROMDATE=0 TODATE=1 "
                     "SORT=0 BLNDISP=1 QUERY={apple} ENDRQ";
  // Both lines go out in one write, so the second run() relies on the first leaving the following
  // line to be read.
  s.send(line + "\n" + "BSEARCH INDEX_PREFIX=\"/srv/idx/../etc\" FROM=0 TO=1 FROMDATE=0 TODATE=1 SORT=0 BLNDISP=1 "
                       "QUERY={apple} ENDRQ\n");
  // Allowed by the roots; the index cannot be loaded here, so preparation fails after the check.
  EXPECT_EQ(s.run(log), 0u);
  bool refused = false;
  for (size_t i = 0; i < errors.size(); i++) refused = refused || errors[i].first == 1;
  EXPECT_FALSE(refused);
  // Cleared so that errors[0] below belongs to the second request.
  errors.clear();
  EXPECT_EQ(s.run(log), 0u);
  ASSERT_GE(errors.size(), 1u);
  // The prefix begins with the allowed root as text, but "/srv/idx/../etc" leads to /srv/etc,
  // outside it, and must be refused.
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Index prefix refused: /srv/idx/../etc")));
  rewind(log);
  std::string logged;
  char buf[512];
  while (fgets(buf, sizeof buf, log)) logged += buf;
  fclose(log);
  // The masked form must be present and the key itself absent: either check alone would pass for a
  // log that shows both or neither.
  EXPECT_NE(logged.find("SESSION_KEY=\"***\""), std::string::npos) << logged;
  EXPECT_EQ(logged.find("s3cret"), std::string::npos);
  EXPECT_EQ(logged.rfind("TIME=", 0), 0u);
  // A policy without checks takes underscore requests from any peer.
  policy->peer_checked = 0;
  s.send("_GETDOC x\n");
  s.holder->index_parts = nullptr;
  EXPECT_EQ(s.run(), 1u);
  read_unlock_rw_lock(s.holder->rwlock);
  EXPECT_EQ(s.request->search->getdoc, 1u);
  free_serving_policy_qix(policy);
  // The fixture's destructor still has to free the holder, which must not keep a pointer to the
  // freed policy.
  s.holder->policy = nullptr;
}

TEST(Serving, HandlerSlotsAndEntryTable) {
  qix_protocol_handler* h = new_protocol_handler_from_parser_qix(nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->empty0, nullptr);
  EXPECT_EQ(h->empty1, nullptr);
  EXPECT_EQ((void*)h->run_socket, (void*)run_socket_protocol_handler_qix);
  EXPECT_EQ((void*)h->write_reply, (void*)write_reply_protocol_handler_qix);
  // With no parser set attached, the handler can be freed through its own slot, unlike the
  // fixture's, which shares one.
  h->free_handler(h, 0);
}

}  // namespace
