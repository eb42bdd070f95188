// The index client against `rvqb_tool serve` processes on loopback: hostile
// values never reach a server, a server list is walked in turn and skips
// closed ports, kept connections are reused, a server killed while it writes
// a reply or one that never answers gives "SOCKET ERROR" within the time-out
// with what was read, long request lines sent in pieces reach a worker, ping,
// GETDOC and ISEARCH replies, the local run against the same index, and a
// client freed through the entry table with open connections. Every server is
// stopped by pid; every wait is bounded.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "search/index/load/qix_load.h"
#include "search/serve/protocol/protocol_handler.h"
#include "search/serve/protocol/qix_client.h"
#include "search/serve/protocol/qix_client_local.h"
#include "search/serve/protocol/qix_client_test_util.h"
#include "search/serve/protocol/serve_process_util.h"
#include "search/index/core/qix_loader.h"
#include "search/index/context/query_context.h"
#include "entry_fixture.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"
#include "threads.h"

namespace {

using namespace serve_process;

// Two small indexes, so that a reply tells which server gave it ("alpha" is
// in 2 documents of one and 3 of the other), and a large one whose info texts
// make a reply of all its hits far larger than the loopback socket buffers.
constexpr int32_t SMALL_HITS = 2, OTHER_HITS = 3;
constexpr uint32_t LARGE_DOCS = 48;
constexpr size_t LARGE_INFO = 256 * 1024;

std::string large_info(size_t n) { return std::string(LARGE_INFO, (char)('a' + n % 26)) + std::to_string(n); }

struct served_index {
  scratch_dir dir;
  std::string prefix = dir.path + "/ix";
  bool built;
  explicit served_index(const std::vector<document>& docs) { built = build_index(dir.path, prefix, docs) == 1; }
};
const served_index& small_index() {
  static served_index ix({{"s1", "alpha one", "first"}, {"s2", "beta two", "second"}, {"s3", "alpha three", "third"}});
  return ix;
}
const served_index& other_index() {
  static served_index ix({{"o1", "alpha", "1"}, {"o2", "alpha", "2"}, {"o3", "alpha", "3"}});
  return ix;
}
const served_index& large_index() {
  static served_index ix([] {
    std::vector<document> docs;
    for (size_t n = 0; n < LARGE_DOCS; n++) docs.push_back({"L" + std::to_string(n), "alpha", large_info(n)});
    return docs;
  }());
  return ix;
}

// FSEARCH "alpha" in the body, hits from..to, as the client writes it.
qix_client_request* alpha_request(int32_t to) {
  qix_client_request* r = new_qix_client_request();
  const char* types[] = {"body"};
  add_type_clause_qix_client_request(r, "alpha", types, 1, nullptr, 0, 1);
  set_range_qix_client_request(r, 0, to);
  return r;
}

// The NB_DOC of an "alpha" search through c (-1 when it failed): which index answered.
int32_t alpha_hits(qix_client* c, qix_client_reply* reply) {
  qix_client_request* r = alpha_request(0);
  int32_t got = search_qix_client(reply, r, c);
  free_qix_client_request(r, 0);
  return got < 0 ? -1 : (int32_t)reply->nb_doc;
}

std::string server_line(const server_process& s) { return "127.0.0.1:" + std::to_string(s.port) + "\n"; }

// A client over a server list file of the given text.
qix_client* client_of_list(const scratch_dir& dir, const std::string& text, uint32_t timeout_us) {
  std::string path = dir.path + "/servers";
  EXPECT_TRUE(write_file_text(path, text));
  qix_client* c = load_server_list_qix_client(path.c_str());
  set_timeout_qix_client(c, timeout_us);
  return c;
}

// True once (within 20 s) every byte sent on sock has left it and none waits
// unread at the server's end: only a worker reads a request (the watcher only
// looks), so a worker has taken all that was sent.
bool taken_by_worker(const server_process& server, int sock) {
  for (int i = 0; i < 800; i++) {
    int unsent = -1;
    if (ioctl(sock, SIOCOUTQ, &unsent) == 0 && unsent == 0 && server_end_unread(server.port, sock) == 0) return true;
    pause_ms(25);
  }
  return false;
}

// A connection of the test's own that holds a `-thread 1` server's only
// worker: it sends half a request line, which the worker waits to complete
// (for the server's line time-out, 10 s), so every later request waits
// unanswered in the server's queue.
struct held_worker {
  int sock = -1;
  explicit held_worker(server_process& server) {
    sock = skt_open("127.0.0.1", server.port);
    EXPECT_GE(sock, 0);
    // Answered: the server has taken this connection.
    EXPECT_EQ(skt_send_string(sock, "PING ENDRQ\n"), 1);
    d_string_holder line;
    EXPECT_EQ(skt_read_line_with_timeout(line.s, sock, 20000000), 1);
    EXPECT_EQ(line.text(), "ping_version=1");
    EXPECT_EQ(skt_read_line_with_timeout(line.s, sock, 20000000), 1);
    // A half line keeps no worker: the watcher waits for its end. A line
    // longer than what it waits for goes to the worker, which then waits for
    // the rest of it.
    std::string part = "PING " + std::string(70000, 'x');
    EXPECT_EQ(skt_send_string(sock, part.c_str()), 1);
    // Once the worker has read all of it, it waits for the rest.
    EXPECT_TRUE(taken_by_worker(server, sock));
  }
  void release() {
    if (sock >= 0) close(sock);
    sock = -1;
  }
  ~held_worker() { release(); }
};

TEST(QixClientProcess, HostileValuesReachNoServer) {
  capture_errors errors;
  ASSERT_TRUE(small_index().built);
  server_process server(index_options(small_index().prefix, {"-thread", "1"}), false);
  ASSERT_GT(server.wait_port(), 0) << file_text(server.err_path);
  held_worker held(server);
  const int held_fds = server.fd_count();
  ASSERT_EQ(established_at(server.port), 1u);

  scratch_dir dir;
  qix_client* c = client_of_list(dir, server_line(server), 20000000);
  qix_client_reply* reply = new_qix_client_reply();
  struct row {
    const char* name;
    void (*fill)(qix_client_request*);
  };
  const row rows[] = {
      {"CR LF in index prefix", [](qix_client_request* r) { set_d_string(r->index_prefix, "ix\r\nPING ENDRQ"); }},
      {"NUL in index prefix", [](qix_client_request* r) { set_n_d_string(r->index_prefix, "ix\0/etc", 7); }},
      {"quote in session key", [](qix_client_request* r) { set_d_string(r->session_key, "k\" FROM=0"); }},
      {"closing brace in sort expression",
       [](qix_client_request* r) { set_d_string(r->sort_expression, "date} ENDRQ"); }},
      {"unbalanced bsearch query", [](qix_client_request* r) { set_bsearch_query_qix_client_request(r, "a} X={b"); }},
  };
  for (const row& hostile : rows) {
    qix_client_request* r = alpha_request(9);
    hostile.fill(r);
    EXPECT_EQ(search_qix_client(reply, r, c), -4) << hostile.name;
    EXPECT_STREQ(reply->error_text->buf, "INVALID REQUEST") << hostile.name;
    free_qix_client_request(r, 0);
  }
  EXPECT_EQ(send_request_qix_client(reply, "PING ENDRQ\rGETDOC /etc/passwd", c), -4);
  EXPECT_EQ(send_request_qix_client(reply, "PING ENDRQ\nPING ENDRQ", c), -4);
  d_string_holder doc;
  EXPECT_EQ(get_doc_qix_client(doc.s, "page.txt\nPING ENDRQ", c), 0);
  // Not one connection reached the server, and it reported nothing.
  EXPECT_EQ(not_yet_accepted(server.port), 0);
  EXPECT_EQ(established_at(server.port), 1u);
  EXPECT_EQ(server.fd_count(), held_fds);
  EXPECT_EQ(file_text(server.err_path), "");

  // The probe sees a connection when one is made: a valid request waits
  // unanswered in the queue and fails when the client's time-out runs out.
  set_timeout_qix_client(c, 300000);
  EXPECT_EQ(alpha_hits(c, reply), -1);
  EXPECT_STREQ(reply->error_text->buf, "SOCKET ERROR");
  EXPECT_TRUE(server.fds_back_to(held_fds + 1)) << server.fd_count();
  held.release();
  set_timeout_qix_client(c, 20000000);
  EXPECT_EQ(alpha_hits(c, reply), SMALL_HITS);
  EXPECT_EQ(file_text(server.err_path), "");
  free_qix_client_reply(reply, 0);
  free_qix_client(c, 0);
  EXPECT_EQ(server.stop(), 0);
}

TEST(QixClientProcess, ServerListAlternatesAndSkipsClosedPorts) {
  capture_errors errors;
  ASSERT_TRUE(small_index().built && other_index().built);
  server_process small(index_options(small_index().prefix), false), other(index_options(other_index().prefix), false);
  ASSERT_GT(small.wait_port(), 0) << file_text(small.err_path);
  ASSERT_GT(other.wait_port(), 0) << file_text(other.err_path);
  scratch_dir dir;
  qix_client* c = client_of_list(dir, server_line(small) + "\r\n" + server_line(other), 20000000);
  ASSERT_EQ(c->server_count, 2u);
  qix_client_reply* reply = new_qix_client_reply();
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; i++) seen.push_back(alpha_hits(c, reply));
  // Which server comes first depends on the clock; then they take turns.
  ASSERT_TRUE(seen[0] == SMALL_HITS || seen[0] == OTHER_HITS) << seen[0];
  EXPECT_NE(seen[1], seen[0]);
  EXPECT_TRUE(seen[1] == SMALL_HITS || seen[1] == OTHER_HITS) << seen[1];
  EXPECT_EQ(seen[2], seen[0]);
  EXPECT_EQ(seen[3], seen[1]);
  // Not kept: each reply's connection was closed.
  EXPECT_EQ(c->connections[0], -1);
  EXPECT_EQ(c->connections[1], -1);

