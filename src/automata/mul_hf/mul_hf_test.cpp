/*
 * Builds small automata, codes them as mul_hf and checks them through the slots of the fsobject
 * around them. One group walks transitions, types and label searches, another pins down which
 * alphabets may be read or replaced. The stored form is written, read back and then damaged word
 * by word or cut short to see that it is refused. The last test copies a memory image elsewhere,
 * spoils the first copy and rebuilds an object over the second. Error reports are captured and
 * counted, so a change of message or an extra report fails a test.
 */
#include "automata/mul_hf/mul_hf.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/word_list_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/predicted/predicted_int_array.h"
#include "stream_bytes.h"
#include "test_support.h"

using qbfs_test::build_words;
using qbfs_test::words_of;

namespace {

typedef std::map<std::string, uint32_t> word_map;

// Consumes the automaton: it is released even when coding fails, so callers must not touch it
// afterwards.
fsobject* coded(at_l13* a) {
  mul_hf* m = at_l13_to_mul_hf(a);
  release_at_l13(a, 0);
  return m ? fso_from_mul_hf(m) : nullptr;
}

fsobject* coded_words(const word_map& words) { return coded(build_words({words.begin(), words.end()})); }

// Collects label and arrival pairs of band 0 and also checks that a walk that has ended leaves
// every byte of the iterator zero, including for a state that does not exist.
std::vector<std::pair<uint32_t, uint32_t>> transitions(fsobject* f, uint32_t state) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  fso_iter* it = f->getTransX(f);
  for (fso_iter* t = f->firstTransX(f, it, state); t; t = f->nextTransX(f, t))
    out.emplace_back(f->labelX(f, t, 0), f->arrStateX(f, t));
  std::vector<uint8_t> zero(f->sizeTransX(f), 0);
  EXPECT_EQ(memcmp(it, zero.data(), zero.size()), 0);
  f->freeTransX(f, it);
  return out;
}

// The arrivals cover both signs of the coded difference: 0 to 2 is +2, 2 to 1 is -1, 2 to 0 is -2
// and 2 to 3 is +1.
TEST(MulHf, BlocksDecodeTypesLabelsAndArrivalsBothWays) {
  // 0 -a-> 2 -b-> 1 (terminal 9, no transitions), 2 -c-> 0 (backwards), 3 terminal 300 alone.
  at_l13* a = init_at_l13(8);
  for (int i = 0; i < 4; i++) add_state_atl13(a);
  add_trans_at_l13(a, 0, 'a', 2);
  add_trans_at_l13(a, 2, 'b', 1);
  add_trans_at_l13(a, 2, 'c', 0);
  add_trans_at_l13(a, 2, 200, 3);
  a->states[1].value = 9;
  a->states[3].value = 300;
  fsobject* fso = coded(a);
  ASSERT_NE(fso, nullptr);
  mul_hf* m = (mul_hf*)fso->inner;
  EXPECT_EQ(fso->nb_states, 4u);
  EXPECT_EQ(fso->nb_transitions, 4u);
  EXPECT_EQ(m->source_type, 24u);
  EXPECT_EQ(transitions(fso, 0), (std::vector<std::pair<uint32_t, uint32_t>>{{'a', 2}}));
  EXPECT_EQ(transitions(fso, 2), (std::vector<std::pair<uint32_t, uint32_t>>{{'b', 1}, {'c', 0}, {200, 3}}));
  EXPECT_TRUE(transitions(fso, 1).empty());
  // With four states, 4 is the first number out of range.
  EXPECT_TRUE(transitions(fso, 4).empty());
  // Types of states without transitions still decode; 300 takes the integer code.
  EXPECT_EQ(fso->stateType(fso, 1), 9u);
  EXPECT_EQ(fso->stateType(fso, 3), 300u);
  EXPECT_EQ(fso->stateType(fso, 0), 0u);
  // The last block ends at entry N: the total of bits used.
  EXPECT_EQ(get_predicted_int_array(4, m->positions), m->bits->bits_used);
  fso_iter* it = fso->getTransX(fso);
  // The first transition of state 2 is 'b', so finding 'c' needs the search to go on past it.
  ASSERT_NE(fso->firstTransLetX(fso, it, 2, 'c', 0), nullptr);
  EXPECT_EQ(fso->arrStateX(fso, it), 0u);
  // Only label 200 is left after 'c', so the search runs to the end of the block. The cleared
  // iterator can still be used for a new search, as the next line does.
  EXPECT_EQ(fso->nextTransLetX(fso, it, 'c', 0), nullptr);
  EXPECT_EQ(fso->firstTransLetX(fso, it, 2, 'z', 0), nullptr);
  fso->freeTransX(fso, it);
  fso->releaseFSO(fso, 0);
}

