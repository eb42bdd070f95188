/*
 * Tests a client that writes search requests as one line of text, sends them to one of several
 * index servers and reads the replies line by line. The writer tests fill a request through its
 * setters, compare the exact text, and feed many of those texts to the request parser to check
 * that both sides agree on the language. The reply tests run the reader over memory or a socket
 * pair, and the network tests run it against line_server, a small loopback server on its own
 * thread. Results share one convention: zero or more is a document count, while -1, -3 and -4
 * stand for no server, a broken reply and a refused request.
 */
#include "search/serve/protocol/qix_client.h"

#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "search/query/request/protocol_parsed.h"
#include "search/query/request/request_language.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "net/conn/sc_server_conn.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "counting_hooks.h"
#include "entry_fixture.h"
#include "test_support.h"

namespace {

// Built once, on first use, and shared by every later parses() call. The static takes its own
// reference on the parser before the context it was built with is released, and never gives it up.
// If construction fails, the null result is kept too, since the initializer runs only once.
qy* request_parser() {
  static qy* parser = [] {
    qy_context* c = new_qy_context();
    qy* p = new_request_parser_qix(new_protocol_lexer_qix(c), c);
    if (p) p->refcount++;
    free_qy_context(c, 0);
    return p;
  }();
  return parser;
}

// Uses a fresh record and run context for each line, so nothing carries over from one parse to the
// next. Only the parser's status is returned, with 1 as the value callers expect for success; the
// parsed fields themselves are not compared.
uint32_t parses(const std::string& line) {
  qix_protocol_parsed_obj* record = new_qix_protocol_parsed_obj();
  qlex_run_context* rc = new_qlex_run_context();
  uint32_t ok = parse_str_qy(record, line.c_str(), request_parser(), rc);
  free_qlex_run_context(rc, 0);
  free_qix_protocol_parsed_obj(record, 0);
  return ok;
}

std::string written(qix_client_request* r) {
  d_string_holder out;
  write_request_qix_client(out.s, r);
  return out.text();
}

TEST(QixClientWriter, RequestTexts) {
  capture_errors errors;
  const char* types[] = {"news", "blog"};
  const char* bterms[] = {"lang:fr"};
  const char* fields[] = {"title"};
  uint32_t codes[] = {3};
  // The rows hold plain function pointers, which only lambdas without captures convert to.
  struct row {
    const char* name;
    void (*fill)(qix_client_request*);
    const char* text;
    bool parses;
  };
  // Static so that the lambdas below can name it without a capture; a local array would need one,
  // and the rows would no longer compile.
  static const char* t1[] = {"news"};
  const row rows[] = {
      {"fresh fsearch", [](qix_client_request* r) { add_type_clause_qix_client_request(r, "cat", t1, 1, nullptr, 0, 1); },
       "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"news\" QUERY=\"cat\" WEIGHT=1 ENDTYPE ENDRQ",
       true},
      {"quote as caret", [](qix_client_request* r) { add_type_clause_qix_client_request(r, "a\"b", t1, 1, nullptr, 0, 2); },
       "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"news\" QUERY=\"a^b\" WEIGHT=2 ENDTYPE ENDRQ",
       true},
      {"bsearch", [](qix_client_request* r) { set_bsearch_query_qix_client_request(r, "cat AND dog"); },
       "BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 QUERY={cat AND dog} ENDRQ", true},
      {"isearch", [](qix_client_request* r) { set_isearch_terms_qix_client_request(r, "cat dog"); },
       "ISEARCH TERMS=\"cat dog\" ENDRQ", true},
      {"concordance and relevance",
       [](qix_client_request* r) {
         // The last argument, 100000000, leaves no CCD_MAX_LINES_PER_WORD clause in the expected
         // text, whereas the 2 passed in OlderDialectAndFullRequestParses does write one.
         set_concordance_qix_client_request(r, 1, 80, 3, 100000000);
         // Once relevance is set, weights of zero are still written out, as in POSITION:0, instead
         // of being dropped.
         set_relevance_qix_client_request(r, 1, 2, 0, 0, 0);
         set_bsearch_query_qix_client_request(r, "x");
       },
       "BSEARCH REL=COSINE:1,PROXIMITY:2,POSITION:0,DENSITY:0,FRESHNESS:0 CCD_DISP=1 CCD_LINE_WIDTH=80 "
       "CCD_MAX_LINES=3 FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 QUERY={x} ENDRQ",
       true},
  };
  for (const row& c : rows) {
    qix_client_request* r = new_qix_client_request();
    c.fill(r);
    std::string text = written(r);
    EXPECT_EQ(text, c.text) << c.name;
    if (c.parses) {
      EXPECT_EQ(parses(text), 1u) << c.name << ": " << text;
    }
    free_qix_client_request(r, 0);
  }
  qix_client_request* r = new_qix_client_request();
  reset_qix_client_request(r);
  // A reset record does not match a fresh one: its TODATE is 30000000, where the fresh records
  // above write 99999999. The rest of this test goes on with the reset record, so its long
  // expected text carries the lower date.
  EXPECT_NE(written(r).find("FROMDATE=0 TODATE=30000000 "), std::string::npos);
  // Every optional clause in its place.
  set_d_string(r->index_prefix, "idx");
  set_d_string(r->session_key, "k1");
  add_field_weight_qix_client_request(r, "title", 3);
  add_field_weight_qix_client_request(r, "body", 1);
  // Each of the three trailing values is preceded by a flag. The first two are on and give
  // LOC_X=1.000000 and LOC_Y=2.000000; the third is off and leaves no text. The leading 5.5
  // becomes MAX_DIST_FROM_LOC.
  set_location_qix_client_request(r, 5.5f, 1, 1.0f, 1, 2.0f, 0, 0.0f);
  const char* nf[] = {"lang"};
  const char* nv[] = {"fr"};
  // Field and value are joined into one term, with each character of the value written as x and
  // its decimal code: "fr" is 102 and 114, so the term is xybt-lang-x102x114. The "lang:fr" given
  // to the type clause below must come out the same.
  add_normbool_group_qix_client_request(r, 1, nf, nv);
  set_bln_lists_sorted_qix_client_request(r, fields, 1, codes, 5);
  add_type_clause_qix_client_request(r, "q", types, 2, bterms, 1, 1);
  // The order of clauses belongs to the writer, not to the calls: BLNRTN stands before TYPE and
  // LOC_X before FIELD_WEIGHTS, although the location was set after the weights.
  EXPECT_EQ(written(r),
            "FSEARCH INDEX_PREFIX=\"idx\" SESSION_KEY=\"k1\" LOC_X=1.000000 LOC_Y=2.000000 "
            "MAX_DIST_FROM_LOC=5.500000 FIELD_WEIGHTS=\"title:3 body:1\" FROM=0 TO=9 FROMDATE=0 TODATE=30000000 "
            "SORT=0 NORMBOOL=\"xybt-lang-x102x114\" BLNDISP=0 BLNRTN=\"xybt-title\" BLNSORT=3 MAXBLN=5 "
            "TYPE=\"news\",\"blog\" QUERY=\"q\" BTERM=\"xybt-lang-x102x114\" WEIGHT=1 ENDTYPE ENDRQ");
  // A term list whose values all encode to nothing is left out.
  reset_qix_client_request(r);
  const char* empty_terms[] = {"lang:  "};
  set_bsearch_terms_qix_client_request(r, empty_terms, 1, empty_terms, 1);
  EXPECT_EQ(r->bsearch_terms->len, 0u);
  free_qix_client_request(r, 0);
  EXPECT_TRUE(errors.empty());
}

// Each row puts a character into a value that would end its clause or the request line early. The
// search must then return -4 without picking a server, because the servers read requests line by
// line and would take the remainder as further clauses or another request.
TEST(QixClientWriter, HostileValuesSendNothing) {
  capture_errors errors;
  struct row {
    const char* name;
    void (*fill)(qix_client_request*);
  };
  // Counting braces would not catch the bsearch row: "a} X={b" has one of each, but closes before
  // it opens. A properly nested query such as "cat {x}" is accepted in a later test.
  const row rows[] = {
      {"line end in index prefix", [](qix_client_request* r) { set_d_string(r->index_prefix, "a\nFSEARCH"); }},
      {"quote in session key", [](qix_client_request* r) { set_d_string(r->session_key, "k\" X=1"); }},
      {"brace in sort expression", [](qix_client_request* r) { set_d_string(r->sort_expression, "a} ENDRQ"); }},
      {"unbalanced bsearch query", [](qix_client_request* r) { set_bsearch_query_qix_client_request(r, "a} X={b"); }},
      {"bare brace in constraint", [](qix_client_request* r) { set_bln_constraints_qix_client_request(r, "a}"); }},
      {"quote in concept", [](qix_client_request* r) {
         const char* c[] = {"x\""};
         set_concept_return_qix_client_request(r, c, 1, 1);
       }},
  };
  qix_client* client = new_qix_client();
  // The list must not be empty, or the searches could end in -1 for want of a server and the -4
  // would prove nothing.
  add_server_qix_client(client, "127.0.0.1", 1);  // never reached
  qix_client_reply* reply = new_qix_client_reply();
  for (const row& c : rows) {
    qix_client_request* r = new_qix_client_request();
    c.fill(r);
    EXPECT_EQ(search_qix_client(reply, r, client), -4) << c.name;
    EXPECT_STREQ(reply->error_text->buf, "INVALID REQUEST") << c.name;
    free_qix_client_request(r, 0);
  }
  EXPECT_EQ(client->last_server, -1);  // no server was chosen
  // Text handed over ready-made is held to the same rule as a written request, so a second line
  // inside it is refused. get_doc_qix_client reports the refusal as 0, since its result only says
  // whether a document was fetched.
  EXPECT_EQ(send_request_qix_client(reply, "PING ENDRQ\nGETDOC x", client), -4);
  d_string_holder out;
  EXPECT_EQ(get_doc_qix_client(out.s, "u\nPING", client), 0);
  EXPECT_EQ(client->last_server, -1);
  free_qix_client_reply(reply, 0);
  free_qix_client(client, 0);
}

// A clause whose scratch string cannot be had refuses the request (reported) rather than
// crashing or sending the request without the clause.
TEST(QixClientWriter, ClausesWithoutMemoryRefuseTheRequest) {
  capture_errors errors;
  static const char* bt[] = {"body:cat"};
  static const char* nbt[] = {"body:dog"};
  static const char* f[] = {"lang"};
  static const char* v[] = {"en"};
  static const char* types[] = {"T"};
  struct row {
    const char* name;
    void (*fill)(qix_client_request*);
  };
  const row rows[] = {
      {"type clause terms",
       [](qix_client_request* r) { add_type_clause_qix_client_request(r, "q", types, 1, bt, 1, 1); }},
      {"bsearch terms", [](qix_client_request* r) { set_bsearch_terms_qix_client_request(r, bt, 1, nbt, 1); }},
      {"nbterm values", [](qix_client_request* r) { set_nbterm_values_qix_client_request(r, 1, f, v); }},
      {"normbool group", [](qix_client_request* r) { add_normbool_group_qix_client_request(r, 1, f, v); }},
  };
  set_error_handler_mem([](uint32_t, const char*) {});  // the memory layer's own report stays quiet
  for (const row& c : rows) {
    // The text written with memory available is the yardstick for the runs below.
    qix_client_request* whole = new_qix_client_request();
    c.fill(whole);
    const std::string expected = written(whole);
    free_qix_client_request(whole, 0);
    bool finished = false;
    // Each round lets k allocations succeed and refuses those after it, so every allocation the
    // clause makes is in turn the first to fail. The loop ends with the first round in which
    // nothing was refused; the bound of 64 only stops a clause that would never get there, and the
    // check after the loop reports it.
    for (int64_t k = 0; k < 64 && !finished; k++) {
      errors.clear();
      qix_client_request* r = new_qix_client_request();
      // Room enough beforehand: only the clause's own scratch strings are refused.
      for (d_string* t : {r->query_part, r->bsearch_terms, r->normbool, r->nbterm_values})
        ASSERT_NE(reserve_d_string(t, 1024), 0);
      {
        // The hooks cover the setter alone. Creating, writing and checking the request allocate
        // normally, so a refusal can only come from the clause under test, and the refused count
        // has to be read before the scope closes.
        counting_hooks_scope hooks;
        counting_hooks::succeed_first = k;
        c.fill(r);
        finished = counting_hooks::refused == 0;
      }
      // Two outcomes are allowed: an accepted request with its complete text, or a refused one
      // with exactly one out of memory report. An accepted request that lacks the clause fails the
      // comparison.
      if (check_request_qix_client(r)) {
        EXPECT_EQ(written(r), expected) << c.name << " at " << k;
      } else {
        ASSERT_EQ(errors.size(), 1u) << c.name << " at " << k;
        EXPECT_EQ(errors[0], std::make_pair(2u, std::string("out of memory"))) << c.name << " at " << k;
      }
      free_qix_client_request(r, 0);
    }
    EXPECT_TRUE(finished) << c.name;
  }
  set_error_handler_mem(abort_on_error_mem);
}

TEST(QixClientReply, ReadsBlocksAlertsAndIncompleteReplies) {
  capture_errors errors;
  const std::string text =
      "NB_DOC=2\nNB_DOC_VAR=1.5\n\nurl=a\ntitle=A\nurl=b\ntitle=B\nALERT=BOOLEAN\nlang:fr 3\nlang:en 1\ntopic:x 2\n"
      "END_ALERT\nOK\n";
  qix_client_reply* reply = new_qix_client_reply();
  qix_line_source src;
  init_memory_line_source_qix_client(&src, text.data(), text.size());
  // The result is the number of document blocks found. A new url= line starts a new block, so the
  // two urls give 2, and the ALERT section is counted apart from them.
  EXPECT_EQ(read_reply_qix_client(&src, reply), 2);
  EXPECT_EQ(reply->nb_doc, 2u);
  EXPECT_FLOAT_EQ(reply->nb_doc_var, 1.5f);
  EXPECT_EQ(reply->alert_count, 1u);
  d_string_holder out;
  get_doc_qix_client_reply(out.s, reply, 1);
  EXPECT_EQ(out.text(), "url=b\ntitle=B\n");
  EXPECT_EQ(get_doc_value_qix_client_reply(reply, 0, "title", out.s), 1);
  EXPECT_EQ(out.text(), "A");
  // Names must match in full: "tit" is a prefix of "title" and finds nothing.
  EXPECT_EQ(get_doc_value_qix_client_reply(reply, 0, "tit", out.s), 0);
  d_strings* values = new_d_strings(4);
  int_array* counts = new_int_array(4);
  // Picks the alert lines whose field is "lang" and splits each into value and count: "lang:fr 3"
  // and "lang:en 1" fill both lists in parallel, and "topic:x 2" is passed over.
  EXPECT_EQ(get_bool_alert_values_qix_client_reply(values, counts, "lang", reply), 2);
  EXPECT_STREQ(get_d_strings(nullptr, values, 1), "en");
  EXPECT_EQ(get_int_array(counts, 0), 3);
  free_d_strings(values, 0);
  free_mem(counts->items);
  free_mem(counts);
  // Cut before "OK": -3, the documents read kept.
  std::string cut = text.substr(0, text.find("ALERT="));
  init_memory_line_source_qix_client(&src, cut.data(), cut.size());
  // The reply record is used again without a reset. Its count is 2 and not 4, which shows that
  // reading starts over instead of adding to the previous documents.
  EXPECT_EQ(read_reply_qix_client(&src, reply), -3);
  EXPECT_EQ(reply->document_count, 2u);
  EXPECT_STREQ(reply->error_text->buf, "SOCKET ERROR");
  free_qix_client_reply(reply, 0);
  int32_t v = 1234;
  // The expected values fit (v - 1000) / 10 with the fraction dropped: 1234 gives 23 and 1000
  // gives 0. The slot test at the end adds 2000, which gives 100.
  EXPECT_EQ(scaled_value_qix_client(&v), 23);
  v = 1000;
  EXPECT_EQ(scaled_value_qix_client(&v), 0);
}

TEST(QixClientReply, SocketSourceEndsAtPeerClose) {
  capture_errors errors;
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // The reply has no "OK" line, so only the close of this end tells the reader that nothing more
  // will come. Without it the read would have to wait for its time-out.
  std::thread writer([&] {
    const char* part = "url=a\r\nx=1\nurl=b\n";
    ASSERT_EQ(write(fds[1], part, strlen(part)), (ssize_t)strlen(part));
    close(fds[1]);
  });
  sc_server_conn_pool* pool = new_conn_pool_sc_server(4096);
  sc_server_conn* conn = get_conn_sc_server(pool, fds[0]);
  qix_line_source src;
  init_socket_line_source_qix_client(&src, conn, 2000000);
  qix_client_reply* reply = new_qix_client_reply();
  EXPECT_EQ(read_reply_qix_client(&src, reply), -3);
  writer.join();
  EXPECT_EQ(reply->document_count, 2u);
  d_string_holder out;
  get_doc_qix_client_reply(out.s, reply, 0);
  // The carriage return sent after "url=a" is gone: line ends are normalized to a single newline.
  EXPECT_EQ(out.text(), "url=a\nx=1\n");
  free_qix_client_reply(reply, 0);
  // The connection goes back to its pool before the pool is freed. The descriptor belongs to the
  // test, which closes it last, once nothing refers to it.
  release_conn_sc_server(conn);
  free_conn_pool_sc_server(pool);
  close(fds[0]);
}

TEST(QixClient, ServerListAndNoServer) {
  capture_errors errors;
  // A writable array, because mkstemp replaces the trailing X characters in place.
  char path[] = "/tmp/qix_client_list_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Covers a carriage return before the line end and an empty line; neither may add a server or
  // spoil a port, so the count is 2.
  const char* list = "a:7000\r\n\nb:7001\n";
  ASSERT_EQ(write(fd, list, strlen(list)), (ssize_t)strlen(list));
  close(fd);
  qix_client* c = load_server_list_qix_client(path);
  unlink(path);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->server_count, 2u);
  EXPECT_STREQ(get_first_host_qix_client(c), "a");
  EXPECT_EQ(get_first_port_qix_client(c), 7000);
  // Index 5 is past the end and must change nothing. Removing index 0 then moves "b" up to first
  // place.
  remove_server_qix_client(c, 5);
  remove_server_qix_client(c, 0);
  EXPECT_STREQ(get_first_host_qix_client(c), "b");
  free_qix_client(c, 0);
  // A list that cannot be read gives no client: the host learns why.
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(load_server_list_qix_client("/nonexistent/qix_list"), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unable to open /nonexistent/qix_list.")));
  errors.clear();
  qix_client* none = new_qix_client();
  qix_client_reply* reply = new_qix_client_reply();
  EXPECT_EQ(search_qix_client(reply, nullptr, none), -1);
  EXPECT_STREQ(reply->error_text->buf, "NO SERVER CONNECTION");
  EXPECT_EQ(none->last_server, -1);
  free_qix_client_reply(reply, 0);
  free_qix_client(none, 0);
}


// A loopback index server in a thread: answers each request line by its mode
// until stopped. Mode 0 answers in full, 1 sends part of a reply and hangs up,
// 2 never answers.
struct line_server {
  int32_t listener = -1;
  int32_t port = -1;
  int mode = 0;
  std::string name;
  // Atomic because the server thread writes the counters and reads the stop flag while the test
  // thread does the opposite.
  std::atomic<int> connections{0}, requests{0};
  std::atomic<bool> stop{false};
  std::thread thread;

