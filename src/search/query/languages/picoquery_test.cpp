// The picoquery parser, its trees, the writer and the conversion to bsearch.
#include "search/query/languages/picoquery.h"

#include <gtest/gtest.h>

#include <string>

#include "query_trees_test_util.h"

namespace {

// One row of the table. The loop reads converted only after written has matched, so a refused text
// leaves both null.
struct pico_case {
  const char* text;
  const char* written;    // null: the text does not parse
  const char* converted;  // the bsearch text of its conversion
};

// Each row goes through the parser, the writer and the conversion in turn. In "a b +c -d" the
// plain members a and b each get an AND with c and (NOT,d), and a last alternative holds c and
// (NOT,d) without a plain member. With one required member and nothing excluded, that last
// alternative is the bare term, as in "a +c". "-a -b" has neither a plain nor a required member,
// so its OR stays without children.
TEST(Picoquery, ParsesWritesAndConverts) {
  capture_errors errors;
  ASSERT_NE(picoquery_parser(), nullptr);
  query_caller c;
  const pico_case cases[] = {
      {"cat and dog", "(\"cat\" AND \"dog\")", "(AND,\"cat\",\"dog\")"},
      {"candy", "\"candy\"", "\"candy\""},
      {"android order", "(\"android\" \"order\")", "(OR,\"android\",\"order\")"},
      {"cat & dog | bird", "((\"cat\" AND \"dog\") OR \"bird\")", "(OR,(AND,\"cat\",\"dog\"),\"bird\")"},
      {"a OR b or c", "(\"a\" OR \"b\" OR \"c\")", "(OR,\"a\",\"b\",\"c\")"},
      {"a b OR c", "((\"a\" \"b\") OR \"c\")", "(OR,(OR,\"a\",\"b\"),\"c\")"},
      {"a AND b c", "(\"a\" AND (\"b\" \"c\"))", "(AND,\"a\",(OR,\"b\",\"c\"))"},
      // An implicit list binds tighter than AND, and a group of another kind stays a child.
      {"a b AND c", "((\"a\" \"b\") AND \"c\")", "(AND,(OR,\"a\",\"b\"),\"c\")"},
      {"(a AND b) c", "((\"a\" AND \"b\") \"c\")", "(OR,(AND,\"a\",\"b\"),\"c\")"},
      {"(a OR b) AND c", "((\"a\" OR \"b\") AND \"c\")", "(AND,(OR,\"a\",\"b\"),\"c\")"},
      {"(a b) c", "(\"a\" \"b\" \"c\")", "(OR,\"a\",\"b\",\"c\")"},
      {"a (b c)", "(\"a\" (\"b\" \"c\"))", "(OR,\"a\",(OR,\"b\",\"c\"))"},
      {"not cat", "-\"cat\"", "(NOT,\"cat\")"},
      {"-cat", "-\"cat\"", "(NOT,\"cat\")"},
      {"NoT cat", "-\"cat\"", "(NOT,\"cat\")"},
      {"+(a OR b)", "+(\"a\" OR \"b\")", "(OR,\"a\",\"b\")"},
      {"\"a (b\"", "\"a (b\"", "\"a (b\""},
      {"e-mail c++", "(\"e-mail\" \"c++\")", "(OR,\"e-mail\",\"c++\")"},
      {"+cat -\"big dog\"", "(+\"cat\" -\"big dog\")", "(OR,(AND,\"cat\",(NOT,\"big dog\")))"},
      {"a b", "(\"a\" \"b\")", "(OR,\"a\",\"b\")"},
      {"a b +c -d", "(\"a\" \"b\" +\"c\" -\"d\")",
       "(OR,(AND,\"a\",\"c\",(NOT,\"d\")),(AND,\"b\",\"c\",(NOT,\"d\")),(AND,\"c\",(NOT,\"d\")))"},
      {"a +c", "(\"a\" +\"c\")", "(OR,(AND,\"a\",\"c\"),\"c\")"},
      {"a -b", "(\"a\" -\"b\")", "(OR,(AND,\"a\",(NOT,\"b\")))"},
      {"-a -b", "(-\"a\" -\"b\")", "(OR)"},
      {"a +(b c) -\"d*\"", "(\"a\" +(\"b\" \"c\") -\"d*\")",
       "(OR,(AND,\"a\",(OR,\"b\",\"c\"),(NOT,\"d\\*\")),(AND,(OR,\"b\",\"c\"),(NOT,\"d\\*\")))"},
      {"\"\"", nullptr, nullptr},
      {"a -", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"(a", nullptr, nullptr},
      {"a OR", nullptr, nullptr},
      {"+", nullptr, nullptr},
      // A signed group of one signed child keeps its parentheses: two signs in a row do not parse.
      {"-(-\"d\")", "-(-\"d\")", "(NOT,(NOT,\"d\"))"},
      {"+(-d)", "+(-\"d\")", "(NOT,\"d\")"},
      {"--d", nullptr, nullptr},
  };
  for (const pico_case& pc : cases) {
    picoquery_node* root = c.pico_parse(pc.text);
    // A refused text gives no tree, so there is nothing to convert or to give back, and the row
    // ends here.
    if (!pc.written) {
      EXPECT_EQ(root, nullptr) << pc.text;
      continue;
    }
    ASSERT_NE(root, nullptr) << pc.text;
    EXPECT_EQ(c.write(root), pc.written) << pc.text;
    bsearch_node* b = picoquery_to_bsearch_tree(root, c.bsearch);
    ASSERT_NE(b, nullptr) << pc.text;
    EXPECT_EQ(c.write(b), pc.converted) << pc.text;
    // Each tree goes back to the pool its nodes were taken from: the converted one to c.bsearch,
    // the parsed one to c.pico.
    release_bsearch_tree(c.bsearch, b);
    release_picoquery_tree(c.pico, root);
  }
  // The refused rows count here too: a text that does not parse gives null without reporting an
  // error.
  EXPECT_TRUE(errors.empty());
}

TEST(Picoquery, NodesAndKinds) {
  query_caller c;
  picoquery_node* root = c.pico_parse("cat and -dog");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(get_kind_picoquery_node(root), PICOQUERY_AND);
  ASSERT_EQ(get_child_count_picoquery_node(root), 2u);
  picoquery_node* cat = get_child_picoquery_node(root, 0);
  EXPECT_EQ(get_kind_picoquery_node(cat), PICOQUERY_TERM);
  EXPECT_STREQ(get_text_picoquery_node(cat), "cat");
  picoquery_node* dog = get_child_picoquery_node(root, 1);
  EXPECT_EQ(get_kind_picoquery_node(dog), PICOQUERY_EXCLUDED);
  // The root has two children, so index 2 is the first one out of range.
  EXPECT_EQ(get_child_picoquery_node(root, 2), nullptr);
  // cat is the node held by the tree, not a copy, so the new text shows when the root is written.
  set_text_picoquery_node(cat, "cow");
  EXPECT_EQ(c.write(root), "(\"cow\" AND -\"dog\")");
  // Copies: deep ones own new children, shallow ones share them.
  picoquery_node* deep = copy_picoquery_tree(root, 1, c.pico);
  picoquery_node* shallow = copy_picoquery_tree(root, 0, c.pico);
  EXPECT_EQ(c.write(deep), c.write(root));
  EXPECT_NE(get_child_picoquery_node(deep, 1), dog);
  EXPECT_EQ(get_child_picoquery_node(shallow, 1), dog);
  // The shallow copy's children still belong to root. Releasing it as a tree would put cat and dog
  // in the pool while root goes on using them, so the node goes back alone.
  release_picoquery_node(c.pico, shallow);
  // Read after the shallow copy went back, so the difference below comes from the deep copy alone:
  // the AND, the term "cow", the excluded node and its term "dog" make 4.
  uint32_t before = c.pico->count;
  release_picoquery_tree(c.pico, deep);
  EXPECT_EQ(c.pico->count, before + 4);
  release_picoquery_tree(c.pico, root);
}

// Builds by hand the shapes a host can make: a list and signed nodes without children, and a kind
// outside 0 to 6. The parents further down then show which of these vanish in a conversion and
// which stay.
TEST(Picoquery, HostBuiltTreesWriteAndConvertWithoutEmptyChildren) {
  query_caller c;
  picoquery_node* list = take_picoquery_node(c.pico);
  set_kind_picoquery_node(list, PICOQUERY_LIST);
  EXPECT_EQ(c.write(list), "()");
  picoquery_node* bare_required = take_picoquery_node(c.pico);
  set_kind_picoquery_node(bare_required, PICOQUERY_REQUIRED);
  EXPECT_EQ(c.write(bare_required), "");
  EXPECT_EQ(picoquery_to_bsearch_tree(bare_required, c.bsearch), nullptr);
  picoquery_node* odd = take_picoquery_node(c.pico);
  // Kinds are stored unchecked, so 9 is kept. Such a node writes as empty text and converts to
  // nothing.
  set_kind_picoquery_node(odd, 9);
  EXPECT_EQ(c.write(odd), "");
  picoquery_node* term = take_picoquery_node(c.pico);
  set_kind_picoquery_node(term, PICOQUERY_TERM);
  set_text_picoquery_node(term, "t");
  picoquery_node* bare_excluded = take_picoquery_node(c.pico);
  set_kind_picoquery_node(bare_excluded, PICOQUERY_EXCLUDED);
  picoquery_node* and_node = take_picoquery_node(c.pico);
  set_kind_picoquery_node(and_node, PICOQUERY_AND);
  add_child_picoquery_node(and_node, odd);
  add_child_picoquery_node(and_node, term);
  add_child_picoquery_node(and_node, bare_required);
  add_child_picoquery_node(and_node, bare_excluded);
  bsearch_node* b = picoquery_to_bsearch_tree(and_node, c.bsearch);
  ASSERT_NE(b, nullptr);
  // Of the four children, odd and bare_required convert to nothing and are left out. bare_excluded
  // still gives a NOT, one without a child, so two children remain.
  EXPECT_EQ(c.write(b), "(AND,\"t\",(NOT))");
  for (uint32_t i = 0; i < get_child_count_bsearch_node(b); i++) EXPECT_NE(get_child_bsearch_node(b, i), nullptr);
  release_bsearch_tree(c.bsearch, b);
  // A list whose other member converts to nothing gets no alternative for it.
  add_child_picoquery_node(list, odd);
  // term, like odd and bare_excluded, is already a child of and_node. From here on both parents
  // hold the same nodes.
  add_child_picoquery_node(list, term);
  add_child_picoquery_node(list, bare_excluded);
  b = picoquery_to_bsearch_tree(list, c.bsearch);
  // odd and term are the plain members and bare_excluded is the constraint. odd gives no
  // alternative, and with no required member there is no closing one, so the OR holds a single
  // AND.
  EXPECT_EQ(c.write(b), "(OR,(AND,\"t\",(NOT)))");
  release_bsearch_tree(c.bsearch, b);
  // The list goes back alone because its children are also those of and_node, whose release as a
  // tree returns them. Releasing both as trees would give the shared nodes back twice.
  release_picoquery_node(c.pico, list);
  release_picoquery_tree(c.pico, and_node);
}

TEST(Picoquery, RefusedTextsGiveEveryNodeBack) {
  query_caller c;
  // Each text fails only after nodes have been built: an unclosed parenthesis, an OR without its
  // right operand, an unclosed quote, and a sign with nothing after it.
  const char* refused[] = {"a b (c OR d) -e +(f g", "a AND (b OR c) OR", "(a b c d e f) \"g", "+a -b + "};
  for (int round = 0; round < 2; round++) {
    for (const char* text : refused) {
      uint32_t before = c.pico->count;
      counting_hooks_scope hooks;
      EXPECT_EQ(c.pico_parse(text), nullptr) << text;
      // The first round may create nodes that then stay in the pool, so its counts prove nothing.
      // In the second round the pool can serve the same texts again, and both the pool's count and
      // the live allocations must come out unchanged.
      if (round == 0) continue;
      EXPECT_EQ(c.pico->count, before) << text;
      EXPECT_EQ(counting_hooks::live, 0) << text;
    }
  }
}

// A required group beside another member is repeated for it, so each nesting
// level can double the tree: a conversion stops at a bounded number of copied
// nodes and gives nothing, while a few levels still convert.
TEST(Picoquery, RepeatedGroupsAreBoundedPerConversion) {
  query_caller c;
  // Puts each level inside the required group of the one before: nested(2) is "a0 +(a1 +(z))". One
  // level, "a0 +(z)", converts to (OR,(AND,"a0","z"),"z"), which already holds z twice.
  auto nested = [](int depth) {
    std::string text;
    for (int i = 0; i < depth; i++) text += "a" + std::to_string(i) + " +(";
    return text + "z" + std::string(depth, ')');
  };
  {
    capture_errors errors;
    picoquery_node* root = c.pico_parse(nested(4).c_str());
    ASSERT_NE(root, nullptr);
    bsearch_node* b = picoquery_to_bsearch_tree(root, c.bsearch);
    ASSERT_NE(b, nullptr);
    // Level k holds the level below twice: 2^4 copies of the innermost term.
    std::string text = c.write(b);
    size_t z = 0;
    // The search includes the quotes, so it matches only the written term, and it restarts one
    // character past the last hit, so no occurrence is counted twice.
    for (size_t at = text.find("\"z\""); at != std::string::npos; at = text.find("\"z\"", at + 1)) z++;
    EXPECT_EQ(z, 16u);
    release_bsearch_tree(c.bsearch, b);
    release_picoquery_tree(c.pico, root);
    EXPECT_TRUE(errors.empty());
  }
  // The shallowest depth past the bound comes first: there an unbounded
  // conversion still ends (in a moment) and the test fails instead of
  // running for ages at the deeper ones.
  for (int depth : {17, 40, 200}) {
    capture_errors errors;
    picoquery_node* root = c.pico_parse(nested(depth).c_str());
    ASSERT_NE(root, nullptr);
    bsearch_node* b = picoquery_to_bsearch_tree(root, c.bsearch);
    // The outcome is kept in a flag so that both trees are given back before an assertion can
    // leave the test.
    const bool made = b != nullptr;
    if (b) release_bsearch_tree(c.bsearch, b);
    release_picoquery_tree(c.pico, root);
    ASSERT_FALSE(made) << depth;
    // One error is expected for the whole conversion, however many levels are given up. At depth
    // 17 the innermost term alone would need 2^17 = 131072 copies, twice the 65536 named in the
    // message.
    ASSERT_EQ(errors.size(), 1u) << depth;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("picoquery_to_bsearch_tree: the query repeats more than "
                                                        "65536 nodes")));
  }
}

