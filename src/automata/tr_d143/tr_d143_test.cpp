/*
 * Checks the tables that tr_l143_to_tr_d143 and order_fso_tr_d143 build, by looking texts up,
 * reading cells, walking them through the fsobject slots, storing and reloading them, and moving
 * their memory images. A typical test builds a small source automaton, converts it, compares sums
 * and stored values, then releases both. The int_array filled by a conversion gives the base of a
 * source state, which is how a test finds that state's cells. Where a call must fail, a
 * capture_errors object is created first, so that the message can be read afterwards.
 */
#include "automata/tr_d143/tr_d143.h"

#include <gtest/gtest.h>
#include <string.h>

#include "counting_hooks.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alp_int/alp_num.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_l143/transducer_test_util.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "scratch_dir.h"

using namespace transducer_test;

namespace {

// Stands both for the sum of a text whose path breaks and for the map entry of a state that was
// pruned away.
constexpr uint32_t ABSENT = 100000000;

void release(fsobject* f) {
  if (f) f->releaseFSO(f, 0);
}

// Sum and stored value of text (value 77 when none was stored).
std::pair<uint32_t, uint32_t> lookup(const tr_d143* d, const char* text) {
  // No word in these tests has the value 77, so finding it afterwards shows that the call left the
  // variable alone. The sum must be read together with it: a mere prefix also has a sum.
  uint32_t value = 77;
  uint32_t sum = sum_string_tr_d143(&value, text, d);
  return {sum, value};
}

// The transducer is released before the table is returned, so every later lookup also shows that
// the table does not lean on its source.
tr_d143* convert(const std::vector<std::string>& words, int_array* map = nullptr, uint32_t wide = 0) {
  tr_l143* t = numbering(words);
  tr_d143* d = tr_l143_to_tr_d143(t, map, wide);
  release_tr_l143(t, 0);
  return d;
}

// Every cell of two tables alike.
void expect_same_cells(const tr_d143* a, const tr_d143* b) {
  // Has to stop the check here: the memcmp calls below read a->n cells from both tables and would
  // run past the shorter one.
  ASSERT_EQ(a->n, b->n);
  EXPECT_EQ(a->filler, b->filler);
  EXPECT_EQ(a->final_marker, b->final_marker);
  EXPECT_EQ(a->nb_states, b->nb_states);
  EXPECT_EQ(a->nb_transitions, b->nb_transitions);
  EXPECT_EQ(a->next_wide != nullptr, b->next_wide != nullptr);
  EXPECT_EQ(memcmp(a->check, b->check, a->n), 0);
  EXPECT_EQ(memcmp(a->outputs, b->outputs, 4 * (size_t)a->n), 0);
  // Goes through next_tr_d143 because a difference in entry width was merely recorded above, and
  // arrays of 16-bit and 32-bit entries cannot be compared byte by byte.
  for (uint32_t i = 0; i < a->n; i++) ASSERT_EQ(next_tr_d143(a, i), next_tr_d143(b, i)) << i;
}

TEST(TrD143, TwoWordsTable) {
  tr_l143* t = numbering({"a", "b"});
  uint32_t states = t->nb_states;
  int_array* map = new_int_array(1);
  tr_d143* d = tr_l143_to_tr_d143(t, map, 0);
  ASSERT_NE(d, nullptr);
  // The source was not known to be accessible: a pruned copy was converted, t kept.
  EXPECT_EQ(t->nb_states, states);
  // The labels are 'a' and 'b', so the two smallest unused bytes, 0 and 1, become the markers.
  EXPECT_EQ(d->filler, 0u);
  EXPECT_EQ(d->final_marker, 1u);
  EXPECT_EQ(get_int_array(map, 0), 0);
  // The root has base 0, so its cell for a byte has that byte's own number: 97 for 'a'. Cell 'c'
  // is empty and holds the filler, 0.
  EXPECT_EQ(d->check['a'], 'a');
  EXPECT_EQ(d->check['b'], 'b');
  EXPECT_EQ(d->check['c'], 0);
  EXPECT_NE(d->next_narrow, nullptr);
  EXPECT_EQ(lookup(d, "a"), std::make_pair(0u, 1u));
  EXPECT_EQ(lookup(d, "b"), std::make_pair(1u, 1u));
  EXPECT_EQ(lookup(d, "c"), std::make_pair(ABSENT, 77u));
  // The empty text stays at the root: its path is not broken, so the sum is 0, but the root is not
  // terminal and no value is stored.
  EXPECT_EQ(lookup(d, ""), std::make_pair(0u, 77u));
  EXPECT_EQ(lookup(d, "\x01"), std::make_pair(ABSENT, 77u));  // the final marker breaks the path
  EXPECT_EQ(d->nb_states, 3u);
  EXPECT_EQ(d->nb_transitions, 2u);
  free_array(map);
  release_tr_d143(d, 0);
  release_tr_l143(t, 0);
}

TEST(TrD143, PrefixesSumWithoutAValueAndMarkersBreakPaths) {
  // Words over bytes 0 and 1 push the markers to 2 and 3.
  tr_d143* d = convert({std::string("\x01x", 2), std::string("\x01yz", 3), std::string(1, '\0')});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->filler, 2u);
  EXPECT_EQ(d->final_marker, 3u);
  // The word made of one zero byte sorts first and takes rank 0, which leaves 1 and 2 for these
  // two. It cannot be looked up here itself, since a zero byte ends a C string.
  EXPECT_EQ(lookup(d, "\x01x"), std::make_pair(1u, 1u));
  EXPECT_EQ(lookup(d, "\x01yz"), std::make_pair(2u, 1u));
  EXPECT_EQ(lookup(d, "\x01y"), std::make_pair(2u, 77u));  // a prefix only
  // Empty cells hold the filler: a filler byte must not pass for a transition.
  EXPECT_EQ(lookup(d, "\x02"), std::make_pair(ABSENT, 77u));
  EXPECT_EQ(lookup(d, "\x01\x03"), std::make_pair(ABSENT, 77u));
  uint32_t sum = 0, value = 0;
  // Unlike the sum, which a prefix also gets, acceptance needs the path to end in a terminal
  // state.
  EXPECT_FALSE(accepts_tr_d143(&sum, &value, "\x01y", d));
  EXPECT_TRUE(accepts_tr_d143(&sum, &value, "\x01yz", d));
  EXPECT_EQ(sum, 2u);
  release_tr_d143(d, 0);
}

