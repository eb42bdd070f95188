/*
 * Converts small automata to the direct form and checks reserved labels, column widths, chosen
 * bases, stored bytes and moved memory images. Most tests build a source automaton, convert it
 * with fso_to_mul_dir_4, then read the form's fields or wrap it with fso_from_mul_dir_4 and walk
 * it through the object's slots. Wrapping decides the cleanup: releasing the object gives up the
 * wrapped form too, while a form left unwrapped goes to release_mul_dir_4. The placement tests
 * compare each state's base with a slow scan written here as a model. The stored-form and image
 * tests alter valid data in one place at a time and expect a refusal.
 */
#include "automata/mul_dir_4/mul_dir_4.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fsobject/fso_build.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/word_list_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "stream_bytes.h"
#include "test_support.h"

using qbfs_test::build_words;
using qbfs_test::words_of;

namespace {

typedef std::map<std::string, uint32_t> word_map;

// The direct form of an at_l13 built by hand; the at_l13 is released.
mul_dir_4* convert(at_l13* a) {
  fsobject* f = fso_from_at_l13(a);
  mul_dir_4* m = fso_to_mul_dir_4(f, 0);
  // The converted form does not need its source, so f can go before m is used.
  f->releaseFSO(f, 0);
  return m;
}

// The map hands its words over in sorted order and without duplicates.
mul_dir_4* convert_words(const word_map& words) { return convert(build_words({words.begin(), words.end()})); }

// An at_l13 with n states.
at_l13* with_states(uint32_t n) {
  at_l13* a = init_at_l13(n + 1);
  for (uint32_t i = 0; i < n; i++) add_state_atl13(a);
  return a;
}

// The arrival of base's transition on label, or 100000000 when it has none.
uint32_t step(fsobject* fso, uint32_t base, uint32_t label) {
  fso_iter* it = fso->getTransX(fso);
  // Searches band 0 only. The arrival is itself a base, so it can be passed in again as the next
  // state.
  uint32_t to = fso->firstTransLetX(fso, it, base, label, 0) ? fso->arrStateX(fso, it) : QB_ABSENT;
  fso->freeTransX(fso, it);
  return to;
}

// ---- conversion

TEST(MulDir4, EveryLabelUsedGivesReservedLabelsAboveTheMax) {
  at_l13* a = with_states(2);
  // Labels 0 to 9 leave no gap, so the filler and the marker take 10 and 11, and the max rises
  // from 9 to 11 to cover them.
  for (uint32_t c = 0; c < 10; c++) add_trans_at_l13(a, 0, c, 1);
  a->states[1].value = 4;
  fsobject* fso = fso_from_mul_dir_4(convert(a));
  mul_dir_4* m = (mul_dir_4*)fso->inner;
  EXPECT_EQ(m->filler, 10u);
  EXPECT_EQ(m->type_marker, 11u);
  EXPECT_EQ(m->max_labels[0], 11u);
  EXPECT_EQ(m->widths[0], 1u);
  EXPECT_EQ(m->arrival_width, 2u);
  for (uint32_t c = 0; c < 10; c++) EXPECT_NE(step(fso, 0, c), QB_ABSENT) << c;
  // Neither reserved label nor one above the max finds anything, from any state.
  uint32_t to = step(fso, 0, 3);
  // State to has a type, so its cell for label 11 really holds 11. Only the test for reserved
  // labels keeps that cell from being found as a transition.
  for (uint32_t base : {0u, to})
    for (uint32_t label : {10u, 11u, 12u, 1000u}) EXPECT_EQ(step(fso, base, label), QB_ABSENT) << label;
  EXPECT_EQ(fso->stateType(fso, to), 4u);
  fso->releaseFSO(fso, 0);
}

// The two smallest unused labels are reserved: 'a' and 'c' leave 0 and 1 free, while 0 and 2 leave
// 1 and then 3. The max changes only if a reserved label lies above it, so it stays 'c' in the
// first case.
TEST(MulDir4, ReservedLabelsFromTheGapsBelowTheMax) {
  struct {
    std::vector<uint32_t> labels;
    uint32_t filler, marker, max;
  } const cases[] = {
      {{'a', 'c'}, 0, 1, 'c'},   // two gaps below the max
      {{0, 2}, 1, 3, 3},         // one gap: the marker goes above
      {{0, 1, 2}, 3, 4, 4},      // none
  };
  for (const auto& c : cases) {
    at_l13* a = with_states(2);
    for (uint32_t l : c.labels) add_trans_at_l13(a, 0, l, 1);
    a->states[1].value = 1;
    mul_dir_4* m = convert(a);
    EXPECT_EQ(m->filler, c.filler);
    EXPECT_EQ(m->type_marker, c.marker);
    EXPECT_EQ(m->max_labels[0], c.max);
    release_mul_dir_4(m, 0);
  }
}

TEST(MulDir4, TerminalStateWithoutTransitionsKeepsItsBaseAndTypeCell) {
  fsobject* fso = fso_from_mul_dir_4(convert_words({{"ab", 7}, {"b", 9}}));
  mul_dir_4* m = (mul_dir_4*)fso->inner;
  // Walks by the returned bases, since the numbers of the source states no longer apply after
  // conversion.
  uint32_t a = step(fso, 0, 'a'), ab = step(fso, a, 'b'), b = step(fso, 0, 'b');
  ASSERT_NE(ab, QB_ABSENT);
  EXPECT_NE(ab, b);  // distinct bases, though both states have no transition
  EXPECT_EQ(fso->stateType(fso, ab), 7u);
  EXPECT_EQ(fso->stateType(fso, b), 9u);
  EXPECT_EQ(fso->stateType(fso, a), 0u);
  EXPECT_EQ(direct_mul_dir_4(m, ab + m->type_marker), m->type_marker);
  fso_iter* it = fso->getTransX(fso);
  // The one cell this state has is its type cell, which the scan must pass over; taking it would
  // yield a transition that arrives at 7. The iterator was handed in fresh, so the comparison
  // below covers all its bytes, base included.
  EXPECT_EQ(fso->firstTransX(fso, it, ab), nullptr);
  std::vector<uint8_t> zero(fso->sizeTransX(fso), 0);
  EXPECT_EQ(memcmp(it, zero.data(), zero.size()), 0);
  fso->freeTransX(fso, it);
  fso->releaseFSO(fso, 0);
}

TEST(MulDir4, UntrimmedSourceIsPrunedFirstAndTheMapFollowsIt) {
  // 0 -a-> 1 (terminal), 0 -b-> 2 (dead end), 3 unreachable.
  at_l13* a = with_states(4);
  add_trans_at_l13(a, 0, 'a', 1);
  add_trans_at_l13(a, 0, 'b', 2);
  add_trans_at_l13(a, 3, 'c', 1);
  a->states[1].value = 5;
  a->props->deterministic = FSO_YES;
  fsobject* f = fso_from_at_l13(a);
  // One entry per source state, counted before pruning.
  int_array* map = new_int_array(4);
  mul_dir_4* m = fso_to_mul_dir_4_with_state_map(f, 0, map);
  ASSERT_NE(m, nullptr);
  // Only states 0 and 1 lie on a path from the start to a terminal state, joined by the single
  // transition on 'a'.
  EXPECT_EQ(m->nb_states, 2u);
  EXPECT_EQ(m->nb_transitions, 1u);
  EXPECT_EQ(map->may_grow, 0);
  EXPECT_EQ(map->items[0], 0);
  // A pruned state has no base, which the map tells by QB_ABSENT. The items are signed, hence the
  // casts.
  EXPECT_EQ((uint32_t)map->items[2], QB_ABSENT);
  EXPECT_EQ((uint32_t)map->items[3], QB_ABSENT);
  fsobject* fso = fso_from_mul_dir_4(m);
  // The map gives bases, not new state numbers, so its entry must equal the arrival read from the
  // form.
  EXPECT_EQ(step(fso, 0, 'a'), (uint32_t)map->items[1]);
  EXPECT_EQ(step(fso, 0, 'b'), QB_ABSENT);
  EXPECT_EQ(words_of(fso), (word_map{{"a", 5}}));
  // The check is made on the source f, not on the new form: the property is found on the object
  // that was converted.
  EXPECT_EQ(f->props(f)->subsequential[0], FSO_YES);  // deterministic with one band
  fso->releaseFSO(fso, 0);
  f->releaseFSO(f, 0);
  free_array(map);
}

TEST(MulDir4, ArrivalColumnWidthFollowsBasesAndTypes) {
  // Types share the arrival column with the bases, so a large type alone widens it. 65535 is the
  // largest value two bytes hold; 65536 needs four.
  mul_dir_4* m = convert_words({{"ab", 3}, {"b", 65535}});
  EXPECT_EQ(m->arrival_width, 2u);
  release_mul_dir_4(m, 0);
  m = convert_words({{"ab", 3}, {"b", 65536}});
  EXPECT_EQ(m->arrival_width, 4u);
  release_mul_dir_4(m, 0);
  // A long chain pushes the bases beyond 65535.
  at_l13* a = with_states(70001);
  // No two states share a base, so 70001 states need a base of at least 70000, which two bytes
  // cannot hold whatever the types are.
  for (uint32_t s = 0; s < 70000; s++) add_trans_at_l13(a, s, 'a' + s % 26, s + 1);
  a->states[70000].value = 2;
  fsobject* fso = fso_from_mul_dir_4(convert(a));
  m = (mul_dir_4*)fso->inner;
  EXPECT_EQ(m->arrival_width, 4u);
  uint32_t s = 0;
  // Stops at the first missing step. s is then QB_ABSENT, and the type check below fails instead
  // of the walk going on from a base that does not exist.
  for (uint32_t i = 0; i < 70000 && s != QB_ABSENT; i++) s = step(fso, s, 'a' + i % 26);
  EXPECT_EQ(fso->stateType(fso, s), 2u);
  fso->releaseFSO(fso, 0);
}

// An at_l13 FSO whose band-0 alphabet is the test's dictionary.
alph_o* dictionary = nullptr;
// A slot is a plain function pointer and cannot carry captured data, so the dictionary is reached
// through a global.
alph_o* dictionary_alph(fsobject*, uint32_t) { return dictionary; }

TEST(MulDir4, DictionaryAlphabetOfSizeNReservesNAndNPlusOne) {
  alp_dic_d143* dic = new_alp_dic_d143(4);
  for (const char* w : {"red", "green", "blue"}) in_add_alp_dic_d143(nullptr, w, dic);
  dictionary = init_alp_dic_d143(dic);
  // The test's own hold, given back on its last line. Without it the dictionary could go with the
  // objects released before.
  add_ref_alph_o(dictionary);
  uint32_t n = dictionary->size(dictionary);
  at_l13* a = with_states(2);
  add_trans_at_l13(a, 0, 1, 1);
  a->states[1].value = 6;
  fsobject* f = fso_from_at_l13(a);
  // Replaced before the conversion, which asks the source for its alphabets through this slot.
  f->getAlph = dictionary_alph;
  mul_dir_4* m = fso_to_mul_dir_4(f, 0);
  ASSERT_NE(m, nullptr);
  // Only label 1 is used, so there are gaps below n, yet n and n + 1 are reserved. The numbers
  // below n stay with the dictionary's entries.
  EXPECT_EQ(m->filler, n);
  EXPECT_EQ(m->type_marker, n + 1);
  EXPECT_EQ(m->max_labels[0], n + 1);
  fsobject* fso = fso_from_mul_dir_4(m);
  EXPECT_EQ(fso->getAlph(fso, 0), dictionary);
  EXPECT_EQ(fso->stateType(fso, step(fso, 0, 1)), 6u);
  fso->releaseFSO(fso, 0);
  f->releaseFSO(f, 0);
  release_alph_o(dictionary, 0);
}

TEST(MulDir4, TwoBandsKeepTheirLabelsInTheirWidths) {
  // A transducer: band 1 labels up to 300 need 2 bytes.
  alph_o* alphs[2] = {new_alph_o_ascii(0), new_alph_o_int()};
  fsobject* t = new_fso_from_alphs(2, alphs, 0);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 3; i++) t->addState(t);
  // Each array is one transition's labels, band 0 first: 'x' goes with 300 and 'y' with 7.
  uint32_t l1[2] = {'x', 300}, l2[2] = {'y', 7};
  t->addTrans(t, 0, l1, 1);
  t->addTrans(t, 0, l2, 2);
  t->setStateType(t, 1, 1);
  t->setStateType(t, 2, 1);
  fsobject* fso = fso_from_mul_dir_4(fso_to_mul_dir_4(t, 0));
  mul_dir_4* m = (mul_dir_4*)fso->inner;
  EXPECT_EQ(fso->spaceDim(fso), 2u);
  // 300 is above 255, so one byte per cell is not enough for band 1.
  EXPECT_EQ(m->widths[1], 2u);
  fso_iter* it = fso->getTransX(fso);
  // Band 1 is not the direct band, so this search walks the start state's transitions and compares
  // the label on each.
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 300, 1), nullptr);
  uint32_t out[2];
  EXPECT_EQ(fso->labelsX(fso, out, it), (uint32_t)'x');
  EXPECT_EQ(out[1], 300u);
  // The only transition left carries 7 on band 1, so the walk runs to its end.
  EXPECT_EQ(fso->nextTransLetX(fso, it, 300, 1), nullptr);
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 7, 1), nullptr);
  EXPECT_EQ(fso->labelX(fso, it, 0), (uint32_t)'y');
  // The iterator stands on 'y', but a direct label has one transition at most, so asking for
  // another gives null without a walk.
  EXPECT_EQ(fso->nextTransLetX(fso, it, 'y', 0), nullptr);
  EXPECT_EQ(fso->isDirectBand(fso, 0), 1u);
  EXPECT_EQ(fso->isDirectBand(fso, 1), 0u);
  fso->freeTransX(fso, it);
  fso->releaseFSO(fso, 0);
  t->releaseFSO(t, 0);
  for (alph_o* a : alphs) release_alph_o(a, 0);
}

