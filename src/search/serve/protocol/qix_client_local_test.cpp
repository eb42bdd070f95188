// The client's local run: requests run in-process against an index give the
// same reply records as the same requests sent to a server thread that serves
// that index over a loopback socket; a request that cannot be run, and a
// bound client's hostile values, fail as they do remotely.
#include "search/serve/protocol/qix_client_local.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "search/serve/live/builder_command.h"
#include "search/serve/live/builder_exec.h"
#include "search/index/core/index_lock.h"
#include "search/serve/live/live_fixture.h"
#include "search/serve/protocol/qix_client_test_util.h"
#include "search/serve/protocol/reply_writer.h"
#include "search/index/core/qix.h"
#include "search/index/load/qix_load.h"
#include "search/index/core/qix_loader.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/rank/result_set/result_set.h"
#include "loopback.h"
#include "base/dstring/d_string.h"
#include "threads/sync/rw_lock.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Builds prefix from (URL, body) documents and merges it into a main index.
using docs_list = std::vector<std::pair<std::string, std::string>>;

qix* built_index(const scratch_dir& dir, const std::string& prefix, const docs_list& docs) {
  qix_builder* settings = live_fixture::settings(dir);
  for (uint32_t type : {BUILDER_ADD_DOCS, BUILDER_UNION}) {
    builder_command_qix* k = live_fixture::command(type, prefix, type == BUILDER_ADD_DOCS ? docs : docs_list{});
    testing::internal::CaptureStdout();
    EXPECT_EQ(execute_builder_command_qix(k, settings, nullptr), 1);
    testing::internal::GetCapturedStdout();
    free_builder_command_qix(k);
  }
  free_qix_builder(settings, 0);
  loader_qix* l = new_loader_qix();
  set_prefix_loader_qix(l, prefix.c_str());
  qix* x = load_single_from_loader_qix(l, nullptr, nullptr);
  free_loader_qix(l, 0);
  return x;
}

// Serves count requests of one connection each on listener, as a server
// does: read and prepare under the holder's lock, execute, gather, reply.
void serve(int listener, qix_protocol_handler* h, qix* index, size_t count) {
  qix_protocol_holder* holder = new_protocol_holder_qix();
  holder->index = index;
  holder->handler = h;
  holder->rwlock = new_rw_lock();
  holder->ready = 1;
  holder->timeout_applies = 1;
  holder->read_timeout = 5000;
  qix_query_context* c = new_query_context_qix();
  c->current = index;
  qix_request* request = new_qix_request();
  for (size_t i = 0; i < count; i++) {
    int sock = skt_accept_with_timeout(listener, 5000000);
    if (sock < 0) break;
    if (run_socket_protocol_handler_qix(request, h, sock, holder, c, nullptr)) {
      qix_search_result* r = new_qix_search_result();
      execute_request_qix(r, request, index, nullptr, holder, c);
      gather_results_qix(r, request, index, holder, c);
      d_string* out = new_d_string(256);
      run_request_qix(out, r, index, request, nullptr, c);
      EXPECT_EQ(write(sock, out->buf, out->len), (ssize_t)out->len);
      free_d_string(out);
      release_qix_search_result(r);
      read_unlock_rw_lock(holder->rwlock);
    }
    close(sock);
  }
  free_qix_request(request, 0);
  c->current = nullptr;
  free_query_context_qix(c, 0);
  free_rw_lock(holder->rwlock);
  holder->index = nullptr;
  free_protocol_holder_qix(holder);
}

struct outcome {
  int32_t result;
  std::string text;  // the reply record written back as reply text
  std::string error;
  bool operator==(const outcome&) const = default;
};

outcome outcome_of(int32_t result, qix_client_reply* reply) {
  return {result, qix_client_test::reply_text(reply), reply->error_text->buf};
}

void PrintTo(const outcome& o, std::ostream* os) { *os << o.result << " [" << o.error << "]\n" << o.text; }

TEST(QixClientLocal, SameRepliesInProcessAsFromAServer) {
  capture_errors errors;
  scratch_dir dir;
  qix* x = built_index(dir, dir.file("ix/p"), {{"A", "alpha apple"}, {"B", "beta"}, {"C", "alpha beta"}});
  ASSERT_NE(x, nullptr);
  const std::vector<std::string> requests = {
      "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 TYPE=\"body\" QUERY=\"alpha\" ENDTYPE ENDRQ",
      "FSEARCH FROM=1 TO=9 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 TYPE=\"body\" QUERY=\"beta\" ENDTYPE ENDRQ",
      "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 TYPE=\"body\" QUERY=\"absent\" ENDTYPE ENDRQ",
      "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 QUERY={alpha} ENDRQ",
      "not a request",
  };
  qix_protocol_handler* h = new_protocol_handler_qix();
  ASSERT_NE(h, nullptr);
  loopback server;
  std::thread serving(serve, server.listener, h, x, requests.size());
  qix_client* remote = new_qix_client();
  add_server_qix_client(remote, "127.0.0.1", server.port);
  set_timeout_qix_client(remote, 5000000);
  qix_query_context* state = new_query_context_qix();
  qix_client_reply* reply = new_qix_client_reply();
  size_t with_documents = 0;
  for (const std::string& r : requests) {
    SCOPED_TRACE(r);
    outcome from_server = outcome_of(send_request_qix_client(reply, r.c_str(), remote), reply);
    outcome in_process = outcome_of(search_local_qix_client(reply, h, r.c_str(), x, state, 1), reply);
    if (from_server.text.find("\nALERT=ERROR\n") != std::string::npos) {
      // A request a server cannot serve gets its error reply (no document);
      // in process the run fails as the caller's own.
      EXPECT_EQ(from_server.result, 0);
      EXPECT_EQ(in_process.result, -3);
      continue;
    }
    EXPECT_EQ(in_process, from_server);
    if (in_process.result > 0) with_documents++;
  }
  serving.join();
  // The fixture's searches find something: the comparison is not of empty replies only.
  EXPECT_GE(with_documents, 2u);
  // The unparsable request fails like a server that closes without a reply.
  EXPECT_EQ(search_local_qix_client(reply, h, "not a request", x, state, 1), -3);
  EXPECT_STREQ(reply->error_text->buf, "SOCKET ERROR");
  // The given index stays the caller's.
  EXPECT_EQ(state->current, nullptr);
  free_qix_client_reply(reply, 0);
  free_query_context_qix(state, 0);
  free_qix_client(remote, 0);
  free_protocol_handler_qix(h, 0);
  rm_qix(x, 0);
}