TEST(TrD143, PrunedStatesMapToNothing) {
  tr_l143* t = numbering({"ab"});
  // State 3 reached from nowhere; the flags say the source is clean and accessible,
  // then they do not.
  add_state_tr_l143(t);
  // State 3 leads to state 0 but nothing leads to it, so it is useless for lookups while still
  // counting as a state of the source.
  add_trans_tr_l143(t, 3, 'z', 0, 0);
  for (uint8_t trimmed : {FSO_YES, FSO_UNKNOWN}) {
    // The accessible flag is the same in both rounds, so the different outcome comes from trimmed
    // alone: with FSO_YES the four states are converted as they stand, with FSO_UNKNOWN state 3 is
    // dropped first.
    t->props->trimmed = trimmed;
    t->props->accessible = FSO_YES;
    int_array* map = new_int_array(1);
    tr_d143* d = tr_l143_to_tr_d143(t, map, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nb_states, trimmed == FSO_YES ? 4u : 3u);
    EXPECT_EQ(lookup(d, "ab"), std::make_pair(0u, 1u));
    // Both sides are truth values: the map entry must be ABSENT in the round that prunes and a
    // real base in the other.
    EXPECT_EQ((uint32_t)get_int_array(map, 3) == ABSENT, trimmed != FSO_YES);
    EXPECT_EQ(get_int_array(map, 0), 0);
    EXPECT_EQ(t->nb_states, 4u);
    free_array(map);
    release_tr_d143(d, 0);
  }
  release_tr_l143(t, 0);
}

