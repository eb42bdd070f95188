/*
 * Runs bsearch query texts through the parser over the index and compares the resulting vterm
 * trees, printed as short strings, with the expected ones. The fixture holds an index of seven
 * known terms and two fields together with one parser, context and term set, so every parse in a
 * test shares them and its nodes pile up in the same set. Further tests cover refusals that report
 * an error, the order and filters of the nodes in the set, and the syntax-check parser, called
 * directly and through the function table. Each test also captures reported errors, since most
 * texts must be parsed or refused without one.
 */
#include "search/query/languages/bsearch_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/query/languages/expr_parser.h"
#include "search/postings/cursors/vterm_phrase.h"
#include "entry_fixture.h"
#include "query_language_fixture.h"
#include "test_support.h"

namespace {

// The term id that show prints as t-, as for ^zzz^, a word the index does not hold.
constexpr uint32_t NONE = 100000000;

// Indexed by the op of a boolean vterm. The order starts with OR, unlike the operator names of the
// bsearch nodes, which start with AND, so the two lists cannot stand in for each other.
const char* const OPS[] = {"OR",   "AND",   "NOT",  "MIN",  "MINOC", "DIST", "NOTDIST", "ORD",
                           "ORDDIST", "START", "END", "SENT", "NOTSENT", "PAR", "NOTPAR", "NOTIN"};

// Lists the field numbers in the order the filter holds them, so a field added later prints last,
// as in @1@0. A missing filter prints nothing.
std::string fields(vterm* v) {
  qix_term_filter* f = get_chunks_vterm(v);
  std::string out;
  for (uint32_t i = 0; f && i < f->field_count; i++) out += "@" + std::to_string(get_int_array(f->fields, i));
  return out;
}

// Terms as "t<id>" ("t-" when absent) and their fields, phrases as "p(...)",
// operators as "NAME/param(children)".
std::string show(vterm* v) {
  // A refused text prints as a string too, so refused and accepted rows go through the same
  // comparison.
  if (!v) return "null";
  switch (v->kind) {
    case VTERM_WORD:
      return (v->term->term_id == NONE ? std::string("t-") : "t" + std::to_string(v->term->term_id)) + fields(v);
    case VTERM_PHRASE: {
      std::string out = "p(";
      for (uint32_t i = 0; i < v->phrase->count; i++)
        out += (i ? " " : "") + std::to_string(get_int_array(v->phrase->term_ids, i));
      return out + ")" + fields(v);
    }
    case VTERM_BOOL: {
      vterm_bool* b = v->bool_part;
      std::string out = std::string(OPS[b->op]) + "/" + std::to_string(b->param) + "(";
      // Children print by recursion, separated by commas, so (NOT,^a^) inside an AND comes out as
      // AND/0(NOT/0(t0)).
      for (uint32_t i = 0; i < b->count; i++) out += (i ? "," : "") + show((vterm*)get_ptr_array(b->children, i));
      return out + ")";
    }
  }
  return "?";
}

// A term's id is its position in the first list and a field's number its position in the second,
// so ^c^ is t2 and _body is @1. Terms 4 and 6 are encoded values of the title field: _title=^x^
// must resolve to t4, and the value {x}, three bytes written as their decimal codes, to t6.
struct bsearch_fixture {
  //                        0    1    2    3    4                  5      6
  query_language_index ix{{"a", "b", "c", "x", "stbt-title-x120", "abc", "stbt-title-x123x120x125"},
                          {"title", "body"}};
  expr_parser* parser = new_bsearch_query_expr_parser();
  bsearch_query_context* ctx = new_bsearch_query_expr_context();
  vterm_set* set = new_vterm_set();
  ~bsearch_fixture() {
    free_vterm_set(set, 0);
    free_bsearch_query_expr_context(ctx);
    free_expr_parser(parser);
  }
  // Nodes are added to the fixture's one set on each call and stay there until the destructor,
  // also when the text is refused.
  vterm* parse(const char* text) {
    return parse_vterm_with_pool_bsearch_query_expr(parser, ctx, text, set, ix.filter, &ix.lookup, ix.x, ix.c);
  }
};

TEST(BsearchQuery, TextsToTerms) {
  capture_errors errors;
  bsearch_fixture f;
  ASSERT_NE(f.parser, nullptr);
  f.ix.x->context_level = 1;  // sentence operators need sentence positions
  struct row {
    const char* text;
    const char* tree;  // "null": refused
  };
  // The pairs mark the grammar's limits. NOT takes one operand and NOTIN two, MIN needs a number,
  // operator names are upper case, and blanks may surround a number or field name. A distance too
  // large for 32 signed bits is held at 2147483647. Unescaped braces pass and split words as a
  // quote does, and _body=^x^ parses but finds no term.
  const row rows[] = {
      {"cat", "null"},
      {"^abc^", "t5"},
      {"\"abc\"", "t5"},
      {"^a\"b^", "p(0 1)"},  // the quote is text, splitting the phrase
      {"\"a^b\"", "p(0 1)"},
      {"^^", "null"},
      {"\"\"", "null"},
      {"^a\\b^", "null"},
      {"(AND)", "null"},
      {"(AND,)", "null"},
      {"(AND,^a^)", "AND/0(t0)"},
      {"(NOT,^a^,^b^)", "null"},
      {"(NOTIN,^a^)", "null"},
      {"(NOTIN,^a^,^b^)", "NOTIN/0(t0,t1)"},
      {"(NOT,^a^)", "NOT/0(t0)"},
      {"(MIN_2,^a^,^b^,^c^)", "MIN/2(t0,t1,t2)"},
      {"(MIN_ 2,^a^,^b^,^c^)", "MIN/2(t0,t1,t2)"},
      {"(MIN,^a^)", "null"},
      {"(ORDDIST_99999999999,^a^,^b^)", "ORDDIST/2147483647(t0,t1)"},
      {"(OR,(SENT,^a^,^b^),(NOTPAR,^c^),(START_4,^a^))", "OR/0(SENT/0(t0,t1),NOTPAR/0(t2),START/4(t0))"},
      {"_title:^x^", "t3@0"},
      {"_ title :^x^", "t3@0"},
      {"_body:\"x\"", "t3@1"},
      {"_title=^x^", "t4@0"},
      {"_title=^\\{x\\}^", "t6@0"},  // escapes removed before encoding
      {"_title=^\\x^", "null"},
      {"_body=^x^", "t-@1"},
      {"(AND,_title=^x^)", "AND/0(t4@0)"},
      {"(and,^a^)", "null"},
      {"^zzz^", "t-"},
      {"", "null"},
      {"^a{b}^", "p(0 1)"},
      {"^a\\{b\\}^", "p(0 1)"},
  };
  // All rows use the same parser and context, so a row also shows that the refusal before it left
  // no state behind.
  for (const row& r : rows) EXPECT_EQ(show(f.parse(r.text)), r.tree) << r.text;
  // Texts refused for their syntax report no error; only the refusals of the next test do.
  EXPECT_TRUE(errors.empty());
}

// A field the index does not have, and the sentence and paragraph operators
// on an index without sentence positions, are refused with the reason: read
// as an unfielded term or as AND they would answer another question.
TEST(BsearchQuery, TermsTheIndexCannotAnswerAreRefused) {
  capture_errors errors;
  bsearch_fixture f;
  ASSERT_NE(f.parser, nullptr);
  EXPECT_EQ(show(f.parse("_nofield:^x^")), "null");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 1u);
  EXPECT_NE(errors[0].second.find("Unknown field \"nofield\""), std::string::npos) << errors[0].second;
  // A known field still parses right after the refusal, with the same context.
  EXPECT_EQ(show(f.parse("_title:^x^")), "t3@0");
  // In the last text the operator sits beneath an OR whose other operand is fine, and the whole
  // text is still refused.
  const char* sentence_queries[] = {"(SENT,^a^,^b^)", "(NOTSENT,^a^,^b^)", "(PAR,^a^,^b^)", "(OR,^c^,(NOTPAR,^a^))"};
  for (const char* q : sentence_queries) {
    // Cleared for each text, so the count of one below belongs to this text alone.
    errors.clear();
    EXPECT_EQ(show(f.parse(q)), "null") << q;
    ASSERT_EQ(errors.size(), 1u) << q;
    EXPECT_NE(errors[0].second.find("sentence contexts"), std::string::npos) << errors[0].second;
  }
  errors.clear();
  EXPECT_EQ(show(f.parse("(AND,^a^,^b^)")), "AND/0(t0,t1)");
  // The same fixture accepts the operator once the level is raised, so the level is looked at for
  // each parse and not when the parser is built.
  f.ix.x->context_level = 1;
  EXPECT_EQ(show(f.parse("(SENT,^a^,^b^)")), "SENT/0(t0,t1)");
  EXPECT_TRUE(errors.empty());
}