// With no transitions there are no labels or arrivals to build codes from, and the form must still
// be written and read back.
TEST(MulHf, OneStateOfOneType) {
  at_l13* a = init_at_l13(1);
  add_state_atl13(a);
  a->states[0].value = 7;
  fsobject* fso = coded(a);
  ASSERT_NE(fso, nullptr);
  EXPECT_EQ(fso->stateType(fso, 0), 7u);
  EXPECT_EQ(words_of(fso), (word_map{{"", 7}}));
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) { write_mul_hf(f, (mul_hf*)fso->inner); });
  mul_hf* back = read_from_bytes(bytes, [](FILE* f) { return read_mul_hf(f); });
  ASSERT_NE(back, nullptr);
  free_mul_hf(back);
  fso->releaseFSO(fso, 0);
}

TEST(MulHf, DefaultAlphabetOncePerObjectAndSetAlphRules) {
  capture_errors errors;
  fsobject* fso = coded_words({{"ab", 1}});
  alph_o* a = fso->getAlph(fso, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->type, ALPH_BYTES);
  // The same pointer shows that the default is made once and then kept.
  EXPECT_EQ(fso->getAlph(fso, 0), a);
  alph_o* other = new_alph_o_ascii(0);
  // Although getAlph has just returned a default, the band has no stored alphabet, so the change
  // is refused.
  fso->setAlph(fso, 0, other);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Cannot change an empty alphabet.");
  // A stored alphabet: the same object is kept quietly, another one refused.
  mul_hf* m = (mul_hf*)fso->inner;
  m->alphs[0] = new_alph_o_ascii(0);
  // The mul_hf releases its alphabets when it is freed, so it needs a reference of its own.
  add_ref_alph_o(m->alphs[0]);
  fso->setAlph(fso, 0, m->alphs[0]);
  EXPECT_EQ(errors.size(), 1u);
  fso->setAlph(fso, 0, other);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].second, "Cannot modify the alphabet in a compressed file.");
  EXPECT_EQ(fso->getAlph(fso, 0), m->alphs[0]);
  // Both attempts to set it were refused, so it still belongs to the test.
  release_alph_o(other, 0);
  fso->releaseFSO(fso, 0);
}

// ---- stored form

std::vector<uint8_t> stored(mul_hf* m) {
  return bytes_written([&](FILE* f) { write_mul_hf(f, m); });
}