// Every level adds an AND, a term and an excluded node, so the tree has 3 * 8000 + 1 = 24001
// nodes, each group beneath the previous one. Parsing, writing, converting, copying and releasing
// all have to walk it without one nested call per level. An AND does not repeat its children, so
// the conversion stays under the bound on copied nodes.
TEST(Picoquery, DeepNestingNeedsNoCallStack) {
  query_caller c;
  const int depth = 8000;
  std::string text;
  for (int i = 0; i < depth; i++) text += "a AND -(";
  text += "b" + std::string(depth, ')');
  picoquery_node* root = c.pico_parse(text.c_str());
  ASSERT_NE(root, nullptr);
  // Four characters a level is a loose lower bound, enough to show that the text was not cut short
  // at some depth.
  EXPECT_GT(c.write(root).size(), (size_t)depth * 4);
  bsearch_node* b = picoquery_to_bsearch_tree(root, c.bsearch);
  ASSERT_NE(b, nullptr);
  EXPECT_GT(c.write(b).size(), (size_t)depth * 4);
  picoquery_node* copy = copy_picoquery_tree(root, 1, c.pico);
  release_picoquery_tree(c.pico, copy);
  release_bsearch_tree(c.bsearch, b);
  release_picoquery_tree(c.pico, root);
}

}  // namespace