TEST(MulDir4, ProgressMessagesOnlyWhenSwitchedOnThroughTheEntryTable) {
  auto set_verbose = slot_fn<void (*)(int32_t)>(1671);
  capture_errors errors;
  // On comes first and off second, which shows that the switch works both ways and leaves the
  // messages off for later tests.
  for (int32_t on : {1, 0}) {
    set_verbose(on);
    errors.clear();
    testing::internal::CaptureStderr();
    release_mul_dir_4(convert_words({{"ab", 1}, {"c", 2}}), 0);
    // Progress has to arrive through the captured error channel and not on the standard error
    // stream, so this stays empty in both rounds.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string said;
    for (size_t i = 0; i < errors.size(); i++) {
      EXPECT_EQ(errors[i].first, (uint32_t)ERR_MESSAGE);
      said += errors[i].second;
    }
    if (on) {
      // A search from the end limited to position 0 is a test of the beginning only, so text after
      // it does not matter. The four states are the start and those reached by "a", "ab" and "c".
      EXPECT_EQ(said.rfind("Compressing 4 states: 0...4.", 0), 0u) << said;
    }
    else EXPECT_EQ(said, "");
  }
}

// ---- stored form

std::vector<uint8_t> stored(mul_dir_4* m) {
  // Just the form itself, without the type code and the two counts that write_slot puts ahead of
  // it.
  return bytes_written([&](FILE* f) { write_mul_dir_4(f, m); });
}

