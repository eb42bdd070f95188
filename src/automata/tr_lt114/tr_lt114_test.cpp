/*
 * Builds small word lists into tr_lt114 transducers and exercises them through the fsobject
 * function pointers, the stored stream form and the memory image. Most checks compare a whole
 * word-to-value map, so a lost word, an extra word or a wrong value fails alike. The stream test
 * damages a good form one field at a time, and the image test rebuilds over a moved copy, then
 * breaks one block pointer.
 */
#include "automata/tr_lt114/tr_lt114.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "automata/at_l13/word_list_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"
#include "automata/tr_lt113/letter_transducer_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"

using qbfs_test::build_words;
using qbfs_test::words_of;

namespace {

typedef std::map<std::string, uint32_t> word_map;

// The automaton is released once the transducer is built from it. Callers release only the
// returned fsobject, and reach the record through inner.
fsobject* fixture(const word_map& words) {
  at_l13* a = build_words({words.begin(), words.end()});
  tr_lt114* t = letter_test::tr_lt114_of(a);
  release_at_l13(a, 0);
  return fso_from_tr_lt114(t);
}

TEST(TrLt114, PairsListsAndIterators) {
  fsobject* fso = fixture({{"ab", 4}, {"b", 7}});
  tr_lt114* t = (tr_lt114*)fso->inner;
  fso_iter* it = fso->getTransX(fso);
  ASSERT_NE(fso->firstTransX(fso, it, 0), nullptr);
  EXPECT_NE(*(uint32_t*)it, 0u);  // pair 0 is index + 1
  uint32_t out[2];
  EXPECT_EQ(fso->labelsX(fso, out, it), (uint32_t)'a');
  EXPECT_EQ(out[1], (uint32_t)'a');
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 'b', 1), nullptr);
  EXPECT_EQ(fso->stateType(fso, fso->arrStateX(fso, it)), 7u);
  // arrState takes the plain pair index while the iterator holds index + 1, hence the - 1 before
  // both routes are compared.
  EXPECT_EQ(fso->arrState(fso, *(uint32_t*)it - 1), fso->arrStateX(fso, it));
  EXPECT_EQ(fso->nextTransLetX(fso, it, 'b', 1), nullptr);
  EXPECT_EQ(*(uint32_t*)it, 0u);
  // A state whose first pair has input 0 has no transitions.
  uint32_t last = t->nb_states - 1;
  // Pair i starts at byte 2i, so a first pair index of 3 would read its input letter at byte 6.
  ASSERT_EQ(t->pairs[2 * t->first[last]], 0);
  EXPECT_EQ(fso->firstTransX(fso, it, last), nullptr);
  // States end at nb_states - 1 and pairs with an arrival at nb_arrivals - 1, so these two calls
  // probe one past each end.
  EXPECT_EQ(fso->firstTransX(fso, it, t->nb_states), nullptr);
  EXPECT_EQ(fso->arrState(fso, t->nb_arrivals), QB_ABSENT);
  EXPECT_EQ(words_of(fso), (word_map{{"ab", 4}, {"b", 7}}));
  fso->freeTransX(fso, it);
  fso->releaseFSO(fso, 0);
}

std::vector<uint8_t> stored(fsobject* fso) {
  return bytes_written([&](FILE* f) { write_tr_lt114(f, (tr_lt114*)fso->inner); });
}