TEST(TrD143, WideEntriesForLargeTablesAndLargeValues) {
  // A terminal value of 70000 does not fit 16 bits.
  tr_l143* t = numbering({"ab"});
  // State 2 ends the word. Its value is kept in the next entry of its final-marker cell, so one
  // value above 65535 makes the whole array wide, however few cells there are.
  t->states[2]->value = 70000;
  tr_d143* d = tr_l143_to_tr_d143(t, nullptr, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->next_wide, nullptr);
  EXPECT_EQ(lookup(d, "ab"), std::make_pair(0u, 70000u));
  release_tr_d143(d, 0);
  // Asked for.
  t->states[2]->value = 1;
  // With the value back at 1 and so small a table, the last argument is the one reason left for
  // wide entries.
  d = tr_l143_to_tr_d143(t, nullptr, 1);
  EXPECT_NE(d->next_wide, nullptr);
  release_tr_d143(d, 0);
  release_tr_l143(t, 0);
  // A chain of 70000 states needs more than 65535 cells.
  tr_l143* chain = init_tr_l143(16);
  // The bound is inclusive: 70000 transitions in a row join 70001 states, numbered 0 to 70000.
  for (uint32_t s = 0; s <= 70000; s++) add_state_tr_l143(chain);
  for (uint32_t s = 0; s < 70000; s++) add_trans_tr_l143(chain, s, 'a', 1, s + 1);
  chain->states[70000]->value = 1;
  // Both flags are true of this chain, since each state is reached from state 0 and leads on to
  // the terminal one.
  chain->props->trimmed = chain->props->accessible = FSO_YES;
  d = tr_l143_to_tr_d143(chain, nullptr, 0);
  ASSERT_NE(d, nullptr);
  // Bases are distinct, so 70001 states put the highest at 70000 or more, and the table has at
  // least 70256 cells.
  EXPECT_GT(d->n, 65535u);
  EXPECT_NE(d->next_wide, nullptr);
  EXPECT_EQ(lookup(d, std::string(70000, 'a').c_str()), std::make_pair(70000u, 1u));
  release_tr_d143(d, 0);
  release_tr_l143(chain, 0);
}

TEST(TrD143, TooFewUnusedBytesGiveNothing) {
  tr_l143* t = init_tr_l143(4);
  add_state_tr_l143(t);
  add_state_tr_l143(t);
  t->states[1]->value = 1;
  // Labels 1 to 255 leave byte 0 as the one free value. It would serve as filler, but nothing
  // remains for the final marker, so choose_markers returns false.
  for (uint32_t b = 1; b < 256; b++) add_trans_tr_l143(t, 0, b, 0, 1);
  t->props->trimmed = t->props->accessible = FSO_YES;
  capture_errors errors;
  EXPECT_EQ(tr_l143_to_tr_d143(t, nullptr, 0), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("The input automaton should have at least one ASCII "
                                                     "character not used.")));
  // From here t is released through fso and gets no release of its own.
  fsobject* fso = fso_from_tr_l143(t);
  // Drops the first conversion's message, so that the count below concerns the second call alone.
  errors.clear();
  EXPECT_EQ(order_fso_tr_d143(fso, nullptr, 0), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "The input FSOBJECT must have at least one unused ASCII character.");
  release(fso);
}