TEST(BsearchQuery, NodesListedInCreationOrderWithTheFilter) {
  capture_errors errors;
  bsearch_fixture f;
  // The filter starts with field 1, which every node must then carry. The boolean term adds title
  // to its own copy, giving t4@1@0, while the other nodes keep @1.
  add_field_qix_term_filter(f.ix.filter, 1);
  f.ix.filter->date_flag = 1;
  vterm* root = f.parse("(AND,^a^,(NOT,_title=^x^),^zzz^)");
  ASSERT_NE(root, nullptr);
  // a, the list, the boolean term, NOT, zzz: the list becomes the AND.
  ASSERT_EQ(f.set->count, 5u);
  std::vector<std::string> listed;
  for (uint32_t i = 0; i < f.set->count; i++) {
    vterm* v = (vterm*)get_ptr_array(f.set->vterms, i);
    // A node's id is its position in the set, which lets a query store its root as a number.
    EXPECT_EQ(v->id, i);
    EXPECT_EQ(get_chunks_vterm(v)->date_flag, 1u) << i;
    listed.push_back(show(v));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"t0@1", "AND/0(t0@1,NOT/0(t4@1@0),t-@1)", "t4@1@0", "NOT/0(t4@1@0)", "t-@1"}));
  EXPECT_EQ(root, (vterm*)get_ptr_array(f.set->vterms, 1));
  // A failing text leaves its nodes in the set, which owns them.
  EXPECT_EQ(f.parse("(OR,^a^,^b^,cat)"), nullptr);
  // Five nodes from before, plus a, the list and b, which were made before cat failed.
  EXPECT_EQ(f.set->count, 8u);
  EXPECT_TRUE(errors.empty());
}