// A client bound to a local index: its request operations run in-process,
// refuse hostile values before running anything, and the client releases
// what it was bound with.
TEST(QixClientLocal, BoundClientRunsItsRequestsInProcess) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("ix/p");
  qix* x = built_index(dir, prefix, {{"A", "alpha apple"}, {"B", "beta"}, {"C", "alpha beta"}});
  ASSERT_NE(x, nullptr);
  qix_client* c = new_qix_client();
  c->mode = 1;
  c->local_handler = new_protocol_handler_qix();
  c->local_index = x;
  c->local_context = new_query_context_qix();
  ASSERT_NE(c->local_handler, nullptr);
  qix_client_reply* reply = new_qix_client_reply();
  qix_client_request* r = new_qix_client_request();
  const char* types[] = {"body"};
  add_type_clause_qix_client_request(r, "alpha", types, 1, nullptr, 0, 1);
  set_sort_qix_client_request(r, 1);
  EXPECT_EQ(search_qix_client(reply, r, c), 2);
  std::string url;
  d_string* value = new_d_string(16);
  for (uint32_t i = 0; i < reply->document_count; i++)
    if (get_doc_value_qix_client_reply(reply, i, "url", value)) url += value->buf;
  EXPECT_EQ(url, "AC");
  // The same text sent raw gives the same reply.
  d_string* text = new_d_string(64);
  write_request_qix_client(text, r);
  std::string first = qix_client_test::reply_text(reply);
  EXPECT_EQ(send_request_qix_client(reply, text->buf, c), 2);
  EXPECT_EQ(qix_client_test::reply_text(reply), first);
  // A value that would end the request line or close its clause runs nothing.
  set_d_string(r->index_prefix, "x\nBSEARCH");
  EXPECT_EQ(search_qix_client(reply, r, c), -4);
  EXPECT_STREQ(reply->error_text->buf, "INVALID REQUEST");
  EXPECT_EQ(reply->document_count, 0u);
  EXPECT_EQ(send_request_qix_client(reply, (std::string(text->buf) + "\r\nPING ENDRQ").c_str(), c), -4);
  reset_qix_client_request(r);
  set_sort_qix_client_request(r, 1);
  add_type_clause_qix_client_request(r, "x", types, 1, nullptr, 0, 1);
  set_d_string(r->sort_expression, "} ENDRQ");
  EXPECT_EQ(search_qix_client(reply, r, c), -4);
  free_d_string(text);
  free_d_string(value);
  free_qix_client_request(r, 0);
  free_qix_client_reply(reply, 0);
  // The handler, the context and the index go with the client (the leak check sees the rest).
  free_qix_client(c, 0);
}

// Without an index the request's INDEX_PREFIX is loaded for the run and
// dropped after it, read lock and all: a builder may then replace the files.
TEST(QixClientLocal, IndexNamedByTheRequestIsDroppedAfterTheRun) {
  capture_errors errors;
  scratch_dir dir;
  std::string prefix = dir.file("ix/p");
  rm_qix(built_index(dir, prefix, {{"A", "alpha"}}), 0);
  qix_protocol_handler* h = new_protocol_handler_qix();
  qix_query_context* state = new_query_context_qix();
  qix_client_reply* reply = new_qix_client_reply();
  std::string request = "FSEARCH INDEX_PREFIX=\"" + prefix +
                        "\" FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 TYPE=\"body\" QUERY=\"alpha\" "
                        "ENDTYPE ENDRQ";
  EXPECT_GE(search_local_qix_client(reply, h, request.c_str(), nullptr, state, 1), 0);
  EXPECT_EQ(state->current, nullptr);
  // The index lock is free: an exclusive lock is granted at once.
  d_string* path = new_d_string(64);
  file_rwlock* lock = acquire_index_write_lock_qix(lock_file_path_qix(path, prefix.c_str()), 0);
  EXPECT_NE(lock, nullptr);
  release_index_write_lock_qix(lock);
  free_d_string(path);
  // A prefix that names no index: the request cannot be run.
  std::string missing = request;
  missing.replace(missing.find(prefix), prefix.size(), dir.file("none"));
  EXPECT_EQ(search_local_qix_client(reply, h, missing.c_str(), nullptr, state, 1), -3);
  EXPECT_EQ(state->current, nullptr);
  free_qix_client_reply(reply, 0);
  free_query_context_qix(state, 0);
  free_protocol_handler_qix(h, 0);
}

}  // namespace