TEST(TrD143, NumberingAnyDeterministicObject) {
  // The words are given out of byte order and with values of their own, so a lookup that mixed up
  // insertion order, rank and value would show: "abc" comes last here, has rank 0 and value 9.
  std::vector<std::pair<std::string, uint32_t>> words = {{"cab", 4}, {"c", 2}, {"ca", 1}, {"b", 3}, {"abc", 9}};
  at_l13* a = qbfs_test::build_words(words);
  fsobject* fso = fso_from_at_l13(a);
  int_array* map = new_int_array(1);
  tr_d143* d = order_fso_tr_d143(fso, map, 0);
  ASSERT_NE(d, nullptr);
  // Ranks in byte order, each word's own value kept.
  EXPECT_EQ(lookup(d, "abc"), std::make_pair(0u, 9u));
  EXPECT_EQ(lookup(d, "b"), std::make_pair(1u, 3u));
  EXPECT_EQ(lookup(d, "c"), std::make_pair(2u, 2u));
  EXPECT_EQ(lookup(d, "ca"), std::make_pair(3u, 1u));
  EXPECT_EQ(lookup(d, "cab"), std::make_pair(4u, 4u));
  EXPECT_EQ(d->nb_states, a->nb_states);
  EXPECT_EQ(d->props->output_space, 1u);
  EXPECT_EQ(d->props->subsequential[0], FSO_YES);
  EXPECT_EQ(d->props->functional, FSO_YES);
  for (uint32_t s = 0; s < a->nb_states; s++) {
    uint32_t base = (uint32_t)get_int_array(map, s);
    // The marker can stand in this cell for no other state, since that would need the same base.
    // Finding it there is therefore the exact test for a terminal state.
    EXPECT_EQ(d->check[base + d->final_marker] == d->final_marker, a->states[s].value != 0) << s;
  }
  free_array(map);
  release_tr_d143(d, 0);
  // A cycle cannot be numbered.
  add_trans_at_l13(a, 1, 'x', 0);
  capture_errors errors;
  EXPECT_EQ(order_fso_tr_d143(fso, nullptr, 0), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  release(fso);
}

TEST(TrD143, EmptyCellsOfANumberingHoldTheFiller) {
  // Byte 0 is a label: a zero in an empty cell would read as a transition on it.
  at_l13* a = qbfs_test::build_words({{std::string("\0x", 2), 1}, {"y", 2}});
  fsobject* fso = fso_from_at_l13(a);
  int_array* map = new_int_array(1);
  tr_d143* d = order_fso_tr_d143(fso, map, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->filler, 1u);
  EXPECT_EQ(d->final_marker, 2u);
  fsobject* table = fso_from_tr_d143(d);
  fso_iter* it = table->getTransX(table);
  for (uint32_t s = 1; s < a->nb_states; s++) {
    uint32_t base = (uint32_t)get_int_array(map, s), count = 0;
    for (fso_iter* t = table->firstTransX(table, it, base); t; t = table->nextTransX(table, t)) count++;
    // The expected count comes from the source's own transition list. With zeros in empty cells, a
    // state whose cell base + 0 is empty would show one transition too many, on byte 0.
    uint32_t expected = 0;
    for (at_l13_trans* t = a->states[s].first; t; t = t->next) expected++;
    EXPECT_EQ(count, expected) << s;
  }
  table->freeTransX(table, it);
  release(table);
  free_array(map);
  release(fso);
}

TEST(TrD143, LabelsBeyondABytesHaveNoCellButCount) {
  // A path 300, 97 (a), with 300 having no cell: the table starts with nothing at base 0.
  alph_o* symbols = init_alp_dic_d143(new_alp_dic_d143(40));
  // Symbols are added in number order with "a" in place 97, so that its symbol number is also its
  // byte.
  for (uint32_t id = 1; id <= 300; id++) symbols->add(symbols, id == 'a' ? "a" : ("s" + std::to_string(id)).c_str());
  fsobject* path = new_tuple_view_fso(nullptr, "s300 a", ' ', ' ', 1, &symbols);
  ASSERT_NE(path, nullptr);
  int_array* map = new_int_array(1);
  tr_d143* d = order_fso_tr_d143(path, map, 0);
  ASSERT_NE(d, nullptr);
  // Label 300 leaves the root without any cell, so 'a' breaks at once there; it is found from the
  // second state, whose base comes from the map.
  EXPECT_EQ(lookup(d, "a"), std::make_pair(ABSENT, 77u));
  fsobject* fso = fso_from_tr_d143(d);
  fso_iter* it = fso->getTransX(fso);
  EXPECT_EQ(fso->firstTransX(fso, it, 0), nullptr);
  uint32_t second = (uint32_t)get_int_array(map, 1);
  ASSERT_NE(fso->firstTransX(fso, it, second), nullptr);
  EXPECT_EQ(fso->labelX(fso, it, 0), (uint32_t)'a');
  EXPECT_EQ(fso->arrStateX(fso, it), (uint32_t)get_int_array(map, 2));
  EXPECT_EQ(fso->stateType(fso, (uint32_t)get_int_array(map, 2)), 1u);
  fso->freeTransX(fso, it);
  release(fso);
  free_array(map);
  path->destroy(path);
  release_alph_o(symbols, 0);
}

TEST(TrD143, FsoSlotsWalkTheTable) {
  tr_d143* d = convert({"ab", "ac", "b"});
  fsobject* fso = fso_from_tr_d143(d);
  EXPECT_EQ(fso->spaceDim(fso), 2u);
  EXPECT_EQ(fso->statesContiguous(fso), 0u);
  EXPECT_EQ(fso->isDirectBand(fso, 0), 1u);
  EXPECT_EQ(fso->isDirectBand(fso, 1), 0u);
  EXPECT_EQ(fso->sizeTransX(fso), 12u);
  EXPECT_EQ(fso->getAlph(fso, 1)->type, ALPH_BYTES);
  EXPECT_EQ(fso->addTrans, nullptr);
  EXPECT_EQ(fso->setAlph, nullptr);
  fso_iter* it = fso->getTransX(fso);
  std::vector<std::pair<uint32_t, uint32_t>> root;
  for (fso_iter* t = fso->firstTransX(fso, it, 0); t; t = fso->nextTransX(fso, t)) {
    uint32_t labels[2];
    EXPECT_EQ(fso->labelsX(fso, labels, t), labels[0]);
    root.push_back({labels[0], labels[1]});
  }
  // The output on 'b' is 2 because "ab" and "ac" come before "b".
  EXPECT_EQ(root, (std::vector<std::pair<uint32_t, uint32_t>>{{'a', 0}, {'b', 2}}));
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 'b', 1), nullptr);
  EXPECT_EQ(fso->labelX(fso, it, 1), 2u);
  // The object has two tapes, 0 for the byte and 1 for the output, so tape 2 reads as 0.
  EXPECT_EQ(fso->labelX(fso, it, 2), 0u);
  EXPECT_EQ(fso->stateType(fso, fso->arrStateX(fso, it)), 1u);
  // A state has a single cell for a byte, so there is never a second transition on 'b'.
  EXPECT_EQ(fso->nextTransLetX(fso, it, 'b', 0), nullptr);
  EXPECT_EQ(fso->firstTransLetX(fso, it, 0, 1000, 0), nullptr);
  // The root's cell for the filler is empty and so holds that very byte. Comparing the check byte
  // alone would report a transition here.
  EXPECT_EQ(fso->firstTransLetX(fso, it, 0, d->filler, 0), nullptr);
  // A state number that is no base inside the table meets nothing.
  EXPECT_EQ(fso->firstTransX(fso, it, d->n), nullptr);
  EXPECT_EQ(fso->stateType(fso, d->n), 0u);
  fso->freeTransX(fso, it);
  // The registry's path: the container carries the counts and the table.
  scratch_dir dir;
  save_fso(dir.file("d.fso").c_str(), fso);
  fsobject* back = load_fsobject(dir.file("d.fso").c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->fso_type_code, FSO_TR_D143);
  EXPECT_EQ(back->nb_states, fso->nb_states);
  expect_same_cells((tr_d143*)back->inner, d);
  // A fresh object made from a loaded one has the type but not the cells.
  fsobject* fresh = back->init_new_fso(back);
  EXPECT_EQ(((tr_d143*)fresh->inner)->n, 0u);
  release(fresh);
  release(back);
  release(fso);
}

