// The tree-building bsearch parser, the node operations and the writer.
#include "search/query/languages/bsearch_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query_trees_test_util.h"

namespace {

struct parse_case {
  const char* text;
  const char* written;  // null: the text does not parse
};

// Each accepted row makes a round trip: parse, write, compare, then parse the written text and
// write it again, which must change nothing.
TEST(BsearchTree, ParsesAndWritesCanonicalText) {
  capture_errors errors;
  ASSERT_NE(bsearch_parser(), nullptr);
  query_caller c;
  // Carets and double quotes both delimit a term, but the writer uses double quotes alone, so
  // ^a\^b^ becomes "a\^b" with its escape pair kept. Blanks beside a number or field name vanish:
  // MIN_ 2 is written MIN_2. The refused rows pin the limits, such as no empty term, no backslash
  // before a plain letter, no lower case operator name and no second operand for NOT.
  const parse_case cases[] = {
      {"(AND,^a^,_f:^b^)", "(AND,\"a\",_f:\"b\")"},
      {"(DIST_3,^x^,^y^)", "(DIST_3,\"x\",\"y\")"},
      {"^abc^", "\"abc\""},
      {"\"abc\"", "\"abc\""},
      {"^a\"b^", "\"a\"b\""},
      {"\"a^b\"", "\"a^b\""},
      {"^a\\^b^", "\"a\\^b\""},
      {"(AND,^a^)", "(AND,\"a\")"},
      {"(MIN_2,^a^,^b^,^c^)", "(MIN_2,\"a\",\"b\",\"c\")"},
      {"(MIN_ 2,^a^,^b^,^c^)", "(MIN_2,\"a\",\"b\",\"c\")"},
      {"_title:^x^", "_title:\"x\""},
      {"_ title :^x^", "_title:\"x\""},
      {"_title=^x^", "_title=\"x\""},
      {"(AND,_a=^x^)", "(AND,_a=\"x\")"},
      {"(NOTIN,^bank^,\"river bank\")", "(NOTIN,\"bank\",\"river bank\")"},
      {"(NOT, (OR,^a^,^b^))", "(NOT,(OR,\"a\",\"b\"))"},
      {"(ORDDIST_4,(SENT,^a^),(NOTPAR,^b^),(START_1,^c^),(END_2,^d^))",
       "(ORDDIST_4,(SENT,\"a\"),(NOTPAR,\"b\"),(START_1,\"c\"),(END_2,\"d\"))"},
      {"(ORD,^a^,(NOTSENT,^b^),(PAR,^c^),(MINOC_5,^d^),(NOTDIST_6,^e^))",
       "(ORD,\"a\",(NOTSENT,\"b\"),(PAR,\"c\"),(MINOC_5,\"d\"),(NOTDIST_6,\"e\"))"},
      {"^a{b}*^", "\"a{b}*\""},
      {"cat", nullptr},
      {"^^", nullptr},
      {"\"\"", nullptr},
      {"^a\\b^", nullptr},
      {"(AND)", nullptr},
      {"(AND,)", nullptr},
      {"(NOT,^a^,^b^)", nullptr},
      {"(NOTIN,^a^)", nullptr},
      {"(MIN,^a^)", nullptr},
      {"(and,^a^)", nullptr},
      {"", nullptr},
      {"(AND,^a^,^b^", nullptr},
  };
  for (const parse_case& pc : cases) {
    // A refused parse may leave nodes it created on the free list, so count may rise but must not
    // fall: a fall would mean that a node taken from the pool was lost.
    uint32_t before = c.bsearch->count;
    bsearch_node* root = c.parse(pc.text);
    if (!pc.written) {
      EXPECT_EQ(root, nullptr) << pc.text;
      EXPECT_GE(c.bsearch->count, before) << pc.text;
      continue;
    }
    ASSERT_NE(root, nullptr) << pc.text;
    EXPECT_EQ(c.write(root), pc.written) << pc.text;
    // The canonical text parses back to itself, unless a raw text holds the
    // double quote that now delimits it.
    if (std::string(pc.written).find("a\"b") != std::string::npos) {
      release_bsearch_tree(c.bsearch, root);
      continue;
    }
    bsearch_node* again = c.parse(pc.written);
    ASSERT_NE(again, nullptr) << pc.written;
    EXPECT_EQ(c.write(again), pc.written);
    release_bsearch_tree(c.bsearch, again);
    release_bsearch_tree(c.bsearch, root);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(BsearchTree, NodesCarryKindTextsFieldAndNumber) {
  query_caller c;
  // Without the C++ escapes the second operand reads _f="x\"y". The equals sign makes it a boolean
  // term, its raw text is x\"y and its plain text x"y.
  bsearch_node* root = c.parse("(DIST_7,^a\\*b^,_f=\"x\\\"y\",_g:^z^)");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(get_kind_bsearch_node(root), BSEARCH_DIST);
  EXPECT_EQ(get_number_bsearch_node(root), 7);
  EXPECT_EQ(has_number_bsearch_node(root), 1);
  EXPECT_STREQ(get_operator_name_bsearch_node(root), "DIST");
  ASSERT_EQ(get_child_count_bsearch_node(root), 3u);
  bsearch_node* a = get_child_bsearch_node(root, 0);
  EXPECT_EQ(get_kind_bsearch_node(a), BSEARCH_TERM);
  EXPECT_STREQ(get_raw_text_bsearch_node(a), "a\\*b");
  EXPECT_STREQ(get_text_bsearch_node(a), "a*b");
  EXPECT_STREQ(get_field_bsearch_node(a), "");
  EXPECT_EQ(get_number_bsearch_node(a), 100000000);
  bsearch_node* f = get_child_bsearch_node(root, 1);
  EXPECT_EQ(get_kind_bsearch_node(f), BSEARCH_BOOLEAN_TERM);
  EXPECT_STREQ(get_field_bsearch_node(f), "f");
  EXPECT_STREQ(get_text_bsearch_node(f), "x\"y");
  EXPECT_EQ(is_term_bsearch_node(f), 1);
  EXPECT_EQ(is_operator_bsearch_node(f), 0);
  EXPECT_EQ(get_operator_name_bsearch_node(f), nullptr);
  EXPECT_EQ(get_child_bsearch_node(root, 3), nullptr);
  EXPECT_EQ(is_operator_bsearch_node(nullptr), 0);
  // Operator kinds are 3 to 18 and have names; 19 is no operator.
  for (int32_t k = 0; k <= 19; k++) {
    set_kind_bsearch_node(root, k);
    EXPECT_EQ(is_operator_bsearch_node(root), k >= 3 && k <= 18 ? 1 : 0) << k;
    EXPECT_EQ(get_operator_name_bsearch_node(root) != nullptr, k >= 3 && k <= 18) << k;
  }
  // The loop leaves kind 19, which is no operator. Releasing in that state would give back the
  // root alone and lose its three terms, since a tree release goes down through kinds 3 to 18
  // only.
  set_kind_bsearch_node(root, BSEARCH_DIST);
  release_bsearch_tree(c.bsearch, root);
}

TEST(BsearchTree, TextSettersEscapeAndUnescape) {
  query_caller c;
  bsearch_node* t = take_bsearch_node(c.bsearch);
  set_kind_bsearch_node(t, BSEARCH_TERM);
  // Six bytes gain a backslash here: two quotes, two braces, the asterisk and the caret. With the
  // one already in a\b the raw text holds seven.
  set_text_bsearch_node(t, "say \"hi\" {x}*^ a\\b");
  // The backslash stays as it is: hosts rely on the raw text they set.
  EXPECT_STREQ(get_raw_text_bsearch_node(t), "say \\\"hi\\\" \\{x\\}\\*\\^ a\\b");
  EXPECT_EQ(c.write(t), "\"say \\\"hi\\\" \\{x\\}\\*\\^ a\\b\"");
  set_raw_text_bsearch_node(t, "a\\\\b\\");
  EXPECT_STREQ(get_text_bsearch_node(t), "a\\b");
  set_field_bsearch_node(t, "title");
  set_kind_bsearch_node(t, BSEARCH_BOOLEAN_TERM);
  EXPECT_EQ(c.write(t), "_title=\"a\\\\b\\\"");
  reset_bsearch_node(t);
  EXPECT_EQ(c.write(t), "");
  EXPECT_EQ(get_number_bsearch_node(t), 100000000);
  release_bsearch_node(c.bsearch, t);
}

TEST(BsearchTree, AlternativesKeepTheNodeIdentity) {
  query_caller c;
  bsearch_node* root = c.parse("(AND,^a^,^b^)");
  bsearch_node* a = get_child_bsearch_node(root, 0);
  // The parent keeps its pointer to a, so the OR has to take over a's own record while the old
  // term moves to a copy. The parsed ^c^ now belongs to the tree and is released with root.
  add_alternative_bsearch_node(a, c.parse("^c^"), c.bsearch);
  EXPECT_EQ(get_child_bsearch_node(root, 0), a);
  EXPECT_EQ(get_kind_bsearch_node(a), BSEARCH_OR);
  EXPECT_EQ(c.write(root), "(AND,(OR,\"a\",\"c\"),\"b\")");
  // Since a is an OR by now, d joins as a third operand and no second OR is wrapped around the
  // first.
  add_alternative_bsearch_node(a, c.parse("^d^"), c.bsearch);
  EXPECT_EQ(c.write(root), "(AND,(OR,\"a\",\"c\",\"d\"),\"b\")");
  // An operator's former self keeps its children.
  bsearch_node* b = c.parse("(DIST_2,^x^,^y^)");
  add_alternative_bsearch_node(b, c.parse("^z^"), c.bsearch);
  EXPECT_EQ(c.write(b), "(OR,(DIST_2,\"x\",\"y\"),\"z\")");
  release_bsearch_tree(c.bsearch, b);
  release_bsearch_tree(c.bsearch, root);
}

TEST(BsearchTree, FieldsAndTermVisits) {
  query_caller c;
  bsearch_node* root = c.parse("(AND,^a^,_f=^b^)");
  // Only kind 1 is touched: the plain term gains g while the boolean term keeps f.
  set_field_bsearch_tree(root, "g");
  EXPECT_EQ(c.write(root), "(AND,_g:\"a\",_f=\"b\")");
  bsearch_node* deep = c.parse("(OR,(NOT,^a^),(NOTIN,_x:^b^,(SENT,^c^)),_y=^d^)");
  set_field_bsearch_tree(deep, "h");
  EXPECT_EQ(c.write(deep), "(OR,(NOT,_h:\"a\"),(NOTIN,_h:\"b\",(SENT,_h:\"c\")),_y=\"d\")");
  std::vector<std::string> seen;
  // Unlike the field setter, this walk also visits boolean terms, so d is seen. The callback is a
  // plain function pointer, so the lambda cannot capture and gets the vector through arg.
  for_each_term_bsearch_tree(
      deep, [](bsearch_node* n, void* arg) { ((std::vector<std::string>*)arg)->push_back(get_text_bsearch_node(n)); },
      &seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));
  release_bsearch_tree(c.bsearch, deep);
  release_bsearch_tree(c.bsearch, root);
}

TEST(BsearchTree, CopiesAndReleasesCountEveryNode) {
  query_caller c;
  bsearch_node* root = c.parse("(AND,^a^,(OR,^b^,(NOT,^c^)),_f:^d^)");  // 7 nodes
  ASSERT_NE(root, nullptr);
  uint32_t free_before = c.bsearch->count;
  bsearch_node* deep = copy_bsearch_tree(root, 1, c.bsearch);
  EXPECT_EQ(c.write(deep), c.write(root));
  EXPECT_NE(get_child_bsearch_node(deep, 1), get_child_bsearch_node(root, 1));
  bsearch_node* shallow = copy_bsearch_tree(root, 0, c.bsearch);
  EXPECT_EQ(c.write(shallow), c.write(root));
  EXPECT_EQ(get_child_bsearch_node(shallow, 1), get_child_bsearch_node(root, 1));
  // The shallow copy shares its children: only its own record goes back.
  release_bsearch_node(c.bsearch, shallow);
  release_bsearch_tree(c.bsearch, deep);
  release_bsearch_tree(c.bsearch, root);
  // The root and its deep copy have seven nodes each and the shallow copy adds one, 15 in all. The
  // sum needs free_before to be 0: a copy served from the free list would use nodes already
  // counted there.
  EXPECT_EQ(c.bsearch->count, free_before + 7 + 7 + 1);
  // Taking again reuses the free nodes, all reset.
  uint32_t free_now = c.bsearch->count;
  std::vector<bsearch_node*> taken;
  for (uint32_t i = 0; i < free_now; i++) {
    taken.push_back(take_bsearch_node(c.bsearch));
    EXPECT_EQ(get_kind_bsearch_node(taken.back()), 0);
    EXPECT_EQ(get_child_count_bsearch_node(taken.back()), 0u);
    EXPECT_STREQ(get_raw_text_bsearch_node(taken.back()), "");
  }
  EXPECT_EQ(c.bsearch->count, 0u);
  for (bsearch_node* n : taken) release_bsearch_node(c.bsearch, n);
  EXPECT_EQ(c.bsearch->count, free_now);
}

TEST(BsearchTree, ReleasingATreeSkipsChildrenOfTermsAndLists) {
  query_caller c;
  bsearch_node* list = take_bsearch_node(c.bsearch);  // kind 0
  bsearch_node* under = take_bsearch_node(c.bsearch);
  add_child_bsearch_node(list, under);
  uint32_t before = c.bsearch->count;
  release_bsearch_tree(c.bsearch, list);
  EXPECT_EQ(c.bsearch->count, before + 1);
  // Releasing the list dropped its link to this node without giving it back, so the node has to be
  // released on its own.
  release_bsearch_node(c.bsearch, under);
}

// Every node taken for a refused text goes back, whatever the point of failure.
TEST(BsearchTree, RefusedTextsGiveEveryNodeBack) {
  query_caller c;
  bsearch_node* warm = c.parse("(AND,(OR,^a^,^b^),(NOT,^c^),_f=^d^)");
  release_bsearch_tree(c.bsearch, warm);
  // The failures come at different stages: a missing closing parenthesis, a second operand for
  // NOT, a comma with nothing after it past nine operands, a third operand for NOTIN, and text
  // after a finished tree.
  const char* refused[] = {"(AND,(OR,^a^,^b^),(NOT,^c^),_f=^d^",  "(AND,(OR,^a^,^b^),(NOT,^c^,^e^))",
                           "(AND,^a^,^b^,^c^,^d^,^e^,^f^,^g^,^h^,^i^,)", "(NOTIN,^a^,^b^,^c^)",
                           "(AND,^a^) ^b^"};
  // The first round sizes the pool and the run context; the second must
  // neither lose a node nor allocate.
  for (int round = 0; round < 2; round++) {
    for (const char* text : refused) {
      uint32_t before = c.bsearch->count;
      counting_hooks_scope hooks;
      EXPECT_EQ(c.parse(text), nullptr) << text;
      if (round == 0) continue;
      EXPECT_EQ(c.bsearch->count, before) << text;
      EXPECT_EQ(counting_hooks::live, 0) << text;
    }
  }
}

// Parse, write, copy, field change and release each meet 20000 nested operators here; code that
// called itself once per level would need as many stack frames.
TEST(BsearchTree, DeepNestingNeedsNoCallStack) {
  query_caller c;
  const int depth = 20000;
  std::string text;
  for (int i = 0; i < depth; i++) text += "(NOT,";
  text += "^x^";
  text += std::string(depth, ')');
  bsearch_node* root = c.parse(text.c_str());
  ASSERT_NE(root, nullptr);
  // The opening "(NOT," is five bytes long, so depth * 5 keeps just the operators before the term.
  EXPECT_EQ(c.write(root), text.substr(0, depth * 5) + "\"x\"" + std::string(depth, ')'));
  bsearch_node* copy = copy_bsearch_tree(root, 1, c.bsearch);
  set_field_bsearch_tree(copy, "f");
  release_bsearch_tree(c.bsearch, copy);
  release_bsearch_tree(c.bsearch, root);
  // Each tree has 20000 NOT nodes and one term, so the pool must end with 40002 nodes for the two.
  EXPECT_EQ(c.bsearch->count, (uint32_t)(2 * (depth + 1)));
}

}  // namespace
