/*
 * Runs small hand-built automata through band matching and compares the returned value, the
 * output's words with their values and, for default symbols, the exact transitions and state
 * numbers. Epsilon, default and trash symbols are written into the inputs' props records before
 * the call, because the match reads them from there. Most default-symbol tests still call
 * trace_inter_match_1_fso, so they also check that it hands such inputs over to the variant with
 * defaults. Each test releases its inputs and outputs itself.
 */
#include "automata/fsobject/fso_band_match.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "containers/hash/hash_lset.h"
#include "automata/fsobject/fso_lookup_test_util.h"
#include "automata/fsobject/fso_test_util.h"
#include "automata/automata_test_util.h"
#include "base/regions/plmr.h"
#include "base/stream/stream.h"
#include "test_support.h"

using lookup_test::alphabets;
using lookup_test::byte_labels;
using lookup_test::path_fso;
using lookup_test::release;
using lookup_test::words_fso;
using qbfs_test::words_of;

namespace {

constexpr uint32_t ABSENT = QB_ABSENT;
typedef std::map<std::string, uint32_t> word_map;
// Compared as a vector, so the order of the transitions counts as well as their content.
typedef std::vector<std::pair<uint32_t, uint32_t>> moves;  // (label, arrival)

struct edge {
  uint32_t from;
  uint8_t label;
  uint32_t to;
};

// An at_l13 FSO of n states with the edges and the terminal values.
fsobject* automaton(uint32_t n, const std::vector<edge>& edges, const std::map<uint32_t, uint32_t>& values) {
  at_l13* a = init_at_l13(16);
  for (uint32_t i = 0; i < n; i++) add_state_atl13(a);
  for (const edge& e : edges) add_trans_at_l13(a, e.from, e.label, e.to);
  for (const auto& [s, v] : values) a->states[s].value = v;
  return fso_from_at_l13(a);
}

// A one-band output, for which the match reads a single projection entry; the match clears it
// first, so one object can serve several calls.
fsobject* new_output() { return fso_from_at_l13(init_at_l13(16)); }

// Both fields are needed: a default symbol counts only when default_band names its band, otherwise
// the input is matched as one without defaults.
void set_default(fsobject* fso, uint32_t symbol) {
  fso_props* p = fso->props(fso);
  p->default_band = 0;
  p->defaults[0] = symbol;
}

// A reads "ab" on band 0 and shows "XY" on band 1. B gives "ab" the value 4, yet 1 is expected,
// since a terminal pair takes A's value; B's word "b" finds no partner at A's state 0.
TEST(FsoBandMatch, OutputShowsTheProjectedBands) {
  alphabets al;
  fsobject* a = path_fso(2, byte_labels("aXbY"), {al.letters(), al.letters()});
  fsobject* b = words_fso({{"ab", 4}, {"b", 2}});
  struct {
    fso_projection projection[2];
    uint32_t bands;
    word_map words;
  } cases[] = {
      {{{0, 1}}, 1, {{"XY", 1}}},
      {{{1, 0}}, 1, {{"ab", 1}}},
      {{{0, 0}}, 1, {{"ab", 1}}},
  };
  for (const auto& c : cases) {
    fsobject* out = new_output();
    EXPECT_EQ(trace_inter_match_1_fso(out, a, b, 0, 0, c.projection, nullptr, nullptr), 1u);
    EXPECT_EQ(words_of(out), c.words);
    release(out);
  }
  // The given table and region are emptied; no terminal pair gives 100000000.
  fsobject* other = words_fso({{"ax", 4}});
  hash_lpair* pairs = new_hash_lpair(2);
  // A leftover pair: unless the table is emptied first, (0, 0) would not get number 0 and the
  // output would start from the wrong pair.
  add_pair_hash_lpair(pairs, 5, 5);
  plmr* region = new_plmr(64);
  fsobject* out = new_output();
  fso_projection shows_a = {0, 1};
  EXPECT_EQ(trace_inter_match_1_fso(out, a, other, 0, 0, &shows_a, pairs, region), ABSENT);
  EXPECT_EQ(pairs->pair_count, 0u);
  EXPECT_EQ(words_of(out), word_map{});
  // Reusing the same output, table and region after a match without result shows that nothing of
  // the first run leaks into the second.
  EXPECT_EQ(trace_inter_match_1_fso(out, a, b, 0, 0, &shows_a, pairs, region), 1u);
  EXPECT_EQ(words_of(out), (word_map{{"XY", 1}}));
  free_plmr(region);
  free_hash_lpair(pairs);
  release(out);
  release(other);
  release(b);
  release(a);
}

TEST(FsoBandMatch, EpsilonMovesAdvanceOneSide) {
  alphabets al;
  // A's band-0 epsilon e: A moves alone, B's bands show B's epsilon ~.
  fsobject* a = path_fso(2, byte_labels("aXeZbY"), {al.letters(), al.letters()});
  a->props(a)->epsilon[0] = 'e';
  // Band 1 is not matched, so this symbol moves nothing; it is only what A's band 1 shows while B
  // moves alone.
  a->props(a)->epsilon[1] = '_';
  fsobject* b = words_fso({{"ab", 4}});
  b->props(b)->epsilon[0] = '~';
  // B's epsilon ~: B moves alone, A's bands show A's epsilon _.
  fsobject* a2 = path_fso(2, byte_labels("aXbY"), {al.letters(), al.letters()});
  a2->props(a2)->epsilon[1] = '_';
  // The middle transition is B's epsilon move, so B needs three steps against A's two: a pairs
  // with a, ~ leaves A in place, b pairs with b.
  fsobject* b2 = automaton(4, {{0, 'a', 1}, {1, '~', 2}, {2, 'b', 3}}, {{3, 6}});
  b2->props(b2)->epsilon[0] = '~';
  struct {
    fsobject *a, *b;
    fso_projection projection;
    word_map words;
  } cases[] = {
      {a, b, {0, 1}, {{"XZY", 1}}},
      {a, b, {1, 0}, {{"a~b", 1}}},
      {a2, b2, {0, 1}, {{"X_Y", 1}}},
      {a2, b2, {1, 0}, {{"a~b", 1}}},
  };
  for (const auto& c : cases) {
    fsobject* out = new_output();
    EXPECT_EQ(trace_inter_match_1_fso(out, c.a, c.b, 0, 0, &c.projection, nullptr, nullptr), 1u);
    EXPECT_EQ(words_of(out), c.words);
    // An output band inherits the epsilon symbol of the band it shows, here ~ from B or _ from A's
    // band 1.
    EXPECT_EQ(out->props(out)->epsilon[0], c.projection.source ? (uint32_t)'~' : (uint32_t)'_');
    release(out);
  }
  release(b2);
  release(a2);
  release(b);
  release(a);
}

TEST(FsoBandMatch, MissingBandsAreRefused) {
  alphabets al;
  fsobject* a = path_fso(2, byte_labels("aX"), {al.letters(), al.letters()});
  fsobject* b = words_fso({{"a", 1}});
  fsobject* out = new_output();
  fso_projection good = {0, 1}, bad_band = {1, 1}, bad_source = {2, 0};
  struct {
    // In order: A has bands 0 and 1 only, B has band 0 only, the projection asks for B's band 1,
    // and source 2 names neither input.
    uint32_t i1, i2;
    const fso_projection* projection;
  } cases[] = {{2, 0, &good}, {0, 1, &good}, {0, 0, &bad_band}, {0, 0, &bad_source}};
  for (const auto& c : cases) {
    // A new capture for each case, so the count of one covers this call alone.
    capture_errors errors;
    EXPECT_EQ(trace_inter_match_1_fso(out, a, b, c.i1, c.i2, c.projection, nullptr, nullptr), ABSENT);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 1u);
  }
  release(out);
  release(b);
  release(a);
}