mul_dir_4* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_mul_dir_4(f); });
}

// Checks that every state of f went, in m (whose state map is map), to the
// base a plain first-fit scan gives.
void expect_first_fits(fsobject* f, const mul_dir_4* m, const int_array* map) {
  // Two separate records: base marks the positions taken as a state's base, cell those taken by a
  // label or a type. A base may coincide with another state's label cell; only two equal bases
  // clash.
  std::vector<bool> base, cell;
  auto used = [](std::vector<bool>& v, uint64_t i) { return i < v.size() && v[i]; };
  auto use = [](std::vector<bool>& v, uint64_t i) {
    // Growing to 2 * i + 1 always makes index i valid, also for i = 0, and the doubling keeps the
    // number of resizes small.
    if (i >= v.size()) v.resize(2 * i + 1);
    v[i] = true;
  };
  // k is the floor below which no base is tried, and r counts the states placed since it last
  // moved. The floor never goes down.
  uint64_t k = 0, r = 0;
  fso_iter* it = f->getTransX(f);
  uint32_t differing = 0;
  for (uint32_t j = 0; j < f->nb_states; j++) {
    r++;
    // From state 1000 on, each thousandth state lifts a floor that is still below 300 up to 300.
    if (j > 0 && j % 1000 == 0 && k < 300) k = 300;
    // If the floor has stood still for 120 states, it skips 100 positions. The loop that follows
    // then passes over positions in use and starts the count again whenever it moves.
    if (r == 120) r = 0, k += 100;
    while (used(base, k) || used(cell, k)) k++, r = 0;
    std::vector<uint32_t> labels;
    // The labels are gathered once, because the loop below may try many bases for the same state.
    for (fso_iter* t = f->firstTransX(f, it, j); t; t = f->nextTransX(f, t)) labels.push_back(f->labelX(f, t, 0));
    const bool typed = f->stateType(f, j) != 0;
    uint64_t l = k;
    for (;; l++) {
      // The type cell is tested against the same record as the label cells, since both take up
      // room in the direct column.
      if (used(base, l) || (typed && used(cell, l + m->type_marker))) continue;
      bool fits = true;
      for (uint32_t label : labels) fits = fits && !used(cell, l + label);
      if (fits) break;
    }
    // Marked only after the whole state fits, so a rejected base leaves no trace.
    use(base, l);
    if (typed) use(cell, l + m->type_marker);
    for (uint32_t label : labels) use(cell, l + label);
    // The scan goes on from its own choice l, not from the map's, so one misplaced state can make
    // many later ones differ. Five are reported one by one, and the total is checked at the end.
    if ((uint64_t)(uint32_t)map->items[j] != l && differing++ < 5)
      ADD_FAILURE() << "state " << j << " at " << map->items[j] << ", first fit " << l;
  }
  f->freeTransX(f, it);
  EXPECT_EQ(differing, 0u);
}