  // One port closed: every request goes to the other server.
  EXPECT_EQ(other.stop(), 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(alpha_hits(c, reply), SMALL_HITS) << i;
  // Both closed: refused before the time-out (20 s) would end the attempt.
  EXPECT_EQ(small.stop(), 0);
  uint64_t started = clock_ms();
  EXPECT_EQ(alpha_hits(c, reply), -1);
  EXPECT_STREQ(reply->error_text->buf, "NO SERVER CONNECTION");
  EXPECT_LT(clock_ms() - started, 20000u);
  free_qix_client(c, 0);

  // A list of blank lines names no server: refused, naming the file; a
  // client without servers answers -1 with nothing tried.
  errors.clear();
  const std::string blank = dir.path + "/servers";
  ASSERT_TRUE(write_file_text(blank, "\n\r\n"));
  EXPECT_EQ(load_server_list_qix_client(blank.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, blank + ": no server in the list"));
  errors.clear();
  c = new_qix_client();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->server_count, 0u);
  EXPECT_EQ(alpha_hits(c, reply), -1);
  EXPECT_STREQ(reply->error_text->buf, "NO SERVER CONNECTION");
  EXPECT_EQ(c->last_server, -1);
  free_qix_client(c, 0);
  free_qix_client_reply(reply, 0);
}