  line_server(const char* n, int m) : mode(m), name(n) {
    // The listener is open before the thread starts and before the constructor returns, so a
    // client may connect at once. Port 0 lets the system pick a free port, which is then read back
    // for the test to use.
    listener = skt_open_loopback(4, 0);
    port = skt_local_port(listener);
    thread = std::thread([this] { run(); });
  }
  ~line_server() {
    // The flag must be set before the join, or run() would never end. The listener is closed only
    // after the join, so the thread cannot accept on a closed descriptor.
    stop = true;
    thread.join();
    skt_close(listener);
  }
  void serve(int32_t sock) {
    d_string* line = new_d_string(64);
    for (int i = 0; i < 100 && !stop; i++) {
      if (!skt_read_line_with_timeout(line, sock, 100000)) {
        // A failed read may be just the short time-out passing on a kept connection that is idle.
        // Only when the peer has gone is the connection given up; otherwise the loop checks the
        // stop flag and reads again.
        if (skt_is_connected(sock) == 0) break;
        continue;
      }
      // Counted before the answer is sent, so a test that has received its reply already sees the
      // request in the total.
      requests++;
      std::string reply;
      if (mode == 2) {
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      }
      // PING, GETDOC and ISEARCH are answered alike in modes 0 and 1; mode decides only the answer
      // to other requests. The mode 1 text announces two documents, sends one and has no "OK",
      // which the client must report as broken.
      if (!strncmp(line->buf, "PING", 4)) reply = "ping_version=7\nOK\n";
      else if (!strncmp(line->buf, "GETDOC", 6)) reply = "line one\nline two\n_END_DOC\n";
      else if (!strncmp(line->buf, "ISEARCH", 7)) reply = "cat 3\nEND_INFO\n";
      else if (mode == 1) reply = "NB_DOC=2\nurl=" + name + "\ntitle=t\n";
      else reply = "NB_DOC=1\n\nurl=" + name + "\nOK\n";
      skt_send_string(sock, reply.c_str());
      if (mode == 1) break;
    }
    free_d_string(line);
    skt_close(sock);
  }
  void run() {
    while (!stop) {
      // The time-out makes the loop return to the stop flag regularly; a blocking accept would
      // leave the destructor waiting in join. Connections are served one at a time, so a second
      // client waits until the first has hung up.
      int32_t sock = skt_accept_with_timeout(listener, 50000);
      if (sock < 0) continue;
      connections++;
      serve(sock);
    }
  }
};

// A port nothing listens on.
int32_t closed_port() {
  // Asks the system for a free port and gives it up again, so that only the number remains and a
  // connection to it is refused.
  int32_t l = skt_open_loopback(4, 0);
  int32_t port = skt_local_port(l);
  skt_close(l);
  return port;
}

std::string first_url(qix_client_reply* reply) {
  d_string_holder out;
  return get_doc_value_qix_client_reply(reply, 0, "url", out.s) ? out.text() : "";
}

TEST(QixClientNetwork, ServersAlternateAndFailOver) {
  capture_errors errors;
  line_server a("a", 0), b("b", 0);
  qix_client* c = new_qix_client();
  set_timeout_qix_client(c, 5000000);
  add_server_qix_client(c, "127.0.0.1", a.port);
  add_server_qix_client(c, "127.0.0.1", b.port);
  qix_client_reply* reply = new_qix_client_reply();
  std::vector<std::string> seen;
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(search_qix_client(reply, nullptr, c), 1);
    seen.push_back(first_url(reply));
  }
  // Compares the answers with each other and not with fixed names, so the test does not depend on
  // which server comes first, only on the two taking turns.
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);
  EXPECT_EQ(seen[1], seen[3]);
  EXPECT_EQ(a.connections + b.connections, 4);  // closed after each reply

  // A server that refuses is skipped; all refusing gives -1 after one attempt each.
  qix_client* d = new_qix_client();
  add_server_qix_client(d, "127.0.0.1", closed_port());
  add_server_qix_client(d, "127.0.0.1", b.port);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(search_qix_client(reply, nullptr, d), 1);
    EXPECT_EQ(first_url(reply), "b");
  }
  remove_server_qix_client(d, 1);
  add_server_qix_client(d, "127.0.0.1", closed_port());
  EXPECT_EQ(search_qix_client(reply, nullptr, d), -1);
  EXPECT_STREQ(reply->error_text->buf, "NO SERVER CONNECTION");
  free_qix_client(d, 0);
  free_qix_client_reply(reply, 0);
  free_qix_client(c, 0);
}

