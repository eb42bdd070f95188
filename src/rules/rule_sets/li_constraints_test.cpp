/*
 * Runs the constraint walk on small hand-built stacks and compares the verdict, the successor's
 * stack and the reported errors with tables worked out by hand. A test fills a fixture with the
 * same short text, opens the node store, stores a node holding the starting stack, resets the
 * builder and then asks for one step out of that node. The builder is shared between making nodes
 * and receiving the successor, so the reset has to come between the two. The expected numbers are
 * word, sentence and paragraph positions in that text, and a test of its own pins the layout they
 * rest on.
 */
#include "rules/rule_sets/li_constraints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "trigset_machine_fixture.h"

namespace {

// Sentence 0: words 0-15; sentence 1: words 16-18; then a new paragraph,
// sentence 2: words 19-20 (the last words of the text).
constexpr const char* kText = "k k k k k k k k k k k k k k k k. k k k.\n\nk k";

// Stands in a row's start for a step without an item; the row's end is then not read.
constexpr int32_t NONE = -1;
// PLAIN leaves both match-state flags clear, so it is a step in the middle of a match; the other
// two set one flag each.
enum flag { PLAIN, END_MATCH, END_UNLESS };

// One step out of a node with a single stack segment. The item covers the words from start up to,
// but not including, end: 15 to 17 is words 15 and 16, which lie in two sentences.
struct row {
  const char* name;
  std::vector<int32_t> stack;  // bottom first; the label id L stands for -2, the item id for -3
  int32_t start, end;          // the item's words, or NONE
  flag where;
  int32_t verdict;
  std::vector<int32_t> after;  // the successor's stack when accepted
};

// Placeholders for ids that exist only once a row's fixture has made its label and item, long
// after the table is written.
constexpr int32_t L = -2, ITEM = -3;

// Turns a table stack into a real one by swapping the placeholders for this row's ids. It looks at
// values and not at positions, so a row cannot use -2 or -3 as an ordinary parameter.
std::vector<int32_t> subst(const std::vector<int32_t>& v, int32_t label, int32_t item) {
  std::vector<int32_t> out;
  for (int32_t x : v) out.push_back(x == L ? label : x == ITEM ? item : x);
  return out;
}

// Covers the groups one step at a time: the first item anchors an open form, later items are
// tested against the anchored form, and steps without an item depend on the flag.
TEST(Constraints, EachRuleAnchorsNarrowsAcceptsOrRejects) {
  // An item at word 10 under DIST 3 gives the window 10-3=7 to 10+3=13. A nested item at word 12
  // allows 9 to 15, and the overlap with 7 to 13 leaves 9 to 13. Without a boundary above the
  // group, an item at word 20 is accepted instead and moves the upper end to 20+3=23 while 7
  // stays. SENTSTART 3 counts from the sentence start, so word 17 gives 16 to 19; SENTEND 2 counts
  // back from the sentence end, so word 14 gives 14 to 16.
  const row rows[] = {
      {"SENT anchors in one sentence", {LIC_SENT}, 3, 5, PLAIN, 1, {LIC_SENT_AT, 0}},
      {"SENT across a sentence end", {LIC_SENT}, 15, 17, PLAIN, 0, {}},
      {"SENT other sentence", {LIC_SENT_AT, 0}, 17, 18, PLAIN, 0, {}},
      {"SENT same sentence", {LIC_SENT_AT, 1}, 17, 18, PLAIN, 1, {LIC_SENT_AT, 1}},
      {"SENT end of match", {LIC_SENT_AT, 1}, NONE, 0, END_MATCH, 1, {LIC_SENT_AT, 1}},
      {"SENT no item elsewhere", {LIC_SENT_AT, 1}, NONE, 0, PLAIN, 0, {}},
      {"ORD before the anchor", {LIC_ORD_AT, 10}, 9, 10, PLAIN, 0, {}},
      {"ORD at the anchor's token", {LIC_ORD_AT, 10}, 10, 11, PLAIN, 1, {LIC_ORD_AT, 10}},
      {"ORD moves on", {LIC_ORD_AT, 10}, 12, 13, PLAIN, 1, {LIC_ORD_AT, 12}},
      {"DIST_3 window", {LIC_DIST, 3}, 10, 11, PLAIN, 1, {LIC_DIST_AT, 3, 7, 13}},
      {"DIST_3 outside", {LIC_DIST_AT, 3, 7, 13, LIC_BOUNDARY}, 14, 15, PLAIN, 0, {}},
      {"DIST_3 narrows", {LIC_DIST_AT, 3, 7, 13, LIC_BOUNDARY}, 12, 13, PLAIN, 1,
       {LIC_DIST_AT, 3, 9, 13, LIC_BOUNDARY}},
      {"DIST not nested", {LIC_DIST_AT, 3, 7, 13}, 20, 21, PLAIN, 1, {LIC_DIST_AT, 3, 7, 23}},
      {"DIST unanchored at end of match", {LIC_DIST, 3, LIC_SENT_AT, 0}, NONE, 0, END_MATCH, 1,
       {LIC_DIST, 3, LIC_SENT_AT, 0}},
      {"SENT_1 window", {LIC_SENTN, 1}, 17, 18, PLAIN, 1, {LIC_SENTN_AT, 1, 0, 1}},
      {"SENT_1 item ending the text", {LIC_SENTN, 1}, 20, 21, PLAIN, 1, {LIC_SENTN_AT, 1, 1, 2}},
      {"SENT_1 nested outside", {LIC_SENTN_AT, 1, 0, 1, LIC_BOUNDARY}, 19, 20, PLAIN, 0, {}},
      {"SENTSTART_3 at a start", {LIC_SENTSTART, 3}, 17, 18, PLAIN, 1, {LIC_SENTSTART_AT, 3, 16, 19}},
      {"SENTSTART_3 far from a start", {LIC_SENTSTART, 3}, 10, 11, PLAIN, 0, {}},
      {"SENTSTART_3 item ending the text", {LIC_SENTSTART, 3}, 20, 21, PLAIN, 1, {LIC_SENTSTART_AT, 3, 19, 22}},
      {"SENTSTART nested outside", {LIC_SENTSTART_AT, 3, 16, 19, LIC_BOUNDARY}, 19, 20, PLAIN, 0, {}},
      {"SENTEND_2 near an end", {LIC_SENTEND, 2}, 14, 15, PLAIN, 1, {LIC_SENTEND_AT, 2, 14, 16}},
      {"SENTEND_2 mid sentence", {LIC_SENTEND, 2}, 10, 11, PLAIN, 0, {}},
      {"SENTEND_2 at the text's end", {LIC_SENTEND, 2}, 19, 20, PLAIN, 1, {LIC_SENTEND_AT, 2, 19, 21}},
      {"PARA anchors", {LIC_PARA}, 17, 18, PLAIN, 1, {LIC_PARA_AT, 0}},
      {"PARA other paragraph", {LIC_PARA_AT, 0}, 19, 20, PLAIN, 0, {}},
      {"BEFORE opens", {LIC_BEFORE}, 3, 5, PLAIN, 1, {LIC_BEFORE_OPEN, 5}},
      {"BEFORE closes", {LIC_BEFORE_OPEN, 5}, NONE, 0, END_MATCH, 1, {LIC_BEFORE_CLOSED, 5}},
      {"BEFORE second part too early", {LIC_BEFORE_CLOSED, 5}, 4, 6, PLAIN, 0, {}},
      {"BEFORE second part after", {LIC_BEFORE_CLOSED, 5}, 5, 6, PLAIN, 1, {LIC_BEFORE_CLOSED, 5}},
      {"AFTER opens", {LIC_AFTER}, 8, 9, PLAIN, 1, {LIC_AFTER_OPEN, 8}},
      {"AFTER closes", {LIC_AFTER_OPEN, 8}, NONE, 0, END_MATCH, 1, {LIC_AFTER_CLOSED, 8}},
      {"AFTER second part before", {LIC_AFTER_CLOSED, 8}, 6, 7, PLAIN, 1, {LIC_AFTER_CLOSED, 8}},
      {"AFTER second part reaching past", {LIC_AFTER_CLOSED, 8}, 8, 10, PLAIN, 0, {}},
      {"NOT with its term", {LIC_NOT}, 3, 4, PLAIN, 0, {}},
      {"NOT without its term", {LIC_NOT, LIC_BOUNDARY}, NONE, 0, PLAIN, 1, {LIC_NOT_SEEN, LIC_BOUNDARY}},
      {"NOT seen, end of match", {LIC_NOT_SEEN, LIC_BOUNDARY}, NONE, 0, END_MATCH, 1, {LIC_NOT_SEEN, LIC_BOUNDARY}},
      {"UNLESS condition starts", {LIC_UNLESS}, 3, 4, PLAIN, 1, {LIC_UNLESS_COND, 1, L}},
      {"UNLESS condition closes", {LIC_UNLESS_COND, 1, L}, NONE, 0, END_MATCH, 1, {LIC_UNLESS_COND_CLOSED, 1, L}},
      {"UNLESS main part starts", {LIC_UNLESS_COND_CLOSED, 1, L}, 3, 4, PLAIN, 1,
       {LIC_UNLESS_MAIN, 1, L, 0, 1, ITEM}},
      {"UNLESS main match ends", {LIC_UNLESS_MAIN, 1, L, 0, 1, ITEM}, NONE, 0, END_MATCH, 1,
       {LIC_UNLESS_MAIN, 1, L, 2, 3, 4, 0}},
      {"UNLESS condition in the gap", {LIC_UNLESS_MAIN, 1, L, 4, 0, 2, 6, 8, 0}, NONE, 0, END_UNLESS, 0, {}},
      {"UNLESS condition outside the gap", {LIC_UNLESS_MAIN, 1, L, 4, 0, 4, 6, 8, 0}, NONE, 0, END_UNLESS, 1,
       {LIC_UNLESS_MAIN, 1, L, 4, 0, 4, 6, 8, 0}},
      {"UNLESS with one span", {LIC_UNLESS_MAIN, 1, L, 2, 0, 9, 0}, NONE, 0, END_UNLESS, 1,
       {LIC_UNLESS_MAIN, 1, L, 2, 0, 9, 0}},
      {"UNLESS nothing to look for", {LIC_UNLESS_MAIN, 1, LIC_UNLESS_NOTHING, 4, 0, 2, 6, 8, 0}, NONE, 0, END_UNLESS,
       1, {LIC_UNLESS_MAIN, 1, LIC_UNLESS_NOTHING, 4, 0, 2, 6, 8, 0}},
      {"groups rewrite in order", {LIC_SENT, LIC_BOUNDARY, LIC_ORD, LIC_BOUNDARY}, 3, 4, PLAIN, 1,
       {LIC_SENT_AT, 0, LIC_BOUNDARY, LIC_ORD_AT, 3, LIC_BOUNDARY}},
  };
  // One capture spans the whole table, because no row here may report an error; the check after
  // the loop covers them together.
  capture_errors errors;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh fixture for each row keeps items and nodes of earlier rows out of the text that the
    // UNLESS rows search.
    machine_fixture f;
    f.fill(kText);
    uint32_t label = f.label("cond");
    // Without an item of its own the row sees the condition occurring at word 3.
    uint32_t item = r.start != NONE ? f.add(label, (uint32_t)r.start, (uint32_t)r.end) : f.add(label, 3, 4);
    f.open_store();
    uint32_t k = f.node_with_constraints(subst(r.stack, (int32_t)label, (int32_t)item));
    reset_trigset_node(&f.builder);
    // At most one of the two flags is set, and both are written for each row, so a PLAIN row
    // really runs with both clear.
    f.state->constraint_flag_a = r.where == END_MATCH;
    f.state->constraint_flag_b = r.where == END_UNLESS;
    clear_memo_li_match_state(f.state);
    // A null item does not mean an empty text: the occurrence at words 3 to 4 is still there for
    // UNLESS to find. With main spans 0-2 and 6-8 the gap is 2 to 6, which holds it, so the step
    // is rejected. With spans 0-4 and 6-8 the gap is 4 to 6, and the step is accepted. A single
    // span 0-9 has no gap at all.
    const ti_item* it = r.start == NONE ? nullptr : get_item_ti(f.t, item);
    EXPECT_EQ(applies_constraints(f.rules, f.t, it, &f.store, &f.builder, k, f.state), r.verdict);
    // The successor's stack counts only after an acceptance; the empty list in a rejecting row is
    // filler and is not compared.
    if (r.verdict) {
      EXPECT_EQ(f.built_stack(), subst(r.after, (int32_t)label, (int32_t)item));
    }
  }
  EXPECT_TRUE(errors.empty());
}