// Kept connections, ping and the term-information reply of one server.
TEST(QixClientProcess, KeptConnectionPingAndIsearch) {
  capture_errors errors;
  ASSERT_TRUE(small_index().built);
  server_process server(index_options(small_index().prefix), false);
  ASSERT_GT(server.wait_port(), 0) << file_text(server.err_path);
  scratch_dir dir;
  qix_client* c = client_of_list(dir, server_line(server), 20000000);
  set_keep_connections_qix_client(c, 1);
  qix_client_reply* reply = new_qix_client_reply();
  ASSERT_EQ(alpha_hits(c, reply), SMALL_HITS);
  int32_t kept = c->connections[0];
  ASSERT_GE(kept, 0);
  for (int i = 0; i < 3; i++) EXPECT_EQ(alpha_hits(c, reply), SMALL_HITS);
  EXPECT_EQ(ping_qix_client(reply, c), 1);
  // One connection served them all, on both ends.
  EXPECT_EQ(c->connections[0], kept);
  EXPECT_EQ(established_at(server.port), 1u);

  // The term information is complete at "END_INFO": the client returns at
  // once, although the server keeps the connection open for the next request.
  qix_client_request* r = new_qix_client_request();
  set_isearch_terms_qix_client_request(r, "alpha,beta,absent");
  uint64_t started = clock_ms();
  EXPECT_EQ(search_qix_client(reply, r, c), 0);
  EXPECT_LT(clock_ms() - started, 20000u);  // before the client's time-out
  d_string_holder info;
  get_term_info_qix_client_reply(info.s, reply);
  EXPECT_EQ(info.text(), "alpha,2\nbeta,1\nabsent,0\n");
  free_qix_client_request(r, 0);
  EXPECT_EQ(alpha_hits(c, reply), SMALL_HITS);
  free_qix_client_reply(reply, 0);
  free_qix_client(c, 0);
  EXPECT_EQ(server.stop(), 0);
}