// Each state goes to the first base, from a floor that rises as states are
// placed, where its base cell, its type cell and its labels' cells are all
// free. The stored form depends on that exact placement: here the conversion
// is checked against a plain first-fit scan on tries of 16-bit words, with
// labels both crowded (kana) and spread (ideographs).
TEST(MulDir4, StatesTakeTheFirstBaseThatFits) {
  alph_o* ints = new_alph_o_int();
  fsobject* f = new_fso_from_alphs(1, &ints, 1);
  ASSERT_NE(f, nullptr);
  // A fixed seed gives the same words, and so the same placement, on every run.
  uint64_t seed = 12345;
  auto next = [&](uint32_t n) {
    // The product wraps modulo 2^64, which is well defined for unsigned values. The shift keeps
    // the upper 31 bits, as the low bits of such a generator repeat after short periods.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return (uint32_t)(seed >> 33) % n;
  };
  f->addState(f);
  fso_iter* it = f->getTransX(f);
  for (uint32_t w = 0; w < 3000; w++) {
    uint32_t s = 0;
    const uint32_t length = 1 + next(5);
    for (uint32_t i = 0; i < length; i++) {
      // next(3) is nonzero two times in three, so about two thirds of the labels fall among 80
      // values from 0x3041 to 0x3090 and the rest are spread from 0x4E00 to 0x9C1F.
      const uint32_t label = next(3) ? 0x3041 + next(80) : 0x4E00 + next(20000);
      uint32_t to = f->firstTransLetX(f, it, s, label, 0) ? f->arrStateX(f, it) : QB_ABSENT;
      if (to == QB_ABSENT) {
        // addState returns the new number of states, so the state just added is one less.
        to = f->addState(f) - 1;
        f->addTrans(f, s, &label, to);
      }
      s = to;
    }
    // The type lies between 2 and 101, never 0, so each word's last state needs a type cell. A
    // word drawn twice only replaces the type.
    f->setStateType(f, s, 2 + next(100));
  }
  f->freeTransX(f, it);
  // A trie is trimmed and accessible as built: converted without a pruned copy.
  fso_props* props = f->props(f);
  props->trimmed = props->accessible = FSO_YES;
  int_array* map = new_int_array(f->nb_states);
  mul_dir_4* m = fso_to_mul_dir_4_with_state_map(f, 0, map);
  ASSERT_NE(m, nullptr);
  // Equal counts show that nothing was pruned. The model depends on this, because it places the
  // states of f in their own order and reads the map by their numbers.
  ASSERT_EQ(m->nb_states, f->nb_states);

  expect_first_fits(f, m, map);
  release_mul_dir_4(m, 0);
  free_array(map);
  f->releaseFSO(f, 0);
  if (ints->refcount == 0) release_alph_o(ints, ints->owner);
}

