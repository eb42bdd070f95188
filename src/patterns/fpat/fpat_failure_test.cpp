/*
 * Checks the failure automaton and the wildcard expansion on small hand-made automata and on
 * random pattern sets. The tests make an automaton from words or single transitions, pass it to
 * the builder and read the result in two ways: goto_state follows goto transitions alone, to name
 * a state by its prefix, while walk also takes failure links to scan a text. The failure array is
 * indexed by the state numbers of the automaton built with it, so the two must come from the same
 * build. Cyclic and fast-growing inputs check that construction ends or is refused.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_test_util.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"

namespace {

using fso_test::letters;
using fso_test::words_fso;

// Marks "no state"; it lies above the 16,000,000 states that cap the general construction.
constexpr uint32_t NONE = 100000000;

// The state the goto graph reaches from state 0 over word, NONE when it stops.
uint32_t goto_state(fsobject* b, const std::string& word) {
  uint32_t s = 0;
  fso_iter* it = b->getTransX(b);
  for (unsigned char c : word) {
    fso_iter* t = b->firstTransLetX(b, it, s, c, 0);
    if (!t) {
      s = NONE;
      break;
    }
    s = b->arrStateX(b, t);
  }
  b->freeTransX(b, it);
  return s;
}

// The states a failure-link walk visits over text, one per byte.
std::vector<uint32_t> walk(fsobject* b, const int_array* fail, const std::string& text) {
  std::vector<uint32_t> out;
  fso_iter* it = b->getTransX(b);
  uint32_t s = 0;
  for (unsigned char c : text) {
    // The same byte is tried again at each failure state until one has a transition. With the
    // patterns she and hers, after "she" the byte r has no goto, so the walk drops to "he" and
    // goes on to "her". State 0 must end the loop, because its failure link is 0 again.
    for (;;) {
      fso_iter* t = b->firstTransLetX(b, it, s, c, 0);
      if (t) {
        s = b->arrStateX(b, t);
        break;
      }
      if (s == 0) break;
      s = (uint32_t)get_int_array(fail, s);
    }
    out.push_back(s);
  }
  b->freeTransX(b, it);
  return out;
}

struct built {
  fsobject* b = nullptr;
  int_array* fail = new_int_array(10);
  uint32_t count = 0;
  ~built() {
    fso_test::release(b);
    free_array(fail);
  }
};

TEST(FpatFailure, LinksOfTheClassicExample) {
  capture_errors errors;
  letters l;
  fsobject* a = words_fso(l.a, {{"he", 7}, {"she", 8}, {"his", 9}, {"hers", 10}});
  built r;
  r.b = build_failure_fso_fpat(r.fail, &r.count, a);
  ASSERT_NE(r.b, nullptr);
  EXPECT_EQ(r.count, r.b->nb_states);
  auto st = [&](const char* w) { return goto_state(r.b, w); };
  auto fail = [&](const char* w) { return (uint32_t)get_int_array(r.fail, st(w)); };
  EXPECT_EQ(get_int_array(r.fail, 0), 0);
  EXPECT_EQ(fail("she"), st("he"));
  EXPECT_EQ(fail("sh"), st("h"));
  EXPECT_EQ(fail("hers"), st("s"));
  EXPECT_EQ(fail("his"), st("s"));
  EXPECT_EQ(fail("h"), 0u);
  EXPECT_EQ(r.b->stateType(r.b, st("she")), 8u);
  EXPECT_EQ(r.b->stateType(r.b, st("hers")), 10u);
  EXPECT_EQ(r.b->stateType(r.b, st("her")), 0u);
  fso_test::release(a);
  EXPECT_TRUE(errors.empty());
}

TEST(FpatFailure, UnmarkedStateTakesTheValueOfItsFailureChain) {
  capture_errors errors;
  letters l;
  // 'she' is only a prefix of 'shell'; it ends 'he', whose value it carries.
  fsobject* a = words_fso(l.a, {{"he", 7}, {"shell", 4}, {"ll", 2}});
  built r;
  r.b = build_failure_fso_fpat(r.fail, &r.count, a);
  ASSERT_NE(r.b, nullptr);
  EXPECT_EQ(r.b->stateType(r.b, goto_state(r.b, "she")), 7u);
  // A suffix pattern gives its value only when the longer state has none.
  EXPECT_EQ(r.b->stateType(r.b, goto_state(r.b, "shell")), 4u);
  // "shel" fails to "l", a mere prefix of "ll", and then to state 0; neither has a value to pass
  // on.
  EXPECT_EQ(r.b->stateType(r.b, goto_state(r.b, "shel")), 0u);
  fso_test::release(a);
}

TEST(FpatFailure, EmptyAutomatonGivesEmptyResult) {
  capture_errors errors;
  letters l;
  fsobject* a = new_fso_from_alphs(1, &l.a, 1);
  built r;
  r.b = build_failure_fso_fpat(r.fail, &r.count, a);
  ASSERT_NE(r.b, nullptr);
  // An input without states returns before state 0 is made, so the result lacks even a start
  // state.
  EXPECT_EQ(r.count, 0u);
  EXPECT_EQ(r.b->nb_states, 0u);
  fso_test::release(a);
}

// Over random pattern sets and texts, the state reached at each byte is final
// exactly when some pattern ends there, with the value of the longest one.
TEST(FpatFailure, WalkAgreesWithSuffixScan) {
  capture_errors errors;
  letters l;
  std::mt19937 rng(45);
  for (int round = 0; round < 200; round++) {
    std::map<std::string, uint32_t> words;
    int n = 1 + rng() % 30;
    for (int i = 0; i < n; i++) {
      std::string w;
      int len = 1 + rng() % 5;
      for (int k = 0; k < len; k++) w += (char)('a' + rng() % 3);
      // Values start at 1 because 0 means that no pattern ends there; a repeated word keeps its
      // last value.
      words[w] = 1 + rng() % 50;
    }
    fsobject* a = words_fso(l.a, words);
    // Half the rounds through the tree construction, half through the general one.
    if (round % 2) a->props(a)->acyclic = FSO_YES;
    built r;
    r.b = build_failure_fso_fpat(r.fail, &r.count, a);
    ASSERT_NE(r.b, nullptr);
    std::string text;
    for (int k = 0; k < 60; k++) text += (char)('a' + rng() % 3);
    std::vector<uint32_t> states = walk(r.b, r.fail, text);
    for (size_t i = 0; i < text.size(); i++) {
      uint32_t expected = 0;
      // Tries the longest suffix first and stops at the first hit, so a longer pattern beats a
      // shorter one. With i = 4 and len = 3 the candidate is bytes 2 to 4.
      for (size_t len = i + 1; len > 0 && expected == 0; len--) {
        auto f = words.find(text.substr(i + 1 - len, len));
        if (f != words.end()) expected = f->second;
      }
      ASSERT_EQ(r.b->stateType(r.b, states[i]), expected) << "round " << round << " at " << i;
    }
    fso_test::release(a);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(FpatFailure, WildcardClasses) {
  uint8_t table[256];
  // 52 ASCII letters and 51 accented ones make 103; lower drops the 26 ASCII capitals, which
  // leaves 77. Accented capitals such as C9 stay in both classes.
  EXPECT_EQ(wildcard_class_fpat(table, 0), 103u);
  EXPECT_TRUE(table['Q'] && table['q'] && table[0xC9] && table[0xE6]);
  EXPECT_EQ(wildcard_class_fpat(table, 1), 77u);
  EXPECT_FALSE(table['Q']);
  EXPECT_TRUE(table['q'] && table[0xC9]);
  EXPECT_FALSE(table['?']);

  capture_errors errors;
  letters l;
  fsobject* a = words_fso(l.a, {{"t?", 3}});
  for (int lower = 0; lower < 2; lower++) {
    fsobject* e = expand_wildcards_fpat(a, lower);
    ASSERT_NE(e, nullptr);
    uint32_t s1 = goto_state(e, "t");
    auto tr = fso_test::transitions(e, s1);
    EXPECT_EQ(tr.size(), lower ? 77u : 103u);
    // "?" is not in its own class, so the expansion replaces that transition instead of adding to
    // it.
    EXPECT_EQ(goto_state(e, "t?"), NONE);
    EXPECT_EQ(e->stateType(e, goto_state(e, "tx")), 3u);
    fso_test::release(e);
  }
  fso_test::release(a);
}

TEST(FpatFailure, CyclicAutomatonTerminates) {
  capture_errors errors;
  letters l;
  // (ab)+ : 0 -a-> 1 -b-> 2 (final) -a-> 1
  fsobject* a = new_fso_from_alphs(1, &l.a, 1);
  fso_test::add_trans(a, 0, 'a', 1);
  fso_test::add_trans(a, 1, 'b', 2);
  fso_test::add_trans(a, 2, 'a', 1);
  a->setStateType(a, 2, 5);
  built r;
  r.b = build_failure_fso_fpat(r.fail, &r.count, a);
  ASSERT_NE(r.b, nullptr);
  // The step on a from state 2 asks for goto 1 with failure 1, a pair that state 1 already covers,
  // so it leads back there instead of making new states forever.
  EXPECT_LE(r.count, 8u);
  std::string text = "xababbab";
  std::vector<uint32_t> states = walk(r.b, r.fail, text);
  // At the second b in a row neither state 2 nor state 0 has a transition, so the walk falls to 0
  // and the next match needs a new "ab".
  std::vector<bool> final, expected = {false, false, true, false, true, false, false, true};
  for (uint32_t s : states) final.push_back(r.b->stateType(r.b, s) != 0);
  EXPECT_EQ(final, expected);
  fso_test::release(a);
  EXPECT_TRUE(errors.empty());
}

TEST(FpatFailure, ExponentialAutomatonIsRefused) {
  capture_errors errors;
  letters l;
  // a(a|b){12}: finding it anywhere needs 2^12 states, past 4 x 15^2.
  fsobject* a = new_fso_from_alphs(1, &l.a, 1);
  fso_test::add_trans(a, 0, 'a', 1);
  for (uint32_t i = 1; i <= 12; i++) {
    fso_test::add_trans(a, i, 'a', i + 1);
    fso_test::add_trans(a, i, 'b', i + 1);
  }
  a->setStateType(a, 13, 5);
  built r;
  r.b = build_failure_fso_fpat(r.fail, &r.count, a);
  // The limit for 14 states is 900; needing one more state makes the builder release its partial
  // automaton and report once.
  EXPECT_EQ(r.b, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], fso_test::report(0, "Failure automaton too large"));
  // The tree construction of the same automaton unfolds it without a limit.
  a->props(a)->acyclic = FSO_YES;
  // r.b is null after the refusal, so r can be used again without losing an automaton, and the
  // builder clears the failure array before filling it.
  r.b = build_failure_fso_fpat(r.fail, &r.count, a);
  EXPECT_NE(r.b, nullptr);
  fso_test::release(a);
}

}  // namespace