// ---- stored form

std::vector<uint8_t> stored(const tr_d143* d) {
  return bytes_written([&](FILE* f) { write_tr_d143(f, d); });
}

tr_d143* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_tr_d143(f); });
}

TEST(TrD143, StoredFormKeepsEveryCell) {
  for (uint32_t wide : {0u, 1u}) {
    tr_d143* d = convert({"one", "two", "three"}, nullptr, wide);
    std::vector<uint8_t> bytes = stored(d);
    // The form opens with two words, the type code and the version; the malformed cases of the
    // next test overwrite them at bytes 0 and 4.
    EXPECT_EQ(le_word_at(bytes, 0), 164u);
    EXPECT_EQ(le_word_at(bytes, 1), 1u);
    tr_d143* back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    expect_same_cells(back, d);
    EXPECT_EQ(stored(back), bytes);
    release_tr_d143(back, 0);
    release_tr_d143(d, 0);
  }
}

TEST(TrD143, MalformedStoredFormsGiveNothing) {
  tr_d143* d = convert({"ab", "b"});
  std::vector<uint8_t> good = stored(d);
  expect_every_cut_refused<tr_d143>(
      good, [](FILE* f) { return read_tr_d143(f); }, [](tr_d143* r) { release_tr_d143(r, 0); }, "");
  // The properties are written alone to measure them, which keeps the offsets below right if their
  // stored length changes.
  size_t props_bytes = bytes_written([&](FILE* f) { write_props_fso(f, d->props); }).size();
  size_t words = 8 + props_bytes;  // filler, final marker, states, transitions, n
  // Five words take 20 bytes. Then come n check bytes and 4 * n bytes of outputs, hence 5 * n, and
  // after them a word that precedes the next entries.
  size_t cells = words + 20, kind = cells + 5 * (size_t)d->n;
  auto patched = [&](size_t at, uint32_t value) { return patched_word(good, at, value); };
  // A transition cell leading past the last base: the root's cell for 'a'.
  std::vector<uint8_t> far = good;
  // Entries are 16-bit here: past the 4-byte word, cell 97 lies 194 bytes further on. Setting both
  // bytes to 0xFF gives 65535 in either byte order.
  uint32_t at_a = (uint32_t)(kind + 4 + 2 * 'a');
  far[at_a] = far[at_a + 1] = 0xFF;
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"first word 106", patched(0, 106), "Unknown data type."},
      {"version 2", patched(4, 2), "Unknown version"},
      {"filler 256", patched(words, 256), "Unknown data type."},
      {"final marker 300", patched(words + 4, 300), "Unknown data type."},
      {"255 cells", patched(words + 16, 255), "Unknown data type."},
      {"a billion cells", patched(words + 16, 1000000000), "Unknown data type."},
      {"next past the bases", far, "Unknown data type."},
  };
  for (auto& c : cases) {
    // Opened anew for each case, so that the largest allocation seen belongs to this read. A claim
    // of a billion cells has to be refused before its arrays are requested.
    counting_hooks_scope hooks;
    capture_errors errors;
    EXPECT_EQ(read_back(c.bytes), nullptr) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message))) << c.name;
    // Nothing is allocated for what the stream does not hold.
    EXPECT_LT(counting_hooks::largest, 1u << 20) << c.name;
  }
  release_tr_d143(d, 0);
}