TEST(QixClientNetwork, BrokenAndSilentServers) {
  capture_errors errors;
  line_server cut("cut", 1), silent("silent", 2), good("good", 0);
  qix_client_reply* reply = new_qix_client_reply();
  // A reply cut short keeps its documents; the next request goes on to the next server.
  qix_client* c = new_qix_client();
  set_timeout_qix_client(c, 5000000);
  add_server_qix_client(c, "127.0.0.1", cut.port);
  add_server_qix_client(c, "127.0.0.1", good.port);
  // The search begins one past the last server used and wraps round: with two servers, 1 leads to
  // index 0, the one that cuts its reply short.
  c->last_server = 1;  // start with the first
  EXPECT_EQ(search_qix_client(reply, nullptr, c), -3);
  EXPECT_STREQ(reply->error_text->buf, "SOCKET ERROR");
  EXPECT_EQ(reply->document_count, 1u);
  EXPECT_EQ(c->connections[0], -1);
  // The broken reply was not retried elsewhere by itself; it still counted as the turn of server
  // 0, so this new request goes to server 1.
  EXPECT_EQ(search_qix_client(reply, nullptr, c), 1);
  EXPECT_EQ(first_url(reply), "good");
  free_qix_client(c, 0);
  // A server that never answers: -3 once the time-out ran out.
  qix_client* s = new_qix_client();
  // Kept well below the other tests' time-out, because this case has to wait for all of it.
  set_timeout_qix_client(s, 300000);
  add_server_qix_client(s, "127.0.0.1", silent.port);
  EXPECT_EQ(search_qix_client(reply, nullptr, s), -3);
  // The connection is dropped after a time-out; if it were kept, a late answer could be read as
  // the reply to the next request.
  EXPECT_EQ(s->connections[0], -1);
  free_qix_client(s, 0);
  free_qix_client_reply(reply, 0);
}

