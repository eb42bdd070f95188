#include "automata/at_l44/at_l44_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "stream_bytes.h"
#include "test_support.h"

using namespace at_l44_test;

namespace {

typedef std::map<std::string, uint32_t> words;

alph_o* dictionary() {
  alph_o* d = init_alph_o_from_type(ALPH_DICTIONARY);
  add_ref_alph_o(d);
  return d;
}

// An FSO over a that leaves a to the caller when released: the caller's
// reference is counted first.
fsobject* view_of(at_l44* a) {
  if (a->refcount == 0) a->refcount = 1;
  return fso_from_at_l44(a);
}

// The pairs of a (pruned first), symbols joined by separator.
words pruned_words(at_l44* a, const std::string& separator, uint32_t* states = nullptr) {
  fsobject* f = view_of(a);
  fsobject* p = prune_fso(f, 0);
  words out = texts_of(a->alph, label_words_of(p), separator);
  if (states) *states = p->nb_states;
  p->releaseFSO(p, 0);
  f->releaseFSO(f, 0);
  return out;
}

// UTF-16 bytes of text, big-endian after a byte-order mark when big is set.
std::vector<uint8_t> utf16(const std::u16string& text, bool big) {
  std::vector<uint8_t> out;
  if (big) out = {0xFE, 0xFF};
  for (char16_t u : text) {
    uint8_t lo = (uint8_t)(u & 0xFF), hi = (uint8_t)(u >> 8);
    if (big) out.insert(out.end(), {hi, lo});
    else out.insert(out.end(), {lo, hi});
  }
  return out;
}

TEST(AtL44List, ChunkLinesBySymbolsAndValues) {
  alph_o* d = dictionary();
  at_l44* a = init_at_l44(16);
  a->alph = d;
  add_ref_alph_o(d);
  struct {
    int32_t mode;
    std::string text;
    uint32_t added;
    words expected;
    std::string rest;
  } cases[] = {
      {0, "red blue\ngreen\n", 2, {{"red/blue", 5}, {"green", 5}}, ""},
      {0, " red  blue \n", 1, {{"red/blue", 5}}, ""},
      {1, "red blue,3\ngreen,0\n", 2, {{"red/blue", 4}, {"green", 1}}, ""},
      // The value separator also ends a symbol.
      {1, "red,7\n", 1, {{"red", 8}}, ""},
      // An empty line ends the chunk and is consumed.
      {0, "red\n\nblue\n", 1, {{"red", 5}}, "blue\n"},
      // At most three lines are added; no further line is read.
      {0, "a\nb\nc\nd\ne\n", 3, {{"a", 5}, {"b", 5}, {"c", 5}}, "d\ne\n"},
  };
  for (auto& c : cases) {
    FILE* f = stream_with_text(c.text);
    capture_errors errors;
    EXPECT_EQ(lst_at_l44_buff(a, f, ' ', c.mode, ',', 3, nullptr), c.added) << c.text;
    EXPECT_TRUE(errors.empty()) << c.text;
    EXPECT_EQ(read_rest(f), c.rest) << c.text;
    fclose(f);
    fsobject* view = view_of(a);
    EXPECT_EQ(texts_of(d, label_words_of(view), "/"), c.expected) << c.text;
    view->releaseFSO(view, 0);
    EXPECT_EQ(a->props->deterministic, FSO_YES);
    EXPECT_EQ(a->props->ordered, FSO_YES);
    EXPECT_EQ(a->props->ambiguous, FSO_NO);
  }
  // Symbols keep their ids from chunk to chunk.
  EXPECT_NE(d->find(d, "red", nullptr), 100000000u);

  FILE* f = stream_with_text("abc\nab,2\n");
  capture_errors errors;
  EXPECT_EQ(lst_at_l44_buff(a, f, ' ', 1, ',', 10, nullptr), 1u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrectly formatted line, expected a separator character "
                                                      "','\n=> abc")));
  fclose(f);
  errors.clear();
  f = stream_with_text("abc\n");
  EXPECT_EQ(lst_at_l44_buff(a, f, ' ', 2, ',', 10, nullptr), 0u);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(read_rest(f), "abc\n");
  EXPECT_EQ(a->nb_states, 1u);
  fclose(f);
  release_at_l44(a, 0);
  release_alph_o(d, 0);
}

TEST(AtL44List, FileBuilderMergesChunksIntoTheMinimalAutomaton) {
  // Every word of three symbols over a, b, c with a value by its last symbol:
  // whatever the chunking, the minimal automaton has one state before each
  // position and one final state per value.
  std::string text;
  words expected;
  for (char x : {'a', 'b', 'c'})
    for (char y : {'a', 'b', 'c'})
      for (char z : {'c', 'b', 'a'}) {
        text += std::string{x, '/', y, '/', z} + "," + std::to_string(z - 'a') + "\n";
        expected[std::string{x, '/', y, '/', z}] = (uint32_t)(z - 'a') + 1;
      }
  for (uint32_t chunk : {1u, 2u, 5u, 27u, 1000u}) {
    alph_o* d = dictionary();
    FILE* f = stream_with_text(text);
    capture_errors errors;
    at_l44* a = build_from_list_file_at_l44(f, chunk, '/', ',', 1, d);
    fclose(f);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(a->alph, d);
    uint32_t states = 0;
    EXPECT_EQ(pruned_words(a, "/", &states), expected) << chunk;
    // 0, after x, after xy, and one final state per value.
    EXPECT_EQ(states, 6u) << chunk;
    release_at_l44(a, 0);
    EXPECT_EQ(d->refcount, 1u);
    release_alph_o(d, 0);
  }
  capture_errors errors;
  EXPECT_EQ(build_from_list_file_at_l44(nullptr, 10, ' ', ',', 0, nullptr), nullptr);
  EXPECT_EQ(errors.size(), 1u);
}

