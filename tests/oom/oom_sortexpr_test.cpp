// Allocation failures while a sort expression is parsed: a clean failure or
// the whole tree at every point.
#include <gtest/gtest.h>

#include <string>

#include "search/query/sort_expr/sortexpr.h"
#include "search/query/sort_expr/sortexpr_text_fixture.h"
#include "oom_sweep.h"

namespace {

using oom::sweep;

const char* const SAMPLE = "(tiebreaker,(info,\"title\"),(tiebreaker,(range,(nfield,\"price\"),[0.5,(+,(date),12)],"
                           "(geodist)),(reverse,(dist))))";

TEST(OutOfMemory, SortExpressions) {
  expr_parser* p = new_sortexpr_parser();
  ASSERT_NE(p, nullptr);
  sweep("parse_sortexpr_qix",
        {[&]() -> void* {
           sortexpr_context* c = new_sortexpr_context_qix();
           if (!c) return nullptr;
           if (!parse_sortexpr_qix(p, c, SAMPLE, nullptr)) {
             free_sortexpr_context_qix(c);
             return nullptr;
           }
           return c;
         },
         [](void* c) { return sortexpr_test::text_of(((sortexpr_context*)c)->root); },
         [](void* c) { free_sortexpr_context_qix((sortexpr_context*)c); }});
  free_sortexpr_parser_qix(p);
}

// Building the parser compiles its lexer and grammar; a failure part way must
// release the lexer exactly once.
TEST(OutOfMemory, SortExpressionParser) {
  sweep("new_sortexpr_parser",
        {[]() -> void* { return new_sortexpr_parser(); },
         [](void* p) {
           sortexpr_context* c = new_sortexpr_context_qix();
           std::string text = c && parse_sortexpr_qix((expr_parser*)p, c, SAMPLE, nullptr)
                                  ? sortexpr_test::text_of(c->root)
                                  : std::string("(no parse)");
           free_sortexpr_context_qix(c);
           return text;
         },
         [](void* p) { free_sortexpr_parser_qix((expr_parser*)p); }});
}

}  // namespace
