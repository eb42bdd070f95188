// The simple-query parser, its term list, the writer and the conversions.
#include "search/query/languages/squery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/array/int_array.h"
#include "query_trees_test_util.h"

namespace {

// Runs the simple-query code through its public functions and compares whole term lists, written
// text and converted trees with literal expectations. terms_of copies a list into term records,
// and operator== lets gtest compare them as vectors. Each test works through one list, which has
// to be cleared between parses because parsing appends. In the tables, kind 1 is an unmarked term,
// 2 a "+" term and 3 a "-" term.
struct term {
  int32_t kind;
  std::string text;
  std::string escaped;
};

std::vector<term> terms_of(squery_terms* l) {
  std::vector<term> out;
  for (uint32_t i = 0; i < get_count_squery_terms(l); i++) {
    // The std::string members copy the characters, so the result stays valid after the list is
    // cleared or freed.
    out.push_back({get_kind_squery_terms(l, i), get_text_squery_terms(l, i), get_escaped_text_squery_terms(l, i)});
  }
  return out;
}

bool operator==(const term& a, const term& b) {
  return a.kind == b.kind && a.text == b.text && a.escaped == b.escaped;
}

// terms is checked for refused texts too: a"b does not parse, yet leaves "a" in the list.
struct squery_case {
  const char* text;
  bool parses;
  std::vector<term> terms;
};

TEST(Squery, ParsesWordsPhrasesAndMarks) {
  capture_errors errors;
  ASSERT_NE(squery_parser(), nullptr);
  query_caller c;
  squery_terms* l = new_squery_terms();
  const squery_case cases[] = {
      {"+ cat", true, {{2, "cat", "cat"}}},
      {"-cat", true, {{3, "cat", "cat"}}},
      {"\\-cat", true, {{1, "\\-cat", "\\\\-cat"}}},
      {"e-mail", true, {{1, "e-mail", "e\\-mail"}}},
      {"c++", true, {{1, "c++", "c\\+\\+"}}},
      {"\"big dog\"", true, {{1, "big dog", "big dog"}}},
      {"laptop \"battery life\" +review -refurbished",
       true,
       {{1, "laptop", "laptop"}, {1, "battery life", "battery life"}, {2, "review", "review"},
        {3, "refurbished", "refurbished"}}},
      {"+\"a b\" -\"c\"", true, {{2, "a b", "a b"}, {3, "c", "c"}}},
      {"a\"b", false, {{1, "a", "a"}}},
      {"\"\"", false, {}},
      {"", false, {}},
      {"   ", false, {}},
      {"a \\x", false, {}},
  };
  for (const squery_case& sc : cases) {
    clear_squery_terms(l);
    EXPECT_EQ(parse_squery(sc.text, l, squery_parser(), c.handle) != 0, sc.parses) << sc.text;
    // The count is added to the message because gtest can print a term only as raw bytes.
    EXPECT_EQ(terms_of(l), sc.terms) << sc.text << " " << terms_of(l).size();
  }
  // Parsing again without clearing appends.
  clear_squery_terms(l);
  ASSERT_NE(parse_squery("a +b", l, squery_parser(), c.handle), 0u);
  ASSERT_NE(parse_squery("-c", l, squery_parser(), c.handle), 0u);
  EXPECT_EQ(terms_of(l), (std::vector<term>{{1, "a", "a"}, {2, "b", "b"}, {3, "c", "c"}}));
  // Three terms fill indexes 0 to 2, so 3 is the first one past the end; reading there gives kind
  // 0, which no parsed term here has.
  EXPECT_EQ(get_kind_squery_terms(l, 3), 0);
  EXPECT_EQ(get_kind_squery_terms(l, 1000), 0);
  free_squery_terms(l);
  // A refused text is told by the zero return alone; no case may leave a captured error.
  EXPECT_TRUE(errors.empty());
}

TEST(Squery, EditsWritesAndShrinks) {
  query_caller c;
  squery_terms* l = new_squery_terms();
  add_escaped_squery_terms(l, 1, "cat");
  // Unescaping drops the backslash before the space and also the lone one at the end, giving "big
  // dog".
  add_escaped_squery_terms(l, 2, "big\\ dog\\");
  add_text_squery_terms(l, 3, "x\"y");
  EXPECT_STREQ(get_text_squery_terms(l, 1), "big dog");
  EXPECT_STREQ(get_escaped_text_squery_terms(l, 2), "x\\\"y");
  EXPECT_EQ(std::string(write_squery_terms(l, c.out)), "\"cat\" +\"big dog\" -\"x\"y\"");
  // Setting the escaped form must renew the plain text as well: c\+\+ reads back as c++, and the
  // writer prints that plain form.
  set_escaped_text_squery_terms(l, 0, "c\\+\\+");
  set_kind_squery_terms(l, 0, 3);
  EXPECT_STREQ(get_text_squery_terms(l, 0), "c++");
  EXPECT_EQ(std::string(write_squery_terms(l, c.out)), "-\"c++\" +\"big dog\" -\"x\"y\"");
  // A huge kinds list shrinks when cleared.
  set_kind_squery_terms(l, 1500000, 1);
  clear_squery_terms(l);
  EXPECT_EQ(get_count_squery_terms(l), 0u);
  EXPECT_LT(l->kinds->size, 1000000u);
  EXPECT_EQ(std::string(write_squery_terms(l, c.out)), "");
  free_squery_terms(l);
}

// A refused text keeps the terms read before the failing token and allocates
// nothing once the list and the handle are warm.
TEST(Squery, RefusedTextsAllocateNothingWhenWarm) {
  query_caller c;
  squery_terms* l = new_squery_terms();
  const char* refused[] = {"a +b -\"c d\" e\"", "x y z \"", "+", "a \\q"};
  for (int round = 0; round < 2; round++) {
    for (const char* text : refused) {
      clear_squery_terms(l);
      // Opened after the clear, so that only the parse is counted; round 0 is the warm-up and goes
      // unchecked.
      counting_hooks_scope hooks;
      EXPECT_EQ(parse_squery(text, l, squery_parser(), c.handle), 0u) << text;
      if (round == 1) {
        EXPECT_EQ(counting_hooks::live, 0) << text;
      }
    }
  }
  clear_squery_terms(l);
  parse_squery("a +b -\"c d\" e\"", l, squery_parser(), c.handle);
  // "e" was read on the quote's lookahead, before the text ran out.
  EXPECT_EQ(get_count_squery_terms(l), 4u);
  free_squery_terms(l);
}

struct conversion_case {
  const char* text;
  const char* bsearch;
};

TEST(Squery, ConvertsToBsearchTrees) {
  query_caller c;
  squery_terms* l = new_squery_terms();
  // Each unmarked term is ANDed with all marked ones, kept in text order, and when there is a "+"
  // term a last branch holds the marked terms alone. So "a +c" gives (AND,a,c) and then c, a group
  // of one being written without its AND. "a -b" has no last branch, and "-a" leaves an empty OR.
  const conversion_case cases[] = {
      {"a", "\"a\""},
      {"a b", "(OR,\"a\",\"b\")"},
      {"+a", "(OR,\"a\")"},
      {"-a", "(OR)"},
      {"a +c", "(OR,(AND,\"a\",\"c\"),\"c\")"},
      {"a b +c -d", "(OR,(AND,\"a\",\"c\",(NOT,\"d\")),(AND,\"b\",\"c\",(NOT,\"d\")),(AND,\"c\",(NOT,\"d\")))"},
      {"-d a +c +e", "(OR,(AND,\"a\",(NOT,\"d\"),\"c\",\"e\"),(AND,(NOT,\"d\"),\"c\",\"e\"))"},
      {"a -b", "(OR,(AND,\"a\",(NOT,\"b\")))"},
      {"\\*x", "\"\\*x\""},
  };
  for (const conversion_case& cc : cases) {
    clear_squery_terms(l);
    ASSERT_NE(parse_squery(cc.text, l, squery_parser(), c.handle), 0u) << cc.text;
    bsearch_node* b = squery_to_bsearch_tree(l, c.bsearch);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(c.write(b), cc.bsearch) << cc.text;
    release_bsearch_tree(c.bsearch, b);
  }
  clear_squery_terms(l);
  // The parser refuses an empty text, so this case is reached only by converting a cleared list.
  bsearch_node* empty = squery_to_bsearch_tree(l, c.bsearch);
  EXPECT_EQ(c.write(empty), "(OR)");
  release_bsearch_tree(c.bsearch, empty);
  free_squery_terms(l);
}

struct from_pico_case {
  const char* text;
  int32_t result;
  const char* written;
};

TEST(Squery, ComesFromFlatPicoqueryTrees) {
  query_caller c;
  squery_terms* l = new_squery_terms();
  // Only a flat list of terms converts: AND or a group of several terms gives 0, while +(b) passes
  // as a plain "+" term.
  const from_pico_case cases[] = {
      {"cat", 1, "\"cat\""},
      {"-cat", 1, "-\"cat\""},
      {"a +b -\"c d\"", 1, "\"a\" +\"b\" -\"c d\""},
      {"a (b AND c)", 0, ""},
      {"a AND b", 0, ""},
      {"+(a b)", 0, ""},
      {"a +(b)", 1, "\"a\" +\"b\""},
  };
  for (const from_pico_case& pc : cases) {
    // The conversion must replace this term; if it appended, "left over" would lead the written
    // text, and a refusal would not leave the list empty.
    add_text_squery_terms(l, 1, "left over");
    picoquery_node* root = c.pico_parse(pc.text);
    ASSERT_NE(root, nullptr) << pc.text;
    EXPECT_EQ(picoquery_to_squery_terms(root, l), pc.result) << pc.text;
    EXPECT_EQ(std::string(write_squery_terms(l, c.out)), pc.written) << pc.text;
    if (!pc.result) {
      EXPECT_EQ(get_count_squery_terms(l), 0u);
    }
    release_picoquery_tree(c.pico, root);
  }
  picoquery_node* empty = take_picoquery_node(c.pico);
  set_kind_picoquery_node(empty, PICOQUERY_LIST);
  // An empty list node is a success with no terms, so only the result tells it from a refusal. The
  // last case left two terms, which must be gone.
  EXPECT_EQ(picoquery_to_squery_terms(empty, l), 1);
  EXPECT_EQ(get_count_squery_terms(l), 0u);
  release_picoquery_node(c.pico, empty);
  free_squery_terms(l);
}

}  // namespace
