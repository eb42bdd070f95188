// An index set of two remote members on loopback: a relevance-sorted FSEARCH
// first asks each member for its statistics, then sends the summed statistics
// with the search; the members' hits and errors come back into the set.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "net/line_reader/line_reader.h"
#include "search/index/core/qix.h"
#include "search/rank/ranked_search/global_stats.h"
#include "search/exec/engine/qix_request.h"
#include "search/index/context/query_context.h"
#include "search/exec/engine/request_execution.h"
#include "search/query/search_query/search_query.h"
#include "search/rank/result_set/result_set.h"
#include "memory/mem/mem.h"
#include "net/sockets/skt.h"
#include "net/sockets/skt_wire.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

// A member server: answers each connection's one line with the next reply.
struct member_server {
  // The listener is open from construction, so its port can be read for the set before start()
  // runs the thread.
  int32_t listener = skt_open_loopback(4, 0);
  // One connection is served per reply, so the length of this list is also the number of requests
  // the test expects. Fill it before start(), since the thread iterates over it.
  std::vector<std::string> replies;
  // Written by the thread; read it only after the join.
  std::vector<std::string> lines;
  std::thread thread;
  void start() {
    thread = std::thread([this] {
      for (const std::string& reply : replies) {
        // Giving up after the wait keeps a request that never comes from hanging the join; it
        // shows up as too few lines instead.
        if (!skt_wait_readable(listener, 10000000u)) return;
        int32_t c = skt_accept_plain(listener);
        d_string* line = new_d_string(256);
        if (read_protocol_line_qix(line, c, 10000, 1 << 20) == 1) lines.push_back(line->buf);
        free_d_string(line);
        if (!reply.empty()) skt_send_string(c, reply.c_str());
        skt_close(c);
      }
    });
  }
  // The join comes first because the thread still uses the listener, and because destroying a
  // joinable std::thread ends the process.
  ~member_server() {
    if (thread.joinable()) thread.join();
    skt_close(listener);
  }
};

qix* remote(int32_t port) {
  qix* m = new_qix();
  m->kind = QIX_REMOTE;
  m->host = new_copy_d_string("127.0.0.1");
  m->port = (uint32_t)port;
  return m;
}

const char* const HIT_A = "NB_DOC=1\nurl=a1\nrel=0.900000\ncnt=1\ndate=1\nbln=\nccd=\n\nOK\n";
const char* const HIT_B = "NB_DOC=1\nurl=b1\nrel=0.400000\ncnt=1\ndate=1\nbln=\nccd=\n\nOK\n";

// Initializers run in declaration order, so request must stay above q, which points into it.
struct set_fixture {
  member_server one, two;
  qix* set = new_qix();
  qix_query_context* c = new_query_context_qix();
  qix_request* request = new_qix_request();
  qix_search_result* result = new_qix_search_result();
  qix_search_query* q = request->search;
  set_fixture() {
    set->kind = QIX_SET;
    set->member_count = 2;
    set->members = (qix**)alloc_zeroed_mem(2 * sizeof(qix*));
    set->members[0] = remote(skt_local_port(one.listener));
    set->members[1] = remote(skt_local_port(two.listener));
    q->kind = SEARCH_QUERY_FSEARCH;
    q->to = 9;
  }
  ~set_fixture() {
    release_qix_search_result(result);
    free_qix_request(request, 0);
    free_query_context_qix(c, 0);
    rm_qix(set, 0);
  }
  // Nothing parses text here: it is what travels to the members, while sort and the query's kind
  // decide whether a statistics pass runs. The two must therefore agree. Both threads are joined
  // before returning, so the tests can read lines without a lock.
  void run(const char* text, uint32_t sort) {
    set_d_string(q->request_text, text);
    q->sort = sort;
    one.start();
    two.start();
    execute_request_qix(result, request, set, nullptr, nullptr, c);
    // Without virtual servers the search pass only executes the members, so their replies are
    // still to be gathered here.
    gather_results_qix(result, request, set, nullptr, c);
    one.thread.join();
    two.thread.join();
  }
};

// FROM=20 is deliberately not zero, so that a rewrite of the window to start at zero is visible in
// the lines the members receive.
const char* const TEXT = "FSEARCH FROM=20 TO=29 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=1 ENDRQ";