// A state that fits nowhere in the first 64 bases from a floor near 0, with
// labels above the floor: the search past those first bases starts below
// base 63 and must still find the fit. The root's even labels leave no two
// neighbouring cells free below 399; the typed leaf tests the search by the
// type cell.
TEST(MulDir4, FirstFitPastTheFirstBasesFromALowFloor) {
  for (uint32_t second : {10u, 40u}) {
    SCOPED_TRACE(second);
    alph_o* ints = new_alph_o_int();
    fsobject* f = new_fso_from_alphs(1, &ints, 1);
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 4; i++) f->addState(f);
    // With the root at base 0 these labels take every even cell from 0 to 398.
    for (uint32_t label = 0; label < 400; label += 2) f->addTrans(f, 0, &label, 1);
    // Two neighbouring labels need an even and an odd cell side by side, so the lower one cannot
    // stand before cell 399. For labels 10 and 11 that gives base 389, for 40 and 41 base 359,
    // both above the 300 checked below.
    for (uint32_t label : {second, second + 1}) f->addTrans(f, 1, &label, 2);
    const uint32_t one = 1;
    f->addTrans(f, 2, &one, 3);
    f->setStateType(f, 2, 5);
    f->setStateType(f, 3, 7);
    fso_props* props = f->props(f);
    props->trimmed = props->accessible = FSO_YES;
    int_array* map = new_int_array(f->nb_states);
    mul_dir_4* m = fso_to_mul_dir_4_with_state_map(f, 0, map);
    ASSERT_NE(m, nullptr);
    EXPECT_GT(map->items[1], 300);
    expect_first_fits(f, m, map);
    release_mul_dir_4(m, 0);
    free_array(map);
    f->releaseFSO(f, 0);
    if (ints->refcount == 0) release_alph_o(ints, ints->owner);
  }
}