// ---- memory images

struct image {
  std::vector<uint64_t> words;
  // Storage in 64-bit words keeps the image aligned for the pointers in it. The size is rounded up
  // with one word to spare: 544 bytes take 69 words.
  explicit image(uint64_t bytes) : words((bytes + 7) / 8 + 1) {}
  void* at() { return words.data(); }
};

TEST(TrD143, ImageRelocatedElsewhereLooksUpAlike) {
  tr_d143* d = convert({"car", "cart", "cat", "dog"});
  fsobject* fso = fso_from_tr_d143(d);
  uint64_t size = fso->serializedSize(fso);
  // The object's part takes the first 544 bytes and the table's record follows, which is where the
  // end of this test finds it.
  EXPECT_EQ(size, 544 + image_size_tr_d143(d));
  image written(size), moved(size);
  EXPECT_EQ(fso->serialize(fso, written.at()), size);
  memcpy(moved.at(), written.at(), size);
  // The copied pointers still hold addresses in written; move is the distance that turns them into
  // addresses in moved.
  image_move move = image_move_between(written.at(), moved.at());
  memset(written.at(), 0xEE, size);  // the old place means nothing any more
  plmr* region = new_plmr(4096);
  // The same image is relocated in both rounds and again below, so a call must leave the image's
  // own pointers as they were, or the next one would shift them twice.
  for (plmr* r : {(plmr*)nullptr, region}) {
    fsobject* back = offset_pointers_fsobject_with_plmr((fsobject*)moved.at(), move.magnitude, move.direction, r);
    ASSERT_NE(back, nullptr);
    // An owner of -1 marks a record that does not own the image: releasing back must leave those
    // bytes in place for the next round.
    EXPECT_EQ(back->owner, -1);
    EXPECT_EQ(back->nb_states, 0u);
    tr_d143* t = (tr_d143*)back->inner;
    EXPECT_EQ(t->owner, -1);
    // "ca" is a prefix and "cow" breaks off, so lookups that store no value are compared too.
    for (const char* w : {"car", "cart", "cat", "dog", "ca", "cow"}) EXPECT_EQ(lookup(t, w), lookup(d, w)) << w;
    EXPECT_EQ(back->getAlph(back, 0)->type, ALPH_BYTES);
    release(back);
  }
  // Checked against the mapping: a moved pointer outside it is refused.
  image_range range{moved.at(), (char*)moved.at() + size};
  fsobject* checked = fso_from_image_in_range_tr_d143((fsobject*)moved.at(), move, nullptr, range);
  ASSERT_NE(checked, nullptr);
  release(checked);
  tr_d143* inner = (tr_d143*)((char*)moved.at() + 544);
  // The field still holds its unmoved address, which lay within size bytes of the start. Two sizes
  // more puts the relocated pointer past the end of range.
  inner->check = (uint8_t*)((char*)inner->check + 2 * size);
  capture_errors errors;
  EXPECT_EQ(fso_from_image_in_range_tr_d143((fsobject*)moved.at(), move, nullptr, range), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unknown data type.");
  // The region goes after the objects that were made with it.
  free_plmr(region);
  release(fso);
}

}  // namespace