// Final outputs need a format that records rho labels and lists them again
// (the two-band transducer records them but refuses to list them).
TEST(FsoBandMatch, FinalOutputsOfSubsequentialInputs) {
  alphabets al;
  capture_errors errors;
  fsobject* a = lookup_test::editable_fso({al.letters(), al.letters()}, 2, {{0, {'a', 'X'}, 1}});
  if (a && a->addRho) {
    a->addRho(a, 1, 1, 'P');
    a->addRho(a, 1, 1, 'Q');
  }
  uint32_t first;
  // Having addRho is not enough, as a format may record final outputs and still refuse to list
  // them; the probe asks for one before the test relies on it.
  if (!a || !a->addRho || !a->firstRho || !a->firstRho(a, &first, 1, 1)) {
    release(a);
    GTEST_SKIP() << "no editable two-band format that lists final outputs registered yet";
  }
  errors.clear();
  a->setStateType(a, 1, 1);
  // The count of final outputs per terminal state; with 2, both P and Q are followed from the
  // terminal pair.
  a->props(a)->global_p = 2;
  fsobject* b = words_fso({{"a", 3}});
  fsobject* out = new_output();
  fso_projection shows_a = {0, 1};
  // The result is still A's value 1, although the words end in the final pair and therefore carry
  // 5.
  EXPECT_EQ(trace_inter_match_1_fso(out, a, b, 0, 0, &shows_a, nullptr, nullptr), 1u);
  EXPECT_EQ(words_of(out), (word_map{{"XP", 5}, {"XQ", 5}}));
  release(out);
  release(b);
  release(a);
}

