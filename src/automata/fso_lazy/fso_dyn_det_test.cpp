/*
 * Builds small automata, writes them behind a recipe and reads the bytes back as lazy
 * determinizations, so every object under test comes through init_dyn_det_fso. The results are
 * compared with the eager construction or the source's language, and state names show which states
 * have been discovered. Further tests cover the reset policies, the stored form, cut or bad input,
 * and who releases the source. The held wrapper cleans up the objects, except where a test
 * releases them by hand.
 */
#include "automata/fso_lazy/fso_dyn_det.h"

#include <gtest/gtest.h>

#include <random>

#include "automata/fso_lazy/fso_lazy_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_isin.h"
#include "automata/fsobject/fso_registry.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace chain_test;
using namespace lazy_test;

namespace {

const format_row kByte = {"at_l13", FSO_AT_L13};

// The recipe's words before the source stream.
std::vector<uint8_t> recipe(uint32_t reset, uint32_t bound, uint32_t access, const std::vector<uint32_t>& bands = {}) {
  // The band count and the bands are written only for a nonzero access type, as init_dyn_det_fso
  // expects them.
  std::vector<uint32_t> w = {FSO_LAZY_DETERMINIZATION, reset, bound, access};
  if (access) {
    w.push_back((uint32_t)bands.size());
    w.insert(w.end(), bands.begin(), bands.end());
  }
  return le_words(w);
}

// A lazy determinization of a (built as a byte automaton) read from its recipe.
fsobject* lazy_of(const nfa& a, uint32_t reset = LAZY_RESET_FULL, uint32_t bound = 0, uint32_t access = 0,
                  const std::vector<uint32_t>& bands = {}) {
  // This source serves only to produce bytes; the lazy object reads and owns a separate copy.
  held src(build(kByte, a));
  std::vector<uint8_t> bytes = recipe(reset, bound, access, bands);
  std::vector<uint8_t> body = written(src);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return read_bytes(bytes);
}

// Without epsilon both constructions must agree even on state numbers, so states, arcs and values
// are compared directly.
TEST(LazyDet, EpsilonFreeSourcesMatchTheEagerConstructionStateForState) {
  capture_errors errors;
  std::mt19937 rng(31);
  for (int i = 0; i < 300; i++) {
    nfa a = random_nfa(rng, false);
    a.eps = ABSENT;
    // Former epsilon arcs become ordinary a arcs, which also adds nondeterminism.
    for (auto& t : a.arcs)
      if (t.label == 'e') t.label = 'a';
    a.eps_flag = FSO_NO;
    held lazy(lazy_of(a));
    ASSERT_TRUE(lazy.f) << i;
    held in(build(kByte, a));
    held eager(det_simple_fsobject_buff(nullptr, in, 0));
    nfa want = read_back(eager), got = walk(lazy);
    EXPECT_EQ(got.states, want.states) << i;
    EXPECT_EQ(got.arcs, want.arcs) << i;
    EXPECT_EQ(got.values, want.values) << i;
    // Even a complete walk leaves the count unknown.
    EXPECT_EQ(lazy->nb_states, QB_ABSENT);
  }
}

TEST(LazyDet, EpsilonSourcesKeepTheirLanguage) {
  capture_errors errors;
  std::mt19937 rng(131);
  for (int i = 0; i < 300; i++) {
    nfa a = random_nfa(rng, false);  // epsilon 'e', cycles allowed
    // If paths of one word end in different values, the result depends on which set member
    // decides, so such automata are skipped.
    if (!values_unambiguous(a, {'a', 'b', 'c', 'd'})) continue;
    held lazy(lazy_of(a));
    ASSERT_TRUE(lazy.f) << i;
    EXPECT_EQ(language(walk(lazy), {'a', 'b', 'c', 'd'}, 4), language(a, {'a', 'b', 'c', 'd'}, 4)) << i;
  }
}

TEST(LazyDet, LookupsMatchTheEagerDfaUnderEveryResetPolicy) {
  capture_errors errors;
  std::mt19937 rng(7);
  nfa a;
  // A union of random words, with epsilon paths into each, so that the lazy object grows large.
  a.eps = 'e';
  a.states = 1;
  std::vector<std::string> words;
  for (int w = 0; w < 60; w++) {
    std::string word;
    // Words have 1 to 6 letters from a to d.
    for (uint32_t k = 1 + rng() % 6; k; k--) word += (char)('a' + rng() % 4);
    words.push_back(word);
    // Each word gets its own chain, entered from state 0 by an epsilon arc, so the start set holds
    // 61 states: state 0 and 60 chain heads.
    uint32_t s = a.states++;
    a.add(0, 'e', s);
    for (char c : word) {
      uint32_t t = a.states++;
      a.add(s, (uint8_t)c, t);
      s = t;
    }
    a.value(s, 1 + w % 3);
  }
  // The same word may be drawn twice with different values, for example 1 for w = 0 and 2 for w =
  // 1; giving every final state the value 1 removes the conflict.
  if (!values_unambiguous(a, {'a', 'b', 'c', 'd'})) {
    for (auto& [s, v] : a.values) v = 1;
  }
  held in(build(kByte, a));
  held eager(det_simple_fsobject_buff(nullptr, in, 0));
  struct {
    // Reset type 9 is not a defined policy and acts as a full reset.
    uint32_t reset, bound;
  } policies[] = {{1, 0}, {2, 0}, {2, 10}, {3, 0}, {9, 0}};
  for (const auto& p : policies) {
    held lazy(lazy_of(a, p.reset, p.bound));
    for (int i = 0; i < 10000; i++) {
      std::string q = words[rng() % words.size()];
      // Odd rounds change one letter, so that rejected words are asked too. The range a to e
      // includes the source's epsilon letter.
      if (i % 2) q[rng() % q.size()] = (char)('a' + rng() % 5);
      ASSERT_EQ(isin_num_fso(lazy, q.c_str()), isin_num_fso(eager, q.c_str())) << p.reset << " " << q;
    }
    EXPECT_EQ(lazy->nb_states, QB_ABSENT);
  }
}

// The chain has 13 states, and a word of k letters discovers k + 1 of them. With bound 10, 10
// states are kept and 11 are dropped, as the count must exceed the bound.
TEST(LazyDet, ResetPolicyDecidesWhatIsKept) {
  capture_errors errors;
  nfa chain;
  for (uint32_t s = 0; s < 12; s++) chain.add(s, 'a', s + 1);
  chain.value(12, 1);
  // Asking for names expands nothing, so counting does not add transitions or further states; it
  // only starts an object that was dropped.
  auto computed = [](fsobject* lazy) {
    // The number of states discovered so far: the last state name that is not "()".
    d_string* name = new_d_string(16);
    uint32_t n = 0;
    while (true) {
      lazy->stateName(lazy, name, n);
      if (std::string(name->buf) == "()") break;
      n++;
    }
    free_d_string(name);
    return n;
  };
  struct {
    uint32_t reset, bound, walked, after;
  } cases[] = {{1, 0, 5, 1}, {2, 0, 5, 1}, {2, 10, 10, 10}, {2, 10, 11, 1}, {3, 0, 13, 13}, {7, 0, 5, 1}};
  for (const auto& c : cases) {
    held lazy(lazy_of(chain, c.reset, c.bound));
    // For walked = 5 the word is aaaa: states 0 to 3 are expanded and state 4 is only discovered.
    std::string word(c.walked - 1, 'a');
    isin_num_fso(lazy, word.c_str());
    EXPECT_EQ(computed(lazy), c.walked) << c.reset << "/" << c.bound;
    lazy->resetDyn(lazy);
    // A dropped object starts again on the name request: only state 0 is known then.
    EXPECT_EQ(computed(lazy), c.after) << c.reset << "/" << c.bound << "/" << c.walked;
  }
}

TEST(LazyDet, StartValueAndStateNames) {
  capture_errors errors;
  // The epsilon path 0, 2, 5 makes the start set {0,2,5}, and only member 0 has a value, so the
  // set's type is 6.
  nfa a = nfa{}.add(0, 'e', 2).add(2, 'e', 5).add(5, 'x', 1).value(0, 6);
  a.eps = 'e';
  held lazy(lazy_of(a));
  EXPECT_EQ(lazy->stateType(lazy, 0), 6u);
  d_string* name = new_d_string(16);
  lazy->stateName(lazy, name, 0);
  EXPECT_STREQ(name->buf, "(0,2,5)");
  // Not discovered yet: no members, type 0, no transitions.
  EXPECT_EQ(lazy->stateType(lazy, 1), 0u);
  lazy->stateName(lazy, name, 1);
  EXPECT_STREQ(name->buf, "()");
  free_d_string(name);
}

TEST(LazyDet, WritesItsRecipeBack) {
  capture_errors errors;
  nfa a = nfa{}.add(0, 'a', 1).value(1, 1);
  held src(build(kByte, a));
  std::vector<uint8_t> body = written(src);
  // The source has one band. ABSENT settles to type 1 with band 0, the list 4, 5 is cut to 4, an
  // empty list is filled with ABSENT, and type 7 is reported and written as 0.
  struct {
    uint32_t access;
    std::vector<uint32_t> bands;
    std::vector<uint8_t> written;
    size_t errors;
  } cases[] = {
      {0, {}, recipe(2, 10, 0), 0},
      {ABSENT, {}, recipe(2, 10, 1, {0}), 0},
      {1, {4, 5}, recipe(2, 10, 1, {4}), 0},
      {1, {}, recipe(2, 10, 1, {ABSENT}), 0},
      {7, {1}, recipe(2, 10, 0), 1},
  };
  for (auto& c : cases) {
    errors.clear();
    std::vector<uint8_t> bytes = recipe(2, 10, c.access, c.bands);
    bytes.insert(bytes.end(), body.begin(), body.end());
    held lazy(read_bytes(bytes));
    ASSERT_TRUE(lazy.f) << c.access;
    FILE* f = tmpfile();
    lazy->write(lazy, f);
    std::vector<uint8_t> want = c.written;
    want.insert(want.end(), body.begin(), body.end());
    EXPECT_EQ(stream_contents(f), want) << c.access;
    fclose(f);
    ASSERT_EQ(errors.size(), c.errors);
    if (c.errors) {
      EXPECT_EQ(errors[0].first, 0u);
      EXPECT_TRUE(errors[0].second.rfind("[qbfs.fsobject.fsobject_dyn_det,", 0) == 0) << errors[0].second;
      EXPECT_NE(errors[0].second.find(",init_dyn_det_fso] error 0 init_dyn_det_fso.\n7 is an incorrect access_type."),
                std::string::npos)
          << errors[0].second;
    }
  }
}

TEST(LazyDet, MalformedRecipesGiveNone) {
  capture_errors errors;
  held src(build(kByte, nfa{}.add(0, 'a', 1).value(1, 1)));
  std::vector<uint8_t> body = written(src);
  std::vector<uint8_t> whole = recipe(1, 0, 1, {0});
  whole.insert(whole.end(), body.begin(), body.end());
  // Cut at every word of the recipe and inside the source.
  for (size_t cut = 4; cut < whole.size(); cut += 4) {
    std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
    EXPECT_EQ(read_bytes(part), nullptr) << cut;
  }
  // 0x40000000 bands of 4 bytes make 2^32 bytes, a size that would wrap to 0 in 32 bits.
  std::vector<std::vector<uint8_t>> bad = {
      le_words({FSO_LAZY_DETERMINIZATION, 1, 0, 1, 0x40000000u, 0}),  // band count past the stream
      le_words({FSO_LAZY_DETERMINIZATION, 1, 0, 0, 999999}),          // source of unknown code
  };
  for (const auto& b : bad) EXPECT_EQ(read_bytes(b), nullptr);
}

TEST(LazyDet, ClearReleasesTheSource) {
  capture_errors errors;
  held lazy(lazy_of(nfa{}.add(0, 'a', 1).value(1, 1)));
  EXPECT_EQ(isin_num_fso(lazy, "a"), 1u);
  // The held wrapper still releases the object afterwards, which must cope with a source that is
  // already gone.
  lazy->clearFSO(lazy);
}

TEST(LazyDet, ASourceTakenByASecondHolderOutlivesTheDeterminization) {
  capture_errors errors;
  fsobject* lazy = lazy_of(nfa{}.add(0, 'a', 1).add(1, 'b', 2).value(2, 4));
  ASSERT_NE(lazy, nullptr);
  fsobject* src = source_dyn_det_fso(lazy);
  ASSERT_NE(src, nullptr);
  // Stands for a second holder, which has to give its reference back itself.
  src->refcount++;
  release_or_destroy_fso(lazy);
  // The determinization's reference is gone; the second holder's keeps the
  // source whole.
  EXPECT_EQ(isin_num_fso(src, "ab"), 4u);
  // 100000000 is the answer for a word that is not accepted.
  EXPECT_EQ(isin_num_fso(src, "a"), 100000000u);
  release_or_destroy_fso(src);
  EXPECT_TRUE(errors.empty());
}

// A tuple view read as the source has no release slot: the determinization
// destroys it instead, on release as on clear.
TEST(LazyDet, ASourceWithoutAReleaseSlotIsDestroyed) {
  capture_errors errors;
  std::vector<uint8_t> bytes = recipe(2, 10, 0);
  std::vector<uint8_t> view = le_words({FSO_TUPLE_VIEW, 1, 1, 'a'});
  bytes.insert(bytes.end(), view.begin(), view.end());
  // Without the clear, free_dyn_det destroys the view; with it, dd_clearFSO does, and the release
  // that follows must not touch the view again.
  for (bool clear_first : {false, true}) {
    fsobject* lazy = read_bytes(bytes);
    ASSERT_NE(lazy, nullptr) << clear_first;
    ASSERT_NE(source_dyn_det_fso(lazy), nullptr);
    EXPECT_EQ(source_dyn_det_fso(lazy)->releaseFSO, nullptr);
    if (clear_first) lazy->clearFSO(lazy);
    lazy->releaseFSO(lazy, 0);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
