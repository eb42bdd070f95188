/*
 * Builds pattern dictionaries from string lists, sorted iterators and transducers and checks the
 * automata inside them. For the failure-link dictionaries the tests walk the goto automaton and
 * failure array themselves, byte by byte, and compare the result with a plain search for words
 * ending at each position. That walk is repeated after each conversion, since renumbered states
 * must still lead to the same answers. Transducer dictionaries are instead matched by tokens, and
 * their information strings are looked up through the match values.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/at_l13_minimize.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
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
  // A word counts as accepted only if every byte has a transition and the last state has a nonzero
  // type. A missing transition leaves the loop early, but the iterator is still given back.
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
  // On a missing transition the same byte is tried again from the failure state, until one is
  // found or state 0 has none either. In that last case the byte is used up and the walk stays at
  // 0; without that exit the loop would never end.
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
      if (s == 0) break;
      EXPECT_LT(s, d->nb_fail);
      s = (uint32_t)get_int_array(d->fail, s);
    }
    // The state alone tells whether any word ends here, since a state without a value of its own
    // takes one from its failure chain. With b and abc, the state for "ab" is final because of b.
    out.push_back(s != 0 && b->stateType(b, s) != 0);
  }
  b->freeTransX(b, it);
  return out;
}

std::vector<bool> expected_finals(const std::set<std::string>& words, const std::string& text) {
  std::vector<bool> out;
  // The length test comes first because i + 1 - w.size() is unsigned and would wrap for a word
  // longer than the text so far.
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
  std::mt19937 rng(7);
  for (int round = 0; round < 60; round++) {
    std::set<std::string> words;
    int n = 1 + rng() % 40;
    // Draws until n distinct words exist. This ends, as n is at most 40 and thousands of words of
    // one to six letters are possible.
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
    // Mode 0 keeps the list form, mode 1 converts both automata to the direct form, and mode 2
    // makes the reverse one a numbering transducer. Conversion works in place, so each mode builds
    // anew.
    for (int mode = 0; mode < 3; mode++) {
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
        // Eight letters are more than the longest possible word of six, so this must be refused
        // whatever was drawn.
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
  // State 0 has no transitions, so the walk stays there and never reads the failure array.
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
  // Bytes from "(?$" up to the next ")" keep their case. In the third case the second name has no
  // closing parenthesis, so everything after it is kept as well.
  for (auto& c : cases) {
    char out[64];
    lower_regex_fpat(out, c[0]);
    EXPECT_STREQ(out, c[1]);
  }
}

}  // namespace

namespace {

// State shared by both iterators, with a position for each so that reading one list does not move
// the other. The keys are borrowed, and the returned pointers lead into these strings, so both
// lists must stay unchanged during a build.
struct key_cursor {
  const std::vector<std::string>* keys;
  size_t next;
  size_t reversed_next;
  std::vector<std::string> reversed;
};

const char* forward_key(uint32_t*, uint32_t* value, void* state) {
  key_cursor* c = (key_cursor*)state;
  if (c->next >= c->keys->size()) return nullptr;
  *value = 5;
  return (*c->keys)[c->next++].c_str();
}

const char* reverse_key(uint32_t*, uint32_t* value, void* state) {
  key_cursor* c = (key_cursor*)state;
  if (c->reversed_next >= c->reversed.size()) return nullptr;
  *value = 5;
  return c->reversed[c->reversed_next++].c_str();
}

// Sorted iterators give the dictionary the string list gives.
TEST(FpatBuild, IteratorsMatchLikeStrings) {
  capture_errors errors;
  std::vector<std::string> keys = {"ab", "abc", "b", "bca", "cab"};
  key_cursor c{&keys, 0, 0, {}};
  for (auto& k : keys) c.reversed.emplace_back(k.rbegin(), k.rend());
  // Reversing breaks the order: the reversed keys come out as ba, cba, b, acb, bac, while the
  // iterator must deliver acb, b, ba, bac, cba.
  std::sort(c.reversed.begin(), c.reversed.end());
  for (int32_t option : {0, 1}) {
    // The previous build has run both positions to the end; without the reset the second option
    // would get no keys.
    c.next = c.reversed_next = 0;
    fpat* it = build_from_iterators_fpat(forward_key, reverse_key, &c, option);
    ASSERT_NE(it, nullptr) << option;
    string_list sl(keys);
    fpat* st = build_from_strings_fpat((uint32_t)keys.size(), sl.l);
    for (const char* text : {"abcabca", "cccab", "bbb"}) {
      std::set<std::string> words(keys.begin(), keys.end());
      EXPECT_EQ(finals(it, text), expected_finals(words, text)) << text;
    }
    free_fpat(it, 0);
    free_fpat(st, 0);
  }
  EXPECT_TRUE(errors.empty());
}

}  // namespace

namespace {

// A minimal at_l13 of words, each with value 5.
fsobject* word_paths(const std::vector<std::string>& words) {
  // State 0 has to exist before paths can be added from it. A finite word list cannot form a
  // cycle, so the acyclic flag can be set without a walk.
  at_l13* a = init_at_l13(100);
  add_state_atl13(a);
  for (const std::string& w : words) add_path_tree_atl13(a, 0, w.c_str(), 5);
  minimize_at_l13(a, 1, nullptr, nullptr);
  a->props->acyclic = FSO_YES;
  return fso_from_at_l13(a);
}

struct token_matches {
  int_array* spans = new_int_array(10);
  int_array* offsets = new_int_array(10);
  int_array* values = new_int_array(10);
  fpat_match_buffers* buffers = new_match_buffers_fpat();
  ~token_matches() {
    free_array(spans);
    free_array(offsets);
    free_array(values);
    free_match_buffers_fpat(buffers, 0);
  }
};

// Transducer dictionaries: whole words, leftmost-longest, information strings by key number.
TEST(FpatBuild, TransducerDictionaries) {
  capture_errors errors;
  scratch_dir dir;
  std::string path = dir.write("infos", "new/york,NY\nyork,Y\nnew,N\n");
  using build_fn = fpat* (*)(fsobject*, const char*, tokenizer_o*, case_semantic*, int32_t);
  for (int lower = 0; lower < 2; lower++) {
    for (int32_t coded = 0; coded < 2; coded++) {
      // The lower-casing build gets mixed-case keys, while the entry file and the text are in
      // lower case, so its matches depend on the transducer copy being lower-cased.
      fsobject* t = lower ? word_paths({"New/York", "York", "New"}) : word_paths({"new/york", "york", "new"});
      tokenizer_o* words = new_charset_from_str_tokenizer_o("[a-z]");
      fpat* d = slot_fn<build_fn>(lower ? 522 : 521)(t, path.c_str(), words, nullptr, coded);
      // The lower-casing build has already given back the caller's reference to t; releasing it
      // here too would be one release too many.
      if (!lower) release_or_destroy_fso(t);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->transducer_mode, 1u);
      EXPECT_EQ(d->fso->fso_type_code, (uint32_t)FSO_TR_D143);
      EXPECT_EQ(d->lowercase, (uint32_t)lower);
      EXPECT_EQ(words->ref_count, 1u);
      token_matches m;
      const char* text = "i love new york now york";
      uint32_t n = match_tokens_fpat(m.spans, m.offsets, nullptr, m.values, text, 0, d, m.buffers);
      ASSERT_EQ(n, 2u);
      // Spans count tokens and offsets count bytes, both with an exclusive end. The tokens are i0
      // love1 new2 york3 now4 york5, so "new york" is 2..4 and bytes 7..15. The shorter keys
      // inside it are not reported.
      EXPECT_EQ(get_int_array(m.spans, 0), 2);
      EXPECT_EQ(get_int_array(m.spans, 1), 4);
      EXPECT_EQ(get_int_array(m.offsets, 0), 7);
      EXPECT_EQ(get_int_array(m.offsets, 1), 15);
      d_string_holder info;
      // The match value is the key's number, which leads to its text. The text must read the same
      // whether it is stored coded or not.
      ASSERT_EQ(get_info_fpat(info.s, (uint32_t)get_int_array(m.values, 0), d), 1);
      EXPECT_EQ(info.text(), "NY");
      ASSERT_EQ(get_info_fpat(info.s, (uint32_t)get_int_array(m.values, 1), d), 1);
      EXPECT_EQ(info.text(), "Y");
      // The dictionary holds the tokenizer's only reference: it goes with it.
      free_fpat(d, 0);
    }
  }
  // The streamed message is evaluated only when the check fails, so errors[0] is not read from an
  // empty list.
  EXPECT_TRUE(errors.empty()) << errors[0].second;
}

}  // namespace