TEST(MulDir4, StoredFormReadsBackAlike) {
  // The type 70000 does not fit two bytes, so this form is stored with a four-byte arrival column.
  word_map words{{"car", 3}, {"cart", 70000}, {"cat", 1}, {"dog", 2}};
  mul_dir_4* m = convert_words(words);
  std::vector<uint8_t> bytes = stored(m);
  EXPECT_EQ(le_word_at(bytes, 0), MUL_DIR_4_TAG);
  EXPECT_EQ(le_word_at(bytes, 1), MUL_DIR_4_VERSION);
  mul_dir_4* back = read_back(bytes);
  ASSERT_NE(back, nullptr);
  // Writing the form that was read must give the same bytes, which compares every stored field
  // without naming any.
  EXPECT_EQ(stored(back), bytes);
  fsobject* fso = fso_from_mul_dir_4(back);
  EXPECT_EQ(words_of(fso), words);
  EXPECT_EQ(fso->getAlph(fso, 0)->type, ALPH_BYTES);
  // This gives up only back, which fso wraps; m was never wrapped and is released by itself.
  fso->releaseFSO(fso, 0);
  release_mul_dir_4(m, 0);
}

TEST(MulDir4, MalformedStoredFormsAreRefused) {
  capture_errors errors;
  mul_dir_4* m = convert_words({{"ab", 3}, {"b", 4}});
  std::vector<uint8_t> good = stored(m);
  // Offsets in the form: the alphabet reference follows D and the direct band.
  const size_t dim_at = 8, direct_at = 12;
  // The alphabet reference has a length not known here, so the fields behind it are located
  // backwards from the end. The sums hold because the types 3 and 4 and the few bases fit two
  // bytes, and the labels one.
  size_t tail = good.size();
  // cells, then one width word, the column, the arrival width and column.
  size_t arrival_width_at = tail - 4 - 2 * m->cells;
  size_t column_at = arrival_width_at - m->cells;
  size_t width_at = column_at - 4;
  size_t cells_at = width_at - 4;
  size_t marker_at = cells_at - 4;
  std::vector<uint8_t> high_arrival = good;
  // An arrival far beyond the last base in the cell of the start state's 'a'.
  high_arrival[arrival_width_at + 4 + 2 * 'a'] = 0xFF;
  high_arrival[arrival_width_at + 4 + 2 * 'a' + 1] = 0xFF;
  std::vector<dict_test::malformed> cases = {
      {"version 2", dict_test::with_word(good, 4, 2), "Unknown version (2)"},
      {"no bands", dict_test::with_word(good, dim_at, 0), "Incorrect file type"},
      {"huge band count", dict_test::with_word(good, dim_at, 0x40000000), "Incorrect file type"},
      {"direct band out of range", dict_test::with_word(good, direct_at, 1), "Incorrect file type"},
      {"width 3", dict_test::with_word(good, width_at, 3), "Incorrect file type"},
      {"huge cells", dict_test::with_word(good, cells_at, 0x7FFFFFFF), "Incorrect file type"},
      {"cells below the max label", dict_test::with_word(good, cells_at, 2), "Incorrect file type"},
      {"marker equals filler", dict_test::with_word(good, marker_at, m->filler), "Incorrect file type"},
      {"arrival beyond the last base", high_arrival, "Incorrect file type"},
  };
  // The cuts fall after the band count, before the cell count, inside the label column and one
  // byte before the end.
  for (size_t cut : {(size_t)12, cells_at, column_at + 3, tail - 1})
    cases.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut),
                     "Incorrect file type"});
  dict_test::expect_refused(cases, [](FILE* f) { return read_mul_dir_4(f); });
  release_mul_dir_4(m, 0);
}

