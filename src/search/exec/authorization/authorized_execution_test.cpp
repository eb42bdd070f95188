// The execute step of served requests over an index on disk, with and
// without per-document access data: searches that name no user see nothing
// there, every other request keeps its own reply.
#include "search/exec/authorization/authorized_execution.h"

#include <gtest/gtest.h>

#include <string>

#include "search/serve/protocol/protocol_handler.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/serve/protocol/reply_writer.h"
#include "search/index/core/qix.h"
#include "search/index/core/qix_docs.h"
#include "search/exec/engine/qix_request.h"
#include "search/exec/engine/request_execution.h"
#include "search/query/search_query/search_query.h"
#include "search/index/context/query_context.h"
#include "search/rank/result_set/result_set.h"
#include "search/index/rewrite/qix_rewrite_fixture.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

const char* const FSEARCH = "FSEARCH FROM=0 TO=10 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 "
                            "TYPE=\"body\" QUERY=\"alpha\" ENDTYPE ENDRQ";
const char* const COMMON = "FSEARCH FROM=2 TO=3 FROMDATE=0 TODATE=99999999 SORT=1 BLNDISP=0 "
                           "TYPE=\"body\" QUERY=\"common\" ENDTYPE ENDRQ";

struct served_index {
  scratch_dir dir;
  qix* x = nullptr;
  qix_protocol_parser* parsers = new_protocol_parser_qix();
  qix_query_context* context = new_query_context_qix();
  qix_request* request = new_qix_request();
  qix_search_result* result = new_qix_search_result();
  d_string_holder out{256};
  served_index() {
    if (rewrite_fixture::build(dir.path, dir.path + "/ix", 0) == 1) x = rewrite_fixture::load(dir.path + "/ix");
  }
  ~served_index() {
    release_qix_search_result(result);
    free_qix_request(request, 0);
    free_query_context_qix(context, 0);
    free_protocol_parser_qix(parsers, 0);
    rm_qix(x, 0);
  }
  // Prepares line, marks it served or not (as the socket operation does) and
  // runs the two execution steps a server calls on index (the fixture's when
  // none); 1 when it was prepared. The authorized run's own mark must be
  // cleared once the request is gathered.
  bool steps(const char* line, uint32_t served, qix* index = nullptr) {
    if (!index) index = x;
    if (!run_request_text_qix(request, parsers, nullptr, context, line, index)) return false;
    request->search->served = served;
    execute_request_qix(result, request, index, nullptr, nullptr, context);
    gather_results_qix(result, request, index, nullptr, context);
    EXPECT_EQ(request->search->authorized_run, 0u) << line;
    return true;
  }
  std::string reply() {
    run_request_qix(out.s, result, x, request, parsers, context);
    return out.text();
  }
  // Prepares line, runs it through the execute step (the result reused from
  // the request before) and writes its reply.
  std::string serve(const char* line) {
    if (!run_request_text_qix(request, parsers, nullptr, context, line, x)) return "(not prepared)";
    execute_authorized_request_qix(result, request, x, nullptr, context);
    run_request_qix(out.s, result, x, request, parsers, context);
    return out.text();
  }
};

