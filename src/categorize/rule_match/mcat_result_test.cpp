/*
 * Tests a match result through its whole life: creation, recording of positions, listing, reading
 * back, clearing and release. Most recording tests build a small world of rules, token offsets and
 * context, feed it hand-written occurrence records, list the rules and read through the accessors.
 * Listing is done here by hand in the order a driver has to follow: record, add the rule, then
 * copy the slot, and for scored lists swap the spares at the end. Token k covers bytes 10k to 10k
 * + 4, so the expected byte spans can be worked out from the token numbers.
 */
#include "categorize/rule_match/mcat_result.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "entry_fixture.h"
#include "containers/hash/hash_long.h"
#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "categorize/rule_match/mcat_context.h"
#include "categorize/rule_match/mcat_occurrences.h"
#include "categorize/rule_match/mcat_occurrences_test_rules.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Builds one ten-word record. Recording reads only words 0, 1, 2 and 7 (term, first token, last
// token, source term); the others are filler.
std::vector<uint32_t> rec(uint32_t term, uint32_t start, uint32_t end, uint32_t source) {
  return {term, start, end, 0, 0, 0, 1, source, ABSENT, 0};
}

// Joins records end to end, the layout in which recording steps through them.
std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<std::pair<uint32_t, uint32_t>> byte_spans(mcat_result* r) {
  std::vector<std::pair<uint32_t, uint32_t>> v;
  for (uint32_t i = 0; i < r->nb_spans; i++)
    v.emplace_back((uint32_t)get_int_array(r->byte_spans, 2 * i), (uint32_t)get_int_array(r->byte_spans, 2 * i + 1));
  return v;
}

// The loop deliberately runs one step past the count, so each list ends with the {0, 0} of an
// absent position. Starting from 9 shows that the accessor wrote those zeros itself.
std::vector<std::pair<uint32_t, uint32_t>> positions(mcat_result* r, uint32_t j) {
  std::vector<std::pair<uint32_t, uint32_t>> v;
  for (uint32_t k = 0; k <= get_nb_positions_mcat_result(r, j); k++) {
    uint32_t a = 9, b = 9;
    get_position_mcat_result(&a, &b, j, k, r);
    v.emplace_back(a, b);
  }
  return v;
}

// Stops at the count, so unlike positions it adds no closing {0, 0}.
std::vector<std::pair<uint32_t, uint32_t>> token_positions(mcat_result* r, uint32_t j) {
  std::vector<std::pair<uint32_t, uint32_t>> v;
  for (uint32_t k = 0; k < get_nb_positions_mcat_result(r, j); k++) {
    uint32_t a = 9, b = 9;
    get_token_position_mcat_result(&a, &b, j, k, r);
    v.emplace_back(a, b);
  }
  return v;
}

// Three terms: term 0 (rule 0, metadata 40, text "north"), term 1 (rule 1,
// metadata 41, no text), term 2 (rule 1, unmarked). Token k spans bytes
// 10k to 10k + 4.
struct result_world {
  mcat_result* result = new_mcat_result();
  mcat_occurrences* store = new_mcat_occurrences();
  // The tests that set no concept table rely on a new context asking for all positions; otherwise
  // nothing would be recorded.
  mcatrules_context* context = new_mcatrules_context();
  mcatrules* rules;
  result_world() {
    test_rules_spec s;
    s.term_rules = {0, 1, 1};
    s.rule_count = 2;
    // The zero for term 2 makes recording skip it, even though it belongs to rule 1.
    s.marks = {1, 1, 0};
    s.metadata = {40, 41, 42};
    s.texts = {"north", "", ""};
    // Rule 0 has trailing number 7 and rule 1 has none, so both answers can be told apart from the
    // 0 returned past the list.
    s.trailers = {7, ABSENT};
    rules = make_test_rules(s);
    for (uint32_t k = 0; k < 50; k++) set_token_bytes_mcat_occurrences(store, k, 10 * k, 10 * k + 4);
  }
  ~result_world() {
    free_mcat_result(result, 0);
    free_mcat_occurrences(store, 0);
    free_mcatrules_context(context, 0);
    free_mcatrules(rules, 0);
  }
  int32_t record(const std::vector<uint32_t>& records, uint32_t flag, uint32_t rule, uint32_t slot) {
    // Ten words make one record. The zero group count makes recording use the plain record list.
    return add_rule_positions_mcat_result(result, (uint32_t)records.size() / 10, records.data(), flag, rule, slot,
                                          store, rules, context, 0, nullptr, nullptr);
  }
};

