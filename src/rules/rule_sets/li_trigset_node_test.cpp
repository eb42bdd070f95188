/*
 * Checks the node store by building nodes through one shared builder and reading the stored words
 * back. A node is made by a reset, then pushes, inherits or positions, then a store, whose
 * returned offset serves as the K of later nodes. The reset matters because the builder keeps its
 * counts and header words from the node before. Pops and replacements are checked in the builder
 * itself, without storing. The last test leaves nodes aside and runs the transition cursors over a
 * table and a linked automaton with the same first transitions.
 */
#include "rules/rule_sets/li_trigset_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automata/at_l44/at_l44.h"
#include "rules/rule_sets/li_constraints.h"
#include "test_support.h"
#include "trigset_machine_fixture.h"

namespace {

// Reads only op_count entries: a reset sets the counts to zero but leaves old values in the
// arrays, so anything past the count belongs to an earlier node.
std::vector<int32_t> builder_ops(machine_fixture& f) {
  std::vector<int32_t> v;
  for (uint32_t i = 0; i < f.builder.op_count; i++) v.push_back(get_int_array(f.builder.ops, i));
  return v;
}

// The root: no stacks at all.
uint32_t root(machine_fixture& f) {
  // The reset alone makes all three stack links absent, so a node stored now is the bottom of
  // every chain. In a fresh store it lands at offset 0, which is a valid offset; only 100000000
  // means no node.
  reset_trigset_node(&f.builder);
  add_state_pair_trigset_node(&f.builder, 0, 0);
  return store_trigset_node(&f.builder, &f.store);
}

// Popping a node that owns a single operator would leave an empty segment, so the builder takes
// over the segment, type and link of the node below. Here b's MATCH goes and the result looks like
// a: [AND, SENT], type SENT, linked to r.
TEST(TrigsetNode, PopOfOneEntrySegmentTakesTheLinkedNodesStack) {
  capture_errors errors;
  machine_fixture f;
  f.open_store();
  uint32_t r = root(f);
  reset_trigset_node(&f.builder);
  push_op_stack_trigset_node(&f.builder, &f.store, r, TSN_IN_AND);
  // Both pushes name r, the node being extended. The entries gather in the builder's own segment,
  // so this one lands above AND and sets the node's type.
  push_op_stack_trigset_node(&f.builder, &f.store, r, TSN_IN_SENT);
  uint32_t a = store_trigset_node(&f.builder, &f.store);  // [AND, SENT] over the root
  reset_trigset_node(&f.builder);
  push_op_stack_trigset_node(&f.builder, &f.store, a, TSN_IN_MATCH);
  uint32_t b = store_trigset_node(&f.builder, &f.store);  // [MATCH] over a

  reset_trigset_node(&f.builder);
  pop_op_stack_trigset_node(&f.builder, &f.store, b);
  EXPECT_EQ(f.builder.header[TSN_TYPE], (int32_t)TSN_IN_SENT);
  // The link is a's own, and it names r even though r has no operators. Memory and constraint
  // links differ here: they pass over a node whose segment is empty.
  EXPECT_EQ(f.builder.header[TSN_PREV_OP], (int32_t)r);
  EXPECT_EQ(builder_ops(f), (std::vector<int32_t>{TSN_IN_AND, TSN_IN_SENT}));

  // Two entries of its own: the last goes, the link stays.
  reset_trigset_node(&f.builder);
  pop_op_stack_trigset_node(&f.builder, &f.store, a);
  // The type must follow the new top of the stack, so dropping SENT brings it back to AND.
  EXPECT_EQ(f.builder.header[TSN_TYPE], (int32_t)TSN_IN_AND);
  EXPECT_EQ(f.builder.header[TSN_PREV_OP], (int32_t)r);
  EXPECT_EQ(builder_ops(f), (std::vector<int32_t>{TSN_IN_AND}));

  reset_trigset_node(&f.builder);
  ASSERT_EQ(replace_op_stack_trigset_node(&f.builder, &f.store, a, TSN_ALIGNED_MATCH_2), 1);
  EXPECT_EQ(builder_ops(f), (std::vector<int32_t>{TSN_IN_AND, TSN_ALIGNED_MATCH_2}));
  EXPECT_EQ(f.builder.header[TSN_TYPE], (int32_t)TSN_ALIGNED_MATCH_2);
  EXPECT_TRUE(errors.empty());

  // Replacing on a node without operator entries is refused.
  reset_trigset_node(&f.builder);
  EXPECT_EQ(replace_op_stack_trigset_node(&f.builder, &f.store, r, TSN_ALIGNED_MATCH_2), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{ERR_ERROR, "Incorrect op stack size"}));
}