// Every pair of direct and arrival widths a reader meets: with the arrivals of
// one small automaton written in those widths, an arrival past the last base is
// refused in whichever transition cell it stands, one at the last base is
// taken, and filler and type cells may hold any value there.
TEST(MulDir4, ArrivalCheckCoversEveryCellInEveryWidthPair) {
  capture_errors errors;
  mul_dir_4* m = convert_words({{"b", 4}, {"car", 3}, {"cat", 1}, {"dog", 2}, {"zz", 5}});
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->widths[m->direct_band], 1u);  // its labels fit every width
  const uint32_t band = m->direct_band, cells = m->cells;
  // The last base must still have a cell for the max label, so cells = last base + 1 + max. With
  // 200 cells and a max of 122 the last base would be 77.
  const uint32_t last_base = cells - 1 - m->max_labels[band];
  std::vector<uint32_t> labels(cells), arrivals(cells);
  for (uint32_t i = 0; i < cells; i++) {
    // Copied out through the form's own widths before its columns are replaced below.
    labels[i] = direct_mul_dir_4(m, i);
    arrivals[i] = arrival_mul_dir_4(m, i);
  }
  // The form's own columns are set aside, since m will point into local vectors for a while.
  void* const column = m->columns[band];
  const uint32_t width = m->widths[band];
  void* const arrival_column = m->arrivals;
  const uint32_t arrival_width = m->arrival_width;
  auto put = [](std::vector<uint8_t>& bytes, uint32_t w, uint32_t i, uint32_t v) {
    memcpy(bytes.data() + (size_t)i * w, &v, w);  // low byte first, as stored
  };
  for (uint32_t dw : {1u, 2u, 4u})
    for (uint32_t aw : {2u, 4u}) {
      SCOPED_TRACE("widths " + std::to_string(dw) + ", " + std::to_string(aw));
      std::vector<uint8_t> direct(cells * dw), arrival(cells * aw);
      for (uint32_t i = 0; i < cells; i++) {
        put(direct, dw, i, labels[i]);
        put(arrival, aw, i, arrivals[i]);
      }
      // m borrows the vectors' memory here. It is used only inside this round, as the vectors end
      // with it.
      m->columns[band] = direct.data();
      m->widths[band] = dw;
      m->arrivals = arrival.data();
      m->arrival_width = aw;
      auto reads_back = [&]() {
        mul_dir_4* back = read_back(stored(m));
        release_mul_dir_4(back, 0);
        return back != nullptr;
      };
      // The unchanged arrivals must be accepted in these widths first; otherwise the refusals
      // below would prove nothing about the arrival check.
      EXPECT_TRUE(reads_back());
      const uint32_t too_far = aw == 2 ? 0xFFFF : 0xFFFFFFFF;
      uint32_t transitions = 0;
      for (uint32_t i = 0; i < cells; i++) {
        const bool reserved = labels[i] == m->filler || labels[i] == m->type_marker;
        transitions += reserved ? 0 : 1;
        // A transition gets the smallest arrival that is too large, and a reserved cell the
        // largest value its width can hold. The form must then read back exactly when the cell is
        // reserved.
        put(arrival, aw, i, reserved ? too_far : last_base + 1);
        EXPECT_EQ(reads_back(), reserved) << "cell " << i;
        if (!reserved) {
          put(arrival, aw, i, last_base);
          EXPECT_TRUE(reads_back()) << "cell " << i;
        }
        // Put back before the next cell, so that each round has a single altered arrival.
        put(arrival, aw, i, arrivals[i]);
      }
      // As many cells were treated as transitions as the form counts, so none was missed and no
      // filler cell was taken for one.
      EXPECT_EQ(transitions, m->nb_transitions);
    }
  // The form gets its own columns back before the release, which must not free the vectors'
  // memory.
  m->columns[band] = column;
  m->widths[band] = width;
  m->arrivals = arrival_column;
  m->arrival_width = arrival_width;
  release_mul_dir_4(m, 0);
}