TEST(McatResult, PrintListsTheRulesThroughTheEntryTable) {
  // The functions fetched by number must work on the same record as the direct calls, so the test
  // mixes the two on one result.
  auto new_result = slot_fn<mcat_result* (*)(void)>(704);
  auto print = slot_fn<void (*)(FILE*, mcat_result*)>(803);
  mcat_result* r = new_result();
  add_rule_mcat_result(r, 4, 0.5f);
  add_rule_mcat_result(r, 9, 0.25f);
  FILE* f = tmpfile();
  print(f, r);
  rewind(f);
  char buf[64] = {};
  // One byte less than the buffer is read, and the length returned by fread bounds the comparison.
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  fclose(f);
  EXPECT_EQ("MCAT RESULT: 2\n4\n9\n", std::string(buf, n));
  EXPECT_EQ(2u, slot_fn<uint32_t (*)(void*)>(819)(r));
  EXPECT_EQ(9u, slot_fn<uint32_t (*)(mcat_result*, uint32_t)>(789)(r, 1));
  EXPECT_FLOAT_EQ(0.25f, get_score_mcat_result(r, 1));
  slot_fn<void (*)(mcat_result*, uint32_t)>(821)(r, 0);
}

TEST(McatResult, SpansSortAndRepeatsGo) {
  mcat_result* r = new_mcat_result();
  const std::vector<std::pair<uint32_t, uint32_t>> in = {{10, 12}, {3, 5}, {10, 12}, {3, 7}};
  for (uint32_t i = 0; i < in.size(); i++) {
    set_int_array(r->byte_spans, 2 * i, (int32_t)in[i].first);
    set_int_array(r->byte_spans, 2 * i + 1, (int32_t)in[i].second);
    // Numbers each span by its original place, to show later whether the sort moved the token
    // spans.
    set_int_array(r->token_spans, 2 * i, (int32_t)i);
  }
  // The cells were written directly, so the count has to be set by hand before sorting.
  r->nb_spans = 4;
  sort_spans_mcat_result(r);
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{3, 5}, {3, 7}, {10, 12}}), byte_spans(r));
  // Cell 6 is the first token of the fourth span. It still holds 3, although its byte pair (3,7)
  // moved to second place.
  EXPECT_EQ(3, get_int_array(r->token_spans, 6));  // token spans keep their order
  free_mcat_result(r, 0);
}