TEST(FsoBandMatchDefaults, DefaultOfTheSecondTakesWhatTheFirstListsAlone) {
  // A at 0 lists a and b; B at 0 lists a and its default ?.
  fsobject* a = automaton(3, {{0, 'a', 1}, {0, 'b', 2}}, {{1, 1}, {2, 2}});
  fsobject* b = automaton(3, {{0, 'a', 1}, {0, '?', 2}}, {{1, 1}, {2, 1}});
  set_default(b, '?');
  struct {
    fso_projection projection;
    uint32_t default_band;
  } cases[] = {{{0, 0}, ABSENT}, {{1, 0}, 0}};
  // Showing A gives no default band, since A has none. Showing B keeps ? as the output's default,
  // while the transition taken through it is relabelled b.
  for (const auto& c : cases) {
    fsobject* out = new_output();
    // The last terminal pair processed is (2, 2).
    EXPECT_EQ(trace_inter_match_1_fso(out, a, b, 0, 0, &c.projection, nullptr, nullptr), 2u);
    // a matched, b through B's default, none for B's default alone.
    EXPECT_EQ(fso_test::transitions(out, 0), (moves{{'a', 1}, {'b', 2}}));
    EXPECT_EQ(words_of(out), (word_map{{"a", 1}, {"b", 2}}));
    fso_props* p = out->props(out);
    EXPECT_EQ(p->default_band, c.default_band);
    if (c.default_band == 0) {
      EXPECT_EQ(p->defaults[0], (uint32_t)'?');
    }
    EXPECT_EQ(p->tree, FSO_UNKNOWN);
    EXPECT_EQ(p->trimmed, FSO_UNKNOWN);
    EXPECT_EQ(p->trash_state, ABSENT);
    release(out);
  }
  release(b);
  release(a);
}

// From (0, 0) the two defaults lead to (1, 1), giving "?". B's epsilon move leads to (0, 2), where
// the defaults pair again towards (1, 3), giving "_?". The values are A's 1, not B's 9.
TEST(FsoBandMatchDefaults, DefaultsPairWithDefaultsAndEpsilonMovesFollow) {
  // A at 0 lists only its default; B at 0 its default and an epsilon move to 2.
  fsobject* a = automaton(2, {{0, '?', 1}}, {{1, 1}});
  set_default(a, '?');
  a->props(a)->epsilon[0] = '_';
  fsobject* b = automaton(4, {{0, '?', 1}, {0, '~', 2}, {2, '?', 3}}, {{1, 9}, {3, 9}});
  set_default(b, '?');
  b->props(b)->epsilon[0] = '~';
  fsobject* out = new_output();
  fso_projection shows_a = {0, 0};
  EXPECT_EQ(inter_match_1_fso_with_defaults(out, a, b, 0, 0, &shows_a, nullptr, nullptr), 1u);
  EXPECT_EQ(words_of(out), (word_map{{"?", 1}, {"_?", 1}}));
  EXPECT_EQ(out->props(out)->default_band, 0u);
  release(out);
  release(b);
  release(a);
}

// B has no trash state, yet one on A's side suffices because the output shows B's default band.
// The trash pair is entered right after (0, 0) and takes number 1, so (1, 1), reached on a,
// becomes state 2. On x, A arrives in its trash state 2, and the transition goes to state 1.
TEST(FsoBandMatchDefaults, TransitionsToATrashStateGoToStateOne) {
  fsobject* a = automaton(3, {{0, 'a', 1}, {0, 'x', 2}}, {{1, 1}});
  a->props(a)->trash_state = 2;
  fsobject* b = automaton(2, {{0, 'a', 1}, {0, '?', 1}}, {{1, 1}});
  set_default(b, '?');
  fsobject* out = new_output();
  fso_projection shows_b = {1, 0};
  EXPECT_EQ(trace_inter_match_1_fso(out, a, b, 0, 0, &shows_b, nullptr, nullptr), 1u);
  EXPECT_EQ(out->props(out)->trash_state, 1u);
  EXPECT_EQ(fso_test::transitions(out, 0), (moves{{'a', 2}, {'x', 1}}));
  // The trash state is never expanded, so it has no outgoing transitions.
  EXPECT_EQ(fso_test::transitions(out, 1), moves{});
  EXPECT_EQ(out->stateType(out, 2), 1u);
  release(out);
  release(b);
  release(a);
}

}  // namespace
