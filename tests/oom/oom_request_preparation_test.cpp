// Allocation failures while request lines are parsed and prepared: a fresh
// query execution context and request, then an FSEARCH with boolean terms,
// exclusions, boolean display lists, options and two type_query blocks. A clean failure or
// the complete result at every failure point.
#include <gtest/gtest.h>

#include <string>

#include "search/query/request/protocol_parsed.h"
#include "search/query/request/protocol_parser_set.h"
#include "search/exec/engine/qix_request.h"
#include "search/exec/engine/request_preparation.h"
#include "search/query/search_query/search_query.h"
#include "search/query/languages/query_language_fixture.h"
#include "oom_sweep.h"
#include "parsekit/lr_parser/qy.h"
#include "base/array/float_array.h"
#include "base/dstring/d_string.h"

namespace {

// Made once, ahead of the sweep, so building the index and the parsers is not part of any run. The
// destructor body frees the parsers before the member ix goes.
struct shared_state {
  query_language_index ix{{"apple", "pie", "x"}, {"title", "body"}, {"year"}};
  qix_protocol_parser* parsers = new_protocol_parser_qix();
  ~shared_state() { free_protocol_parser_qix(parsers, 0); }
};

// All that one run owns. The load step fills it by position, so the order of the members must
// match the initializer there.
struct prepared {
  qix_query_context* c;
  qix_protocol_parsed_obj* parsed;
  qlex_run_context* rc;
  qix_request* request;
  std::string out;
};

// Serves both as the loader's drop and as the cleanup of a failed run, where some of the objects
// may not have been made. The request goes first and the query context it was prepared with last.
void drop(void* p) {
  prepared* r = (prepared*)p;
  free_qix_request(r->request, 0);
  if (r->rc) free_qlex_run_context(r->rc, 0);
  free_qix_protocol_parsed_obj(r->parsed, 0);
  free_query_context_qix(r->c, 0);
  delete r;
}

// The words apple, pie and x and the fields title, body and year are the ones the shared index is
// built from.
const char* const LINES[] = {
    "FSEARCH REL=COSINE:3,PROXIMITY:1 FIELD_WEIGHTS=\"title:3 body:1\" INTCONSTR={_year:[1:2]} SORTEXPR={(dist)} "
    "FROM=0 TO=10 FROMDATE=20010101 TODATE=20020101 SORT=7 STFD=title NORMBOOL=x|pie BLNDISP=1 BLNRTN=\"a\",\"b\" "
    "BLNSORT=1,2 BLNFBAL=0.5,1.25 MAXBLN=5 NBTERM=\"apple\" TYPE=\"title\" QUERY=\"apple pie\" WEIGHT=2 ENDTYPE "
    "TYPE=\"body\" SQUERY={apple +pie -x} ENDTYPE ENDRQ",
};

// Flattens the prepared query into text that can be compared between runs. Optional parts such as
// int_tree and sortexpr appear as 0 or 1, since their addresses would differ from run to run. The
// filter and the text members are read without a test, so call it only after a successful
// preparation.
std::string summary(qix_search_query* q) {
  qix_term_filter* f = q->filter;
  std::string out = std::to_string(q->kind) + "/" + std::to_string(q->or_count) + "/" + std::to_string(q->group_count);
  for (uint32_t i = 0; i < q->or_count; i++) {
    float w = 0;
    out += "," + std::to_string(get_float_array(q->or_weights, i, &w));
  }
  out += ";" + std::to_string(f->constraint_count) + "/" + std::to_string(f->excluded_count) + "/" +
         std::to_string(f->field_count) + "/" + std::to_string(f->int_tree != nullptr) + "/" +
         std::to_string(q->sortexpr != nullptr) + ";" + std::to_string(q->blnrtn_count) + "/" +
         std::to_string(q->blnsort_count) + "/" + std::to_string(q->blnfbal_count) + ";" + q->query_text->buf + ";" +
         q->type_marks->buf + ";" + q->request_text->buf;
  for (float w : q->rel) out += "," + std::to_string(w);
  return out + "|";
}

TEST(OutOfMemory, RequestPreparation) {
  static shared_state s;
  ASSERT_NE(s.parsers, nullptr);
  oom::sweep("request_preparation",
             {[]() -> void* {
                // All four creations are tried even if an early one fails, so the test comes
                // afterwards and covers them together.
                prepared* r = new prepared{new_query_context_qix(), new_qix_protocol_parsed_obj(),
                                           new_qlex_run_context(), new_qix_request(), ""};
                bool ok = r->c && r->parsed && r->rc && r->request;
                for (const char* line : LINES) {
                  if (!ok) break;
                  // The same objects serve each line, so what an earlier line left is cleared
                  // before parsing.
                  clear_qix_protocol_parsed_obj(r->parsed);
                  reset_qix_search_query(r->request->search);
                  ok = parse_str_qy(r->parsed, line, s.parsers->request, r->rc) == 1;
                  if (ok) set_d_string(r->parsed->request, line);
                  // The result of the copy is seen only through its length: the line is not empty,
                  // so a length of zero means the text was not kept.
                  ok = ok && r->parsed->request->len &&
                       prepare_request_qix(r->request, r->parsed, s.ix.x->field_names, s.parsers, r->c, s.ix.x) == 1;
                  if (ok) r->out += summary(r->request->search);
                }
                if (!ok) {
                  drop(r);
                  return nullptr;
                }
                return r;
              },
              [](void* p) { return ((prepared*)p)->out; }, drop});
}

}  // namespace