TEST(McatResult, RecordingFollowsMarksFlagsAndTables) {
  result_world w;
  // Rule 0 at slot 0 with term 0 twice; rule 1 at slot 1 with the unmarked term 2 and term 1.
  ASSERT_EQ(1, w.record(cat({rec(0, 2, 3, 0), rec(0, 5, 5, 0)}), 1, 0, 0));
  // The skipped term 2 comes first, so term 1 must still become position 0 of the slot.
  ASSERT_EQ(1, w.record(cat({rec(2, 7, 7, 2), rec(1, 8, 9, 1)}), 1, 1, 1));
  add_rule_mcat_result(w.result, 0, 0);
  add_rule_mcat_result(w.result, 1, 0);
  // Slots equal list places here because the rules are added in the order they were recorded.
  list_recorded_mcat_result(w.result, 0);
  list_recorded_mcat_result(w.result, 1);

  // The unmarked term left no span anywhere.
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{20, 34}, {50, 54}, {80, 94}}), byte_spans(w.result));
  // Tokens 2 to 3 give bytes 20 to 34, from the first byte of one to the last byte of the other;
  // token 5 alone gives 50 to 54.
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{20, 34}, {50, 54}, {0, 0}}), positions(w.result, 0));
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{80, 94}, {0, 0}}), positions(w.result, 1));
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{8, 9}}), token_positions(w.result, 1));
  // The listing without scores reads what was recorded at the same place.
  EXPECT_EQ(7u, get_rule_number_mcat_result(w.result, 0));
  EXPECT_EQ(ABSENT, get_rule_number_mcat_result(w.result, 1));
  EXPECT_EQ(40u, get_term_metadata_mcat_result(w.result, 0, 1));
  EXPECT_EQ(41u, get_term_metadata_mcat_result(w.result, 1, 0));
  // Position 1 has its own copy of "north" at offset 6, after the first copy and its terminator.
  EXPECT_EQ(1u, has_term_text_mcat_result(w.result, 0, 1));
  EXPECT_EQ(0u, has_term_text_mcat_result(w.result, 1, 0));
  d_string_holder text;
  EXPECT_EQ(0u, get_term_text_mcat_result(text.s, w.result, 0, 1));
  EXPECT_EQ("north", text.text());

  // Beyond the counts: fixed values.
  struct probe {
    uint32_t j, k;
  };
  // Covers a position just past the count, a rule just past the list and a very large rule index.
  for (probe p : {probe{0, 2}, probe{2, 0}, probe{ABSENT, 0}}) {
    SCOPED_TRACE(testing::Message() << p.j << "," << p.k);
    uint32_t a = 9, b = 9;
    get_position_mcat_result(&a, &b, p.j, p.k, w.result);
    EXPECT_EQ(0u, a + b);
    EXPECT_EQ(ABSENT, get_term_metadata_mcat_result(w.result, p.j, p.k));
    EXPECT_EQ(0u, has_term_text_mcat_result(w.result, p.j, p.k));
    EXPECT_EQ(nullptr, get_replaced_text_mcat_result(w.result, p.j, p.k));
  }
  EXPECT_EQ(0u, get_nb_positions_mcat_result(w.result, 2));
  EXPECT_EQ(0u, get_rule_number_mcat_result(w.result, 2));
  EXPECT_EQ(ABSENT, get_rule_mcat_result(w.result, 2));

  // Without the record-positions flag only the spans and the rule number move.
  uint32_t spans = w.result->nb_spans;
  // Rule 0 is recorded into slot 1, which already belongs to rule 1, so a change of the slot's
  // rule number is visible.
  ASSERT_EQ(1, w.record(rec(0, 40, 40, 0), 0, 0, 1));
  EXPECT_EQ(spans + 1, w.result->nb_spans);
  // The slot keeps its one earlier position, since only the flat span list grew.
  EXPECT_EQ(1u, get_nb_positions_mcat_result(w.result, 1));
  EXPECT_EQ(7, get_int_array(w.result->recorded_rule_numbers, 1));
  // Two copies of "north" with their terminators take 12 bytes, and the call without positions
  // added no text.
  EXPECT_EQ(12, w.result->text_length);

  clear_mcat_result(w.result);
  EXPECT_EQ(0u, slot_fn<uint32_t (*)(void*)>(819)(w.result));
  EXPECT_EQ(ABSENT, get_rule_mcat_result(w.result, 0));
  EXPECT_EQ(0u, w.result->nb_spans);
  EXPECT_EQ(0, w.result->text_length);
  // Checks the whole array, not just the two slots used, because a count left in another slot
  // would make the next document append to it.
  for (uint32_t i = 0; i < w.result->position_counts->size; i++) EXPECT_EQ(0, w.result->position_counts->items[i]);
}