// A server killed while it writes a large reply: "SOCKET ERROR" as soon as
// the connection ends, the documents that arrived whole are kept, and the
// next requests go to the other server.
TEST(QixClientProcess, ServerKilledWhileWritingAReply) {
  capture_errors errors;
  ASSERT_TRUE(small_index().built && large_index().built);
  server_process small(index_options(small_index().prefix), false), large(index_options(large_index().prefix), false);
  ASSERT_GT(small.wait_port(), 0) << file_text(small.err_path);
  ASSERT_GT(large.wait_port(), 0) << file_text(large.err_path);
  scratch_dir dir;
  qix_client* c = client_of_list(dir, server_line(small) + server_line(large), 30000000);
  qix_client_reply* reply = new_qix_client_reply();
  // Make the large server the next one.
  if (alpha_hits(c, reply) == (int32_t)LARGE_DOCS) {
    ASSERT_EQ(alpha_hits(c, reply), SMALL_HITS);
  }

  qix_client_request* all = alpha_request((int32_t)LARGE_DOCS - 1);
  int32_t result = 0;
  uint64_t took = 0;
  std::thread asking([&] {
    uint64_t started = clock_ms();
    result = search_qix_client(reply, all, c);
    took = clock_ms() - started;
  });
  // The reply is far larger than the socket buffers, so the server's thread
  // stays inside its send while the client reads; it is killed there.
  bool caught = false;
  for (uint64_t end = clock_ms() + 60000; !caught && clock_ms() < end;) {
    if (large.sending()) {
      large.kill_now();
      caught = true;
    } else {
      pause_ms(1);
    }
  }
  if (!caught) large.kill_now();
  asking.join();
  ASSERT_TRUE(caught) << "the server was never seen sending";
  EXPECT_EQ(result, -3);
  EXPECT_STREQ(reply->error_text->buf, "SOCKET ERROR");
  EXPECT_LT(took, 30000u);
  EXPECT_EQ(reply->nb_doc, LARGE_DOCS);
  ASSERT_GE(reply->document_count, 1u);
  EXPECT_LT(reply->document_count, LARGE_DOCS);
  // Every block but the last arrived whole; the last may be cut.
  for (uint32_t i = 0; i < reply->document_count; i++) {
    d_string_holder url, block;
    ASSERT_EQ(get_doc_value_qix_client_reply(reply, i, "url", url.s), 1) << i;
    ASSERT_EQ(url.text()[0], 'L') << i;
    size_t n = (size_t)atoi(url.text().c_str() + 1);
    get_doc_qix_client_reply(block.s, reply, i);
    if (i + 1 < reply->document_count) {
      EXPECT_NE(block.text().find(large_info(n) + "\n"), std::string::npos) << i;
    }
  }
  EXPECT_EQ(c->connections[1], -1);
  free_qix_client_request(all, 0);
  for (int i = 0; i < 2; i++) EXPECT_EQ(alpha_hits(c, reply), SMALL_HITS) << i;
  free_qix_client_reply(reply, 0);
  free_qix_client(c, 0);
  EXPECT_EQ(small.stop(), 0);
}

// A request line longer than what the watcher waits for reaches the worker
// however its pieces arrive: a piece that comes while the watcher looks at
// the ones before must not be taken as already seen, which would leave the
// line unread until its time-out. Each round's line is taken by the only
// worker, and ending the connection frees it for the next round.
TEST(QixClientProcess, LongLinesInPiecesReachTheWorker) {
  capture_errors errors;
  ASSERT_TRUE(small_index().built);
  server_process server(index_options(small_index().prefix, {"-thread", "1"}), false);
  ASSERT_GT(server.wait_port(), 0) << file_text(server.err_path);
  const std::string line = "PING " + std::string(70000, 'x');
  for (size_t first : {1000, 32768, 40000, 65535}) {
    for (int round = 0; round < 12; round++) {
      int sock = connect_to(server.port);
      ASSERT_GE(sock, 0);
      ASSERT_TRUE(send_text(sock, line.substr(0, first)));
      ASSERT_TRUE(send_text(sock, line.substr(first)));
      EXPECT_TRUE(taken_by_worker(server, sock)) << first << " " << round;
      close(sock);
    }
  }
  EXPECT_EQ(ask(server.port, "PING ENDRQ"), "ping_version=1\nOK\n");
  EXPECT_EQ(file_text(server.err_path), "");
  EXPECT_EQ(server.stop(), 0);
}