// Steps with no item read the stack across its segments: the first group
// decides a rejection, a stack of groups that keep themselves is passed on as
// a link, and a group cut short is still reported.
TEST(Constraints, NoItemVerdictsOverStackedSegments) {
  // A step without an item from a stack held in up to two nodes. An empty top means that the
  // bottom node is used alone.
  struct case_row {
    const char* name;
    std::vector<int32_t> bottom, top;  // the top segment is pushed over the bottom node
    flag where;
    int32_t verdict;
    bool linked;                 // the successor keeps the stack by its link
    std::vector<int32_t> after;  // the successor's stack when accepted
    size_t errors;
  };
  // A group whose parameters are missing is dropped and the step still accepted. The expected
  // error count equals the number of values left over: one for a bare LIC_DIST, two for
  // LIC_DIST_AT with only its 3.
  const case_row rows[] = {
      {"DIST under NOT rejects", {LIC_DIST, 2}, {LIC_BOUNDARY, LIC_NOT}, PLAIN, 0, false, {}, 0},
      {"boundaries then SENT_AT reject", {LIC_BOUNDARY, LIC_BOUNDARY, LIC_SENT_AT, 1}, {}, PLAIN, 0, false, {}, 0},
      {"NOT under DIST is walked", {LIC_NOT, LIC_BOUNDARY}, {LIC_DIST, 2}, PLAIN, 0, false, {}, 0},
      {"NOT alone accepts", {LIC_BOUNDARY, LIC_NOT}, {}, PLAIN, 1, false, {LIC_BOUNDARY, LIC_NOT_SEEN}, 0},
      {"empty bottom, DIST on top", {}, {LIC_DIST, 2}, PLAIN, 0, false, {}, 0},
      {"DIST cut short", {LIC_DIST}, {}, PLAIN, 1, false, {}, 1},
      {"end of match keeps", {LIC_DIST_AT, 3, 7, 13}, {LIC_BOUNDARY, LIC_ORD_AT, 4}, END_MATCH, 1, true,
       {LIC_DIST_AT, 3, 7, 13, LIC_BOUNDARY, LIC_ORD_AT, 4}, 0},
      {"end of match closes BEFORE", {LIC_DIST_AT, 3, 7, 13}, {LIC_BEFORE_OPEN, 5}, END_MATCH, 1, false,
       {LIC_DIST_AT, 3, 7, 13, LIC_BEFORE_CLOSED, 5}, 0},
      {"end of match rejects ORD", {LIC_SENT_AT, 0}, {LIC_ORD}, END_MATCH, 0, false, {}, 0},
      {"end of match, DIST_AT cut short", {LIC_DIST_AT, 3}, {}, END_MATCH, 1, false, {}, 2},
  };
  for (const case_row& r : rows) {
    SCOPED_TRACE(r.name);
    // Captured afresh for each row, since the rows expect different numbers of errors.
    capture_errors errors;
    machine_fixture f;
    f.fill(kText);
    f.open_store();
    uint32_t k = f.node_with_constraints(r.bottom);
    if (!r.top.empty()) {
      reset_trigset_node(&f.builder);
      add_state_pair_trigset_node(&f.builder, 0, 0);
      // Pushing in table order keeps each code below its parameters. The values go on top of the
      // stack of k, so the new node holds only its own segment and reaches the rest through k.
      for (int32_t c : r.top) push_con_stack_trigset_node(&f.builder, &f.store, k, c);
      k = store_trigset_node(&f.builder, &f.store);
    }
    // The builder may still hold the top node just stored; without this reset its values would mix
    // with the successor's.
    reset_trigset_node(&f.builder);
    f.state->constraint_flag_a = r.where == END_MATCH;
    f.state->constraint_flag_b = 0;
    // The quick refusal the machine asks first: it decides the plain rejections
    // and leaves everything else to the walk.
    const std::string name = r.name;
    // The quick answer is chosen by row name, so renaming one of these rows means changing it here
    // too. A rejecting row may still expect 0: with NOT at the bottom under DIST, the refusal is
    // left to the walk.
    bool quick = name == "DIST under NOT rejects" || name == "boundaries then SENT_AT reject" ||
                 name == "empty bottom, DIST on top";
    EXPECT_EQ(rejects_absence_constraints(&f.store, k, f.state), quick ? 1 : 0);
    EXPECT_EQ(applies_constraints(f.rules, f.t, nullptr, &f.store, &f.builder, k, f.state), r.verdict);
    if (r.verdict) {
      EXPECT_EQ(f.built_stack(), r.after);
      // A link means that the successor has no values of its own and points at k. The cut-short
      // rows end with an empty stack as well, but must not point at k, or the broken group would
      // come back through the link.
      EXPECT_EQ(f.builder.con_count == 0 && f.builder.header[TSN_PREV_CON] == (int32_t)k, r.linked);
    }
    EXPECT_EQ(errors.size(), r.errors);
  }
}