TEST(McatResult, ConceptTermsAreLeftOutUnlessAllPositionsAreAsked) {
  result_world w;
  // Term 0 is flagged as a concept term; terms 1 and 2 are not.
  w.rules->term_concept_flags = test_rules_copy(std::vector<uint32_t>{1, 0, 0});
  set_all_positions_mcatrules_context(w.context, 0);
  // Term 1 through source term 0 (a concept term) and through source term 1.
  w.record(cat({rec(1, 1, 1, 0), rec(1, 2, 2, 1)}), 1, 1, 0);
  // Both records carry term 1, so only the source term decides: the one from flagged term 0 is
  // dropped and token 2, bytes 20 to 24, remains.
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{20, 24}}), byte_spans(w.result));
  // Without the concept table nothing qualifies when all positions are off.
  free_mem(w.rules->term_concept_flags);
  // Cleared after the release so that recording sees no table and the freed memory is not reached
  // again through the rules.
  w.rules->term_concept_flags = nullptr;
  w.record(rec(1, 3, 3, 1), 1, 1, 0);
  // Still the one span from before: a missing flag table lets nothing through when all positions
  // are off.
  EXPECT_EQ(1u, w.result->nb_spans);
}

TEST(McatResult, GroupsAreTakenGroupByGroup) {
  result_world w;
  std::vector<uint32_t> groups = cat({rec(0, 1, 1, 0), rec(0, 2, 2, 0), rec(1, 4, 4, 1)});
  uint32_t sizes[] = {2, 1};
  // The plain list is empty and null, so the three positions can only come from the groups.
  add_rule_positions_mcat_result(w.result, 0, nullptr, 1, 0, 0, w.store, w.rules, w.context, 2, sizes, groups.data());
  add_rule_mcat_result(w.result, 0, 1.0f);
  // Group order is kept and group borders leave no trace. The term 1 record is stored under rule 0
  // too, as recording does not compare a term's rule with the rule given.
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 2}, {4, 4}}), token_positions(w.result, 0));
}

// The scored listing moves every per-rule member to the listed place:
// positions, token positions and replacement references alike.
TEST(McatResult, ScoredListingMovesAllMembersTogether) {
  // Slots and ranks are crossed on purpose: each rank's data must come from the other slot, so a
  // member left unmoved would show up under the wrong rule.
  result_world w;
  w.store->replacement_offsets = new_hash_long(10);
  w.store->replaced_texts = new_d_strings(10);
  append_d_strings(w.store->replaced_texts, "N.");
  // Links byte 30 to text 0, "N.". Replacements are found by the first byte of a span, so only the
  // record at token 3 gets one.
  set_hash_long(w.store->replacement_offsets, 30, 0);  // token 3 starts at byte 30
  // Matching order: rule 1 first (slot 0), rule 0 second (slot 1); rule 0 ranks first.
  w.record(rec(1, 8, 9, 1), 1, 1, 0);
  w.record(cat({rec(0, 3, 3, 0), rec(0, 6, 6, 0)}), 1, 0, 1);
  const uint32_t order[] = {0, 1};  // rule of each rank
  for (uint32_t rank = 0; rank < 2; rank++) {
    add_rule_mcat_result(w.result, order[rank], 1.0f - 0.5f * rank);
    // Rank 0 takes slot 1 and rank 1 takes slot 0. Each rank has to be copied before the swap
    // below.
    ASSERT_EQ(1, copy_slot_to_spare_mcat_result(w.result, 1 - rank, rank, 1));
  }
  swap_spares_mcat_result(w.result);
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{30, 34}, {60, 64}, {0, 0}}), positions(w.result, 0));
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{3, 3}, {6, 6}}), token_positions(w.result, 0));
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{8, 9}}), token_positions(w.result, 1));
  EXPECT_EQ(7u, get_rule_number_mcat_result(w.result, 0));
  EXPECT_EQ(40u, get_term_metadata_mcat_result(w.result, 0, 0));
  EXPECT_EQ(41u, get_term_metadata_mcat_result(w.result, 1, 0));
  ASSERT_NE(nullptr, get_replaced_text_mcat_result(w.result, 0, 0));
  EXPECT_STREQ("N.", get_replaced_text_mcat_result(w.result, 0, 0));
  // Token 6 starts at byte 60, for which the store has no replacement.
  EXPECT_EQ(nullptr, get_replaced_text_mcat_result(w.result, 0, 1));
  EXPECT_EQ(nullptr, get_replaced_text_mcat_result(w.result, 1, 0));

  // Without positions in rank order only the listed members move.
  clear_mcat_result(w.result);
  w.record(rec(1, 8, 9, 1), 1, 1, 0);
  add_rule_mcat_result(w.result, 1, 0.5f);
  // With positions off the spares are not filled, so no swap may follow. Slot and rank are both 0
  // here, which lets the metadata accessor use the slot's own position count.
  ASSERT_EQ(1, copy_slot_to_spare_mcat_result(w.result, 0, 0, 0));
  EXPECT_EQ(ABSENT, get_rule_number_mcat_result(w.result, 0));
  EXPECT_EQ(41u, get_term_metadata_mcat_result(w.result, 0, 0));
}