TEST(QixClientNetwork, KeptConnectionsPingGetdocIsearch) {
  capture_errors errors;
  line_server a("a", 0);
  qix_client* c = new_qix_client();
  set_timeout_qix_client(c, 5000000);
  set_keep_connections_qix_client(c, 1);
  add_server_qix_client(c, "127.0.0.1", a.port);
  qix_client_reply* reply = new_qix_client_reply();
  for (int i = 0; i < 3; i++) ASSERT_EQ(send_request_qix_client(reply, "FSEARCH ENDRQ", c), 1);
  EXPECT_EQ(ping_qix_client(reply, c), 7);
  d_string_holder doc;
  EXPECT_EQ(get_doc_qix_client(doc.s, "http://x/1", c), 1);
  EXPECT_EQ(doc.text(), "line one\nline two\n");
  EXPECT_EQ(a.connections, 1);
  // Three searches, one ping and one document fetch make 5 requests, all over the single
  // connection counted above. That works only if each reply is read exactly to its end marker,
  // with nothing left over for the next one.
  EXPECT_EQ(a.requests, 5);
  // The term information is complete at its end marker; no "OK" follows, so
  // the connection is not reused.
  qix_client_request* r = new_qix_client_request();
  set_isearch_terms_qix_client_request(r, "cat");
  EXPECT_EQ(search_qix_client(reply, r, c), 0);
  d_string_holder info;
  get_term_info_qix_client_reply(info.s, reply);
  EXPECT_EQ(info.text(), "cat 3\n");
  EXPECT_EQ(c->connections[0], -1);
  free_qix_client_request(r, 0);
  ASSERT_EQ(send_request_qix_client(reply, "FSEARCH ENDRQ", c), 1);
  EXPECT_EQ(a.connections, 2);
  // Freeing the client closes its kept connection (the server's end may close later).
  int32_t kept = c->connections[0];
  ASSERT_GE(kept, 0);
  // F_GETFD succeeds only on an open descriptor, so checking before and after shows that freeing
  // the client is what closed it.
  EXPECT_NE(fcntl(kept, F_GETFD), -1);
  free_qix_client(c, 0);
  EXPECT_EQ(fcntl(kept, F_GETFD), -1);
  free_qix_client_reply(reply, 0);
}