TEST(BsearchQuery, SyntaxCheck) {
  capture_errors errors;
  bsearch_fixture f;
  expr_parser* check = new_bsearch_syntax_parser();
  ASSERT_NE(check, nullptr);
  expr_parse_context* handle = new_expr_parse_context();
  struct row {
    const char* text;
    uint32_t valid;
  };
  const row rows[] = {
      {"^a\\{b\\}^", 1}, {"_a=^x^", 0},  {"^a{b}^", 0},         {"\"a}\"", 0},  {"(NOTIN,^a^,_f:\"b\")", 1},
      {"(MIN_ 2,^a^)", 1}, {"(AND,)", 0}, {"cat", 0},            {"", 0},        {"(OR,^a^,(DIST_3,^b^,^c^))", 1},
  };
  for (const row& r : rows) {
    EXPECT_EQ(check_syntax_bsearch_query(check, handle, r.text), r.valid) << r.text;
    // Texts refused here for a brace or a boolean term must parse over the index, which pins down
    // where the two grammars differ. Texts such as cat are refused by both and left out.
    if (r.valid == 0 && std::string(r.text).find_first_of("{}=") != std::string::npos) {
      EXPECT_NE(f.parse(r.text), nullptr) << r.text;  // the parser over the index takes them
    }
  }
  EXPECT_EQ(check_syntax_bsearch_query(nullptr, handle, "^a^"), 0u);
  EXPECT_EQ(check_syntax_bsearch_query(check, nullptr, "^a^"), 0u);
  free_expr_parse_context(handle);
  free_expr_parser(check);
  EXPECT_TRUE(errors.empty());
}

// The signatures the table's functions are called through, with handles as plain void pointers.
// They have to agree with the functions in the slots, as the compiler cannot check the numbers.
typedef void* (*new_fn)(void);
typedef uint32_t (*check_fn)(void*, void*, const char*);
typedef void (*free_fn)(void*);

TEST(BsearchQuery, SyntaxCheckThroughTheTable) {
  capture_errors errors;
  void* check = slot_fn<new_fn>(2595)();
  ASSERT_NE(check, nullptr);
  void* handle = slot_fn<new_fn>(2594)();
  EXPECT_EQ(slot_fn<check_fn>(3015)(check, handle, "(AND,^a\\{b\\}^,_title:\"c\")"), 1u);
  EXPECT_EQ(slot_fn<check_fn>(3015)(check, handle, "_a=^x^"), 0u);
  slot_fn<free_fn>(2652)(handle);
  slot_fn<free_fn>(3014)(check);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
