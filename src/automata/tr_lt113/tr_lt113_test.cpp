/*
 * Checks the packed letter transducer through the slots of its FSO object: walking lists by
 * iterator and by old-protocol handle, alphabets, the stream form and a moved memory image. Small
 * byte arrays laid out by hand give exact positions and labels, while word lists turned into
 * transducers give whole languages to compare after a round trip. The tests own what they build:
 * wrapping a record hands it to the object, and releasing the object ends the test. Broken input
 * is made by editing good bytes or a good image, so that a refusal can be traced to one change.
 */
#include "automata/tr_lt113/tr_lt113.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/at_l13/word_list_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"
#include "automata/tr_lt113/letter_transducer_test_util.h"
#include "base/regions/plmr.h"
#include "stream_bytes.h"
#include "test_support.h"

using qbfs_test::build_words;
using qbfs_test::words_of;

namespace {

typedef std::map<std::string, uint32_t> word_map;

// The automaton serves just as the source of the transducer and goes before the return; the caller
// releases the object that comes back.
fsobject* fixture(const word_map& words) {
  at_l13* a = build_words({words.begin(), words.end()});
  tr_lt113* t = letter_test::tr_lt113_of(a);
  release_at_l13(a, 0);
  return fso_from_tr_lt113(t);
}

// Position 0: terminal, transitions 'a' -> 12 ('x' out) and 'b' -> 12 ('a' out);
// 12: no transitions (254); 13: not terminal, 'z' -> 12.
tr_lt113* by_hand() {
  // The list at 0 starts with 255, so its transitions lie at 1 and 6 and its end mark at 11. The
  // count of 2 leaves out the transition at 13, since no arrival leads from position 0 to 13.
  tr_lt113* t = new_tr_lt113(20);
  const uint8_t bytes[] = {255, 'a', 'x', 12, 0, 0, 'b', 'a', 12, 0, 0, 254, 254, 'z', 'z', 12, 0, 0, 254, 254};
  memcpy(t->bytes, bytes, sizeof bytes);
  t->nb_states = 3;
  t->nb_transitions = 2;
  return t;
}

TEST(TrLt113, TerminalMarkEndMarkAndBandTests) {
  fsobject* fso = fso_from_tr_lt113(by_hand());
  // Position 0 holds 255 and is terminal, 12 holds 254 and is not, and 20 is one past the array,
  // which answers 0 as well.
  EXPECT_EQ(fso->stateType(fso, 0), 1u);
  EXPECT_EQ(fso->stateType(fso, 12), 0u);
  EXPECT_EQ(fso->stateType(fso, 20), 0u);
  fso_iter* it = fso->getTransX(fso);
  ASSERT_NE(fso->firstTransX(fso, it, 0), nullptr);  // read from position 1
  uint32_t out[2];
  EXPECT_EQ(fso->labelsX(fso, out, it), (uint32_t)'a');
  EXPECT_EQ(out[1], (uint32_t)'x');
  EXPECT_EQ(fso->arrStateX(fso, it), 12u);
  ASSERT_NE(fso->nextTransX(fso, it), nullptr);
  EXPECT_EQ(fso->labelX(fso, it, 1), (uint32_t)'a');
  EXPECT_EQ(fso->nextTransX(fso, it), nullptr);
  // Running off the list also clears the iterator's stored pointer, so a finished walk can be told
  // from the iterator itself.
  EXPECT_EQ(*(void**)it, nullptr);
  // Positions 12 and 19 hold the end mark; 20 and 1000 lie outside the 20 bytes.
  for (uint32_t none : {12u, 19u, 20u, 1000u}) EXPECT_EQ(fso->firstTransX(fso, it, none), nullptr) << none;
  // Band 1 tests input bytes, band 0 output bytes.
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 'a', 1), nullptr);
  EXPECT_EQ(fso->labelX(fso, it, 1), (uint32_t)'x');
  EXPECT_EQ(fso->nextTransLetX(fso, it, 'a', 1), nullptr);
  // Band 0 matches the output 'a' of the second transition, whose input is 'b'; a test on input
  // bytes would have stopped at the first.
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 'a', 0), nullptr);
  EXPECT_EQ(fso->labelX(fso, it, 0), (uint32_t)'b');
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 'x', 0), nullptr);
  EXPECT_EQ(fso->nextTransLetX(fso, it, 'a', 0), it);  // a further match
  EXPECT_EQ(fso->firstTransLetX(fso, it, 0, 'q', 1), nullptr);
  // The arrival fills the 3 bytes at 15 to 17, and three different non-zero bytes show whether one
  // is lost. The value lies outside the array, so the walk must not follow it.
  fso->chgArrStateX(fso, fso->firstTransX(fso, it, 13), 0x010203);
  EXPECT_EQ(fso->arrStateX(fso, it), 0x010203u);
  fso->freeTransX(fso, it);
  fso->releaseFSO(fso, 0);
}