TEST(AtL44List, SixteenBitListsInEitherByteOrder) {
  std::u16string text = u"\u4e2d\u6587,3\n\u4e2d,1\nno key\n\u6587\u5b57,0\n";
  for (bool big : {false, true}) {
    FILE* f = stream_with(utf16(text, big));
    capture_errors errors;
    fsobject* fso = build_from_list_file_at_l44_fso(f, ',', 2, 1);
    fclose(f);
    ASSERT_NE(fso, nullptr);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(fso->fso_type_code, FSO_AT_L44);
    alph_o* integers = fso->getAlph(fso, 0);
    ASSERT_NE(integers, nullptr);
    EXPECT_EQ(integers->type, ALPH_INT_WEIGHTS);
    EXPECT_EQ(fso->props(fso)->subsequential[0], FSO_YES);
    fsobject* p = prune_fso(fso, 0);
    EXPECT_EQ(label_words_of(p), (label_words{{{0x4e2d, 0x6587}, 4}, {{0x4e2d}, 2}, {{0x6587, 0x5b57}, 1}}));
    p->releaseFSO(p, 0);
    fso->releaseFSO(fso, 0);
  }
  // Mode 0: whole lines, value 5, read up to the line count.
  at_l44* a = init_at_l44(4);
  FILE* f = stream_with(utf16(u"ab\r\ncd\nef\n", false));
  int32_t little = 1;
  EXPECT_EQ(read_ulist_at_l44(a, f, 0, ',', 2, &little), 2u);
  fsobject* view = view_of(a);
  EXPECT_EQ(label_words_of(view), (label_words{{{'a', 'b'}, 5}, {{'c', 'd'}, 5}}));
  EXPECT_EQ(read_ulist_at_l44(a, f, 0, ',', 2, &little), 1u);
  EXPECT_EQ(label_words_of(view), (label_words{{{'e', 'f'}, 5}}));
  EXPECT_EQ(read_ulist_at_l44(a, f, 0, ',', 2, &little), 0u);
  fclose(f);
  view->releaseFSO(view, 0);
  release_at_l44(a, 0);
}

}  // namespace

namespace {

// Lines in an order where each shares a prefix with the one before, is a
// prefix of it, repeats it, or conflicts with an earlier value: the list
// reader (which goes on from the states the line before reached) makes the
// same automaton, state for state, with the same reports as adding each line
// from the first state.
TEST(AtL44List, SharedPrefixesBuildAsLineByLine) {
  const std::vector<std::pair<std::u16string, uint32_t>> lines = {
      {u"abc", 1}, {u"abd", 2}, {u"ab", 3},  {u"abde", 4}, {u"x", 5},   {u"abd", 2},
      {u"abd", 7}, {u"a", 8},   {u"xyz", 9}, {u"xy", 10},  {u"abc", 6},  {u"b", 12},
  };
  std::u16string text;
  for (const auto& [w, v] : lines) text += w + u"," + std::u16string(1, (char16_t)(u'0' + v % 10)) + u"\n";
  at_l44* listed = init_at_l44(4);
  at_l44* direct = init_at_l44(4);
  std::vector<std::pair<uint32_t, std::string>> listed_errors, direct_errors;
  {
    FILE* f = stream_with(utf16(text, false));
    capture_errors errors;
    int32_t little = 1;
    EXPECT_EQ(read_ulist_at_l44(listed, f, 1, ',', 100, &little), lines.size());
    fclose(f);
    for (size_t i = 0; i < errors.size(); i++) listed_errors.push_back(errors[i]);
  }
  {
    capture_errors errors;
    add_state_at_l44(direct);
    for (const auto& [w, v] : lines) add_ustring_tree_at_l44(direct, 0, (const uint16_t*)w.c_str(), v % 10 + 1);
    for (size_t i = 0; i < errors.size(); i++) direct_errors.push_back(errors[i]);
  }
  EXPECT_EQ(listed_errors, direct_errors);
  EXPECT_EQ(listed_errors.size(), 2u);  // abd then 7, abc then 6
  EXPECT_EQ(listed->nb_states, direct->nb_states);
  for (uint32_t s = 0; s < listed->nb_states && s < direct->nb_states; s++) {
    EXPECT_EQ(listed->states[s].value, direct->states[s].value) << s;
    std::vector<std::pair<uint32_t, uint32_t>> a, b;
    for (at_l44_trans* t = listed->states[s].first; t; t = t->next) a.emplace_back(t->label, t->arrival);
    for (at_l44_trans* t = direct->states[s].first; t; t = t->next) b.emplace_back(t->label, t->arrival);
    EXPECT_EQ(a, b) << s;
  }
  release_at_l44(listed, 0);
  release_at_l44(direct, 0);
}

}  // namespace