TEST(QixClientWriter, OlderDialectAndFullRequestParses) {
  capture_errors errors;
  // Every clause the server's language knows, written in the brace dialect, parses.
  qix_client_request* r = new_qix_client_request();
  set_d_string(r->index_prefix, "idx");
  set_d_string(r->sort_expression, "date");
  set_concordance_qix_client_request(r, 1, 80, 3, 2);
  set_bln_disp_qix_client_request(r, 1);
  // The second term has a field but no value, so it adds nothing and BTERM holds only the term for
  // "fr".
  const char* bt[] = {"lang:fr", "lang:"};
  const char* nbt[] = {"site:x"};
  set_bsearch_terms_qix_client_request(r, bt, 2, nbt, 1);
  set_time_sampling_qix_client_request(r, 1);
  set_bsearch_query_qix_client_request(r, "cat {x}");
  std::string text = written(r);
  EXPECT_EQ(text,
            "BSEARCH INDEX_PREFIX=\"idx\" SORTEXPR={date} CCD_DISP=1 CCD_LINE_WIDTH=80 CCD_MAX_LINES=3 "
            "CCD_MAX_LINES_PER_WORD=2 FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=1 "
            "BTERM=\"xybt-lang-x102x114\" NBTERM=\"xybt-site-x120\" QUERY={cat {x}} TIMESAMPLINGBYDAY ENDRQ");
  EXPECT_EQ(parses(text), 1u) << text;
  free_qix_client_request(r, 0);

  // The quoted dialect of older servers, taken by records made after the switch.
  set_brace_dialect_qix_client(0);
  r = new_qix_client_request();
  // The dialect is a global setting that a record takes on when it is created. Switching back
  // straight away keeps later records on braces, while r goes on writing the quoted form.
  set_brace_dialect_qix_client(1);
  const char* f[] = {"lang"};
  const char* v[] = {"fr"};
  // In this dialect the NBTERM value stands without quotes and the query is quoted instead of
  // braced.
  set_nbterm_values_qix_client_request(r, 1, f, v);
  set_dump_qix_client_request(r, "a", "b", "out.txt");
  set_bsearch_query_qix_client_request(r, "cat");
  EXPECT_EQ(written(r),
            "BSEARCH FROM=0 TO=9 DUMP=\"a:b\" DUMPFILE=\"out.txt\" FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 "
            "NBTERM=xybt-lang-x102x114 QUERY=\"cat\" ENDRQ");
  free_qix_client_request(r, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(QixClientReply, MalformedReplies) {
  capture_errors errors;
  struct row {
    const char* name;
    std::string text;
    int32_t result;  // -3, or 0 for the document count
    uint32_t documents, alerts;
  };
  // Some results are easy to get wrong: a line before the first url opens a document of its own,
  // so "x=1" then "url=a" makes 2; a stray END_ALERT counts as one alert, but an ALERT without its
  // end counts as none. The row with a NUL passes its length, 13, because a plain literal would
  // stop at the NUL after 5 characters.
  const row rows[] = {
      {"empty", "", -3, 0, 0},
      {"no OK", "url=a\n", -3, 1, 0},
      {"OK only", "OK\n", 0, 0, 0},
      {"alert never ended", "url=a\nALERT=X\nline\nOK\n", 0, 1, 0},
      {"end without alert", "END_ALERT\nurl=a\nOK\n", 0, 1, 1},
      {"lines before any url", "x=1\nurl=a\nOK\n", 0, 2, 0},
      {"huge numbers", "NB_DOC=99999999999999999999\nNB_DOC_VAR=1e999\nOK\n", 0, 0, 0},
      {"NUL and CR inside", std::string("url=a\0b\r\nOK\r\n", 13), 0, 1, 0},
  };
  // One record serves all rows, so counts left behind by one reply would show up as wrong numbers
  // in the next.
  qix_client_reply* reply = new_qix_client_reply();
  for (const row& c : rows) {
    qix_line_source src;
    init_memory_line_source_qix_client(&src, c.text.data(), c.text.size());
    EXPECT_EQ(read_reply_qix_client(&src, reply), c.result < 0 ? c.result : (int32_t)c.documents) << c.name;
    EXPECT_EQ(reply->document_count, c.documents) << c.name;
    EXPECT_EQ(reply->alert_count, c.alerts) << c.name;
  }
  free_qix_client_reply(reply, 0);
}

TEST(QixClientEntry, SlotsReachTheClient) {
  capture_errors errors;
  // Functions are fetched by slot number and cast to the type given here. The compiler cannot
  // check that type against the function stored in the slot, so number and signature have to be
  // changed together.
  auto new_request = slot_fn<qix_client_request* (*)()>(2624);
  auto add_type = slot_fn<void (*)(qix_client_request*, const char*, const char**, uint32_t, const char**, uint32_t,
                                   int32_t)>(2926);
  auto write = slot_fn<void (*)(d_string*, const qix_client_request*)>(2772);
  auto free_request = slot_fn<void (*)(qix_client_request*, int32_t)>(2752);
  auto new_client = slot_fn<qix_client* (*)()>(2623);
  auto add_server = slot_fn<void (*)(qix_client*, const char*, int32_t)>(2813);
  auto first_port = slot_fn<int32_t (*)(qix_client*)>(2814);
  auto free_client = slot_fn<void (*)(qix_client*, int32_t)>(2751);
  auto scaled = slot_fn<int32_t (*)(const int32_t*)>(2947);
  qix_client_request* r = new_request();
  const char* types[] = {"t"};
  add_type(r, "q", types, 1, nullptr, 0, 1);
  d_string_holder out;
  write(out.s, r);
  EXPECT_EQ(out.text(),
            "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"t\" QUERY=\"q\" WEIGHT=1 "
            "ENDTYPE ENDRQ");
  free_request(r, 0);
  qix_client* c = new_client();
  add_server(c, "127.0.0.1", 9);
  EXPECT_EQ(first_port(c), 9);
  free_client(c, 0);
  int32_t v = 2000;
  EXPECT_EQ(scaled(&v), 100);
  // These slots are only checked for being filled; they are not called.
  for (uint32_t n : {2906u, 2949u, 2950u, 2948u, 2782u, 2832u, 2995u, 2653u, 2917u, 2934u})
    EXPECT_NE(test_entry_table()[n], nullptr) << n;
}

}  // namespace