TEST(IndexSetSearch, StatisticsPassThenSearchWithTheSums) {
  capture_errors errors;
  set_fixture f;
  // The first reply answers the statistics pass, the second the search. The sums are taken
  // position by position: 100 + 50 = 150 documents, 12 + 4 = 16 and 3 + 0 = 3.
  f.one.replies = {"NB_GLOBAL_DOCS=100\nNB_ORS=2\n12\n3\n", HIT_A};
  f.two.replies = {"NB_GLOBAL_DOCS=50\nNB_ORS=2\n4\n0\n", HIT_B};
  f.run(TEXT, 2);
  const std::string searched =
      "_FSEARCH GLOBAL_NB_DOCS=150 GLOBAL_FT=\"16,3\" FROM=20 TO=29 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=1 ENDRQ";
  for (member_server* m : {&f.one, &f.two}) {
    ASSERT_EQ(m->lines.size(), 2u);
    // The request is marked internal before the statistics pass, so the leading underscore is
    // already in the first line.
    EXPECT_EQ(m->lines[0], std::string("_") + TEXT);
    EXPECT_EQ(m->lines[1], searched);
  }
  EXPECT_EQ(f.q->global_nb_docs, 150u);
  // Member results keep the order of set->members, so index 1 is the second server.
  EXPECT_STREQ(get_url_qix_result_set(f.c->results[1], 0), "b1");
  EXPECT_EQ(f.result->failed, 0);
}

TEST(IndexSetSearch, OnlyTheSearchPassForOtherSortsAndAMemberThatFails) {
  capture_errors errors;
  set_fixture f;
  f.one.replies = {HIT_A};
  f.two.replies = {""};  // closes without a reply
  f.run("FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=1 ENDRQ", 0);
  ASSERT_EQ(f.one.lines.size(), 1u);
  EXPECT_EQ(f.one.lines[0], "_FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=1 ENDRQ");
  // The member that closed is marked failed; the other's hit is there for the set's merge.
  ASSERT_NE(f.c->results, nullptr);
  EXPECT_EQ(f.c->results[1]->failed, 1);
  EXPECT_EQ(f.c->results[0]->failed, 0);
  EXPECT_STREQ(get_url_qix_result_set(f.c->results[0], 0), "a1");
}

TEST(IndexSetSearch, BsearchNeverRunsTheStatisticsPass) {
  capture_errors errors;
  set_fixture f;
  // The sort stays 2, which does start a statistics pass for an FSEARCH; only the kind differs.
  f.q->kind = SEARCH_QUERY_BSEARCH;
  f.one.replies = {HIT_A};
  f.two.replies = {HIT_B};
  f.run("BSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=1 SORT=2 BLNDISP=1 QUERY={a} ENDRQ", 2);
  EXPECT_EQ(f.one.lines.size(), 1u);
  EXPECT_EQ(f.two.lines.size(), 1u);
  EXPECT_EQ(f.result->failed, 0);
}

TEST(IndexSetSearch, VirtualServersGetTheirPrefixAndHitsFromZero) {
  capture_errors errors;
  set_fixture f;
  f.set->vsvr_numbers = new_int_array(2);
  f.set->vsvr_texts = new_d_strings(2);
  // Entry e is served by the member numbered vsvr_numbers[e] and takes its prefix from
  // vsvr_texts[e], so both lists need vsvr_count items.
  set_int_array(f.set->vsvr_numbers, 0, 0);
  set_int_array(f.set->vsvr_numbers, 1, 1);
  append_d_strings(f.set->vsvr_texts, "p1");
  append_d_strings(f.set->vsvr_texts, "p2");
  f.set->vsvr_count = 2;
  f.one.replies = {"NB_GLOBAL_DOCS=100\nNB_ORS=2\n12\n3\n", HIT_A};
  f.two.replies = {"NB_GLOBAL_DOCS=50\nNB_ORS=2\n4\n0\n", HIT_B};
  f.run(TEXT, 2);
  ASSERT_EQ(f.one.lines.size(), 2u);
  ASSERT_EQ(f.two.lines.size(), 2u);
  // FROM drops from 20 to 0 while TO stays 29: each entry returns its hits from the first rank on,
  // since a hit's rank within one entry does not tell its rank in the whole set.
  const std::string rest = " FROM=0 TO=29 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=1 ENDRQ";
  EXPECT_EQ(f.one.lines[0], "_FSEARCH INDEX_PREFIX=\"p1\"" + rest);
  EXPECT_EQ(f.two.lines[0], "_FSEARCH INDEX_PREFIX=\"p2\"" + rest);
  // The statistics go right after the keyword; the prefix is replaced where it stands.
  EXPECT_EQ(f.two.lines[1], "_FSEARCH GLOBAL_NB_DOCS=150 GLOBAL_FT=\"16,3\" INDEX_PREFIX=\"p2\"" + rest);
  EXPECT_EQ(f.result->failed, 0);
}

}  // namespace
