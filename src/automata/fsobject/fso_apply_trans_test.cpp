/*
 * Checks the three walks on small two-band objects whose results can be worked out by hand. Most
 * are single paths built by path_fso from a flat list of label pairs; the last test needs
 * branching states and uses an editable object. Outputs are preset to a marker value where a test
 * must tell an untouched output from one that was emptied or written. Each test declares its
 * alphabets first, so they outlive the objects released at its end.
 */
#include "automata/fsobject/fso_apply_trans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automata/fsobject/fso_lookup_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"
#include "test_support.h"

using lookup_test::alphabets;
using lookup_test::path_fso;
using lookup_test::release;

namespace {

constexpr uint32_t ABSENT = QB_ABSENT;

// Each list is read in pairs of input and output label: {'a', 5, 'b', 7} maps a to 5 and b to 7,
// so "ab" gives 12. Only "ab" reaches the terminal state. "a" is read in full but stops short of
// it, so its sum 5 is written although the value is ABSENT.
TEST(FsoApplyTrans, OutputByTheKindOfTheOutputBand) {
  alphabets al;
  alph_o* letters = al.letters();
  fsobject* bytes = path_fso(2, {'a', 'A', 'b', 'B'}, {letters, al.letters()});
  fsobject* numbers = path_fso(2, {'a', 5, 'b', 7}, {letters, al.integers()});
  // Symbol ids follow the order of the list: 1 is "foo" and 0 is "bar", hence "foobar" for "ab".
  fsobject* symbols = path_fso(2, {'a', 1, 'b', 0}, {letters, al.strings({"bar", "foo"})});
  struct {
    fsobject* fso;
    const char* text;
    uint32_t value;
    std::string out;
  } cases[] = {
      {bytes, "ab", 1, "AB"},      {bytes, "ax", ABSENT, "A"},      {bytes, "a", ABSENT, "A"},
      {bytes, "", ABSENT, ""},     {numbers, "ab", 1, "12"},        {numbers, "a", ABSENT, "5"},
      {numbers, "ax", ABSENT, "before"},  // not written when a byte has no transition
      {symbols, "ab", 1, "foobar"}, {symbols, "xb", ABSENT, ""},
  };
  d_string_holder out, scratch;
  for (const auto& c : cases) {
    // Shows whether out was emptied: "ax" on the integer band must leave this text in place, while
    // the other kinds must clear it.
    set_d_string(out.s, "before");
    EXPECT_EQ(apply_trans_fso(out.s, c.text, c.fso, 0, 1, scratch.s), c.value) << c.text;
    EXPECT_EQ(out.text(), c.out) << c.text;
    EXPECT_EQ(out.s->buf[out.s->len], 0);
  }
  // Without a scratch string the symbol texts still come out.
  EXPECT_EQ(apply_trans_fso(out.s, "ab", symbols, 0, 1, nullptr), 1u);
  EXPECT_EQ(out.text(), "foobar");
  release(symbols);
  release(numbers);
  release(bytes);
}

TEST(FsoApplyTransSum, BytesOrSymbolsOnTheInputBand) {
  alphabets al;
  alph_o* integers = al.integers();
  fsobject* bytes = path_fso(2, {'a', 5, 'b', 7}, {al.letters(), integers});
  fsobject* symbols = path_fso(2, {0, 5, 1, 7}, {al.strings({"foo", "bar"}), integers});
  // Shared by several cases to show that one iterator serves repeated calls; the cases with a null
  // one make the function take its own.
  fso_iter* it = symbols->getTransX(symbols);
  struct {
    fsobject* fso;
    const char* text;
    fso_iter* it;
    uint32_t result;
  } cases[] = {
      {bytes, "ab", nullptr, 1},    {bytes, "ax", nullptr, 0},     {bytes, "a", nullptr, 0},
      {symbols, "foo bar", it, 1},  {symbols, "foo bar ", it, 1},  {symbols, "foo baz", it, 0},
      {symbols, "foo", nullptr, 0}, {symbols, "bar foo", it, 0},
  };
  d_string_holder scratch;
  for (const auto& c : cases) {
    int_array* sum = new_int_array(1);
    // No accepted path adds up to -1, so finding it afterwards proves that a rejected text wrote
    // nothing; the accepted ones give 5 + 7 = 12.
    set_int_array(sum, 0, -1);
    EXPECT_EQ(apply_trans_sum_fso(sum, c.fso, 0, 1, c.text, ' ', c.it, scratch.s), c.result) << c.text;
    EXPECT_EQ(get_int_array(sum, 0), c.result ? 12 : -1) << c.text;
    free_array(sum);
  }
  symbols->freeTransX(symbols, it);
  release(symbols);
  release(bytes);
}

TEST(FsoNbToDstring, FirstWordAndTheTextBand) {
  alphabets al;
  fsobject* view = path_fso(2, {'a', 0, 'b', 0}, {al.letters(), al.integers()});
  d_string_holder out;
  set_d_string(out.s, "old");
  // With n = 0 the weights are never consulted: the word comes from following first transitions to
  // the terminal state.
  const char* word = nb_to_dstring_fso(out.s, 0, view, 1, 0);
  ASSERT_NE(word, nullptr);
  EXPECT_STREQ(word, "ab");
  // Both weights are 0, so n stays 1 until the last state, which has no transition left.
  EXPECT_EQ(nb_to_dstring_fso(out.s, 1, view, 1, 0), nullptr);  // no second word
  capture_errors errors;
  set_d_string(out.s, "kept");
  // Band 1 holds integers, not letters, so the call reports an error and leaves out alone.
  EXPECT_STREQ(nb_to_dstring_fso(out.s, 0, view, 0, 1), "kept");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("TODO")));
  release(view);
}

// A numbering automaton needs a two-band editable format with branching states.
TEST(FsoNbToDstring, NthWordOfANumberedDictionary) {
  alphabets al;
  capture_errors errors;
  // ab 0, ac 1, b 2: each weight counts the words through the earlier transitions of its state.
  fsobject* fso = lookup_test::editable_fso(
      {al.letters(), al.integers()}, 5, {{0, {'a', 0}, 1}, {0, {'b', 2}, 4}, {1, {'b', 0}, 2}, {1, {'c', 1}, 3}});
  if (!fso) GTEST_SKIP() << "no editable two-band format registered yet";
  // The ends of "ab", "ac" and "b", in that order.
  for (uint32_t s : {2u, 3u, 4u}) fso->setStateType(fso, s, 1);
  d_string_holder out;
  const char* expected[] = {"ab", "ac", "b"};
  for (uint32_t n = 0; n < 3; n++) {
    const char* word = nb_to_dstring_fso(out.s, n, fso, 1, 0);
    ASSERT_NE(word, nullptr) << n;
    EXPECT_STREQ(word, expected[n]);
  }
  // Taking b uses 2 of the 3, and its end state has no transition for the remaining 1.
  EXPECT_EQ(nb_to_dstring_fso(out.s, 3, fso, 1, 0), nullptr);
  release(fso);
}

}  // namespace
