// The execute step of served requests over an index on disk, with and
// without per-document access data: searches that name no user see nothing
// there, every other request keeps its own reply.
#include "deda/protocol/authorized_execution.h"

#include <gtest/gtest.h>

#include <string>

#include "deda/protocol/protocol_handler.h"
#include "deda/protocol/protocol_parser_set.h"
#include "deda/protocol/reply_writer.h"
#include "deda/qix/qix.h"
#include "deda/qix/qix_docs.h"
#include "deda/query_engine/qix_request.h"
#include "deda/query_engine/query_context.h"
#include "deda/result_set/result_set.h"
#include "deda/rewrite/qix_rewrite_fixture.h"
#include "qbstd/dstring/d_string.h"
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

}  // namespace
