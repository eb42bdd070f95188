#include "automata/fsobject/fso_minimize.h"

#include <gtest/gtest.h>

#include <thread>

#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_prune.h"
#include "base/regions/plmr.h"
#include "test_support.h"

using namespace chain_test;

namespace {

class Minimize : public testing::TestWithParam<format_row> {};

nfa trie_ab_cb() { return nfa{}.add(0, 'a', 1).add(1, 'b', 2).add(0, 'c', 3).add(3, 'b', 4).value(2, 1).value(4, 1); }

TEST_P(Minimize, EquivalentStatesGoToTheFrontOfTheirClass) {
  capture_errors errors;
  held f(build(GetParam(), trie_ab_cb()));
  gmnm_fso_buff(f, 1, nullptr, nullptr, nullptr);
  nfa r = read_back(f);
  // 2 and 4 merge into 4, 1 and 3 into 3; 2 loses its type; nothing is removed.
  EXPECT_EQ(r.states, 5u);
  EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'a', 3}, {0, 'c', 3}, {1, 'b', 4}, {3, 'b', 4}}));
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{4, 1}}));
  EXPECT_EQ(f->props(f)->accessible, FSO_UNKNOWN);
  EXPECT_EQ(f->props(f)->tree, FSO_UNKNOWN);
  held pruned(prune_fso(f, 0));
  EXPECT_EQ(read_back(pruned).arcs, (std::vector<nfa::arc>{{0, 'a', 1}, {0, 'c', 1}, {1, 'b', 2}}));
}

TEST_P(Minimize, WhatSplitsAndWhatMerges) {
  capture_errors errors;
  struct {
    const char* name;
    nfa a;
    uint32_t states;  // after gmnm_fso
  } cases[] = {
      // 1's list (a) is a proper prefix of 2's (a, b).
      {"prefix", nfa{}.add(0, 'x', 1).add(0, 'y', 2).add(1, 'a', 3).add(2, 'a', 3).add(2, 'b', 3).value(3, 1), 4},
      // Same transitions, different values.
      {"types", nfa{}.add(0, 'a', 1).add(0, 'b', 2).value(1, 1).value(2, 2), 3},
      // Same label, arrivals in different classes.
      {"arrivals", nfa{}.add(0, 'x', 1).add(0, 'y', 2).add(1, 'a', 3).add(2, 'a', 4).value(3, 1).value(4, 2), 5},
      // Two equal chains collapse.
      {"chains", nfa{}.add(0, 'x', 1).add(0, 'y', 2).add(1, 'a', 3).add(2, 'a', 4).value(3, 1).value(4, 1), 3},
  };
  for (const auto& c : cases) {
    held f(build(GetParam(), c.a));
    held m(gmnm_fso(f));
    EXPECT_EQ(m->nb_states, c.states) << c.name;
    EXPECT_EQ(language(read_back(m), {'a', 'b', 'x', 'y'}, 3), language(c.a, {'a', 'b', 'x', 'y'}, 3)) << c.name;
  }
}

TEST_P(Minimize, ArrivalsInStateZerosClassGoToStateZero) {
  capture_errors errors;
  // 0 and 1 cannot be told apart.
  held f(build(GetParam(), nfa{}.add(0, 'a', 1).add(0, 'b', 2).add(1, 'a', 1).add(1, 'b', 2).value(2, 1)));
  gmnm_fso_buff(f, 1, nullptr, nullptr, nullptr);
  nfa r = read_back(f);
  EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'a', 0}, {0, 'b', 2}, {1, 'a', 0}, {1, 'b', 2}}));
  held m(prune_fso(f, 0));
  EXPECT_EQ(m->nb_states, 2u);
}

TEST_P(Minimize, WaysIntoADeadEndDoNotKeepStatesApart) {
  capture_errors errors;
  // 1 and 2 differ only by 2's way into 3, which reaches no final state.
  nfa a = nfa{}.add(0, 'a', 1).add(1, 'b', 2).add(2, 'b', 2).add(2, 'd', 3).value(1, 1).value(2, 1);
  held f(build(GetParam(), a));
  held m(gmnm_fso(f));
  EXPECT_EQ(m->nb_states, 2u);
  EXPECT_EQ(read_back(m).arcs, (std::vector<nfa::arc>{{0, 'a', 1}, {1, 'b', 1}}));
  EXPECT_EQ(language(read_back(m), {'a', 'b', 'd'}, 4), language(a, {'a', 'b', 'd'}, 4));
  // In place the dead end stays where it was, for the caller's pruning.
  nfa r = read_back(f);
  EXPECT_EQ(r.states, 4u);
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{2, 1}}));
  EXPECT_TRUE(errors.empty());
}