TEST(AuthorizedExecution, SearchesWithoutAUserSeeNothingOnAccessData) {
  served_index s;
  ASSERT_NE(s.x, nullptr);
  ASSERT_NE(s.parsers, nullptr);
  capture_errors errors;
  s.x->docs->has_auth = 0;
  std::string fsearch = s.serve(FSEARCH), common = s.serve(COMMON);
  EXPECT_EQ(fsearch.rfind("NB_DOC=3\nurl=", 0), 0u) << fsearch;
  EXPECT_EQ(common.rfind("NB_DOC=6\nurl=", 0), 0u) << common;
  std::string ping = s.serve("PING ENDRQ"), isearch = s.serve("ISEARCH TERMS=\"alpha,zzz\" ENDRQ");
  EXPECT_EQ(ping, "ping_version=1\nOK\n");
  EXPECT_EQ(isearch.rfind("alpha,", 0), 0u) << isearch;

  // The same index keeping access data: the searches (after one with hits,
  // whose result is reused) come back empty; the other requests are unchanged.
  s.x->docs->has_auth = 1;
  EXPECT_EQ(s.serve(FSEARCH), "NB_DOC=0\nOK\n");
  s.x->docs->has_auth = 0;
  EXPECT_EQ(s.serve(COMMON), common);
  s.x->docs->has_auth = 1;
  EXPECT_EQ(s.serve(COMMON), "NB_DOC=0\nOK\n");
  EXPECT_EQ(s.serve("PING ENDRQ"), ping);
  EXPECT_EQ(s.serve("ISEARCH TERMS=\"alpha,zzz\" ENDRQ"), isearch);
  s.x->docs->has_auth = 0;
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// A server calls the plain execute and gather steps: a request marked served
// takes the authorized run there, in-process requests keep every hit.
TEST(AuthorizedExecution, ServedRequestsRunAuthorizedThroughTheExecutionSteps) {
  served_index s;
  ASSERT_NE(s.x, nullptr);
  capture_errors errors;
  s.x->docs->has_auth = 0;
  std::string fsearch = s.serve(FSEARCH), ping = s.serve("PING ENDRQ");
  ASSERT_EQ(fsearch.rfind("NB_DOC=3\nurl=", 0), 0u) << fsearch;
  struct row {
    uint32_t access_data;
    uint32_t served;
    const char* line;
    std::string reply;
  };
  const row rows[] = {
      {1, 1, FSEARCH, "NB_DOC=0\nOK\n"},
      {1, 0, FSEARCH, fsearch},
      {1, 1, "PING ENDRQ", ping},
      {0, 1, FSEARCH, fsearch},
      {1, 1, FSEARCH, "NB_DOC=0\nOK\n"},  // after hits: the reused result is emptied
  };
  for (const row& r : rows) {
    s.x->docs->has_auth = r.access_data;
    ASSERT_TRUE(s.steps(r.line, r.served)) << r.line;
    EXPECT_EQ(s.reply(), r.reply) << r.line << " access data " << r.access_data << " served " << r.served;
  }
  s.x->docs->has_auth = 0;
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

// A set over indexes this process holds: a served search is judged by the
// set's access data, and the authorized run's gathering is not repeated by
// the caller's gather step.
TEST(AuthorizedExecution, ServedRequestsOnASetOfLocalIndexes) {
  served_index s;
  ASSERT_NE(s.x, nullptr);
  qix* second = rewrite_fixture::load(s.dir.path + "/ix");
  ASSERT_NE(second, nullptr);
  qix* members[2] = {s.x, second};
  qix* set = new_qix();
  ASSERT_NE(set, nullptr);
  set->kind = QIX_SET;
  set->member_count = 2;
  set->members = members;
  capture_errors errors;
  s.x->docs->has_auth = 0;
  ASSERT_TRUE(s.steps(FSEARCH, 0, set));
  uint32_t total = s.result->total, entries = s.result->entry_count;
  EXPECT_EQ(total, 6u);
  ASSERT_TRUE(s.steps(FSEARCH, 1, set));
  EXPECT_EQ(s.result->total, total);
  EXPECT_EQ(s.result->entry_count, entries);
  s.x->docs->has_auth = 1;
  ASSERT_TRUE(s.steps(FSEARCH, 1, set));
  EXPECT_EQ(s.result->total, 0u);
  EXPECT_EQ(s.result->entry_count, 0u);
  ASSERT_TRUE(s.steps(FSEARCH, 0, set));
  EXPECT_EQ(s.result->total, total);
  s.x->docs->has_auth = 0;
  set->members = nullptr;
  set->member_count = 0;
  rm_qix(set, 0);
  rm_qix(second, 0);
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

}  // namespace
