/*
 * Checks the one-band byte automaton through its FSO slots, its stored form and its memory image.
 * The tests start from one small automaton, built in another representation and converted, so the
 * conversion is exercised each time. Iterators then walk and edit the rows, writing and reading
 * back must give identical bytes, and single damaged words or cuts must be refused. Records come
 * back with count 0: the FSO made over one takes the reference, so releasing that FSO ends both.
 */
#include "automata/at_lt14/at_lt14.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/word_list_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"
#include "stream_bytes.h"
#include "test_support.h"

using qbfs_test::words_of;

namespace {

// 0 -a-> 1 -b-> 2 (value 300), 0 -\xC8-> 2; 1 has value 5; 3 has no transition.
at_lt14* sample() {
  // The pairs go in state by state, so the rows become starts 0, 2, 3, 3, 3 with labels a, 200, b.
  // States 2 and 3 have empty rows.
  at_l13* a = init_at_l13(8);
  for (int i = 0; i < 4; i++) add_state_atl13(a);
  add_trans_at_l13(a, 0, 'a', 1);
  add_trans_at_l13(a, 0, 200, 2);
  add_trans_at_l13(a, 1, 'b', 2);
  a->states[1].value = 5;
  a->states[2].value = 300;
  fsobject* f = fso_from_at_l13(a);
  at_lt14* t = fso_to_at_lt14(f);
  f->releaseFSO(f, 0);
  return t;
}

TEST(AtLt14, RowsValuesAndIterators) {
  at_lt14* t = sample();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->starts[4], 3u);  // the last state's row ends at T
  EXPECT_EQ(t->starts[3], 3u);
  fsobject* fso = fso_from_at_lt14(t);
  EXPECT_EQ(words_of(fso), (std::map<std::string, uint32_t>{{"a", 5}, {"ab", 300}, {"\xC8", 300}}));
  fso_iter* it = fso->getTransX(fso);
  std::vector<uint8_t> zero(fso->sizeTransX(fso), 0);
  // State 4 equals the state count, so an out-of-range state must act like an empty row: null,
  // with the iterator left all zero.
  for (uint32_t empty : {2u, 3u, 4u}) {
    EXPECT_EQ(fso->firstTransX(fso, it, empty), nullptr);
    EXPECT_EQ(memcmp(it, zero.data(), zero.size()), 0);
  }
  // Label 200 is the second entry of row 0, so the search has to step over 'a' first.
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 200, 0), nullptr);
  EXPECT_EQ(fso->labelX(fso, it, 0), 200u);  // unsigned
  EXPECT_EQ(fso->nextTransLetX(fso, it, 200, 0), nullptr);
  EXPECT_EQ(memcmp(it, zero.data(), zero.size()), 0);
  // Values and labels change in place.
  ASSERT_NE(fso->firstTransX(fso, it, 1), nullptr);
  // The entry b to 2 becomes c to 3, and giving state 3 the type 8 makes "ac" a word in place of
  // "ab".
  fso->chgLabelX(fso, it, 0, 'c');
  fso->chgArrStateX(fso, it, 3);
  fso->setStateType(fso, 3, 8);
  EXPECT_EQ(words_of(fso), (std::map<std::string, uint32_t>{{"a", 5}, {"ac", 8}, {"\xC8", 300}}));
  // The FSO shares t, so narrowing the record shows through its slots at once: 300 = 256 + 44
  // leaves 44.
  narrow_values_at_lt14(t);
  EXPECT_EQ(t->values, nullptr);
  EXPECT_EQ(fso->stateType(fso, 2), 44u);  // 300 narrowed
  EXPECT_EQ(fso->getAlph(fso, 0)->type, ALPH_BYTES);
  EXPECT_EQ(fso->getAlph(fso, 0), fso->getAlph(fso, 0));
  fso->freeTransX(fso, it);
  fso->releaseFSO(fso, 0);
}