TEST(TrLt114, StoredFormAndMalformedCases) {
  capture_errors errors;
  word_map words{{"car", 1}, {"cart", 2}, {"dog", 3}};
  fsobject* fso = fixture(words);
  tr_lt114* t = (tr_lt114*)fso->inner;
  std::vector<uint8_t> good = stored(fso);
  tr_lt114* back = read_from_bytes(good, [](FILE* f) { return read_tr_lt114(f); });
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(stored(fso), good);
  fsobject* again = fso_from_tr_lt114(back);
  EXPECT_EQ(words_of(again), words);
  again->releaseFSO(again, 0);
  // The props record has no fixed size here, so it is measured by writing it alone. The offsets
  // then follow the stream order: tag and version take 8 bytes, n and the transition count 8 more,
  // then two lists of 4 bytes per state.
  size_t props_bytes = bytes_written([&](FILE* f) { write_props_fso(f, t->props); }).size();
  size_t n_at = 8 + props_bytes, first_at = n_at + 8 + 4 * t->nb_states;
  size_t pair_size_at = first_at + 4 * t->nb_states, m_at = pair_size_at + 4 + t->pair_bytes;
  std::vector<uint8_t> open_list = good;
  // The pair bytes start 4 past their count, so this is the input byte of the last pair, whose 0
  // ends the list.
  open_list[pair_size_at + 4 + t->pair_bytes - 2] = 'q';  // the last list never ends
  std::vector<dict_test::malformed> cases = {
      {"first word 106", dict_test::with_word(good, 0, 106), "Incorrect object type (106)"},
      {"version 2", dict_test::with_word(good, 4, 2), "Unknown version (2)"},
      {"huge state count", dict_test::with_word(good, n_at, 0x7FFFFFFF), "Incorrect object type (2308039)"},
      {"first pair beyond the pairs", dict_test::with_word(good, first_at, 1000), "Incorrect object type (2308039)"},
      {"huge pair bytes", dict_test::with_word(good, pair_size_at, 0x7FFFFFFF), "Incorrect object type (2308039)"},
      {"list without its end", open_list, "Incorrect object type (2308039)"},
      {"too few arrivals", dict_test::with_word(good, m_at, 1), "Incorrect object type (2308039)"},
      {"arrival not a state", dict_test::with_word(good, m_at + 4, t->nb_states), "Incorrect object type (2308039)"},
      {"cut in the arrivals", std::vector<uint8_t>(good.begin(), good.end() - 2), "Incorrect object type (2308039)"},
  };
  dict_test::expect_refused(cases, [](FILE* f) { return read_tr_lt114(f); });
  fso->releaseFSO(fso, 0);
}

struct image {
  std::vector<uint64_t> words;
  // Whole 64-bit words keep the block aligned to 8 bytes: 20 bytes round up to 3 words, plus a
  // spare one.
  explicit image(uint64_t bytes) : words((bytes + 7) / 8 + 1) {}
  void* at() { return words.data(); }
};

TEST(TrLt114, ImageMovedElsewhereWalksAlike) {
  word_map words{{"car", 1}, {"cart", 2}, {"dog", 3}};
  fsobject* fso = fixture(words);
  uint64_t size = fso->serializedSize(fso);
  image written(size), moved(size);
  EXPECT_EQ(fso->serialize(fso, written.at()), size);
  memcpy(moved.at(), written.at(), size);
  image_move move = image_move_between(written.at(), moved.at());
  // Wiping the source makes any pointer still aimed at the old block read 0xEE bytes instead of
  // passing by luck.
  memset(written.at(), 0xEE, size);
  std::vector<uint64_t> untouched = moved.words;
  fsobject* back = offset_pointers_fsobject_with_plmr((fsobject*)moved.at(), move.magnitude, move.direction, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(words_of(back), words);
  back->releaseFSO(back, 0);
  // Compared after the release, so neither the rebuild nor the release may write to the image.
  EXPECT_EQ(moved.words, untouched);
  capture_errors errors;
  image_range range{moved.at(), (char*)moved.at() + size};
  // The registry's checked rebuild (as of an FSO set's image) reaches it.
  fsobject* checked = offset_pointers_in_range_fsobject((fsobject*)moved.at(), move, nullptr, range);
  ASSERT_NE(checked, nullptr);
  EXPECT_EQ(words_of(checked), words);
  checked->releaseFSO(checked, 0);
  tr_lt114* inner = (tr_lt114*)((char*)moved.at() + 544);
  // Two u32 entries shift the pointer by 8 bytes: it stays aligned, but no longer matches the
  // place the counts give.
  inner->arrivals += 2;
  EXPECT_EQ(fso_from_image_in_range_tr_lt114((fsobject*)moved.at(), move, nullptr, range), nullptr);
  EXPECT_EQ(errors.size(), 1u);
  fso->releaseFSO(fso, 0);
}

}  // namespace
