/*
 * Builds string-pattern automata from word lists and checks them against a brute-force search of
 * the same text. A test fills a string_list, builds an fpat from it, and finals then walks the
 * forward automaton together with its failure table, giving one flag per byte to compare with
 * expected_finals. The reverse automaton is tested separately by spelling whole words backwards
 * through accepts. Further tests cover an empty list and the lower-casing of regex text.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "qbfs/fsobject/fsobject.h"
#include "qbltk/fpat/fpat.h"
#include "qbltk/fpat/fpat_build.h"
#include "qbstd/array/int_array.h"
#include "qbstd/dstrings/d_strings.h"
#include "test_support.h"

namespace {

// A pattern list as the builders take it.
struct string_list {
  d_strings* l = new_d_strings(10);
  explicit string_list(const std::vector<std::string>& words) {
    for (const std::string& w : words) append_d_strings(l, w.c_str());
  }
  ~string_list() { free_d_strings(l, 0); }
};

// 1 when the automaton accepts word from state 0 (final state reached).
bool accepts(fsobject* f, const std::string& word) {
  // A plain walk with no failure links: the first byte without a transition rejects the word, and
  // an empty word is accepted only if state 0 is itself final.
  uint32_t s = 0;
  fso_iter* it = f->getTransX(f);
  bool ok = true;
  for (unsigned char c : word) {
    fso_iter* t = f->firstTransLetX(f, it, s, c, 0);
    if (!t) {
      ok = false;
      break;
    }
    s = f->arrStateX(f, t);
  }
  f->freeTransX(f, it);
  return ok && f->stateType(f, s) != 0;
}

// Final flags of the failure-link walk of d over text, one per byte.
std::vector<bool> finals(fpat* d, const std::string& text) {
  // Only the state reached is asked for its final flag; the failure chain is not searched for
  // shorter matches. With the words "abc" and "b", the text "ab" must therefore end in a state
  // already marked final on account of "b".
  fsobject* b = d->fso;
  std::vector<bool> out;
  fso_iter* it = b->getTransX(b);
  uint32_t s = 0;
  for (unsigned char c : text) {
    for (;;) {
      fso_iter* t = b->firstTransLetX(b, it, s, c, 0);
      if (t) {
        s = b->arrStateX(b, t);
        break;
      }
      // At state 0 there is nothing shorter to fall back to, so the byte is consumed without a
      // match. This test has to precede the failure lookup, or the loop might not end.
      if (s == 0) break;
      EXPECT_LT(s, d->nb_fail);
      s = (uint32_t)get_int_array(d->fail, s);
    }
    out.push_back(s != 0 && b->stateType(b, s) != 0);
  }
  b->freeTransX(b, it);
  return out;
}

// The reference answer: flag i is set when some word ends at byte i. For i = 2 and a two-letter
// word the comparison starts at 1; the size test comes first because the unsigned subtraction
// would wrap for longer words.
std::vector<bool> expected_finals(const std::set<std::string>& words, const std::string& text) {
  std::vector<bool> out;
  for (size_t i = 0; i < text.size(); i++) {
    bool any = false;
    for (const std::string& w : words)
      any = any || (w.size() <= i + 1 && text.compare(i + 1 - w.size(), w.size(), w) == 0);
    out.push_back(any);
  }
  return out;
}

TEST(FpatBuild, StringsThenConversionsKeepTheWalk) {
  capture_errors errors;
  // A fixed seed with plain remainders, not library distributions, gives the same words and text
  // on each run and platform.
  std::mt19937 rng(7);
  for (int round = 0; round < 60; round++) {
    std::set<std::string> words;
    int n = 1 + rng() % 40;
    while ((int)words.size() < n) {
      std::string w;
      int len = 1 + rng() % 6;
      for (int k = 0; k < len; k++) w += (char)('a' + rng() % 4);
      words.insert(w);
    }
    std::vector<std::string> list(words.begin(), words.end());
    string_list sl(list);
    std::string text;
    for (int k = 0; k < 80; k++) text += (char)('a' + rng() % 4);
    std::vector<bool> expected = expected_finals(words, text);
    for (int mode = 0; mode < 3; mode++) {
      // Each mode gets a fresh build because the conversions change the dictionary in place. Mode
      // 0 leaves it as built, mode 1 converts both automata, and mode 2 makes the reverse one a
      // transducer.
      fpat* d = build_from_strings_fpat((uint32_t)list.size(), sl.l);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->transducer_mode, 0u);
      if (mode == 1) convert_fsos_fpat(d);
      if (mode == 2) convert_fsos_tr_fpat(d, 1);
      uint32_t forward = mode ? (uint32_t)FSO_AT_DIR_13 : (uint32_t)FSO_AT_L13;
      uint32_t reverse = mode == 2 ? (uint32_t)FSO_TR_D143 : forward;
      EXPECT_EQ(d->fso->fso_type_code, forward);
      EXPECT_EQ(d->rev_fso->fso_type_code, reverse);
      ASSERT_EQ(finals(d, text), expected) << "round " << round << " mode " << mode;
      if (mode < 2) {
        for (const std::string& w : list) EXPECT_TRUE(accepts(d->rev_fso, std::string(w.rbegin(), w.rend())));
        // Eight letters exceed the six-letter maximum of the generated words, so this can never be
        // one of them.
        EXPECT_FALSE(accepts(d->rev_fso, "aaaaaaaa"));
      }
      free_fpat(d, 0);
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(FpatBuild, EmptyListMatchesNothing) {
  capture_errors errors;
  string_list sl({});
  fpat* d = build_from_strings_fpat(0, sl.l);
  ASSERT_NE(d, nullptr);
  // The walk breaks out at state 0 before reading the failure table, so an automaton without words
  // needs no entry there.
  EXPECT_EQ(finals(d, "abc"), std::vector<bool>({false, false, false}));
  free_fpat(d, 0);
}

TEST(FpatBuild, RegexLowerCasingKeepsNames) {
  const char* cases[][2] = {
      {"Abc(?$Name)Def", "abc(?$Name)def"},
      {"XY", "xy"},
      {"(?$A)B(?$C", "(?$A)b(?$C"},
      {"", ""},
  };
  // Letters after "(?$" keep their case up to the closing parenthesis, or to the end of the string
  // when none follows, as with the "C" of the third case.
  for (auto& c : cases) {
    char out[64];
    lower_regex_fpat(out, c[0]);
    EXPECT_STREQ(out, c[1]);
  }
}

}  // namespace