// A new segment is compared with the last one stored, not with all earlier ones. With three words
// each, a is put at 0, b reuses 0, c goes to 3, and d, though equal to a, goes to 6 because c came
// between; con_free ends at 9.
TEST(TrigsetNode, EqualSuccessiveConstraintSegmentsShareOneEntry) {
  machine_fixture f;
  f.open_store();
  uint32_t a = f.node_with_constraints({LIC_SENT_AT, 2});
  uint32_t b = f.node_with_constraints({LIC_SENT_AT, 2});
  uint32_t c = f.node_with_constraints({LIC_ORD_AT, 4});
  uint32_t d = f.node_with_constraints({LIC_SENT_AT, 2});
  EXPECT_EQ(con_segment_trigset_node(&f.store, a), con_segment_trigset_node(&f.store, b));
  EXPECT_NE(con_segment_trigset_node(&f.store, c), con_segment_trigset_node(&f.store, b));
  EXPECT_NE(con_segment_trigset_node(&f.store, d), con_segment_trigset_node(&f.store, a));
  EXPECT_EQ(f.store.con_free, 9u);  // three segments of count + 2 entries
  // The word is a flag and not a length: it stays 1 for a segment of two entries, and also for b,
  // which shares a's segment.
  for (uint32_t k : {a, b, c, d}) EXPECT_EQ(node_word_trigset(&f.store, k, TSN_CON_SIZE), 1);
}

TEST(TrigsetNode, MemoryAndConstraintLinksSkipNodesWithoutTheirOwn) {
  capture_errors errors;
  machine_fixture f;
  f.open_store();
  uint32_t r = root(f);
  reset_trigset_node(&f.builder);
  push_mem_stack_trigset_node(&f.builder, &f.store, r, 7);
  push_con_stack_trigset_node(&f.builder, &f.store, r, LIC_DIST);
  push_con_stack_trigset_node(&f.builder, &f.store, r, 3);
  uint32_t a = store_trigset_node(&f.builder, &f.store);
  // The root has no memory of its own and its link is absent, so a inherits the absence rather
  // than a link to the root.
  EXPECT_EQ(node_word_trigset(&f.store, a, TSN_PREV_MEM), (int32_t)QB_ABSENT);
  EXPECT_EQ(node_word_trigset(&f.store, a, TSN_CONS_SIZE), 2);

  reset_trigset_node(&f.builder);
  inherit_mem_stack_trigset_node(&f.builder, &f.store, a);
  inherit_con_stack_trigset_node(&f.builder, &f.store, a);
  uint32_t b = store_trigset_node(&f.builder, &f.store);  // nothing of its own
  // Since b stores nothing, a walk down the stack from b has to start at a. CONS_SIZE would still
  // be 2 for b, because it is taken from the owner, not from b's own segment.
  EXPECT_EQ(node_word_trigset(&f.store, b, TSN_PREV_MEM), (int32_t)a);
  EXPECT_EQ(node_word_trigset(&f.store, b, TSN_PREV_CON), (int32_t)a);

  reset_trigset_node(&f.builder);
  push_mem_stack_trigset_node(&f.builder, &f.store, b, 8);
  push_con_stack_trigset_node(&f.builder, &f.store, b, LIC_BOUNDARY);
  uint32_t c = store_trigset_node(&f.builder, &f.store);
  EXPECT_EQ(node_word_trigset(&f.store, c, TSN_PREV_MEM), (int32_t)a);  // b's own link, not b
  EXPECT_EQ(node_word_trigset(&f.store, c, TSN_PREV_CON), (int32_t)a);
  // The count covers the whole stack: the two entries owned by a plus the boundary pushed here.
  EXPECT_EQ(node_word_trigset(&f.store, c, TSN_CONS_SIZE), 3);

  // A pop cuts at the highest group start of the owner's segment.
  reset_trigset_node(&f.builder);
  // The pop is asked of b, which owns no segment, so it has to follow the link to a. There [DIST,
  // 3] starts a group at its bottom entry, and nothing is left below it.
  pop_con_stack_trigset_node(&f.builder, &f.store, b);
  EXPECT_EQ(f.builder.con_count, 0u);
  EXPECT_EQ(f.builder.header[TSN_CONS_SIZE], 0);
  EXPECT_TRUE(errors.empty());

  // Nothing to pop: reported, and the successor's stack is empty.
  reset_trigset_node(&f.builder);
  pop_con_stack_trigset_node(&f.builder, &f.store, r);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{ERR_ERROR, "pop an empty constraint stack"}));
  EXPECT_EQ(f.builder.header[TSN_PREV_CON], (int32_t)QB_ABSENT);
  EXPECT_EQ(f.builder.header[TSN_CONS_SIZE], 0);
}

