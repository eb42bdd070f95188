// Result selection (activation, ordering, overlap resolution, overlapped
// results) and the two relevancy scores.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "extract/concepts/concepts.h"
#include "extract/concepts/concepts_select.h"
#include "extract/extraction_data/qx_data.h"
#include "extract/extraction_data/qx_results.h"
#include "test_support.h"

namespace {

// Concepts 0 "A", 1 "B", 2 "C" and the relation concept 3 "Likes", named in
// the extraction data and in the set.
concepts* small_set() {
  // Four NUL-terminated names packed into one block. "A" starts at byte 0, "B" at 2, "C" at 4 and
  // "Likes" at 6, which are the values in offsets. A name added here needs its offset there, and
  // the counts of 4 below must grow with it.
  static const char names[] = "A\0B\0C\0Likes";
  const uint32_t offsets[] = {0, 2, 4, 6};
  concepts* s = new_concepts();
  s->ref_count = 1;
  qx_data* d = new_qx_data();
  d->nb_patterns = 4;
  d->names_size = sizeof names;
  d->names = (char*)alloc_mem(sizeof names);
  memcpy(d->names, names, sizeof names);
  // The offsets are copied to the heap because the local array is gone once this function returns.
  // Full and leaf names get the same offsets, so both forms of a concept's name read alike in
  // these tests.
  d->full_name_offsets = (uint32_t*)alloc_mem(sizeof offsets);
  d->leaf_name_offsets = (uint32_t*)alloc_mem(sizeof offsets);
  memcpy(d->full_name_offsets, offsets, sizeof offsets);
  memcpy(d->leaf_name_offsets, offsets, sizeof offsets);
  s->extraction = d;
  s->nb_concepts = 4;
  s->concept_names = new_d_string(sizeof names);
  set_bytes_d_string(s->concept_names, names, sizeof names);
  s->leaf_offsets = new_int_array(4);
  for (uint32_t i = 0; i < 4; i++) set_int_array(s->leaf_offsets, i, (int32_t)offsets[i]);
  return s;
}

// Members are initialised in declaration order, so set must stay above result, which is built from
// it. The destructor releases them in the reverse order, the set last.
struct fixture {
  concepts* set = small_set();
  concepts_context* context = new_concepts_context();
  concepts_workspace* workspace = new_concepts_workspace();
  concepts_result* result = new_concepts_result(set);
  ~fixture() {
    free_concepts_result(result, 0);
    free_concepts_workspace(workspace, 0);
    free_concepts_context(context, 0);
    free_concepts(set, 0);
  }
  // A match over bytes [start, end], word span the same numbers.
  void match(uint32_t start, uint32_t end, uint32_t concept_id, const char* text = "t", const char* info = nullptr) {
    // Matches are numbered from 0 in call order, and the expected lists in the tests use these
    // numbers.
    add_match_qx_results(result->qx, start, end, start, end, concept_id, text, nullptr, info);
  }
  // Writes the parallel relation arrays directly. The span arrays take two slots per relation, so
  // relation 1 uses slots 2 and 3. In the result order a relation's entry is nb_matches plus its
  // own number: after one match, relation 0 is entry 1.
  void relation(uint32_t start, uint32_t end, uint32_t nb_args, uint32_t length) {
    uint32_t k = result->nb_relations++;
    set_int_array(result->relation_concepts, k, 3);
    set_int_array(result->relation_nb_args, k, (int32_t)nb_args);
    set_int_array(result->relation_lengths, k, (int32_t)length);
    set_int_array(result->relation_byte_spans, 2 * k, (int32_t)start);
    set_int_array(result->relation_byte_spans, 2 * k + 1, (int32_t)end);
    set_int_array(result->relation_word_spans, 2 * k, (int32_t)start);
    set_int_array(result->relation_word_spans, 2 * k + 1, (int32_t)end);
  }
  std::vector<int32_t> order() {
    return std::vector<int32_t>(result->order->items, result->order->items + result->nb_results);
  }
  // Entries and winners are parallel arrays of nb_overlapped items, so this one reader serves
  // both.
  std::vector<int32_t> overlapped(int_array* a) {
    return std::vector<int32_t>(a->items, a->items + result->nb_overlapped);
  }
  float score(uint32_t i) { return get_relevancy_concepts_result(i, result); }
};

struct span {
  uint32_t start, end, concept_id;
};

// Each row gives raw matches and context settings, then the entries expected in order and the
// overlapped entries with their winners. In "long keeps short" the match 0-9 is entry 1 because it
// was added second; it wins over entry 0 at 2-4, which is then listed as overlapped with winner 0,
// the position of entry 1 in the order.
TEST(ConceptSelection, OverlapsResolveByMatchType) {
  capture_errors errors;
  struct row {
    const char* name;
    uint32_t match_type;
    std::vector<span> matches;
    bool relation;  // a two-argument relation over 0-4, length 5
    const char* priority_name;
    const char* inactive;
    bool keep_all;
    std::vector<int32_t> order, overlapped, winners;
  } rows[] = {
      {"equal spans: priority", 1, {{0, 4, 0}, {0, 4, 1}}, false, "B", nullptr, false, {1}, {}, {}},
      {"equal spans: entry", 1, {{0, 4, 0}, {0, 4, 1}}, false, nullptr, nullptr, false, {0}, {}, {}},
      {"relation beats a match", 1, {{0, 4, 0}}, true, nullptr, nullptr, false, {1}, {}, {}},
      {"long keeps short", 1, {{2, 4, 1}, {0, 9, 0}}, false, nullptr, nullptr, true, {1}, {0}, {0}},
      {"short is not kept without the flag", 1, {{2, 4, 1}, {0, 9, 0}}, false, nullptr, nullptr, false, {1}, {}, {}},
      {"type 2 keeps the shorter", 2, {{0, 9, 0}, {2, 4, 1}}, false, nullptr, nullptr, false, {1, 0}, {}, {}},
      {"apart: by position", 1, {{10, 12, 2}, {0, 4, 0}}, false, nullptr, nullptr, false, {1, 0}, {}, {}},
      {"type 0 keeps overlaps", 0, {{2, 6, 1}, {0, 4, 0}}, false, nullptr, nullptr, false, {1, 0}, {}, {}},
      {"inactive dropped under type 0", 0, {{0, 4, 0}, {6, 8, 2}}, false, nullptr, "C", false, {0}, {}, {}},
      {"inactive dropped under type 1", 1, {{0, 9, 2}, {2, 4, 1}}, false, nullptr, "C", false, {1}, {}, {}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new fixture per row keeps one row's priorities, inactive concepts and keep flags out of
    // the next.
    fixture f;
    set_match_type_concepts_context(f.context, r.match_type);
    if (r.priority_name) set_priority_concepts_context(f.context, r.priority_name, 5);
    if (r.inactive) set_active_concepts_context(f.context, r.inactive, 0);
    if (r.keep_all) set_keep_overlapped_concepts_context(f.context, "all");
    for (const span& m : r.matches) f.match(m.start, m.end, m.concept_id);
    if (r.relation) f.relation(0, 4, 2, 5);
    select_concepts_result(f.result, f.set, f.context, f.workspace);
    // Selection leaves the raw match count alone; dropped matches are missing only from the order.
    EXPECT_EQ(f.result->nb_matches, r.matches.size());
    EXPECT_EQ(f.order(), r.order);
    EXPECT_EQ(f.overlapped(f.result->overlapped_entries), r.overlapped);
    EXPECT_EQ(f.overlapped(f.result->overlapped_winners), r.winners);
    // Selection orders by text, not by score, and inline tagging looks at this flag to decide
    // whether it must sort again.
    EXPECT_EQ(f.result->by_relevancy, 0);
  }
  EXPECT_TRUE(errors.empty());
}

// The match 0-9 beats both 2-4 and 5-6, but only the first belongs to "B", so entry 1 is kept as
// overlapped and entry 2 vanishes. Entry 3 at 20-22 touches nothing and stays in the order.
TEST(ConceptSelection, KeepsOverlappedOnlyForTheNamedConcept) {
  fixture f;
  set_match_type_concepts_context(f.context, 1);
  set_keep_overlapped_concepts_context(f.context, "B");
  f.match(0, 9, 0);
  f.match(2, 4, 1);
  f.match(5, 6, 2);
  f.match(20, 22, 2);
  select_concepts_result(f.result, f.set, f.context, f.workspace);
  EXPECT_EQ(f.order(), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(f.overlapped(f.result->overlapped_entries), (std::vector<int32_t>{1}));
  // Nothing found: no results, no matches.
  fixture g;
  select_concepts_result(g.result, g.set, g.context, g.workspace);
  EXPECT_EQ(g.result->nb_results, 0u);
  EXPECT_EQ(g.result->nb_matches, 0u);
}

// Each overlapping row ties on the criteria tested before it and differs in the next one, so a
// change in their precedence shows up as a wrong sign. The first two rows are one pair in both
// directions.
TEST(ConceptSelection, ComparatorTable) {
  // (start, end, priority, entry, kind, key); a before b when negative.
  struct row {
    concepts_candidate a, b;
    int sign;
  } rows[] = {
      {{0, 2, 0, 5, 1, 3}, {4, 6, 0, 0, 1, 9}, -1},  // apart: position wins over key
      {{4, 6, 0, 0, 1, 9}, {0, 2, 0, 5, 1, 3}, 1},
      {{0, 4, 0, 1, 1, 5}, {2, 4, 0, 0, 1, 3}, -1},  // overlap: larger key
      {{1, 4, 0, 1, 1, 5}, {0, 4, 0, 0, 1, 5}, 1},   // then smaller start
      {{0, 5, 0, 1, 1, 5}, {0, 4, 0, 0, 1, 5}, -1},  // then larger end
      {{0, 4, 0, 1, 2, 5}, {0, 4, 0, 0, 1, 5}, -1},  // then larger kind
      {{0, 4, 3, 1, 1, 5}, {0, 4, 2, 0, 1, 5}, -1},  // then larger priority
      {{0, 4, 2, 1, 1, 5}, {0, 4, 2, 0, 1, 5}, 1},   // then smaller entry
  };
  for (const row& r : rows) {
    // Only the sign is compared, so the comparator may return any magnitude.
    int32_t got = compare_concepts_candidates(&r.a, &r.b);
    EXPECT_EQ(got < 0 ? -1 : got > 0 ? 1 : 0, r.sign) << r.a.entry << " vs " << r.b.entry;
  }
  // The larger key goes first. Type 1 uses the length itself, which favours long spans; type 2
  // uses 100000000 - 7 = 99999993, which favours short ones. Type 0 gives 0, leaving the later
  // criteria to decide.
  EXPECT_EQ(key_concepts_candidate(0, 7), 0u);
  EXPECT_EQ(key_concepts_candidate(1, 7), 7u);
  EXPECT_EQ(key_concepts_candidate(2, 7), 99999993u);
}

// The matches carry no info, so the key is the text followed directly by the concept name: "fooA"
// occurs twice, "bazA" and "fooB" once. With a threshold of 2 for "A", a score of 2 passes and a
// score of 1 fails, so here a score equal to the threshold is relevant.
TEST(ConceptRelevancy, FrequencyCountsKeysAndAppliesThresholds) {
  fixture f;
  set_match_type_concepts_context(f.context, 0);
  set_relevancy_method_concepts_context(f.context, 1);
  set_threshold_concepts_context(f.context, "A", 2);
  f.match(0, 2, 0, "foo");
  f.match(10, 12, 0, "foo");
  f.match(20, 22, 0, "baz");
  f.match(30, 32, 1, "foo");  // another concept: another key
  select_concepts_result(f.result, f.set, f.context, f.workspace);
  compute_frequency_relevancy_concepts_result(f.result, f.set, f.context, f.workspace);
  ASSERT_EQ(f.result->nb_results, 4u);
  EXPECT_EQ(get_frequency_concepts_result("fooA", f.result), 2u);
  EXPECT_EQ(get_frequency_concepts_result("bazA", f.result), 1u);
  EXPECT_EQ(get_frequency_concepts_result("fooB", f.result), 1u);
  EXPECT_EQ(f.score(0), 2.0f);
  EXPECT_EQ(is_relevant_concepts_result(0, f.result), 1);
  EXPECT_EQ(is_relevant_concepts_result(1, f.result), 1);
  EXPECT_EQ(f.score(2), 1.0f);
  EXPECT_EQ(is_relevant_concepts_result(2, f.result), 0);
}

TEST(ConceptRelevancy, PositionScoreAndItsThreshold) {
  // Method 2: a score equal to the threshold is not relevant; just below it is.
  for (int below : {0, 1}) {
    fixture f;
    set_match_type_concepts_context(f.context, 0);
    set_relevancy_method_concepts_context(f.context, 2);
    f.result->qx->nb_tokens = 300;
    // The words 15, 120 and 250 put one occurrence in each hundred-word third of the 300-word
    // text.
    for (uint32_t w : {15u, 120u, 250u}) f.match(w, w, 0, "x");
    select_concepts_result(f.result, f.set, f.context, f.workspace);
    compute_position_relevancy_concepts_result(f.result, f.set, f.context, f.workspace);
    float s = f.score(0);
    EXPECT_GT(s, 0.0f);
    EXPECT_EQ(f.score(1), s);  // one key, one score
    // The first computation only finds the score s, which then sets the threshold. With below 0
    // the threshold is s itself and the result must not be relevant; with below 1 it is s - 0.01
    // and the result must be. The expected value is therefore below itself.
    set_threshold_concepts_context(f.context, "A", below ? s - 0.01f : s);
    compute_position_relevancy_concepts_result(f.result, f.set, f.context, f.workspace);
    EXPECT_EQ(is_relevant_concepts_result(0, f.result), below);
  }
}

TEST(ConceptRelevancy, ShortAndEmptyTextsScoreWithoutFault) {
  // Fewer than 3 words: zone size 0, no position counts for a zone. No words
  // at all: the concentration factor stays 1 and nothing divides by zero.
  for (uint32_t words : {2u, 0u}) {
    SCOPED_TRACE(words);
    fixture f;
    set_match_type_concepts_context(f.context, 0);
    f.result->qx->nb_tokens = words;
    f.match(0, 0, 0, "x");
    f.match(1, 1, 0, "x");
    select_concepts_result(f.result, f.set, f.context, f.workspace);
    compute_position_relevancy_concepts_result(f.result, f.set, f.context, f.workspace);
    float s = f.score(0);
    EXPECT_TRUE(isfinite(s));
    // These positions are unsorted and lie beyond the word count, so the score has to stay finite
    // even when the positions do not fit the text.
    uint32_t pos[] = {30, 12, 40};
    EXPECT_TRUE(isfinite(position_score_concepts(pos, 3, words, f.workspace)));
  }
  // Same zone, same spread: an occurrence before word 12 gains the early boost.
  uint32_t early[] = {11}, late[] = {13};
  // A single position is scored without a workspace. Words 11 and 13 both lie in the first third
  // of 100 words, which leaves the early boost as the difference between them.
  float e = position_score_concepts(early, 1, 100, nullptr), l = position_score_concepts(late, 1, 100, nullptr);
  EXPECT_GT(e, l);
  EXPECT_LE(e - l, 1.0f);
}

}  // namespace