TEST_P(Minimize, WithoutTransitionsNothingChanges) {
  capture_errors errors;
  held f(build(GetParam(), nfa{}.value(0, 3).value(1, 3).value(2, 0)));
  f->props(f)->accessible = FSO_YES;
  gmnm_fso_buff(f, 1, nullptr, nullptr, nullptr);
  nfa r = read_back(f);
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{0, 3}, {1, 3}}));
  EXPECT_EQ(f->props(f)->accessible, FSO_YES);
  EXPECT_EQ(f->props(f)->tree, FSO_UNKNOWN);
  held none(new_row_fso(GetParam()));
  gmnm_fso_buff(none, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(none->nb_states, 0u);
}

// Random deterministic automata, minimized as they come.
std::vector<nfa> random_dfas(uint32_t count, uint32_t seed, const format_row& row) {
  std::mt19937 rng(seed);
  std::vector<nfa> out;
  while (out.size() < count) {
    nfa a = random_nfa(rng, false);
    held in(build(row, a));
    held d(det_simple_fsobject_buff(nullptr, in, 1));
    out.push_back(read_back(d));
  }
  return out;
}

TEST_P(Minimize, SuppliedRegionsAndTableGiveTheSameResult) {
  capture_errors errors;
  std::vector<nfa> dfas = random_dfas(60, 7, GetParam());
  plmr* work = new_plmr(4096);
  plmr* scratch = new_plmr(512);
  hash_lset* tuples = new_hash_lset(8, 8);
  for (size_t i = 0; i < dfas.size(); i++) {
    held plain(build(GetParam(), dfas[i]));
    held supplied(build(GetParam(), dfas[i]));
    gmnm_fso_buff(plain, 1, nullptr, nullptr, nullptr);
    gmnm_fso_buff(supplied, 1, work, scratch, tuples);
    nfa p = read_back(plain), s = read_back(supplied);
    EXPECT_EQ(p.arcs, s.arcs) << i;
    EXPECT_EQ(p.values, s.values) << i;
  }
  free_plmr(work);
  free_plmr(scratch);
  free_hash_lset(tuples);
}

TEST_P(Minimize, ConcurrentMinimizationsMatchTheSerialOnes) {
  capture_errors errors;
  std::vector<nfa> dfas = random_dfas(80, 11, GetParam());
  std::vector<nfa> serial;
  for (const nfa& a : dfas) {
    held f(build(GetParam(), a));
    gmnm_fso_buff(f, 1, nullptr, nullptr, nullptr);
    serial.push_back(read_back(f));
  }
  std::vector<std::vector<nfa>> results(2);
  auto work = [&](int k) {
    for (size_t i = k; i < dfas.size(); i += 2) {
      fsobject* f = build(GetParam(), dfas[i]);
      gmnm_fso_buff(f, 1, nullptr, nullptr, nullptr);
      results[k].push_back(read_back(f));
      f->releaseFSO(f, 0);
    }
  };
  std::thread t0(work, 0), t1(work, 1);
  t0.join();
  t1.join();
  for (size_t i = 0; i < dfas.size(); i++) {
    const nfa& r = results[i % 2][i / 2];
    EXPECT_EQ(r.arcs, serial[i].arcs) << i;
    EXPECT_EQ(r.values, serial[i].values) << i;
  }
}

// Random partial deterministic automata over a-d, one final value, with dead
// states, against OpenFst's minimal automaton of their union: as no state of
// one case merges with a state of another, the union's minimal automaton has
// a start and a final state more than the minimal cases together.
TEST(MinimizeDeadStates, StateCountsMatchOpenFst) {
  if (!have_fst_tools()) GTEST_SKIP() << "OpenFst's tools are not installed";
  capture_errors errors;
  std::mt19937 rng(4114);
  std::vector<fst_case> inputs, ours;
  int states = 2;
  for (int i = 0; i < 300; i++) {
    nfa a;
    a.states = 2 + rng() % 9;
    uint32_t dead = 1 + rng() % (a.states < 4 ? a.states - 1 : 3);  // the last states reach no final state
    for (uint32_t s = 0; s < a.states; s++)
      for (uint32_t c = 'a'; c <= 'd'; c++) {
        if (rng() % 3 == 0) continue;
        bool into_dead = s >= a.states - dead || rng() % 4 == 0;
        a.add(s, c, into_dead ? a.states - dead + rng() % dead : rng() % a.states);
      }
    for (uint32_t s = 0; s + dead < a.states; s++)
      if (rng() % 3 == 0) a.value(s, 1);
    held f(build(format_rows()[0], a));
    held m(gmnm_fso(f));
    nfa r = read_back(m);
    if (r.values.empty()) continue;  // an empty language: nothing to compare
    states += (int)r.states;
    inputs.push_back({a, {'a', 'b', 'c', 'd'}});
    ours.push_back({r, {'a', 'b', 'c', 'd'}});
  }
  fst_verdict v = fst_compare(inputs, ours);
  ASSERT_NE(v.states, -1);
  EXPECT_TRUE(v.equivalent);
  EXPECT_EQ(v.states, states);
  EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, Minimize, testing::ValuesIn(rows_with_transducers()), row_name);

}  // namespace
