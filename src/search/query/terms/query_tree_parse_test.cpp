// Query trees parsed from simple-query text.
#include <gtest/gtest.h>

#include <string>

#include "search/query/languages/query_trees_test_util.h"
#include "search/query/languages/squery.h"
#include "search/query/terms/query_terms.h"
#include "search/query/tree/query_tree.h"
#include "test_support.h"

namespace {

// A tree written out: "type:text" for nodes with text, "type(children)" else.
std::string shape(const query_tree* t) {
  // A failed parse prints as "none", which lets the tests compare failures and trees as plain
  // strings.
  if (!t) return "none";
  std::string s = std::to_string(t->type);
  // The count, not the type, decides the form, so a group without children would print like a leaf
  // with its empty text.
  if (t->count == 0) return s + ":" + t->text->buf;
  s += "(";
  for (uint32_t i = 0; i < t->count; i++) s += (i ? " " : "") + shape(get_child_query_tree(t, i));
  return s + ")";
}

// The shape is taken before the tree is freed, since it reads the nodes' own text.
std::string parsed(const char* text) {
  query_tree* t = parse_query_tree(text, nullptr, nullptr);
  std::string s = shape(t);
  free_query_tree(nullptr, t);
  return s;
}

TEST(QueryTreeParse, TextBecomesNodesOfEveryType) {
  capture_errors errors;
  const struct {
    const char* text;
    const char* tree;
  } cases[] = {
      {"Apple", "1:apple"},
      {"  apple\t", "1:apple"},
      {"+apple", "1:apple"},
      {"+ apple", "1:apple"},
      {"\"apple\"", "1:apple"},
      {"app*", "4(2:^app.*$)"},
      {"A.b*", "4(2:^a\\.b.*$)"},
      {"app\\*", "1:app*"},
      {"\\-x c++ e-mail", "6(1:-x 1:c++ 1:e-mail)"},
      {"{NYC} New{York}", "6(1:NYC 1:newYork)"},
      {"\"New  York\"", "3(1:new 1:york)"},
      {"\"new yor*\"", "5(1:new 4(2:^yor.*$))"},
      {"big \"new york\" +pie*", "6(1:big 3(1:new 1:york) 4(2:^pie.*$))"},
      {"a\"b c\"", "6(1:a 3(1:b 1:c))"},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.tree) << c.text;
  // Checked once after the loop: errors gather over the whole table, so a warning from any
  // accepted text fails here.
  EXPECT_TRUE(errors.empty());
}

TEST(QueryTreeParse, TextThatDoesNotParseIsAWarning) {
  capture_errors errors;
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "no term"},
      {" \t ", "no term"},
      {nullptr, "no term"},
      {"a \"b c", "a phrase left open"},
      {"\"\"", "an empty phrase"},
      {"\" \"", "a phrase without a word"},
      {"a \\x", "a backslash that escapes nothing"},
      {"a\\", "a backslash that escapes nothing"},
      {"a +", "a \"+\" or \"-\" without a term"},
      {"+-a", "a \"+\" or \"-\" without a term"},
      {"a -b", "an excluded term, which a proximity search cannot hold"},
      {"-\"a b\"", "an excluded term, which a proximity search cannot hold"},
  };
  for (const auto& c : cases) {
    // Cleared per case so that the size check below sees the warning of this text alone.
    errors.clear();
    EXPECT_EQ(parsed(c.text), "none") << (c.text ? c.text : "(null)");
    // An assertion rather than an expectation, because the next check reads errors[0], which must
    // exist.
    ASSERT_EQ(errors.size(), 1u) << (c.text ? c.text : "(null)");
    // The expected message stops at the period, without the newline that ends the parser's format
    // string.
    EXPECT_EQ(errors[0], std::make_pair(1u, "The query text does not parse: " + std::string(c.reason) + "."));
  }
}

// The same text read by the simple-query parser: accepted alike and cut into
// as many terms (excluded terms and phrases of blanks, which a tree cannot
// hold, aside).
TEST(QueryTreeParse, ReadsTextAsTheSimpleQueryParserDoes) {
  capture_errors errors;
  query_caller c;
  squery_terms* l = new_squery_terms();
  const char* texts[] = {"a", "a b", "+a \"b c\"", "\"a\"\"b\"", "a\"b\"", "a\"b", "\\\\a", "\\+a", "a\\+", "+",
                         "++a", "+ \"a\"", "a\\{b\\}", "\"a\\\"b\"", "x*y", "\"", "a\"", "\\", "a\\b", "\t\n"};
  for (const char* text : texts) {
    clear_squery_terms(l);
    bool simple = parse_squery(text, l, squery_parser(), c.handle) != 0;
    query_tree* t = parse_query_tree(text, nullptr, nullptr);
    // Agreement is tested both ways: a text refused by one parser must be refused by the other, as
    // the lone "+" and the open quote in the table probe.
    EXPECT_EQ(t != nullptr, simple) << text;
    if (t && simple) {
      // A single term comes back without a proximity group around it, so it counts as 1; its own
      // count would be that of a phrase's words or a wildcard's patterns. For +a "b c" the group
      // holds two children, the word and the phrase, not three words.
      EXPECT_EQ(t->type == QUERY_TREE_PROXIMITY ? t->count : 1u, get_count_squery_terms(l)) << text;
    }
    free_query_tree(nullptr, t);
  }
  free_squery_terms(l);
}

}  // namespace