// A server that takes the connection but never answers: "SOCKET ERROR" once
// the time-out runs out, and the server serves again afterwards.
TEST(QixClientProcess, SilentServersGiveSocketErrorWithinTheTimeout) {
  capture_errors errors;
  ASSERT_TRUE(small_index().built);
  server_process server(index_options(small_index().prefix, {"-thread", "1"}), false);
  ASSERT_GT(server.wait_port(), 0) << file_text(server.err_path);
  scratch_dir dir;
  // The short time-out only for the silent server: a loaded machine may take
  // longer than it to answer a live one.
  qix_client* c = client_of_list(dir, server_line(server), 20000000);
  qix_client_reply* reply = new_qix_client_reply();
  ASSERT_EQ(alpha_hits(c, reply), SMALL_HITS);
  struct row {
    const char* name;
    void (*silence)(server_process&, held_worker*&);
    void (*resume)(server_process&, held_worker*&);
  };
  const row rows[] = {
      {"stopped by SIGSTOP", [](server_process& s, held_worker*&) { kill(s.pid, SIGSTOP); },
       [](server_process& s, held_worker*&) { kill(s.pid, SIGCONT); }},
      {"its only worker busy", [](server_process& s, held_worker*& h) { h = new held_worker(s); },
       [](server_process&, held_worker*& h) {
         delete h;
         h = nullptr;
       }},
  };
  for (const row& r : rows) {
    held_worker* held = nullptr;
    r.silence(server, held);
    set_timeout_qix_client(c, 500000);
    uint64_t started = clock_ms();
    EXPECT_EQ(alpha_hits(c, reply), -1) << r.name;
    EXPECT_STREQ(reply->error_text->buf, "SOCKET ERROR") << r.name;
    EXPECT_LT(clock_ms() - started, wait_bound_ms(500)) << r.name;
    EXPECT_EQ(c->connections[0], -1) << r.name;
    r.resume(server, held);
    set_timeout_qix_client(c, 20000000);
    EXPECT_EQ(alpha_hits(c, reply), SMALL_HITS) << r.name;
  }
  free_qix_client_reply(reply, 0);
  free_qix_client(c, 0);
  EXPECT_EQ(server.stop(), 0);
}

TEST(QixClientProcess, GetdocServesFilesUnderTheDocumentRoot) {
  capture_errors errors;
  ASSERT_TRUE(small_index().built);
  scratch_dir root, outside;
  ASSERT_TRUE(write_file_text(root.path + "/page.txt", "line one\nline two"));
  ASSERT_TRUE(write_file_text(outside.path + "/secret.txt", "not served"));
  server_process server(index_options(small_index().prefix, {"-document_root", root.path}), false);
  ASSERT_GT(server.wait_port(), 0) << file_text(server.err_path);
  scratch_dir dir;
  qix_client* c = client_of_list(dir, server_line(server), 20000000);
  struct row {
    std::string url;
    const char* text;  // what comes back; "" for a file not served
  } rows[] = {
      {"page.txt", "line one\nline two\n"},
      {root.path + "/page.txt", "line one\nline two\n"},
      {"missing.txt", ""},
      {outside.path + "/secret.txt", ""},
      {"../" + outside.path.substr(5) + "/secret.txt", ""},
  };
  // The server ends the connection after the end marker, which has no line
  // end: that end completes the reply at once, and the connection is not kept.
  set_keep_connections_qix_client(c, 1);
  for (const row& r : rows) {
    d_string_holder out;
    uint64_t started = clock_ms();
    EXPECT_EQ(get_doc_qix_client(out.s, r.url.c_str(), c), 1) << r.url;
    EXPECT_EQ(out.text(), r.text) << r.url;
    EXPECT_LT(clock_ms() - started, 20000u) << r.url;  // before the client's time-out
    EXPECT_EQ(c->connections[0], -1) << r.url;
  }
  qix_client_reply* reply = new_qix_client_reply();
  EXPECT_EQ(ping_qix_client(reply, c), 1);
  free_qix_client_reply(reply, 0);
  free_qix_client(c, 0);
  EXPECT_EQ(server.stop(), 0);
}

