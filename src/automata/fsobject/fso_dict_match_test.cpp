// Dictionary matches along text automata and the weighted covering lattice,
// on small automata built through the generic slots.
#include "automata/fsobject/fso_dict_match.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_scratch_pool.h"
#include "automata/fsobject/fso_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

namespace {

using namespace fso_test;

// A path automaton over the letters of text: states 0 .. n.
fsobject* path(alph_o* a, const std::string& text) {
  fsobject* f = new_fso_from_alphs(1, &a, 1);
  f->addState(f);
  for (size_t i = 0; i < text.size(); i++) add_trans(f, (uint32_t)i, (uint8_t)text[i], (uint32_t)i + 1);
  return f;
}

struct match {
  uint32_t start, end, value;
  bool operator<(const match& o) const {
    return std::tie(start, end, value) < std::tie(o.start, o.end, o.value);
  }
  bool operator==(const match& o) const { return start == o.start && end == o.end && value == o.value; }
};

std::vector<match> matches(fsobject* text, fsobject* dict, fso_scratch_pool* pool) {
  int_array* pairs = new_int_array(4);
  int_array* values = new_int_array(4);
  hash_lset* table = new_hash_lset(100, 100);
  uint32_t n = find_all_matches_fso(pairs, values, text, dict, table, pool);
  std::vector<match> out;
  for (uint32_t k = 0; k < n; k++)
    out.push_back({(uint32_t)pairs->items[2 * k], (uint32_t)pairs->items[2 * k + 1], (uint32_t)values->items[k]});
  free_array(pairs);
  free_array(values);
  free_hash_lset(table);
  return out;
}

TEST(DictMatch, FindsEveryWordAlongTheText) {
  capture_errors errors;
  letters l;
  fso_scratch_pool* pool = new_fso_scratch_pool();
  fsobject* text = path(l.a, "abc");
  fsobject* dict = words_fso(l.a, {{"bc", 7}});
  EXPECT_EQ(matches(text, dict, pool), (std::vector<match>{{1, 3, 7}}));
  // Again without a pool, and again with it: the same iterators come back.
  EXPECT_EQ(matches(text, dict, nullptr), (std::vector<match>{{1, 3, 7}}));
  EXPECT_EQ(matches(text, dict, pool), (std::vector<match>{{1, 3, 7}}));
  release(dict);

  // Overlapping words, each (start, end, dictionary state) once.
  dict = words_fso(l.a, {{"a", 1}, {"ab", 2}, {"b", 3}, {"abc", 4}});
  std::vector<match> got = matches(text, dict, pool);
  EXPECT_EQ(std::set<match>(got.begin(), got.end()),
            (std::set<match>{{0, 1, 1}, {0, 2, 2}, {1, 2, 3}, {0, 3, 4}}));
  EXPECT_EQ(got.size(), 4u);
  release(dict);
  release(text);

  // Two text paths joining again: a match on both reached once.
  text = new_fso_from_alphs(1, &l.a, 1);
  add_trans(text, 0, 'x', 1);
  add_trans(text, 0, 'y', 1);
  add_trans(text, 1, 'b', 2);
  add_trans(text, 2, 'c', 3);
  dict = words_fso(l.a, {{"bc", 7}});
  EXPECT_EQ(matches(text, dict, pool), (std::vector<match>{{1, 3, 7}}));
  release(dict);
  release(text);
  release_fso_scratch_pool(pool, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(DictMatch, DefaultTransitionMatchesWhereNoExactOneExists) {
  capture_errors errors;
  letters l;
  fsobject* text = path(l.a, "xay");
  // 0 -?-> 1 (value 9), 0 -a-> 2 (not terminal); '?' is the default symbol.
  fsobject* dict = new_fso_from_alphs(1, &l.a, 1);
  add_trans(dict, 0, '?', 1);
  add_trans(dict, 0, 'a', 2);
  dict->setStateType(dict, 1, 9);
  dict->props(dict)->defaults[0] = '?';
  EXPECT_EQ(matches(text, dict, nullptr), (std::vector<match>{{0, 1, 9}, {2, 3, 9}}));
  release(dict);
  release(text);
  EXPECT_TRUE(errors.empty());
}

// A text whose reachable states form a tree is searched without the table; the
// same text with an unreachable join (a state with two ways in) goes through the
// table. Both must give the same matches in the same order, on random trees
// (paths included) and random dictionaries, with and without a default symbol.
TEST(DictMatch, TreeTextsMatchLikeTheTableSearch) {
  capture_errors errors;
  letters l;
  fso_scratch_pool* pool = new_fso_scratch_pool();
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  uint32_t matched = 0;
  for (uint32_t round = 0; round < 60; round++) {
    std::map<std::string, uint32_t> words;
    for (uint32_t w = 0; w < 12; w++) {
      std::string word;
      for (uint32_t k = 0, len = 1 + next(4); k < len; k++) word += (char)('a' + next(3));
      words[word] = 1 + next(50);
    }
    fsobject* dict = words_fso(l.a, words);
    if (round % 3 == 0) {
      uint32_t x = 'x';
      uint32_t state = dict->addState(dict);
      dict->addTrans(dict, 0, &x, state);
      dict->setStateType(dict, state, 99);
      dict->props(dict)->defaults[0] = 'x';
    }
    // State k > 0 hangs under a random earlier state (a path every fourth round).
    uint32_t n = 2 + next(40);
    fsobject* tree = new_fso_from_alphs(1, &l.a, 1);
    fsobject* joined = new_fso_from_alphs(1, &l.a, 1);
    for (uint32_t k = 1; k < n; k++) {
      uint32_t from = round % 4 == 0 ? k - 1 : next(k);
      uint32_t label = "abcy"[next(4)];
      add_trans(tree, from, label, k);
      add_trans(joined, from, label, k);
    }
    add_trans(joined, n, 'a', n + 2);
    add_trans(joined, n + 1, 'b', n + 2);
    std::vector<match> fast = matches(tree, dict, round % 2 ? pool : nullptr);
    EXPECT_EQ(fast, matches(joined, dict, pool)) << "round " << round;
    matched += (uint32_t)fast.size();
    release(tree);
    release(joined);
    release(dict);
  }
  EXPECT_GT(matched, 100u);
  release_fso_scratch_pool(pool, 0);
  EXPECT_TRUE(errors.empty());
}

// ---- the weighted lattice

struct arc {
  uint32_t from, label, weight, to;
  bool operator==(const arc& o) const {
    return from == o.from && label == o.label && weight == o.weight && to == o.to;
  }
  bool operator<(const arc& o) const {
    return std::tie(from, label, weight, to) < std::tie(o.from, o.label, o.weight, o.to);
  }
};

std::vector<arc> arcs(fsobject* f) {
  std::vector<arc> out;
  fso_iter* it = f->getTransX(f);
  for (uint32_t s = 0; s < f->nb_states; s++)
    for (fso_iter* t = f->firstTransX(f, it, s); t; t = f->nextTransX(f, t))
      out.push_back({s, f->labelX(f, t, 0), f->labelX(f, t, 1), f->arrStateX(f, t)});
  f->freeTransX(f, it);
  // The output format orders each state's transitions its own way.
  std::sort(out.begin(), out.end());
  return out;
}

// A two-band automaton: band 0 letters, band 1 weights.
fsobject* weighted(alph_o* letters, alph_o* weights) {
  alph_o* bands[2] = {letters, weights};
  return new_fso_from_alphs(2, bands, 1);
}

void add_weighted(fsobject* f, uint32_t from, uint32_t label, uint32_t weight, uint32_t to) {
  while (f->nb_states <= (from > to ? from : to)) f->addState(f);
  const uint32_t labels[2] = {label, weight};
  f->addTrans(f, from, labels, to);
}

uint32_t bits(float x) {
  uint32_t b;
  memcpy(&b, &x, 4);
  return b;
}

TEST(WeightedDictionary, CoversTheInputWithDictionaryEntries) {
  capture_errors errors;
  letters l;
  alph_o* ints = new_alph_o_int();
  add_ref_alph_o(ints);  // the test's own
  fsobject* in = path(l.a, "ab");
  in->setStateType(in, 2, 1);
  fsobject* dict = weighted(l.a, ints);
  add_weighted(dict, 0, 'a', 10, 1);
  add_weighted(dict, 1, 'b', 10, 2);
  dict->setStateType(dict, 1, 1);
  dict->setStateType(dict, 2, 1);
  dict->props(dict)->deterministic = FSO_YES;
  fsobject* out = weighted(l.a, ints);
  apply_weighted_dictionary_fso(out, in, dict);
  EXPECT_EQ(out->nb_states, 3u);
  EXPECT_EQ(arcs(out), (std::vector<arc>{{0, 'a', 10, 1}, {1, 'b', 10, 2}}));
  EXPECT_EQ(out->stateType(out, 2), 5u);
  EXPECT_EQ(out->stateType(out, 1), 0u);
  EXPECT_NE(out->props(out)->deterministic, FSO_YES);
  release(dict);

  // No dictionary transition on any input label: the input copied with weight x.
  fsobject* input = weighted(l.a, ints);
  add_weighted(input, 0, 'x', 4, 1);
  add_weighted(input, 1, 'y', 6, 2);
  input->setStateType(input, 1, 1);
  input->setStateType(input, 2, 1);
  dict = weighted(l.a, ints);
  add_weighted(dict, 0, 'q', 1, 1);
  dict->setStateType(dict, 1, 1);
  apply_weighted_dictionary_fso(out, input, dict);
  EXPECT_EQ(arcs(out), (std::vector<arc>{{0, 'x', 4, 1}, {1, 'y', 6, 2}}));
  EXPECT_EQ(out->stateType(out, 0), 0u);
  EXPECT_EQ(out->stateType(out, 1), 5u);
  EXPECT_EQ(out->stateType(out, 2), 5u);
  release(dict);
  release(input);
  release(in);
  release(out);
  release_alph_o(ints, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(WeightedDictionary, FloatWeightsAddAsFloats) {
  capture_errors errors;
  letters l;
  alph_o* floats = new_alph_o_float();
  add_ref_alph_o(floats);
  fsobject* in = weighted(l.a, floats);
  add_weighted(in, 0, 'a', bits(1.5f), 1);
  in->setStateType(in, 1, 1);
  fsobject* dict = weighted(l.a, floats);
  add_weighted(dict, 0, 'a', bits(2.0f), 1);
  dict->setStateType(dict, 1, 1);
  fsobject* out = weighted(l.a, floats);
  apply_weighted_dictionary_fso(out, in, dict);
  EXPECT_EQ(arcs(out), (std::vector<arc>{{0, 'a', bits(3.5f), 1}}));
  release(dict);
  release(in);
  release(out);
  release_alph_o(floats, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(WeightedDictionary, UntakenCandidatesStayPendingUntilTheyWouldComplete) {
  capture_errors errors;
  letters l;
  alph_o* ints = new_alph_o_int();
  add_ref_alph_o(ints);  // the test's own
  // Input "ab"; dictionary "ab" (weight 3 + 4) only: a commits or stays pending.
  fsobject* in = path(l.a, "ab");
  in->setStateType(in, 2, 1);
  fsobject* dict = weighted(l.a, ints);
  add_weighted(dict, 0, 'a', 3, 1);
  add_weighted(dict, 1, 'b', 4, 2);
  dict->setStateType(dict, 2, 1);
  fsobject* out = weighted(l.a, ints);
  apply_weighted_dictionary_fso(out, in, dict);
  // Taken: 0 -a/3-> 1 -b/4-> 3 (final). Left untaken, the pending "ab" would
  // complete on b, so that path stops at state 2.
  EXPECT_EQ(arcs(out), (std::vector<arc>{{0, 'a', 0, 2}, {0, 'a', 3, 1}, {1, 'b', 4, 3}}));
  EXPECT_EQ(out->stateType(out, 3), 5u);
  release(dict);
  release(in);
  release(out);
  release_alph_o(ints, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