// ---- memory images

struct image {
  // Elements of 64 bits keep the buffer aligned for the pointers inside the records.
  std::vector<uint64_t> words;
  // Rounds up to whole words and adds a spare one: 544 bytes give 68 + 1 = 69 words.
  explicit image(uint64_t bytes) : words((bytes + 7) / 8 + 1) {}
  void* at() { return words.data(); }
};

TEST(MulDir4, ImageMovedElsewhereWalksAlikeAndRefusesStrayBlocks) {
  word_map words{{"car", 3}, {"cart", 70000}, {"cat", 1}, {"dog", 2}};
  fsobject* fso = fso_from_mul_dir_4(convert_words(words));
  uint64_t size = fso->serializedSize(fso);
  // The object's record takes the first 544 bytes and the inner form follows at once.
  EXPECT_EQ(size, 544 + serialized_size_mul_dir_4((mul_dir_4*)fso->inner));
  image written(size), moved(size);
  EXPECT_EQ(fso->serialize(fso, written.at()), size);
  memcpy(moved.at(), written.at(), size);
  image_move move = image_move_between(written.at(), moved.at());
  // The first buffer is overwritten, so a pointer that was not moved would lead to rubbish and not
  // to a readable old copy.
  memset(written.at(), 0xEE, size);
  std::vector<uint64_t> untouched = moved.words;
  plmr* region = new_plmr(4096);
  // The same image is rebuilt twice, without a region and with one. The second round also shows
  // that the first left the image usable.
  for (plmr* r : {(plmr*)nullptr, region}) {
    fsobject* back = offset_pointers_fsobject_with_plmr((fsobject*)moved.at(), move.magnitude, move.direction, r);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->owner, -1);
    EXPECT_EQ(words_of(back), words);
    EXPECT_EQ(back->getAlph(back, 0)->type, ALPH_BYTES);
    back->releaseFSO(back, 0);
  }
  // Rebuilding, walking and releasing must not write to the image, so it still equals the copy
  // taken before.
  EXPECT_EQ(moved.words, untouched);
  image_range range{moved.at(), (char*)moved.at() + size};
  mul_dir_4* inner = (mul_dir_4*)((char*)moved.at() + 544);
  capture_errors errors;
  for (size_t field : {offsetof(mul_dir_4, columns), offsetof(mul_dir_4, widths), offsetof(mul_dir_4, arrivals),
                       offsetof(mul_dir_4, max_labels)}) {
    std::vector<uint64_t> saved = moved.words;
    char* p;
    memcpy(&p, (char*)inner + field, 8);
    // A shift of 8 bytes keeps the pointer aligned and close to its block, so the refusal cannot
    // rest on a wild address alone.
    p += 8;
    memcpy((char*)inner + field, &p, 8);
    EXPECT_EQ(offset_pointers_fso_in_range_mul_dir_4((fsobject*)moved.at(), move, nullptr, range), nullptr) << field;
    moved.words = saved;
  }
  // One message for each of the four shifted pointers, and none from the rebuilds that succeeded
  // before.
  EXPECT_EQ(errors.size(), 4u);
  // Props whose per-band arrays are missing are refused too.
  {
    std::vector<uint64_t> saved = moved.words;
    // The image still holds addresses of the buffer it was written in, so the pointer has to be
    // moved before the props can be changed in the copy.
    fso_props* props = (fso_props*)offset_pointer(inner->props, move.magnitude, move.direction);
    props->epsilon = nullptr;
    EXPECT_EQ(offset_pointers_fso_in_range_mul_dir_4((fsobject*)moved.at(), move, nullptr, range), nullptr);
    EXPECT_EQ(errors.size(), 5u);
    moved.words = saved;
  }
  // The registry's checked rebuild (as of an FSO set's image) reaches it.
  fsobject* checked = offset_pointers_in_range_fsobject((fsobject*)moved.at(), move, nullptr, range);
  ASSERT_NE(checked, nullptr);
  checked->releaseFSO(checked, 0);
  // The record rebuilt in the region was already released, which left its memory in place; that
  // memory goes here.
  free_plmr(region);
  fso->releaseFSO(fso, 0);
}

}  // namespace