TEST(MulHf, StoredFormAndItsMalformedCases) {
  capture_errors errors;
  word_map words{{"car", 3}, {"cart", 7}, {"cat", 1}, {"dog", 2}};
  fsobject* fso = coded_words(words);
  mul_hf* m = (mul_hf*)fso->inner;
  std::vector<uint8_t> good = stored(m);
  mul_hf* back = read_from_bytes(good, [](FILE* f) { return read_mul_hf(f); });
  ASSERT_NE(back, nullptr);
  // Writing the object read back must give the same bytes, not just an equal automaton.
  EXPECT_EQ(stored(back), good);
  fsobject* again = fso_from_mul_hf(back);
  EXPECT_EQ(words_of(again), words);
  again->releaseFSO(again, 0);
  // A wrong first word is reported and the form still loads.
  back = read_from_bytes(dict_test::with_word(good, 0, 28344), [](FILE* f) { return read_mul_hf(f); });
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incorrect file type.");
  free_mul_hf(back);
  // N and T follow D, the props record (its size from the writer) and the reserved word.
  size_t props_bytes = bytes_written([&](FILE* f) { write_props_fso(f, m->props); }).size();
  // The 12 bytes are three words: type code, version and band count. The 4 are the reserved word
  // after the props record.
  size_t states_at = 12 + props_bytes + 4;
  std::vector<dict_test::malformed> cases = {
      {"version 3", dict_test::with_word(good, 4, 3), "Unknown version."},
      {"no bands", dict_test::with_word(good, 8, 0), "Incorrect file type."},
      {"huge band count", dict_test::with_word(good, 8, 0x40000000), "Incorrect file type."},
      {"more states than positions", dict_test::with_word(good, states_at, m->nb_states + 50), "Incorrect file type."},
      {"cut in the alphabets", std::vector<uint8_t>(good.begin(), good.end() - 2), "Incorrect file type."},
  };
  // Drops the report of the wrong first word, so that the malformed cases start from an empty
  // list.
  errors.clear();
  dict_test::expect_refused(cases, [](FILE* f) { return read_mul_hf(f); });
  // Cut anywhere inside the codes: none, whoever reports it.
  for (size_t cut = states_at + 8; cut < good.size(); cut += 7) {
    // A fresh capture for each cut, so each one must bring a report of its own.
    capture_errors quiet;
    std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
    EXPECT_EQ(read_from_bytes(bytes, [](FILE* f) { return read_mul_hf(f); }), nullptr) << cut;
    EXPECT_FALSE(quiet.empty());
  }
  fso->releaseFSO(fso, 0);
}

// ---- memory images

struct image {
  // Words of 64 bits keep the image aligned for the pointers in it. A size of 20 bytes gives 3
  // words and one spare.
  std::vector<uint64_t> words;
  explicit image(uint64_t bytes) : words((bytes + 7) / 8 + 1) {}
  void* at() { return words.data(); }
};

TEST(MulHf, ImageMovedElsewhereWalksAlike) {
  // Few arrival differences: an alpha code, which has an image form.
  word_map words{{"ab", 1}, {"b", 2}};
  fsobject* fso = coded_words(words);
  mul_hf* m = (mul_hf*)fso->inner;
  // A code without a serialize slot has no image form, so the words above must keep leading to one
  // that has it.
  ASSERT_NE(m->arrival_code->serialize, nullptr) << m->arrival_code->type;
  uint64_t size = fso->serializedSize(fso);
  image written(size), moved(size);
  ASSERT_EQ(fso->serialize(fso, written.at()), size);
  memcpy(moved.at(), written.at(), size);
  image_move move = image_move_between(written.at(), moved.at());
  // Any pointer still aimed at the old place would now read junk, so the walk below succeeds only
  // if all it uses was moved.
  memset(written.at(), 0xEE, size);
  std::vector<uint64_t> untouched = moved.words;
  fsobject* back = offset_pointers_fsobject_with_plmr((fsobject*)moved.at(), move.magnitude, move.direction, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->owner, -1);
  EXPECT_EQ(back->nb_states, m->nb_states);
  EXPECT_EQ(words_of(back), words);
  back->releaseFSO(back, 0);
  // Rebuilding, walking and releasing must leave the image as it was, which also lets the same
  // bytes be rebuilt again below.
  EXPECT_EQ(moved.words, untouched);
  image_range range{moved.at(), (char*)moved.at() + size};
  // The registry's checked rebuild (as of an FSO set's image) reaches it.
  fsobject* checked = offset_pointers_in_range_fsobject((fsobject*)moved.at(), move, nullptr, range);
  ASSERT_NE(checked, nullptr);
  checked->releaseFSO(checked, 0);
  capture_errors errors;
  // The inner object follows the fsobject record in the image, here at byte 544.
  mul_hf* inner = (mul_hf*)((char*)moved.at() + 544);
  // The shifted pointer no longer meets the start of the code, and the checked rebuild must refuse
  // it with a single report.
  inner->arrival_code = (code_o*)((char*)inner->arrival_code + 8);
  EXPECT_EQ(offset_pointers_fso_in_range_mul_hf((fsobject*)moved.at(), move, range), nullptr);
  EXPECT_EQ(errors.size(), 1u);
  fso->releaseFSO(fso, 0);
}

}  // namespace
