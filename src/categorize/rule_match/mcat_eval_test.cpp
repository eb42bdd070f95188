// Node evaluator: one table of operator cases (matching, counts, kept records,
// groups, scores), the scoring kinds, the node state helpers, and a random
// comparison of the matched flags against a brute-force evaluator written from
// the operators' definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "categorize/rule_match/mcat_eval.h"
#include "test_support.h"

namespace {

// Goes into word 8 of the records that fill builds; no check in these tests reads it back.
constexpr uint32_t ABSENT = 100000000;

// Word positions of one occurrence. Both start and end belong to it, so a single word has start
// equal to end. fill expands these six values into the ten-word record the node stores.
struct rec {
  uint32_t start, end, sent, par, field, fpar;
};

// The defaults describe a matched term of weight 1 without records. A matched child may have no
// records, which the row dist_no_records relies on.
struct child_def {
  bool term = true;
  uint32_t matched = 1;
  float weight = 1.0f;
  std::vector<rec> recs;
  // Set for operator children through op_child. Term children leave them at 0, and their expected
  // counts follow from the number of records instead.
  uint32_t count_a = 0, count_b = 0;
};

// Flags and limits are separate, so a limit of 0 can be in force: first_par below sets in_parpos
// with parpos_limit 0.
struct constraints {
  uint32_t in_sent = 0, in_par = 0, in_dist = 0, dist_limit = 0, in_maxsent = 0, maxsent_limit = 0;
  uint32_t in_start = 0, start_limit = 0, in_parpos = 0, parpos_limit = 0, in_maxpar = 0, maxpar_limit = 0;
};

// A node state built the way the driver fills one, with its own arrays.
struct test_node {
  mcat_node_state* n;
  test_node() {
    // calloc zeroes the fields that neither this constructor nor fill sets. The arrays start at
    // size 100 but must grow: NodeStateHelpers adds 200 records of ten words to one node.
    n = (mcat_node_state*)calloc(1, sizeof(mcat_node_state));
    n->weight = 1.0f;
    n->child_matched = new_int_array(100);
    n->child_count_a = new_int_array(100);
    n->child_count_b = new_int_array(100);
    n->child_is_term = new_d_string(100);
    n->child_weight = new_float_array(100);
    n->child_record_count = new_int_array(100);
    n->child_first_record = new_int_array(100);
    n->child_cursor = new_int_array(100);
    n->records = new_int_array(100);
    n->new_records = new_int_array(100);
    n->group_sizes = new_int_array(100);
    n->group_records = new_int_array(100);
  }
  // The array pointers live inside n, so n has to be freed last.
  ~test_node() {
    free_array(n->child_matched);
    free_array(n->child_count_a);
    free_array(n->child_count_b);
    free_d_string(n->child_is_term);
    free_array(n->child_weight);
    free_array(n->child_record_count);
    free_array(n->child_first_record);
    free_array(n->child_cursor);
    free_array(n->records);
    free_array(n->new_records);
    free_array(n->group_sizes);
    free_array(n->group_records);
    free(n);
  }
  // The struct owns n and its arrays; a copy would free them a second time.
  test_node(const test_node&) = delete;
  test_node& operator=(const test_node&) = delete;