// Guards the positions used in the tables: 16+3+2=21 words, with sentences starting at words 0, 16
// and 19 and the second paragraph at word 19. If this fails, look at the tokenizing before the
// constraint rules.
TEST(Constraints, TextLayoutOfTheTable) {
  machine_fixture f;
  f.fill(kText);
  ASSERT_EQ(f.t->word_count, 21u);
  EXPECT_EQ(get_int_array(f.t->word_sentences, 15), 0);
  EXPECT_EQ(get_int_array(f.t->word_sentences, 16), 1);
  EXPECT_EQ(get_int_array(f.t->word_sentences, 19), 2);
  EXPECT_EQ(get_int_array(f.t->word_paragraphs, 18), 0);
  EXPECT_EQ(get_int_array(f.t->word_paragraphs, 19), 1);
}

// The item starts at word 6, not before the closed position 5, so the stack is accepted without a
// change.
TEST(Constraints, UnchangedStackStaysLinkedAndEmptyStackAccepts) {
  capture_errors errors;
  machine_fixture f;
  f.fill(kText);
  uint32_t item = f.add(f.label("x"), 6, 7);
  f.open_store();
  uint32_t k = f.node_with_constraints({LIC_BEFORE_CLOSED, 5});
  reset_trigset_node(&f.builder);
  EXPECT_EQ(applies_constraints(f.rules, f.t, get_item_ti(f.t, item), &f.store, &f.builder, k, f.state), 1);
  EXPECT_EQ(f.builder.con_count, 0u);
  EXPECT_EQ(f.builder.header[TSN_PREV_CON], (int32_t)k);
  // The size counts the linked values too: the code and its one parameter make 2, although the
  // builder itself holds none.
  EXPECT_EQ(f.builder.header[TSN_CONS_SIZE], 2);

  // With nothing to inherit, the successor must carry no link at all, not one to the empty node.
  uint32_t empty = f.node_with_constraints({});
  reset_trigset_node(&f.builder);
  EXPECT_EQ(applies_constraints(f.rules, f.t, get_item_ti(f.t, item), &f.store, &f.builder, empty, f.state), 1);
  EXPECT_EQ(f.builder.con_count, 0u);
  EXPECT_EQ(f.builder.header[TSN_PREV_CON], (int32_t)QB_ABSENT);
  EXPECT_TRUE(errors.empty());
}