TEST(AtLt14, WithoutValuesEveryStateIsOrdinary) {
  at_lt14* t = sample();
  // The pointer must be cleared after the free, since null is what tells the slots that there are
  // no values. With both value arrays null, setting a type has no effect and each type reads as 0.
  free_mem(t->values);
  t->values = nullptr;
  fsobject* fso = fso_from_at_lt14(t);
  fso->setStateType(fso, 1, 4);
  EXPECT_EQ(fso->stateType(fso, 1), 0u);
  fso->releaseFSO(fso, 0);
}

std::vector<uint8_t> stored(const at_lt14* t) {
  return bytes_written([&](FILE* f) { write_at_lt14(f, t); });
}

TEST(AtLt14, StoredFormBothValueKindsAndMalformedCases) {
  capture_errors errors;
  at_lt14* t = sample();
  // The first pass stores the 32-bit values, the second the byte values left by narrowing.
  for (int narrow = 0; narrow < 2; narrow++) {
    if (narrow) narrow_values_at_lt14(t);
    std::vector<uint8_t> good = stored(t);
    at_lt14* back = read_from_bytes(good, [](FILE* f) { return read_at_lt14(f); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(stored(back), good);
    release_at_lt14(back, 0);
  }
  std::vector<uint8_t> good = stored(t);  // byte values
  size_t props_bytes = bytes_written([&](FILE* f) { write_props_fso(f, t->props); }).size();
  // The counts follow two header words and the props. After them come N, T and the byte flag (12
  // bytes), four value bytes, and the 0 for absent 32-bit values (4 bytes).
  size_t n_at = 8 + props_bytes, starts_at = n_at + 12 + 4 + 4;
  std::vector<dict_test::malformed> cases = {
      {"second word 9995", dict_test::with_word(good, 4, 9995), "Incorrect object type"},
      {"huge state count", dict_test::with_word(good, n_at, 0x7FFFFFFF), "Incorrect object type"},
      {"huge transition count", dict_test::with_word(good, n_at + 4, 0x7FFFFFFF), "Incorrect object type"},
      {"byte flag 2", dict_test::with_word(good, n_at + 8, 2), "Incorrect object type"},
      {"start not 0", dict_test::with_word(good, starts_at, 1), "Incorrect object type"},
      {"falling starts", dict_test::with_word(good, starts_at + 8, 1), "Incorrect object type"},
      {"arrival beyond the states", dict_test::with_word(good, good.size() - 4, 4), "Incorrect object type"},
  };
  // The cuts fall inside the second header word, the state count, the second start and the last
  // arrival.
  for (size_t cut : {(size_t)6, n_at + 2, starts_at + 5, good.size() - 1})
    cases.push_back({"cut at " + std::to_string(cut), std::vector<uint8_t>(good.begin(), good.begin() + cut),
                     "Incorrect object type"});
  dict_test::expect_refused(cases, [](FILE* f) { return read_at_lt14(f); });
  release_at_lt14(t, 0);
}

TEST(AtLt14, ImagesAreWrittenButNotRebuilt) {
  fsobject* fso = fso_from_at_lt14(sample());
  uint64_t size = fso->serializedSize(fso);
  // Words of 64 bits give the 8-byte alignment the image needs, and the extra one covers a size
  // that is not a multiple of 8.
  std::vector<uint64_t> block(size / 8 + 1);
  EXPECT_EQ(fso->serialize(fso, block.data()), size);
  at_lt14* inner = (at_lt14*)((char*)block.data() + 544);
  EXPECT_EQ(inner->nb_transitions, 3u);
  EXPECT_EQ(inner->labels[1], 200u);
  capture_errors errors;
  EXPECT_EQ(offset_pointers_fsobject_with_plmr((fsobject*)block.data(), 0, 1, nullptr), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unknown subobject type");
  fso->releaseFSO(fso, 0);
}

}  // namespace