// The same requests run in-process over the same index give the reply
// records the server process gives.
TEST(QixClientProcess, LocalRunGivesTheServersReplies) {
  capture_errors errors;
  ASSERT_TRUE(small_index().built);
  server_process server(index_options(small_index().prefix), false);
  ASSERT_GT(server.wait_port(), 0) << file_text(server.err_path);
  qix* x = load_index(small_index().prefix);
  ASSERT_NE(x, nullptr);
  qix_protocol_handler* h = new_protocol_handler_qix();
  ASSERT_NE(h, nullptr);
  qix_query_context* state = new_query_context_qix();
  qix_client* remote = new_qix_client();
  add_server_qix_client(remote, "127.0.0.1", server.port);
  set_timeout_qix_client(remote, 20000000);
  qix_client_reply* reply = new_qix_client_reply();

  std::vector<std::string> requests;
  d_string_holder text;
  for (int32_t to : {0, 9}) {
    qix_client_request* r = alpha_request(to);
    set_sort_qix_client_request(r, 1);
    set_bln_disp_qix_client_request(r, 1);
    write_request_qix_client(text.s, r);
    requests.push_back(text.text());
    free_qix_client_request(r, 0);
  }
  qix_client_request* b = new_qix_client_request();
  set_bsearch_query_qix_client_request(b, "^alpha^");
  set_sort_qix_client_request(b, 1);
  set_bln_disp_qix_client_request(b, 1);
  write_request_qix_client(text.s, b);
  requests.push_back(text.text());
  free_qix_client_request(b, 0);
  requests.push_back("FSEARCH FROM=1 TO=9 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 TYPE=\"body\" "
                     "QUERY=\"absent\" ENDTYPE ENDRQ");
  requests.push_back("PING ENDRQ");

  size_t with_documents = 0;
  for (const std::string& r : requests) {
    SCOPED_TRACE(r);
    int32_t from_server = send_request_qix_client(reply, r.c_str(), remote);
    std::string server_text = qix_client_test::reply_text(reply);
    std::string server_error = reply->error_text->buf;
    int32_t in_process = search_local_qix_client(reply, h, r.c_str(), x, state, 1);
    EXPECT_EQ(in_process, from_server);
    EXPECT_EQ(qix_client_test::reply_text(reply), server_text);
    EXPECT_EQ(reply->error_text->buf, server_error);
    with_documents += in_process > 0;
  }
  // The comparison is not of empty replies only.
  EXPECT_GE(with_documents, 2u);
  free_qix_client_reply(reply, 0);
  free_qix_client(remote, 0);
  free_query_context_qix(state, 0);
  free_protocol_handler_qix(h, 0);
  rm_qix(x, 0);
  EXPECT_EQ(server.stop(), 0);
}