TEST(McatResult, TermIndexesRewrittenTextAndPartWeights) {
  mcat_result* r = new_mcat_result();
  EXPECT_EQ(nullptr, get_rewritten_text_mcat_result(r));
  // Of the accessors, this one also accepts a null result.
  EXPECT_EQ(nullptr, get_rewritten_text_mcat_result(nullptr));
  set_d_string(r->rewritten_text, "the rewritten text");
  EXPECT_STREQ("the rewritten text", get_rewritten_text_mcat_result(r));

  const uint32_t indexes[] = {2, 0, 5};
  // Stored under rule number 12, while the reads below use list place 0 and so depend on the
  // translation through the rule list.
  ASSERT_EQ(1, set_term_indexes_mcat_result(r, 12, 3, indexes));
  add_rule_mcat_result(r, 12, 1.0f);
  add_rule_mcat_result(r, 3, 1.0f);
  EXPECT_EQ(3u, get_nb_term_indexes_mcat_result(r, 0));
  EXPECT_EQ(5u, get_term_index_mcat_result(r, 0, 2));
  EXPECT_EQ(ABSENT, get_term_index_mcat_result(r, 0, 3));
  // Rule 3 is listed but was never given term indexes; the next check asks for a place past the
  // list. Both give 0.
  EXPECT_EQ(0u, get_nb_term_indexes_mcat_result(r, 1));
  EXPECT_EQ(0u, get_nb_term_indexes_mcat_result(r, 2));
  EXPECT_EQ(ABSENT, get_term_index_mcat_result(r, 2, 0));

  // Row 40 lies past the 30 rows reserved at creation, so the weights array has to grow to at
  // least 123 floats.
  float* row = get_part_weights_mcat_result(r, 40);
  ASSERT_NE(nullptr, row);
  row[2] = 4.0f;
  EXPECT_FLOAT_EQ(4.0f, r->part_weights->items[40 * 3 + 2]);
  // Asking for the row again zeroes it, so weights must be read from the array and not by a second
  // call.
  EXPECT_FLOAT_EQ(0.0f, get_part_weights_mcat_result(r, 40)[2]);
  free_mcat_result(r, 0);
}

TEST(McatResult, ReleaseFollowsOwnerAndCount) {
  mcat_result* r = new_mcat_result();
  // The count and key are set directly to reach the shared case, as a new result starts with 0 for
  // both.
  r->count = 2;
  r->owner = 5;
  // The wrong key must neither free the record nor lower its count.
  free_mcat_result(r, 4);
  EXPECT_EQ(2u, r->count);
  free_mcat_result(r, 5);
  // The record is still alive at count 1, so reading it here is valid; after the next call it is
  // not.
  EXPECT_EQ(1u, r->count);
  free_mcat_result(r, 5);  // freed: the sanitizer sees any leak
}

}  // namespace