// Each row gives a segment, bottom first, and what a pop leaves of it. In the last row the search
// from the top passes the boundary and the numbers 13, 7 and 3, stops at DIST_AT on index 1, and
// keeps the one entry below.
TEST(TrigsetNode, ConstraintPopCutsBelowTheHighestGroupStart) {
  struct row {
    std::vector<int32_t> segment;
    std::vector<int32_t> kept;
  } rows[] = {
      {{LIC_ORD, LIC_DIST, 3}, {LIC_ORD}},                        // ORDDIST: the DIST part first
      {{LIC_ORD}, {}},                                            // the bottom entry is never a cut point
      {{LIC_SENT_AT, 1, LIC_BOUNDARY, LIC_NOT_SEEN}, {}},          // NOT and boundaries are never cut points
      {{LIC_BOUNDARY, LIC_DIST_AT, 3, 7, 13, LIC_BOUNDARY}, {LIC_BOUNDARY}},
  };
  for (const row& r : rows) {
    // A new fixture per row starts from an empty store, so no segment of an earlier row can be
    // shared or linked.
    machine_fixture f;
    f.open_store();
    uint32_t k = f.node_with_constraints(r.segment);
    reset_trigset_node(&f.builder);
    pop_con_stack_trigset_node(&f.builder, &f.store, k);
    std::vector<int32_t> got;
    for (uint32_t i = 0; i < f.builder.con_count; i++) got.push_back(get_int_array(f.builder.con, i));
    EXPECT_EQ(got, r.kept);
    // CONS_SIZE counts the whole stack, so equality with the kept part also shows that nothing
    // lies beneath it.
    EXPECT_EQ(f.builder.header[TSN_CONS_SIZE], (int32_t)r.kept.size());
  }
}

TEST(TrigsetNode, StoredPairListEndsWithAbsentAtX2) {
  machine_fixture f;
  f.open_store();
  // The root's list (0, 0 and the end mark) fills the first three words of the pair store. The
  // next node's list therefore starts at 3, which shows that X2 is really used and not left at its
  // reset value 0.
  root(f);
  reset_trigset_node(&f.builder);
  add_state_pair_trigset_node(&f.builder, 4, 0);
  add_state_pair_trigset_node(&f.builder, 9, 15);
  uint32_t k = store_trigset_node(&f.builder, &f.store);
  uint32_t x2 = (uint32_t)node_word_trigset(&f.store, k, TSN_X2);
  std::vector<int32_t> stored;
  for (uint32_t i = 0; i < 5; i++) stored.push_back(get_int_array(f.store.pairs, x2 + i));
  EXPECT_EQ(stored, (std::vector<int32_t>{4, 0, 9, 15, (int32_t)QB_ABSENT}));
  // Two pairs and the end mark need five words, one more than the four asked for here, so the copy
  // has to grow the array to write the mark at index 4.
  int_array* out = new_int_array(4);
  EXPECT_EQ(get_state_pairs_trigset_node(&f.store, k, out), 2u);
  EXPECT_EQ(get_int_array(out, 4), (int32_t)QB_ABSENT);
  free_array(out);
}