TEST(TrLt113, HandlesArePositionsPlusOne) {
  fsobject* fso = fso_from_tr_lt113(by_hand());
  // The first transition of a non-terminal state at 0 has handle 1, not 0.
  tr_lt113* t = (tr_lt113*)fso->inner;
  t->bytes[0] = 'a';
  // Dropping the 255 moves both transitions down by one, to 0 and 5, and the new end mark goes to
  // 10. Position 12 still holds 254, so the arrivals stay valid.
  memmove(t->bytes, t->bytes + 1, 10);
  t->bytes[10] = 254;
  uint32_t h = fso->firstTrans(fso, 0);
  EXPECT_EQ(h, 1u);
  uint32_t out[2];
  EXPECT_EQ(fso->labels(fso, out, h), (uint32_t)'a');
  EXPECT_EQ(out[1], (uint32_t)'x');
  EXPECT_EQ(fso->arrState(fso, h), 12u);
  h = fso->nextTrans(fso, h);
  // The second transition starts at byte 5, hence handle 5 + 1 = 6.
  EXPECT_EQ(h, 6u);
  EXPECT_EQ(fso->label(fso, h, 0), (uint32_t)'b');
  EXPECT_EQ(fso->nextTrans(fso, h), 0u);
  EXPECT_EQ(fso->firstTransLet(fso, 0, 'b', 1), 6u);
  EXPECT_EQ(fso->nextTransLet(fso, 'b', 1, 6), 0u);
  char buffer[100];
  fso->vlabel(buffer, fso, 6, 1);
  EXPECT_STREQ(buffer, "a");
  EXPECT_EQ(fso->firstTrans(fso, 12), 0u);
  // Handle 0 stands for no transition, so there is no arrival to give.
  EXPECT_EQ(fso->arrState(fso, 0), QB_ABSENT);
  fso->releaseFSO(fso, 0);
}

TEST(TrLt113, NewRecordsHoldNoTransitionsAndAlphabetsAreCachedPerBand) {
  fsobject* fso = fso_from_tr_lt113(new_tr_lt113(8));
  fso_iter* it = fso->getTransX(fso);
  // The bound of 9 takes in position 8, one past the 8 bytes, which must also answer null.
  for (uint32_t s = 0; s < 9; s++) EXPECT_EQ(fso->firstTransX(fso, it, s), nullptr);
  fso->freeTransX(fso, it);
  alph_o* a0 = fso->getAlph(fso, 0);
  alph_o* a1 = fso->getAlph(fso, 1);
  ASSERT_NE(a0, nullptr);
  EXPECT_NE(a0, a1);
  EXPECT_EQ(fso->getAlph(fso, 0), a0);
  EXPECT_EQ(fso->getAlph(fso, 2), nullptr);
  alph_o* mine = new_alph_o_ascii(0);
  fso->setAlph(fso, 5, mine);  // any band but 0 is band 1
  EXPECT_EQ(fso->getAlph(fso, 1), mine);
  fsobject* fresh = fso->init_new_fso(fso);
  // A like object is expected to get a byte array as long as the nb_states field of the source
  // object.
  EXPECT_EQ(((tr_lt113*)fresh->inner)->size, fso->nb_states);
  fresh->releaseFSO(fresh, 0);
  fso->releaseFSO(fso, 0);
}

// Writes the record directly and not through the object's write slot, so offsets in the result
// count from the record's own first word.
std::vector<uint8_t> stored(fsobject* fso) {
  return bytes_written([&](FILE* f) { write_tr_lt113(f, (tr_lt113*)fso->inner); });
}