// A request that is executed but gets no reply at all (a related-document
// search writes none) ends its connection, so that a client learns at once
// that nothing will come rather than when its time-out runs out, and the
// server goes on answering new connections. A request refused before it runs
// (here a boolean query that does not parse: operator words are not terms)
// keeps the connection, and the next line on it is answered.
TEST(QixClientProcess, ExecutedRequestWithoutReplyEndsItsConnection) {
  capture_errors errors;
  ASSERT_TRUE(small_index().built);
  server_process server(index_options(small_index().prefix));
  ASSERT_GT(server.port, 0) << file_text(server.err_path);
  const std::string executed = "RELDOC INDEX_PREFIX=\"" + small_index().prefix +
                               "\" FROM=0 TO=9 FROMDATE=0 TODATE=99999999 BOOL_FIELD=\"url/1/s1\" QUERY_FIELD=\"url\" "
                               "QUERY=\"s1\" ENDRQ";
  const std::string refused = "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=1 "
                              "QUERY={alpha OR beta} ENDRQ";
  qix* x = load_index(small_index().prefix);
  ASSERT_NE(x, nullptr);
  qix_protocol_handler* h = new_protocol_handler_qix();
  qix_query_context* state = new_query_context_qix();
  qix_client_reply* reply = new_qix_client_reply();
  // Both fail in-process as well: neither gives a reply to read.
  for (const std::string& r : {executed, refused})
    EXPECT_EQ(search_local_qix_client(reply, h, r.c_str(), x, state, 1), -3) << r;

  // The server ends no idle connection by itself: the end seen here is the
  // one after the request.
  int s = connect_to(server.port);
  ASSERT_GE(s, 0);
  ASSERT_TRUE(send_text(s, executed + "\n"));
  EXPECT_EQ(read_reply(s, 15000), "");
  EXPECT_TRUE(closed_by_peer(s, 100));
  close(s);
  s = connect_to(server.port);
  ASSERT_GE(s, 0);
  ASSERT_TRUE(send_text(s, refused + "\n"));
  EXPECT_EQ(read_reply(s, 15000), "NB_DOC=0\nALERT=ERROR\nrequest could not be prepared\nEND_ALERT\nOK\n");
  ASSERT_TRUE(send_text(s, "PING ENDRQ\n"));
  EXPECT_EQ(read_reply(s, 15000), "ping_version=1\nOK\n");
  close(s);

  // The client, with a long time-out: the end still comes at once.
  qix_client* c = new_qix_client();
  add_server_qix_client(c, "127.0.0.1", server.port);
  set_timeout_qix_client(c, 60000000);
  EXPECT_EQ(send_request_qix_client(reply, executed.c_str(), c), -3);
  EXPECT_STREQ(reply->error_text->buf, "SOCKET ERROR");
  EXPECT_EQ(ask(server.port, "PING ENDRQ"), "ping_version=1\nOK\n");
  EXPECT_EQ(alpha_hits(c, reply), SMALL_HITS);

  free_qix_client(c, 0);
  free_qix_client_reply(reply, 0);
  free_query_context_qix(state, 0);
  free_protocol_handler_qix(h, 0);
  rm_qix(x, 0);
  EXPECT_EQ(server.stop(), 0) << file_text(server.err_path);
}

// As a host drives it: a client keeping connections to two server processes
// and freed with both open leaves no descriptor behind, and both servers see
// their connection end.
TEST(QixClientProcess, EntryTableClientFreedClosesItsConnections) {
  capture_errors errors;
  ASSERT_TRUE(small_index().built && other_index().built);
  server_process small(index_options(small_index().prefix), false), other(index_options(other_index().prefix), false);
  ASSERT_GT(small.wait_port(), 0) << file_text(small.err_path);
  ASSERT_GT(other.wait_port(), 0) << file_text(other.err_path);
  auto new_client = slot_fn<qix_client* (*)()>(2623);
  auto add_server = slot_fn<void (*)(qix_client*, const char*, int32_t)>(2813);
  auto keep = slot_fn<void (*)(qix_client*, uint32_t)>(2817);
  auto set_timeout = slot_fn<void (*)(qix_client*, uint32_t)>(2818);
  auto send_request = slot_fn<int32_t (*)(qix_client_reply*, const char*, qix_client*)>(2950);
  auto ping = slot_fn<int32_t (*)(qix_client_reply*, qix_client*)>(2948);
  auto free_client = slot_fn<void (*)(qix_client*, int32_t)>(2751);
  auto new_reply = slot_fn<qix_client_reply* (*)()>(2625);
  auto free_reply = slot_fn<void (*)(qix_client_reply*, int32_t)>(2753);

  const int before = own_fd_count();
  qix_client* c = new_client();
  add_server(c, "127.0.0.1", small.port);
  add_server(c, "127.0.0.1", other.port);
  keep(c, 1);
  set_timeout(c, 20000000);
  qix_client_reply* reply = new_reply();
  const char* alpha = "FSEARCH FROM=0 TO=0 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" "
                      "QUERY=\"alpha\" WEIGHT=1 ENDTYPE ENDRQ";
  EXPECT_EQ(send_request(reply, alpha, c), 1);
  EXPECT_EQ(ping(reply, c), 1);
  EXPECT_EQ(send_request(reply, alpha, c), 1);
  EXPECT_EQ(own_fd_count(), before + 2);
  EXPECT_EQ(established_at(small.port), 1u);
  EXPECT_EQ(established_at(other.port), 1u);
  free_client(c, 0);
  free_reply(reply, 0);
  EXPECT_EQ(own_fd_count(), before);
  bool ended = false;
  for (int i = 0; i < 400 && !ended; i++) {
    ended = established_at(small.port) == 0 && established_at(other.port) == 0;
    if (!ended) pause_ms(25);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(small.stop(), 0);
  EXPECT_EQ(other.stop(), 0);
}

}  // namespace