TEST(TrigsetNode, NodeArrayGrowsWhileOffsetsStayValid) {
  machine_fixture f;
  f.open_store();
  uint32_t prev = root(f);
  uint32_t capacity = f.store.nodes->size;
  // A node here takes 16 words, 15 of header and one of memory, so this count must outgrow the
  // array. With a capacity of 1500, for example, 110 nodes need 1760 words.
  uint32_t count = capacity / TSN_HEADER + 10;
  for (uint32_t i = 0; i < count; i++) {
    reset_trigset_node(&f.builder);
    set_position_trigset_node(&f.builder, i, QB_ABSENT);
    push_mem_stack_trigset_node(&f.builder, &f.store, prev, (int32_t)i);
    prev = store_trigset_node(&f.builder, &f.store);
    // A failed store returns the absent value, and the next push would then use it as a node
    // offset, so the test stops at once.
    ASSERT_NE(prev, QB_ABSENT);
  }
  EXPECT_GT(f.store.nodes->size, capacity);
  // The chain of memory links still reads back every value, newest first.
  uint32_t k = prev, expect = count;
  // Every node of the chain owns one value, so each link leads to the node made just before it.
  // The first one links to nothing, since the root has no memory, and that ends the walk with
  // expect at 0.
  while (k != QB_ABSENT && node_word_trigset(&f.store, k, TSN_MEM_SIZE)) {
    EXPECT_EQ(get_int_array(f.store.nodes, mem_segment_trigset_node(&f.store, k)), (int32_t)--expect);
    k = (uint32_t)node_word_trigset(&f.store, k, TSN_PREV_MEM);
  }
  EXPECT_EQ(expect, 0u);
}

// With the debug flag set, each store prints the whole store so far, so the root appears twice.
// The second node's id is 15, its offset after the root's 15 header words; its x2 is 3, after the
// root's pair list, and its absent memory and constraint links show that the root owns neither.
TEST(TrigsetNode, DebugStorePrintsEveryNode) {
  machine_fixture f;
  f.open_store(1);
  testing::internal::CaptureStdout();
  uint32_t r = root(f);
  reset_trigset_node(&f.builder);
  set_position_trigset_node(&f.builder, 3, QB_ABSENT);
  push_op_stack_trigset_node(&f.builder, &f.store, r, TSN_IN_MATCH);
  push_mem_stack_trigset_node(&f.builder, &f.store, r, 100000100);
  push_con_stack_trigset_node(&f.builder, &f.store, r, LIC_SENT);
  store_trigset_node(&f.builder, &f.store);
  std::string out = testing::internal::GetCapturedStdout();
  const std::string header =
      "node_id:ti/trans_pos/x2/type/prev_op/op_size/prev_mem/mem_size/prev_con/con_size/cons_size/"
      "reg1/reg2/reg3/[ops]/[mem]/[con]\n";
  const std::string root_line = "0:0 0 0 0 100000000 0 100000000 0 100000000 0 0 0 0 0 100000000 \tOP:\tMEM:\tCON:\n";
  EXPECT_EQ(out, "==========================================>\n" + header + root_line +
                     "==========================================>\n" + header + root_line +
                     "15:3 100000000 3 1 0 1 100000000 1 100000000 1 1 0 0 0 100000000 \tOP:1 \tMEM:100000100 \tCON:0 \n");
}

TEST(TrigsetNode, CursorsWalkTableAndLinkedForms) {
  capture_errors errors;
  // State 0: labels 2 and 4; state 1 (after 2): label 17 then 5.
  li_trigset* table = trigset_of_sequences({{2, 17, 5}, {4}});
  ASSERT_NE(table, nullptr);
  li_trigset linked{};
  // Setting the automaton is what selects the linked form in the accessors. The struct lives on
  // the stack, so the test frees the automaton directly and not through the trigger set.
  linked.automaton = init_at_l44(8);
  for (uint32_t s = 0; s < 4; s++) add_state_at_l44(linked.automaton);
  add_trans_at_l44(linked.automaton, 0, 2, 1);
  add_trans_at_l44(linked.automaton, 0, 4, 3);
  add_trans_at_l44(linked.automaton, 1, 17, 2);
  for (li_trigset* set : {table, &linked}) {
    li_trigset_cursor c;
    std::vector<uint32_t> labels;
    for (int32_t ok = first_transition_li_trigset(set, &c, 0); ok; ok = next_transition_li_trigset(set, &c))
      labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<uint32_t>{2, 4}));
    ASSERT_EQ(find_transition_li_trigset(set, &c, 0, 2), 1);
    // The target is taken from the cursor, because the two forms need not number their states
    // alike.
    uint32_t one = c.target;
    EXPECT_EQ(has_rtn_start_li_trigset(set, one), 1);
    EXPECT_EQ(has_rtn_start_li_trigset(set, 0), 0);
    EXPECT_EQ(find_transition_li_trigset(set, &c, 0, 3), 0);
    EXPECT_EQ(find_transition_li_trigset(set, &c, 1000, 2), 0);  // no such state
  }
  free_at_l44(linked.automaton);
  free_li_trigset(table, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
