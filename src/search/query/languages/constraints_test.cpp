/*
 * Checks two constraint parsers that accept a similar syntax but deliver differently. Boolean
 * constraints become flat arrays in a query's filter: term ids in ascending order, a group number
 * beside each, and a separate list of excluded ids. Integer constraints come back as a tree of
 * range nodes that the caller must give back. Each fixture builds a small index, borrows the parse
 * context from it and keeps one parser for several texts, so the tests can also count the nodes
 * that a finished or failed parse leaves for reuse.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "counting_hooks.h"
#include "search/query/search_query/search_query.h"
#include "search/query/languages/boolean_constraints.h"
#include "search/query/languages/expr_parser.h"
#include "search/query/languages/int_constraints.h"
#include "query_language_fixture.h"
#include "test_support.h"

namespace {

// Stands for a term id or field number that the index does not have.
constexpr int32_t NONE = 100000000;

std::vector<int32_t> ints(int_array* a, uint32_t n) {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < n; i++) out.push_back(get_int_array(a, i));
  return out;
}

// Ids are positions in the term list. A value is spelled as x plus the decimal code of each byte,
// so _lang:^en^ finds xybt-lang-x101x110, id 4. The member order matters: ctx is read from ix and
// filter from query. The index is destroyed after the destructor body, so it still exists while
// query and parser are freed.
struct boolean_fixture {
  //                        0                  1                  2                  3
  query_language_index ix{{"xybt-a-x120", "xybt-b-x121", "xybt-c-x122", "xybt-d-x119", "xybt-lang-x101x110",
                           "xybt-a-x120x123x121x125"},
                          {}};
  expr_parser* parser = new_boolean_constraints_expr_parser();
  boolean_constraints_context* ctx = (boolean_constraints_context*)ix.c->blnconstr_context;
  qix_search_query* query = new_qix_search_query();
  qix_term_filter* filter = query->filter;
  ~boolean_fixture() {
    free_qix_search_query(query, 0);
    free_expr_parser(parser);
  }
  uint32_t parse(const char* text) { return parse_boolean_constraints(parser, ctx, text, query, &ix.lookup, ix.c); }
  std::vector<int32_t> terms() { return ints(filter->constraint_ids, filter->constraint_count); }
  std::vector<int32_t> groups() { return ints(filter->groups, filter->constraint_count); }
  std::vector<int32_t> excluded() { return ints(filter->excluded, filter->excluded_count); }
};

TEST(BooleanConstraints, TermsGroupsAndExclusions) {
  capture_errors errors;
  boolean_fixture f;
  ASSERT_NE(f.parser, nullptr);
  ASSERT_NE(f.ctx, nullptr);
  struct row {
    const char* text;
    std::vector<int32_t> terms, groups;
    uint32_t group_count;
    std::vector<int32_t> excluded;
  };
  // In the first row w (3) is the first required operand and takes group 0, the NOT uses up no
  // number, and z (2) and x (0) share group 1. Sorted by id, the groups read 1, 1, 0. Terms that
  // the index lacks stay in their group as NONE, and the last row shows that an id may be both
  // required and excluded.
  const row rows[] = {
      // z (2) and w (3) share group 1, x (0) has group 0; sorted by id.
      {"(AND,_d:^w^,(NOT,_b:^y^),(OR,_c:^z^,_a:^x^))", {0, 2, 3}, {1, 1, 0}, 2, {1}},
      {"(AND,_a:^x^,(NOT,_b:^y^),(OR,_c:^z^,_d:^w^))", {0, 2, 3}, {0, 1, 1}, 2, {1}},
      {"_lang:^en^", {4}, {0}, 1, {}},
      {"_lang=\"en\"", {4}, {0}, 1, {}},
      {"(NOT,_b:^y^)", {}, {}, 0, {1}},
      {"(OR,_a:^x^,_zz:^q^,_b:^ ^)", {0, NONE, NONE}, {0, 0, 0}, 1, {}},
      {"_a:^x\\{y\\}^", {5}, {0}, 1, {}},
      {"(AND,_a:^x^,_b:^y^,(NOT,_c:^z^),(NOT,_a:^x^))", {0, 1}, {0, 1}, 2, {0, 2}},
  };
  for (const row& r : rows) {
    EXPECT_NE(f.parse(r.text), 0u) << r.text;
    EXPECT_EQ(f.terms(), r.terms) << r.text;
    EXPECT_EQ(f.groups(), r.groups) << r.text;
    EXPECT_EQ(f.filter->group_count, r.group_count) << r.text;
    EXPECT_EQ(f.excluded(), r.excluded) << r.text;
  }
  // An AND inside an AND, a NOT inside an OR and an OR inside a NOT are refused, and so are braces
  // without a backslash.
  const char* refused[] = {"(AND,(AND,_a:^x^))", "(OR,(NOT,_a:^x^))", "(NOT,(OR,_a:^x^))", "_a:^x{y}^",
                           "(AND)",              "_a:^^",             "a:^x^",             ""};
  for (const char* text : refused) {
    // Filling the filter first gives the zero counts below their meaning: they show that the
    // refused text cleared it, not that it was empty all along.
    ASSERT_NE(f.parse("(AND,_a:^x^,(NOT,_b:^y^))"), 0u);
    EXPECT_EQ(f.parse(text), 0u) << text;
    EXPECT_EQ(f.filter->constraint_count + f.filter->group_count + f.filter->excluded_count, 0u) << text;
  }
  EXPECT_TRUE(errors.empty());
}

TEST(BooleanConstraints, WarmParseReusesItsNodes) {
  capture_errors errors;
  boolean_fixture f;
  const char* text = "(AND,_a:^x^,(NOT,_b:^y^),(OR,_c:^z^))";
  ASSERT_NE(f.parse(text), 0u);
  EXPECT_EQ(f.ctx->used_count, 0u);
  uint32_t spare = f.ctx->free_count;
  EXPECT_EQ(spare, 6u);  // three terms, NOT, the two lists
  EXPECT_EQ(f.terms(), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(f.excluded(), (std::vector<int32_t>{1}));
  EXPECT_EQ(f.ctx->free_count, spare);
  // Once the context and the filter have grown, a warm parse, its sorts of
  // several ids included, allocates nothing.
  const char* wide = "(AND,_a:^x^,(NOT,_b:^y^),(OR,_c:^z^,_d:^w^))";
  // This text has a fourth term, so its parse may still grow the context; the spare count is read
  // again after it.
  ASSERT_NE(f.parse(wide), 0u);
  spare = f.ctx->free_count;
  const char* warm[] = {"(AND,(OR,_c:^z^),(NOT,_b:^y^))", wide, "(AND,_d:^w^,(NOT,_b:^y^),(OR,_c:^z^,_a:^x^))"};
  for (const char* t : warm) {
    counting_hooks_scope hooks;
    ASSERT_NE(f.parse(t), 0u) << t;
    EXPECT_EQ(counting_hooks::calls(), 0u) << t;
  }
  EXPECT_EQ(f.terms(), (std::vector<int32_t>{0, 2, 3}));
  EXPECT_EQ(f.groups(), (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(f.excluded(), (std::vector<int32_t>{1}));
  // A failing text gives its nodes back too.
  EXPECT_EQ(f.parse("(AND,_a:^x^,_b:^y^,(AND"), 0u);
  EXPECT_EQ(f.ctx->free_count, spare);
  EXPECT_TRUE(errors.empty());
}

struct int_fixture {
  query_language_index ix{{}, {"title"}, {"year", "pages"}};
  expr_parser* parser = new_int_constraints_expr_parser();
  int_constraints_context* ctx = (int_constraints_context*)ix.c->intconstr_context;
  ~int_fixture() { free_expr_parser(parser); }
  qix_filter_node* parse(const char* text) { return parse_int_constraints(parser, ctx, text, ix.x->field_names); }
};

// Kinds as AND/OR/NOT(children), terms as field[min:max] with "" for an absent bound.
std::string show(const qix_filter_node* n) {
  if (!n) return "null";
  // Kind 0 serves both a term and a list; having no children marks the term.
  if (n->kind == 0 && n->child_count == 0) {
    std::string f = n->field == (uint32_t)NONE ? "-" : std::to_string(n->field);
    return f + "[" + (n->has_min ? std::to_string(n->min) : "") + ":" + (n->has_max ? std::to_string(n->max) : "") + "]";
  }
  static const char* const names[] = {"LIST", "AND", "OR", "NOT"};
  std::string out = std::string(names[n->kind]) + "(";
  for (uint32_t i = 0; i < n->child_count; i++)
    out += (i ? "," : "") + show((const qix_filter_node*)get_ptr_array(n->children, i));
  return out + ")";
}

TEST(IntConstraints, TermFormsAndNesting) {
  capture_errors errors;
  int_fixture f;
  ASSERT_NE(f.parser, nullptr);
  ASSERT_NE(f.ctx, nullptr);
  struct row {
    const char* text;
    const char* tree;
  };
  // A single number sets both bounds. Too large a number is held at 2147483647, a reversed range
  // is kept as written, and title, which is not among the integer fields, yields a term with no
  // field. An AND within an AND is accepted here, unlike in the boolean constraints.
  const row rows[] = {
      {"_year:2001", "0[2001:2001]"},
      {"_year:[2001:]", "0[2001:]"},
      {"_pages:[:2001]", "1[:2001]"},
      {"_ year :[1990:2001]", "0[1990:2001]"},
      {"_year:[2005:2001]", "0[2005:2001]"},
      {"_title:3", "-[3:3]"},
      {"_year:99999999999", "0[2147483647:2147483647]"},
      {"(AND,(OR,_year:1,_year:2),(AND,_pages:[1:]))", "AND(OR(0[1:1],0[2:2]),AND(1[1:]))"},
      {"(AND,_year:[2001:2005],(OR,_pages:[100:],_pages:[:10]),(NOT,_nope:0))",
       "AND(0[2001:2005],OR(1[100:],1[:10]),NOT(-[0:0]))"},
      {"(NOT,(OR,_a:1))", "null"},
      {"(AND)", "null"},
      {"_a:-1", "null"},
      {"_a:[1.5:]", "null"},
      {"(NOT,_a:1,_a:2)", "null"},
      {"", "null"},
  };
  for (const row& r : rows) {
    qix_filter_node* n = f.parse(r.text);
    EXPECT_EQ(show(n), r.tree) << r.text;
    give_back_qix_filter_node(nullptr, n, 1);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(IntConstraints, FailingTextGivesEveryNodeBack) {
  capture_errors errors;
  int_fixture f;
  qix_filter_node_pool* pool = f.ix.c->node_pool;
  EXPECT_EQ(f.parse("(AND,_year:1,(OR,_year:2,_pages:3),(NOT,_year:[1:"), nullptr);
  uint32_t spare = pool->count;
  EXPECT_EQ(spare, 5u);  // three terms, two lists
  EXPECT_EQ(f.ctx->taken_count, 0u);
  qix_filter_node* n = f.parse("(OR,_year:[1:2],(AND,_pages:3,_year:4),_year:5)");
  EXPECT_EQ(show(n), "OR(0[1:2],AND(1[3:3],0[4:4]),0[5:5])");
  EXPECT_EQ(pool->count, 0u);  // the five and one more
  EXPECT_EQ(f.ctx->taken_count, 0u);
  EXPECT_EQ(f.ctx->taken_count, 0u);
  // A later failure gives back only its own nodes.
  EXPECT_EQ(f.parse("(AND,_year:1,"), nullptr);
  // One term and one list make two. The six nodes of n are still out and bring the count to 8
  // below.
  EXPECT_EQ(pool->count, 2u);
  give_back_qix_filter_node(nullptr, n, 1);
  EXPECT_EQ(pool->count, 8u);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