  // Can be called repeatedly on one node, since it starts with a reset. The weight and weight type
  // survive that reset, so a test that changes them and refills has to set them again. It must
  // return void, because the ASSERT macros leave the function with a plain return.
  void fill(uint32_t op, uint32_t param, const std::vector<child_def>& children, const constraints& c) {
    reset_mcat_node_state(n);
    n->op = op;
    // NOT takes one child, so its count is fixed at 1 whatever the length of the vector.
    n->n_children = op == MCAT_OP_NOT ? 1 : (uint32_t)children.size();
    // The single parameter is copied to the field of each operator that takes one, so a case gives
    // one number whatever its operator.
    n->min_n = n->dist_n = n->start_n = n->end_n = n->minoc_n = n->maxoc_n = param;
    n->maxpar_n = n->maxsent_n = n->parpos_n = n->orddist_n = param;
    n->in_sent = c.in_sent, n->in_par = c.in_par, n->in_dist = c.in_dist, n->dist_limit = c.dist_limit;
    n->in_maxsent = c.in_maxsent, n->maxsent_limit = c.maxsent_limit;
    n->in_start = c.in_start, n->start_limit = c.start_limit;
    n->in_parpos = c.in_parpos, n->parpos_limit = c.parpos_limit;
    n->in_maxpar = c.in_maxpar, n->maxpar_limit = c.maxpar_limit;
    for (uint32_t i = 0; i < children.size(); i++) {
      const child_def& ch = children[i];
      // A failing ASSERT here leaves fill but not the calling test, which goes on with a partly
      // filled node.
      ASSERT_EQ(1, set_child_mcat_node_state(n, i, ch.term, ch.matched, ch.weight));
      set_int_array(n->child_count_a, i, (int32_t)ch.count_a);
      set_int_array(n->child_count_b, i, (int32_t)ch.count_b);
      std::vector<uint32_t> words;
      for (const rec& r : ch.recs) {
        // The ten-word record: word 1 is the start and word 2 the end, which run and the sort test
        // read back. For child 1, at({25}) becomes 1, 25, 25, 2, 0, 0, 1, 1, ABSENT, 0.
        uint32_t w[10] = {i, r.start, r.end, r.sent, r.par, r.field, 1, i, ABSENT, r.fpar};
        words.insert(words.end(), w, w + 10);
      }
      // Also called for a child without records. The count is then 0 and words.data() may be null.
      ASSERT_EQ(1, add_records_mcat_node_state(n, i, (uint32_t)ch.recs.size(), words.data()));
      n->children_done++;
    }
  }
};

// The store's field positions and token byte spans, as the filters and NOTIN read them.
struct test_store {
  mcat_occurrences s{};
  test_store() {
    s.field_first = new_int_array(100);
    s.field_last = new_int_array(100);
    s.byte_offsets = new_int_array(100);
  }
  ~test_store() {
    free_array(s.field_first);
    free_array(s.field_last);
    free_array(s.byte_offsets);
  }
  // Offsets lie in pairs, first byte then last byte: token 3 fills entries 6 and 7.
  void token(uint32_t k, uint32_t first, uint32_t last) {
    set_int_array(s.byte_offsets, 2 * k, (int32_t)first);
    set_int_array(s.byte_offsets, 2 * k + 1, (int32_t)last);
  }
  // Both positions are inclusive. With field 0 at 0 to 9, END_2 keeps the starts 8 and 9.
  void field(uint32_t f, uint32_t first, uint32_t last) {
    set_int_array(s.field_first, f, (int32_t)first);
    set_int_array(s.field_last, f, (int32_t)last);
  }
};

struct outcome {
  int32_t matched;
  float score;
  uint32_t count_a, count_b;
  std::vector<uint32_t> starts;               // the node's records after evaluation
  std::vector<std::vector<uint32_t>> groups;  // starts of each group's records
};

// Evaluates the node once and copies out what the tests compare, so the expectations don't depend
// on the layout of the node's arrays.
outcome run(test_node& t, int32_t kind, int32_t collect, const mcat_occurrences* store) {
  outcome o{};
  // A value no case expects, so an evaluator that leaves the score unwritten is told apart from
  // one that writes 0.
  o.score = -1.0f;
  o.matched = evaluate_mcat_node(t.n, &o.score, kind, collect, store, nullptr);
  o.count_a = t.n->count_a;
  o.count_b = t.n->count_b;
  for (uint32_t i = 0; i < t.n->record_count; i++) o.starts.push_back((uint32_t)get_int_array(t.n->records, i * 10 + 1));
  // The groups lie back to back in group_records, so this position runs on across groups. Sizes 3
  // and 0 give one group of three starts and then an empty one, which is kept in the result.
  uint32_t at = 0;
  for (uint32_t g = 0; g < t.n->group_count; g++) {
    std::vector<uint32_t> grp;
    for (int32_t k = 0; k < get_int_array(t.n->group_sizes, g); k++, at++)
      grp.push_back((uint32_t)get_int_array(t.n->group_records, at * 10 + 1));
    o.groups.push_back(grp);
  }
  return o;
}

// A term child at the given starts (single words), in sentence s = start / 10 unless given.
child_def at(std::initializer_list<uint32_t> starts) {
  child_def c;
  for (uint32_t s : starts) c.recs.push_back({s, s, s / 10, s / 100, 0, 0});
  return c;
}
// Places records by unit, with the same number as sentence, paragraph and field paragraph.
// Positions count from 0 within each child, so a start in the expected results is the record's
// index in its child. In sent_two_groups the first group {1, 2, 0} is A's second and third records
// and B's first, which share unit 2.
child_def in_units(std::initializer_list<uint32_t> units) {
  child_def c;
  uint32_t pos = 0;
  for (uint32_t u : units) c.recs.push_back({pos, pos, u, u, 0, u}), pos++;
  return c;
}
child_def unmatched() {
  child_def c;
  c.matched = 0;
  c.weight = 0.0f;
  return c;
}
// An operator child brings counts instead of records. In the MINOC row it adds its count_a of 1 to
// the term's two records and reaches 3; its count_b of 7 plays no part.
child_def op_child(uint32_t count_a, uint32_t count_b, float weight = 1.0f) {
  child_def c;
  c.term = false;
  c.count_a = count_a;
  c.count_b = count_b;
  c.weight = weight;
  return c;
}
// Takes the child by value and returns the changed copy, so it can wrap at() inside a table row.
// It overwrites the field and field paragraph of each record.
child_def with_field(child_def c, uint32_t field, uint32_t fpar = 0) {
  for (rec& r : c.recs) r.field = field, r.fpar = fpar;
  return c;
}
child_def weighted(child_def c, float w) {
  c.weight = w;
  return c;
}

using groups_t = std::vector<std::vector<uint32_t>>;
constexpr int32_t ANY = -2;  // the case does not check the records

// The rows fill this by position. Swapping two members of the same type, such as count_a and
// count_b, would still compile and silently change what the rows mean.
struct op_case {
  const char* name;
  uint32_t op, param;
  std::vector<child_def> children;
  constraints c;
  int32_t kind, collect;
  int32_t matched;
  uint32_t count_a, count_b;
  float score;                      // checked unless negative
  std::vector<uint32_t> starts;     // checked when check_records
  bool check_records;
  groups_t groups;                  // checked when non-empty or check_records
};

// Runs each row on a fresh node, so no state passes from one case to the next; the store is shared
// and stays unchanged.
TEST(McatEval, OperatorTable) {
  capture_errors errors;
  test_store st;
  // START and END measure from the borders of the record's own field. In field 1, which begins at
  // 10, START_3 keeps 12 and drops 13.
  st.field(0, 0, 9);
  st.field(1, 10, 30);
  st.field(2, 31, 32);  // a two-word field: positions 31 and 32
  constraints none;
  constraints sent;
  sent.in_sent = 1;
  // Three records in sentence 1 at 10, 11, 12 for A; B in sentences 1 and 2.
  child_def s_a = at({10, 11, 12});
  // Start 25 is in sentence 2, so no sentence holds both A and this B. s_b2 adds 13, which lies in
  // A's sentence 1 and after A's records.
  child_def s_b = at({25});
  child_def s_b2 = at({13, 25});
  // Two thirds, despite the name: 1 - 1/n for an OR of three unmatched children in kind 1. A
  // single unmatched child is a case of its own and scores 1.0.
  const float third = 1.0f - 1.0f / 3.0f;
  // The paragraph limit is inclusive: with 0, field paragraph 0 passes and 1 does not. MAXPAR and
  // MAXSENT are exclusive, so MAXPAR_2 keeps units 0 and 1.
  constraints first_par;
  first_par.in_parpos = 1;
  first_par.parpos_limit = 0;
  child_def parpos_a, parpos_b;
  parpos_a.recs = {{5, 5, 0, 0, 0, 0}};
  // The record at 12 is in document paragraph 2 but is the first paragraph of field 1, so it
  // passes where the nearer one at 7 fails.
  parpos_b.recs = {{7, 7, 0, 1, 0, 1}, {12, 12, 1, 2, 1, 0}};

  // Kind 0 rows expect score 0, and kind 2 rows the sum of the child weights when the node
  // matches. DIST accepts a gap equal to its parameter, while NOTINDIST excludes smaller gaps
  // only: at distance 1, parameter 1 keeps the record and 2 drops it. In dist5_one_window the
  // window from 10 to 15 takes 10 and 12; 12 and 17 are also within reach of each other, yet one
  // group is expected. A repeated pivot unit yields one group under SENT, but a second, empty one
  // under PAR, which count_a includes.
  std::vector<op_case> cases = {
      // boolean
      {"and_counts_least", MCAT_OP_AND, 0, {at({1, 2, 3}), at({4, 5, 6, 7, 8})}, none, 2, 1, 1, 3, 3, 2.0f, {}, false, {}},
      {"and_one_unmatched", MCAT_OP_AND, 0, {at({1, 2, 3, 4, 5, 6}), unmatched()}, none, 1, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"and_in_sentence_every_child", MCAT_OP_AND, 0, {s_a, s_b}, sent, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"and_in_sentence_shared", MCAT_OP_AND, 0, {s_a, s_b2}, sent, 0, 1, 1, 2, 2, 0.0f, {}, false, {}},
      {"or_none_of_three_kind1", MCAT_OP_OR, 0, {unmatched(), unmatched(), unmatched()}, none, 1, 1, 0, 0, 0, third, {}, false, {}},
      {"or_one_child_kind1", MCAT_OP_OR, 0, {unmatched()}, none, 1, 1, 0, 0, 0, 1.0f, {}, false, {}},
      {"or_sums_matched", MCAT_OP_OR, 0, {at({1, 2}), unmatched(), at({3})}, none, 2, 1, 1, 3, 3, 2.0f, {}, false, {}},
      {"not_of_matched", MCAT_OP_NOT, 0, {at({1})}, none, 1, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"not_of_unmatched", MCAT_OP_NOT, 0, {unmatched()}, none, 1, 1, 1, 1, 1, 1.0f, {}, false, {}},
      // counting
      {"min2_two_of_three", MCAT_OP_MIN, 2, {at({1}), unmatched(), at({5, 6})}, none, 2, 1, 1, 3, 3, 2.0f, {}, false, {}},
      {"min0_none_matched", MCAT_OP_MIN, 0, {unmatched(), unmatched()}, none, 1, 1, 1, 0, 0, 1.0f, {}, false, {}},
      {"min3_two_matched", MCAT_OP_MIN, 3, {at({1}), unmatched(), at({5})}, none, 1, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"minoc3_term_and_operator", MCAT_OP_MINOC, 3, {at({1, 4}), op_child(1, 7)}, none, 2, 1, 1, 3, 3, 2.0f, {}, false, {}},
      {"minoc3_term_alone", MCAT_OP_MINOC, 3, {at({1, 4})}, none, 2, 1, 0, 0, 2, 0.0f, {}, false, {}},
      {"maxoc2_nothing", MCAT_OP_MAXOC, 2, {unmatched()}, none, 1, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"maxoc2_three", MCAT_OP_MAXOC, 2, {at({1, 2}), at({3})}, none, 1, 1, 0, 3, 0, 0.0f, {}, false, {}},
      {"maxoc2_two", MCAT_OP_MAXOC, 2, {at({1}), at({3})}, none, 1, 1, 1, 2, 2, 2.0f / 3.0f, {}, false, {}},
      // filters
      {"start3_second_field", MCAT_OP_START, 3, {with_field(at({12, 13}), 1)}, none, 2, 1, 1, 1, 1, 1.0f, {12}, true, {}},
      {"end2_two_word_field", MCAT_OP_END, 2, {with_field(at({31, 32}), 2)}, none, 0, 1, 1, 2, 2, 0.0f, {31, 32}, true, {}},
      {"end2_field_ending_9", MCAT_OP_END, 2, {at({7, 8, 9})}, none, 0, 1, 1, 2, 2, 0.0f, {8, 9}, true, {}},
      {"parpos_first_paragraph", MCAT_OP_PARPOS, 0, {in_units({0, 0, 1, 2})}, none, 0, 1, 1, 2, 2, 0.0f, {0, 1}, true, {}},
      {"maxpar2", MCAT_OP_MAXPAR, 2, {in_units({0, 1, 2, 3})}, none, 0, 1, 1, 2, 2, 0.0f, {0, 1}, true, {}},
      {"maxsent1_child_without_pass", MCAT_OP_MAXSENT, 1, {in_units({0}), in_units({2})}, none, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      // exclusions
      {"notin_b_unmatched", MCAT_OP_NOTIN, 0, {weighted(at({1, 5}), 0.5f), unmatched()}, none, 1, 1, 1, 2, 2, 0.5f, {1, 5}, true, {}},
      {"notinsent_all_shared", MCAT_OP_NOTINSENT, 0, {at({1, 2}), at({5})}, none, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"notinsent_keeps_free", MCAT_OP_NOTINSENT, 0, {at({1, 12}), at({5})}, none, 0, 1, 1, 1, 1, 0.0f, {12}, true, {}},
      {"notindist1_same_word", MCAT_OP_NOTINDIST, 1, {at({4}), at({4})}, none, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"notindist1_adjacent", MCAT_OP_NOTINDIST, 1, {at({4}), at({5})}, none, 0, 1, 1, 1, 1, 0.0f, {4}, true, {}},
      {"notindist2_adjacent", MCAT_OP_NOTINDIST, 2, {at({4}), at({5})}, none, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      // proximity
      {"dist3_at_3", MCAT_OP_DIST, 3, {at({10}), at({13})}, none, 0, 1, 1, 1, 1, 0.0f, {10, 13}, true, {{10, 13}}},
      {"dist3_at_4", MCAT_OP_DIST, 3, {at({10}), at({14})}, none, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"dist5_one_window", MCAT_OP_DIST, 5, {at({10, 17}), at({12, 30})}, none, 2, 1, 1, 1, 1, 2.0f, {10, 12}, true, {{10, 12}}},
      {"dist_in_sentence", MCAT_OP_DIST, 5, {at({8}), at({11})}, sent, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"dist_no_records", MCAT_OP_DIST, 5, {child_def{}, child_def{}}, none, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"dist_one_unmatched", MCAT_OP_DIST, 5, {at({1}), unmatched()}, none, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"sent_two_groups", MCAT_OP_SENT, 0, {in_units({1, 2, 2, 5}), in_units({2, 5})}, none, 0, 1, 1, 2, 2, 0.0f, {1, 2, 0, 3, 1}, true, {{1, 2, 0}, {3, 1}}},
      {"sent_a_pivot", MCAT_OP_SENT, 0, {in_units({2, 2}), in_units({1, 2, 3})}, none, 0, 1, 1, 1, 1, 0.0f, {0, 1, 1}, true, {{0, 1, 1}}},
      {"par_repeat_gives_empty_group", MCAT_OP_PAR, 0, {in_units({2, 2}), in_units({1, 2, 3})}, none, 0, 1, 1, 2, 2, 0.0f, {0, 1, 1}, true, {{0, 1, 1}, {}}},
      {"sent_none_shared", MCAT_OP_SENT, 0, {in_units({1}), in_units({2})}, none, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"ord_two_sequences", MCAT_OP_ORD, 0, {at({5, 20}), at({7, 25})}, none, 0, 1, 1, 2, 2, 0.0f, {5, 7, 20, 25}, true, {{5, 7}, {20, 25}}},
      {"ord_wrong_order", MCAT_OP_ORD, 0, {at({5}), at({3})}, none, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      // Inside PARPOS_1 the sequence skips B's record of the field's second paragraph, and the
      // group holds the records of the sequence found.
      {"ord_constrained_group_is_the_sequence", MCAT_OP_ORD, 0, {parpos_a, parpos_b}, first_par, 0, 1, 1, 1, 1, 0.0f, {5, 12}, true, {{5, 12}}},
      {"ord_unmatched", MCAT_OP_ORD, 0, {at({5}), unmatched()}, none, 0, 1, 0, 0, 0, 0.0f, {}, false, {}},
      // an unknown code
      {"code21_kind1", 21, 0, {at({1})}, none, 1, 1, 0, 0, 0, 0.0f, {}, false, {}},
      {"code21_kind4", 21, 0, {at({1})}, none, 4, 1, 0, 0, 0, 0.0f, {}, false, {}},
  };

  for (const op_case& k : cases) {
    // Puts the row's name into the failure messages of the checks below.
    SCOPED_TRACE(k.name);
    test_node t;
    t.fill(k.op, k.param, k.children, k.c);
    outcome o = run(t, k.kind, k.collect, &st.s);
    EXPECT_EQ(k.matched, o.matched);
    EXPECT_EQ(k.count_a, o.count_a);
    EXPECT_EQ(k.count_b, o.count_b);
    if (k.score >= 0.0f) {
      EXPECT_FLOAT_EQ(k.score, o.score);
    }
    if (k.check_records) {
      EXPECT_EQ(k.starts, o.starts);
    }
    // With check_records set, an empty list is a claim too: the filter and exclusion rows then
    // require that no groups were made.
    if (k.check_records || !k.groups.empty()) {
      EXPECT_EQ(k.groups, o.groups);
    }
  }
  // Covers the unknown code 21 as well: it must give an unmatched node without reporting an error.
  EXPECT_TRUE(errors.empty());
}

TEST(McatEval, OrddistAndPairRecords) {
  // ORDDIST_2: A ends at 10; B starting at 12 is reached, at 13 it is not.
  for (uint32_t b_start : {12u, 13u}) {
    test_node t;
    child_def a, b;
    // A is three words long so that its two ends give different answers. The gap is taken from its
    // end, 12 - 10 = 2; from its start at 8 it would be 4 and out of reach.
    a.recs.push_back({8, 10, 0, 0, 0, 0});
    b.recs.push_back({b_start, b_start, 0, 0, 0, 0});
    t.fill(MCAT_OP_ORDDIST, 2, {a, b}, constraints{});
    outcome o = run(t, 0, 1, nullptr);
    EXPECT_EQ(b_start == 12 ? 1 : 0, o.matched) << b_start;
    if (o.matched) {
      EXPECT_EQ((groups_t{{8, 12}}), o.groups);
    }
  }
  // NOTIN by byte offsets: token 3 spans bytes 20-24 and token 4 bytes 26-30; B (3..4) holds A (4).
  test_store st;
  // Leaves one byte between neighbouring tokens, as a space would.
  for (uint32_t k = 0; k < 6; k++) st.token(k, 6 * k + 2, 6 * k + 6);
  test_node t;
  child_def a = at({4}), b;
  b.recs.push_back({3, 4, 0, 0, 0, 0});
  t.fill(MCAT_OP_NOTIN, 0, {a, b}, constraints{});
  EXPECT_EQ(0, run(t, 0, 1, &st.s).matched);
  // With the XML-tree flag the same spans compare by token positions, with the same answer;
  // a span B of token 5 only does not hold A.
  st.s.xml_tree = 1;
  child_def b5 = at({5});
  // Refills the same node, so the reset has to drop the earlier records; the old span 3 to 4 would
  // still exclude A.
  t.fill(MCAT_OP_NOTIN, 0, {a, b5}, constraints{});
  EXPECT_EQ(1, run(t, 0, 1, &st.s).matched);
}


TEST(McatEval, WeightTypeScoring) {
  // Occurrence-count confidence at the ends of each of its stretches.
  struct {
    int32_t k;
    float want;
  } conf[] = {{0, 0.0f}, {1, 0.77389f}, {3, 0.81728f}, {15, 0.949f}, {20, 0.9685f}, {21, 0.96955f},
              {49, 0.9992f}, {50, 1.0f}, {400, 1.0f}};
  // The confidence reaches 1.0 at 50, and the entry for 400 shows that it stays there.
  for (auto& c : conf) EXPECT_FLOAT_EQ(c.want, occurrence_confidence_mcat(c.k)) << c.k;

  // Kind 4, weight type 1 over AND, whose node weight is the child weight sum: 0.001 is added
  // before truncation, then the node's own weight multiplies.
  struct {
    float child_weight;
    float node_weight;
    float want;
  } f[] = {{0.9985f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.77389f}, {2.9995f, 1.0f, 0.81728f}, {15.0f, 2.0f, 1.898f},
           {50.0f, 0.5f, 0.5f}};
  // 0.9985 + 0.001 truncates to 0 and scores 0, while 2.9995 + 0.001 truncates to 3. The result is
  // not capped at 1: a weight sum of 15 gives 0.949, and a node weight of 2 makes it 1.898.
  for (auto& c : f) {
    test_node t;
    t.fill(MCAT_OP_AND, 0, {weighted(at({1}), c.child_weight)}, constraints{});
    t.n->weight_type = 1;
    t.n->weight = c.node_weight;
    outcome o = run(t, 4, 1, nullptr);
    EXPECT_EQ(1, o.matched);
    EXPECT_FLOAT_EQ(c.want, o.score) << c.child_weight;
  }
  // Weight type 3: the probabilistic union; type 2: the sum; type 0: 1.0, or the node
  // weight (MINOC: count_a) when the node takes its children's weights.
  struct {
    uint32_t op;
    int32_t type;
    uint32_t from_children;
    float want;
  } types[] = {{MCAT_OP_AND, 3, 0, 0.75f}, {MCAT_OP_AND, 2, 0, 1.0f}, {MCAT_OP_AND, 0, 0, 1.0f},
               {MCAT_OP_AND, 0, 1, 1.0f}, {MCAT_OP_MINOC, 0, 1, 3.0f}, {MCAT_OP_AND, 7, 0, 0.0f}};
  // With two children of weight 0.5, the union is 1 - 0.5 * 0.5 = 0.75 and the sum is 1.0. MINOC
  // counts 2 + 1 records, hence 3.0. The unknown type 7 scores 0.
  for (auto& c : types) {
    test_node t;
    t.fill(c.op, 1, {weighted(at({1, 2}), 0.5f), weighted(at({3}), 0.5f)}, constraints{});
    t.n->weight_type = c.type;
    t.n->weight_from_children = c.from_children;
    EXPECT_FLOAT_EQ(c.want, run(t, 4, 1, nullptr).score) << c.op << " " << c.type;
  }
  // An unmatched node scores 0 in kind 4 whatever its weight type; NOT's node weight is 0.
  test_node t;
  t.fill(MCAT_OP_AND, 0, {at({1}), unmatched()}, constraints{});
  // The union of weights 1 and 0 would be 1, so a score of 0 shows that the unmatched state
  // decides.
  t.n->weight_type = 3;
  EXPECT_FLOAT_EQ(0.0f, run(t, 4, 1, nullptr).score);
  t.fill(MCAT_OP_NOT, 0, {unmatched()}, constraints{});
  // The reset in fill keeps the type 3 set above, so it has to be replaced here.
  t.n->weight_type = 0;
  t.n->weight_from_children = 1;
  outcome o = run(t, 4, 1, nullptr);
  EXPECT_EQ(1, o.matched);
  // Matched and yet 0, because the score is taken from the node weight; in kind 1 the same NOT
  // scores 1.0.
  EXPECT_FLOAT_EQ(0.0f, o.score);
}

TEST(McatEval, LimitsNearTheTopDoNotWrap) {
  // DIST and START with parameters close to 2^32: a 32-bit sum would wrap to a small limit.
  test_node t;
  t.fill(MCAT_OP_DIST, 0xFFFFFFF0u, {at({10}), at({20})}, constraints{});
  EXPECT_EQ(1, run(t, 0, 1, nullptr).matched);
  test_store st;
  // START adds its parameter to the field's first position. In 32 bits 10 + 0xFFFFFFFF wraps to 9,
  // which would drop the record at 30.
  st.field(0, 10, 40);
  t.fill(MCAT_OP_START, 0xFFFFFFFFu, {at({30})}, constraints{});
  EXPECT_EQ(1, run(t, 0, 1, &st.s).matched);
  // Here the right answer is unmatched, as B is 5 words away and well inside the distance. A limit
  // wrapped to 29 would put B out of range and keep A.
  t.fill(MCAT_OP_NOTINDIST, 0xFFFFFFFFu, {at({30}), at({35})}, constraints{});
  EXPECT_EQ(0, run(t, 0, 1, nullptr).matched);
  // The same for the distance constraint of AND: 10 + 0xFFFFFFFF wrapped to 9 would turn away the
  // record at 25.
  constraints far;
  far.in_dist = 1;
  far.dist_limit = 0xFFFFFFFFu;
  t.fill(MCAT_OP_AND, 0, {at({10}), at({25})}, far);
  EXPECT_EQ(1, run(t, 0, 1, nullptr).matched);
}

TEST(McatEval, NodeStateHelpers) {
  test_node t;
  std::vector<uint32_t> words(30, 0);
  // Two spans share start 5 and arrive with the longer one first, so the result depends on the end
  // breaking the tie.
  uint32_t spans[3][2] = {{5, 7}, {5, 5}, {2, 9}};
  for (int i = 0; i < 3; i++) words[i * 10 + 1] = spans[i][0], words[i * 10 + 2] = spans[i][1];
  reset_mcat_node_state(t.n);
  ASSERT_EQ(1, add_records_mcat_node_state(t.n, 0, 3, words.data()));
  sort_records_mcat_node_state(t.n, nullptr);
  std::vector<std::pair<uint32_t, uint32_t>> got;
  for (int i = 0; i < 3; i++)
    got.emplace_back((uint32_t)get_int_array(t.n->records, i * 10 + 1), (uint32_t)get_int_array(t.n->records, i * 10 + 2));
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{2, 9}, {5, 5}, {5, 7}}), got);

  // A long list goes through the sorted list; the order is the same.
  std::mt19937 rng(7);
  std::vector<uint32_t> many(10 * 200, 0);
  // With 50 possible starts for 200 records, ties are certain. The end is drawn independently and
  // can lie before the start, which is harmless because the records are only compared.
  for (int i = 0; i < 200; i++) many[i * 10 + 1] = rng() % 50, many[i * 10 + 2] = rng() % 50;
  reset_mcat_node_state(t.n);
  ASSERT_EQ(1, add_records_mcat_node_state(t.n, 0, 100, many.data()));
  ASSERT_EQ(1, add_records_mcat_node_state(t.n, 1, 100, many.data() + 1000));
  // The first-record index counts words, not records: child 0's 100 records take words 0 to 999.
  EXPECT_EQ(1000, get_int_array(t.n->child_first_record, 1));
  sort_records_mcat_node_state(t.n, nullptr);
  // Comparing neighbours is enough for a sorted list, and a result of 0 is allowed because equal
  // records can occur.
  for (int i = 1; i < 200; i++)
    ASSERT_LE(compare_mcat_occurrence(t.n->records->items + (i - 1) * 10, t.n->records->items + i * 10), 0) << i;

  // Reset keeps the weight type and weight, and clears the per-child record counts.
  t.n->weight_type = 3;
  t.n->weight = 0.25f;
  t.n->in_sent = 1;
  reset_mcat_node_state(t.n);
  EXPECT_EQ(3, t.n->weight_type);
  EXPECT_FLOAT_EQ(0.25f, t.n->weight);
  EXPECT_EQ(0u, t.n->in_sent);
  EXPECT_EQ(0u, t.n->record_count);
  EXPECT_EQ(0, get_int_array(t.n->child_record_count, 1));
}

// ---- brute force from the operators' definitions

struct rnd_node {
  uint32_t op, param;
  std::vector<child_def> children;
  constraints c;
  int32_t collect;
};

// Limits a record meets on its own. Both are exclusive: maxsent_limit 1 admits sentence 0 alone.
// The paragraph limits are not modelled here, so the generator must leave them off.
bool unary_ok(const constraints& c, const rec& r) {
  return !(c.in_maxsent && r.sent >= c.maxsent_limit) && !(c.in_start && r.start >= c.start_limit);
}
// Checks r against an anchor a. The limits are tested on r alone, so callers that need them on the
// anchor test it themselves. DIST passes with_dist as false, since it applies its own window.
bool compat(const constraints& c, const rec& r, const rec& a, bool with_dist = true) {
  if (c.in_sent && r.sent != a.sent) return false;
  if (c.in_par && r.par != a.par) return false;
  // The distance holds in both directions. The sums are made in 64 bits, because subtracting
  // unsigned positions or adding a large limit in 32 bits could wrap.
  if (with_dist && c.in_dist && (r.start > (uint64_t)a.start + c.dist_limit || a.start > (uint64_t)r.start + c.dist_limit))
    return false;
  return unary_ok(c, r);
}
bool constrained(const constraints& c) { return c.in_sent || c.in_par || c.in_dist || c.in_maxsent || c.in_start; }

// Gives the matched flag only, by trying the records exhaustively; counts, scores and groups are
// left to the operator table.
bool brute(const rnd_node& nd) {
  const auto& ch = nd.children;
  uint32_t n = (uint32_t)ch.size();
  auto all_matched = [&] {
    for (auto& x : ch)
      if (!x.matched) return false;
    return true;
  };
  // Records of children that are matched; unmatched children bring none here.
  switch (nd.op) {
    case MCAT_OP_OR:
      for (auto& x : ch)
        if (x.matched == 1) return true;
      return false;
    case MCAT_OP_AND: {
      if (!all_matched()) return false;
      // Without constraints the matched flags decide, so an operator child without records can
      // satisfy AND. With constraints an empty child makes the search fail.
      if (n <= 1 || !constrained(nd.c)) return true;
      // Some anchor record has, in every child, a record at or after it that fits it.
      for (auto& x : ch)
        for (const rec& a : x.recs) {
          if (!unary_ok(nd.c, a)) continue;
          bool all = true;
          // The anchor's own child needs no exception: the anchor starts at its own start and fits
          // itself.
          for (auto& y : ch) {
            bool found = false;
            for (const rec& r : y.recs) found = found || (r.start >= a.start && compat(nd.c, r, a));
            all = all && found;
          }
          if (all) return true;
        }
      return false;
    }
    case MCAT_OP_MIN: {
      uint32_t m = 0;
      for (auto& x : ch) m += x.matched == 1;
      if (n == 0 || m < nd.param) return false;
      // MIN_0 without constraints holds even when no child matched, as in the row
      // min0_none_matched.
      if (!constrained(nd.c)) return true;
      for (uint32_t k = 0; k < n; k++)
        for (const rec& a : ch[k].recs) {
          if (!unary_ok(nd.c, a)) continue;
          // Starts at 1 for the anchor's own child. Under constraints, parameters 0 and 1
          // therefore ask the same: one record within the limits.
          uint32_t tally = 1;
          for (uint32_t j = 0; j < n; j++) {
            if (j == k) continue;
            bool found = false;
            for (const rec& r : ch[j].recs) found = found || (r.start >= a.start && compat(nd.c, r, a));
            tally += found;
          }
          if (tally >= nd.param) return true;
        }
      return false;
    }
    case MCAT_OP_DIST: {
      if (!all_matched()) return false;
      for (auto& x : ch)
        for (const rec& a : x.recs) {
          // Compared with itself a record meets the sentence and paragraph constraints, so this
          // tests just the limits in unary_ok.
          if (!compat(nd.c, a, a, false)) continue;
          bool all = true;
          for (auto& y : ch) {
            bool found = false;
            for (const rec& r : y.recs)
              found = found || (r.start >= a.start && r.start <= (uint64_t)a.start + nd.param && compat(nd.c, r, a, false));
            all = all && found;
          }
          if (all) return true;
        }
      return false;
    }
    case MCAT_OP_SENT:
    case MCAT_OP_PAR: {
      if (!all_matched() || n == 0) return false;
      // A unit shared by all children must occur in the first one, so trying the first child's
      // units is enough. The test for n == 0 above guards ch[0].
      for (const rec& p : ch[0].recs) {
        uint32_t u = nd.op == MCAT_OP_SENT ? p.sent : p.par;
        bool all = true;
        for (auto& y : ch) {
          bool found = false;
          for (const rec& r : y.recs) found = found || (nd.op == MCAT_OP_SENT ? r.sent : r.par) == u;
          all = all && found;
        }
        if (all) return true;
      }
      return false;
    }
    case MCAT_OP_ORD: {
      if (!all_matched() || n == 0) return false;
      bool con = constrained(nd.c);
      // Depth-first over every choice of one record per child.
      std::vector<const rec*> pick(n);
      std::function<bool(uint32_t)> go = [&](uint32_t i) -> bool {
        if (i == n) return true;
        for (const rec& r : ch[i].recs) {
          // The first pick is not tested against the limits. With two or more children none is
          // needed: a later pick starts after it, and generated sentence numbers never fall as
          // positions rise, so a later pick within the limits implies the first is too.
          if (i > 0) {
            // The two modes order picks differently. With constraints each pick must start after
            // the one before it; without them it must start after the first and not before the
            // previous. Starts 5, 7, 7 pass only without constraints.
            if (con) {
              if (!(r.start > pick[i - 1]->start && compat(nd.c, r, *pick[0]))) continue;
            } else if (!(r.start > pick[0]->start && r.start >= pick[i - 1]->start)) {
              continue;
            }
          }
          // Overwritten when the search backs up. Deeper entries may then be stale, but level i
          // reads just pick[0] and pick[i - 1], which are current.
          pick[i] = &r;
          if (go(i + 1)) return true;
        }
        return false;
      };
      return go(0);
    }
  }
  // Reached by operators without a case above. NOT is one of them, so the test below rewrites it
  // as an AND before asking.
  return false;
}

TEST(McatEval, MatchesAgreeWithBruteForce) {
  // The fixed seed makes a failing case number come up again on the next run.
  std::mt19937 rng(20261215);
  auto pick = [&](uint32_t n) { return (uint32_t)(rng() % n); };
  const uint32_t ops[] = {MCAT_OP_AND, MCAT_OP_OR, MCAT_OP_NOT, MCAT_OP_MIN, MCAT_OP_DIST,
                          MCAT_OP_SENT, MCAT_OP_PAR, MCAT_OP_ORD};
  uint32_t matched_seen = 0;
  for (int iter = 0; iter < 2000; iter++) {
    rnd_node nd;
    // The argument must equal the length of ops; a larger one would read past the array.
    nd.op = ops[pick(8)];
    nd.collect = pick(4) != 0;
    uint32_t n = 2 + pick(3);
    for (uint32_t i = 0; i < n; i++) {
      child_def c;
      uint32_t k = pick(7);
      std::vector<uint32_t> starts;
      // Repeated starts are possible and wanted, as they exercise the difference between strict
      // and non-strict order.
      for (uint32_t j = 0; j < k; j++) starts.push_back(pick(40));
      std::sort(starts.begin(), starts.end());
      // Sentences and paragraphs follow the positions, as in a document.
      for (uint32_t s : starts) c.recs.push_back({s, s + pick(2), s / 6, s / 15, 0, s / 15});
      // Flags and records are drawn apart: a fifth of the children without records are still
      // matched, and an eighth of those with records are not.
      c.matched = c.recs.empty() ? (pick(5) == 0) : (pick(8) != 0);
      // brute treats unmatched children as bringing no records and does not filter them itself, so
      // they have to be removed here.
      if (!c.matched || !nd.collect) c.recs.clear();
      nd.children.push_back(c);
    }
    // The other operators get no constraints because brute ignores nd.c for them.
    if (nd.op == MCAT_OP_AND || nd.op == MCAT_OP_MIN || nd.op == MCAT_OP_DIST || nd.op == MCAT_OP_ORD) {
      if (pick(2)) {
        nd.c.in_sent = pick(3) == 0;
        nd.c.in_par = pick(3) == 0;
        nd.c.in_dist = pick(3) == 0;
        nd.c.dist_limit = pick(8);
        nd.c.in_maxsent = pick(4) == 0;
        // At least 1, since the limit is exclusive and 0 would reject every record.
        nd.c.maxsent_limit = 1 + pick(6);
        nd.c.in_start = pick(4) == 0;
        nd.c.start_limit = pick(40);
      }
    }
    // MIN draws from 0 to n, both ends included, so it covers the case that asks nothing and the
    // one that asks for all children.
    nd.param = nd.op == MCAT_OP_MIN ? pick(n + 1) : nd.op == MCAT_OP_DIST ? pick(10) : 0;
    bool want;
    test_node t;
    if (nd.op == MCAT_OP_NOT) {
      // NOT under AND: the NOT node's result is one child of an AND.
      test_node inner;
      inner.fill(MCAT_OP_NOT, 0, {nd.children[0]}, constraints{});
      outcome io = run(inner, 0, nd.collect, nullptr);
      // The evaluator's own answer for NOT is handed on as an operator child, with counts and no
      // records, so this also checks that its result can be used one level up.
      child_def not_child = op_child(io.count_a, io.count_b);
      not_child.matched = (uint32_t)io.matched;
      rnd_node outer = nd;
      outer.op = MCAT_OP_AND;
      outer.c = constraints{};
      outer.children[0] = not_child;
      // The second condition comes from the child itself, because outer carries only what the
      // evaluator said about NOT.
      want = brute(outer) && nd.children[0].matched == 0;
      t.fill(MCAT_OP_AND, 0, outer.children, outer.c);
    } else {
      want = brute(nd);
      t.fill(nd.op, nd.param, nd.children, nd.c);
    }
    outcome o = run(t, 1, nd.collect, nullptr);
    matched_seen += o.matched;
    ASSERT_EQ((int32_t)want, o.matched) << "case " << iter << " op " << nd.op;
  }
  // The random nodes reach both outcomes often.
  EXPECT_GT(matched_seen, 400u);
  EXPECT_LT(matched_seen, 1600u);
}
}  // namespace