TEST(TrLt113, StoredFormCountsReachableTransitionsAndRefusesBrokenLists) {
  capture_errors errors;
  word_map words{{"car", 1}, {"cart", 1}, {"dog", 1}};
  fsobject* fso = fixture(words);
  std::vector<uint8_t> good = stored(fso);
  tr_lt113* back = read_from_bytes(good, [](FILE* f) { return read_tr_lt113(f); });
  ASSERT_NE(back, nullptr);
  // The stream has no transition count, so equality here shows that the count made on reading
  // agrees with the builder's.
  EXPECT_EQ(back->nb_transitions, fso->nb_transitions);
  fsobject* again = fso_from_tr_lt113(back);
  EXPECT_EQ(words_of(again), words);
  again->releaseFSO(again, 0);
  // The byte count is the last word before the bytes, so it lies size + 4 from the end of the
  // stream.
  size_t size_at = good.size() - ((tr_lt113*)fso->inner)->size - 4;
  std::vector<uint8_t> far = good;
  // The empty word is not in the list, so position 0 has no 255 and its first arrival takes bytes
  // 2 to 4. Setting byte 3, the middle one, makes the arrival at least 0xFF00 = 65280, far past
  // this small array.
  far[size_at + 4 + 3] = 0xFF;  // the first arrival beyond the bytes
  std::vector<uint8_t> open_list = good;
  open_list.back() = 'q';  // the last list never ends
  std::vector<dict_test::malformed> cases = {
      {"second word 30", dict_test::with_word(good, 4, 30), "Incorrect object type"},
      {"huge size", dict_test::with_word(good, size_at, 0x7FFFFFFF), "Incorrect object type"},
      {"arrival beyond the bytes", far, "Incorrect object type"},
      {"list without its end", open_list, "Incorrect object type"},
      {"cut in the bytes", std::vector<uint8_t>(good.begin(), good.end() - 3), "Incorrect object type"},
      {"cut before the size", std::vector<uint8_t>(good.begin(), good.begin() + size_at + 2), "Incorrect object type"},
  };
  dict_test::expect_refused(cases, [](FILE* f) { return read_tr_lt113(f); });
  fso->releaseFSO(fso, 0);
}

// Words of 8 bytes give the block the alignment an image needs. The size is rounded up and one
// word added: 20 bytes give 27 / 8 + 1 = 4 words.
struct image {
  std::vector<uint64_t> words;
  explicit image(uint64_t bytes) : words((bytes + 7) / 8 + 1) {}
  void* at() { return words.data(); }
};

TEST(TrLt113, ImageMovedElsewhereWalksAlike) {
  word_map words{{"car", 1}, {"cart", 1}, {"dog", 1}};
  fsobject* fso = fixture(words);
  uint64_t size = fso->serializedSize(fso);
  // The object's own record takes the first 544 bytes and the transducer's image follows it.
  EXPECT_EQ(size, 544 + image_size_tr_lt113((tr_lt113*)fso->inner));
  image written(size), moved(size);
  EXPECT_EQ(fso->serialize(fso, written.at()), size);
  memcpy(moved.at(), written.at(), size);
  image_move move = image_move_between(written.at(), moved.at());
  // Overwriting the first block makes a pointer still aimed at it read 0xEE bytes, so a missed
  // relocation shows up in the words.
  memset(written.at(), 0xEE, size);
  // Compared after the rebuilds, to show that they and their releases leave the image as it was;
  // the same image can then be rebuilt again.
  std::vector<uint64_t> untouched = moved.words;
  plmr* region = new_plmr(4096);
  // Null takes the memory from the heap, the other pass from the region; release has to cope with
  // both.
  for (plmr* r : {(plmr*)nullptr, region}) {
    fsobject* back = offset_pointers_fsobject_with_plmr((fsobject*)moved.at(), move.magnitude, move.direction, r);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->owner, -1);
    EXPECT_EQ(words_of(back), words);
    EXPECT_NE(back->getAlph(back, 0), nullptr);
    back->releaseFSO(back, 0);
  }
  EXPECT_EQ(moved.words, untouched);
  capture_errors errors;
  image_range range{moved.at(), (char*)moved.at() + size};
  // The registry's checked rebuild (as of an FSO set's image) reaches it.
  fsobject* checked = offset_pointers_in_range_fsobject((fsobject*)moved.at(), move, region, range);
  ASSERT_NE(checked, nullptr);
  EXPECT_EQ(words_of(checked), words);
  checked->releaseFSO(checked, 0);
  tr_lt113* inner = (tr_lt113*)((char*)moved.at() + 544);
  // The pointers in the image still hold addresses of the first block. Moving this one by 8 puts
  // the bytes where the counts do not place them.
  inner->bytes += 8;
  EXPECT_EQ(fso_from_image_in_range_tr_lt113((fsobject*)moved.at(), move, nullptr, range), nullptr);
  inner->bytes -= 8;
  // With the pointer put back, the size alone is wrong: the bytes would now run past the end of
  // the range.
  inner->size += 64;
  EXPECT_EQ(fso_from_image_in_range_tr_lt113((fsobject*)moved.at(), move, nullptr, range), nullptr);
  EXPECT_EQ(errors.size(), 2u);
  // Objects rebuilt in the region were released above, while their memory still existed.
  free_plmr(region);
  fso->releaseFSO(fso, 0);
}

}  // namespace