// The first value is no known code. The walk has to go on past it, so LIC_ORD above it still
// anchors at word 6, and the unknown value does not reach the successor.
TEST(Constraints, UnknownCodeIsReportedAndSkipped) {
  capture_errors errors;
  machine_fixture f;
  f.fill(kText);
  uint32_t item = f.add(f.label("x"), 6, 7);
  f.open_store();
  uint32_t k = f.node_with_constraints({80089099, LIC_ORD});
  reset_trigset_node(&f.builder);
  EXPECT_EQ(applies_constraints(f.rules, f.t, get_item_ti(f.t, item), &f.store, &f.builder, k, f.state), 1);
  EXPECT_EQ(f.built_stack(), (std::vector<int32_t>{LIC_ORD_AT, 6}));
  // Stops the test when the count is wrong, so that the next line does not index an empty vector.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{ERR_ERROR, "unrecognized constraints in the stack"}));
}

TEST(Constraints, CutShortGroupIsReportedNotReadPastTheStack) {
  capture_errors errors;
  machine_fixture f;
  f.fill(kText);
  uint32_t item = f.add(f.label("x"), 6, 7);
  f.open_store();
  // An UNLESS main part claiming more labels than the stack holds.
  uint32_t k = f.node_with_constraints({LIC_UNLESS_MAIN, 1000});
  reset_trigset_node(&f.builder);
  // The verdict is left open on purpose; what matters is that the claim of 1000 labels ends in a
  // report, with no values behind it to read.
  applies_constraints(f.rules, f.t, get_item_ti(f.t, item), &f.store, &f.builder, k, f.state);
  ASSERT_GE(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "unrecognized constraints in the stack");
}

}  // namespace
