/*
 * Exercises at_l44 automata at three levels: direct calls on the structure, the function slots of
 * an fsobject wrapped around it, and the numbered entry table a host uses. Small automata are
 * built by hand, then their ordered transition lists, stored bytes, printed text or reports are
 * compared with exact expectations. Once fso_from_at_l44 has wrapped an automaton, releasing the
 * wrapper releases the automaton too, so such tests do not call release_at_l44 on it. Alphabets
 * are counted: a test holds its own reference and drops it last, often after checking that the
 * count is back to 1.
 */
#include "automata/at_l44/at_l44.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "containers/pool/block_pool.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_l143/transducer_test_util.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using transducer_test::expect_every_cut_refused;
using transducer_test::patched_word;

namespace {

// Ends the label arrays given to add_path_tree_at_l44, which walks until it meets this value, so
// an array without it would be read past its end.
constexpr uint32_t END = 100000001;
typedef std::vector<std::pair<uint32_t, uint32_t>> pairs;

// Comparing two such results shows in one step that a call changed nothing that is stored, or that
// a round trip kept it.
std::vector<uint8_t> stored(at_l44* a) {
  return bytes_written([&](FILE* f) { write_at_l44(f, a); });
}

at_l44* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_at_l44(f); });
}

// (label, arrival) of state's list in order.
pairs list_of(at_l44* a, uint32_t state) {
  pairs out;
  for (at_l44_trans* t = a->states[state].first; t; t = t->next) out.push_back({t->label, t->arrival});
  return out;
}

// An at_l44 with n states and the transitions (from, label, to).
at_l44* automaton(uint32_t n, const std::vector<std::vector<uint32_t>>& trans) {
  // States must come before transitions, since a transition from a state that does not exist is
  // refused. The starting capacity of 4 shows up again in the display test.
  at_l44* a = init_at_l44(4);
  for (uint32_t i = 0; i < n; i++) add_state_at_l44(a);
  for (const auto& t : trans) add_trans_at_l44(a, t[0], t[1], t[2]);
  return a;
}

alph_o* dictionary() {
  alph_o* d = init_alph_o_from_type(ALPH_DICTIONARY);
  add_ref_alph_o(d);
  return d;
}

std::string printed(at_l44* a, uint32_t detail) {
  FILE* f = tmpfile();
  print_at_l44(f, a, detail);
  // The same stream is written and then read, so it has to go back to its start in between.
  rewind(f);
  std::string s = read_rest(f);
  fclose(f);
  return s;
}

TEST(AtL44, LabelsKeepUnsignedOrderAndEqualsTheirInsertionOrder) {
  // 3000000000 lies above the signed 32-bit range, so a signed comparison would put it before 1.
  // The two arrivals under label 1, and the two under 3000000000, must stay in the order they were
  // added.
  at_l44* a = automaton(4, {{0, 3000000000u, 1}, {0, 1, 2}, {0, 3000000000u, 3}, {0, 1, 3}, {0, 0x7fffffff, 1}});
  EXPECT_EQ(list_of(a, 0), (pairs{{1, 2}, {1, 3}, {0x7fffffff, 1}, {3000000000u, 1}, {3000000000u, 3}}));
  EXPECT_EQ(a->nb_transitions, 5u);
  EXPECT_EQ(add_trans_at_l44(a, 4, 1, 0), nullptr);

  // Relabelled out of order through the FSO, sortTrans orders them unsigned again.
  fsobject* f = fso_from_at_l44(a);
  fso_iter* it = f->getTransX(f);
  ASSERT_NE(f->firstTransX(f, it, 0), nullptr);
  // The iterator stands on (1, 2), the first node. With label 4000000000 it is out of place at the
  // front until sortTrans moves it to the end.
  f->chgLabelX(f, it, 0, 4000000000u);
  f->sortTrans(f);
  EXPECT_EQ(list_of(a, 0), (pairs{{1, 3}, {0x7fffffff, 1}, {3000000000u, 1}, {3000000000u, 3}, {4000000000u, 2}}));
  // The last node is kept in step: a larger label still goes at the end.
  add_trans_at_l44(a, 0, 4000000001u, 0);
  EXPECT_EQ(list_of(a, 0).back(), (std::pair<uint32_t, uint32_t>{4000000001u, 0}));
  f->freeTransX(f, it);
  f->releaseFSO(f, 0);
}

TEST(AtL44, StatesGrowByDoubling) {
  at_l44* a = init_at_l44(0);
  EXPECT_EQ(add_state_at_l44(a), 1u);
  // A requested capacity of 0 becomes 10 at the first state. Capacity is kept above the state
  // count, so the tenth state, not the eleventh, brings the step to 20.
  EXPECT_EQ(a->capacity, 10u);
  for (uint32_t i = 1; i < 9; i++) add_state_at_l44(a);
  EXPECT_EQ(a->capacity, 10u);
  EXPECT_EQ(add_state_at_l44(a), 10u);
  EXPECT_EQ(a->capacity, 20u);
  for (uint32_t i = 10; i < 100000; i++) ASSERT_EQ(add_state_at_l44(a), i + 1);
  // Doubling from 10 gives 81920 after 13 steps, too few for 100000 states, and 163840 after 14.
  EXPECT_EQ(a->capacity, 163840u);
  // A state in grown memory must start with value 0 and no list, because path building reads both
  // before anything is written there.
  EXPECT_EQ(a->states[99999].value, 0u);
  EXPECT_EQ(a->states[99999].first, nullptr);
  release_at_l44(a, 0);
}

TEST(AtL44, PathsAddTreesAndKeepTheFirstValue) {
  at_l44* a = init_at_l44(4);
  add_state_at_l44(a);
  uint32_t path[] = {7, 9, END};
  // Makes states 1 and 2 behind state 0 and puts value 3 on state 2.
  add_path_tree_at_l44(a, 0, path, 3);
  EXPECT_EQ(a->nb_states, 3u);
  std::vector<uint8_t> before = stored(a);
  {
    capture_errors errors;
    add_path_tree_at_l44(a, 0, path, 3);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(stored(a), before);
    // The same path with another value is reported once, and the stored bytes prove that value 3
    // survived.
    add_path_tree_at_l44(a, 0, path, 4);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("The automaton already contains a path labeled 7, but the "
                                                        "number associated to the terminal number (3) is "
                                                        "incompatible with the new one (4).")));
    EXPECT_EQ(stored(a), before);
  }
  uint32_t longer[] = {7, 9, 11, END}, empty[] = {END};
  // Shares 7 and 9 with the first path, so only state 3 is new. The empty path after it is
  // ignored: it adds no state and leaves state 0 without a value.
  add_path_tree_at_l44(a, 0, longer, 5);
  add_path_tree_at_l44(a, 0, empty, 6);
  EXPECT_EQ(a->nb_states, 4u);
  EXPECT_EQ(a->states[0].value, 0u);
  EXPECT_EQ(a->states[3].value, 5u);

  // With an alphabet the conflict names the labels' texts.
  alph_o* d = dictionary();
  // Setting the field by hand takes no reference, so one is added for the automaton to give up on
  // its release.
  a->alph = d;
  add_ref_alph_o(d);
  uint32_t named[] = {d->add(d, "red"), d->add(d, "blue"), END};
  add_path_tree_at_l44(a, 0, named, 1);
  capture_errors errors;
  add_path_tree_at_l44(a, 0, named, 2);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "The automaton already contains a path labeled \"red/blue/\", but the number associated "
                              "to the terminal number (1) is incompatible with the new one (2).");

  const uint16_t units[] = {0x4e2d, 0x6587, 0};
  add_ustring_tree_at_l44(a, 0, units, 9);
  uint32_t as_labels[] = {0x4e2d, 0x6587, END};
  errors.clear();
  // The 16-bit units were widened to these same labels, so this finds value 9 already in place and
  // stays quiet.
  add_path_tree_at_l44(a, 0, as_labels, 9);
  EXPECT_TRUE(errors.empty());
  release_at_l44(a, 0);
  release_alph_o(d, 0);
}

TEST(AtL44, MinimizingJoinsEqualStates) {
  at_l44* a = init_at_l44(4);
  add_state_at_l44(a);
  uint32_t ab[] = {'a', 'b', END}, cb[] = {'c', 'b', END};
  // The tree has five states: the start, one after a, one after c, and a final state behind each
  // of those two.
  add_path_tree_at_l44(a, 0, ab, 1);
  add_path_tree_at_l44(a, 0, cb, 1);
  minimize_at_l44(a, 1, nullptr, nullptr, nullptr);
  // a and c now lead to one state.
  EXPECT_EQ(list_of(a, 0)[0].second, list_of(a, 0)[1].second);
  fsobject* f = fso_from_at_l44(a);
  fsobject* p = prune_fso(f, 0);
  // Pruning drops the states that merging left unreachable. The start, the shared middle state and
  // the shared final state remain.
  EXPECT_EQ(p->nb_states, 3u);
  p->releaseFSO(p, 0);
  f->releaseFSO(f, 0);
}

TEST(AtL44, StoredFormWithAndWithoutAlphabet) {
  at_l44* a = automaton(3, {{0, 5, 1}, {1, 6, 2}, {0, 2, 2}});
  a->states[2].value = 8;
  std::vector<uint8_t> bytes = stored(a);
  // The first two words are fixed. The third is 0 without an alphabet and 8533 once one is set, as
  // checked further down.
  EXPECT_EQ(le_word_at(bytes, 0), 106u);
  EXPECT_EQ(le_word_at(bytes, 1), 649345u);
  EXPECT_EQ(le_word_at(bytes, 2), 0u);
  at_l44* back = read_back(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->alph, nullptr);
  EXPECT_EQ(stored(back), bytes);
  EXPECT_EQ(back->nb_transitions, 3u);
  release_at_l44(back, 0);

  alph_o* d = dictionary();
  uint32_t red = d->add(d, "red");
  fsobject* f = fso_from_at_l44(a);
  // The object takes its own reference to d, so both the release of f and the test's own release
  // are needed at the end.
  f->setAlph(f, 0, d);
  bytes = stored(a);
  EXPECT_EQ(le_word_at(bytes, 2), 8533u);
  EXPECT_EQ(le_word_at(bytes, 3), 8533u);
  back = read_back(bytes);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->alph, nullptr);
  EXPECT_EQ(back->alph->type, ALPH_DICTIONARY);
  // Labels are stored as numbers, so the alphabet read back must give "red" the same id or the
  // transitions would change meaning.
  EXPECT_EQ(back->alph->find(back->alph, "red", nullptr), red);
  EXPECT_EQ(list_of(back, 0), list_of(a, 0));
  release_at_l44(back, 0);
  f->releaseFSO(f, 0);
  release_alph_o(d, 0);
}

// Two automata of one stream share one alphabet: the second is written as a
// reference to the first's. Each automaton read back holds its own reference,
// so either may go first and the other still reads the alphabet; the last
// release frees it (the sanitizer sees any double release or late read).
TEST(AtL44, AutomataSharingAStreamAlphabetEachHoldIt) {
  capture_errors errors;
  alph_o* d = dictionary();
  uint32_t red = d->add(d, "red");
  at_l44* a = automaton(2, {{0, red, 1}});
  at_l44* b = automaton(3, {{0, red, 1}, {1, red, 2}});
  fsobject* fa = fso_from_at_l44(a);
  fsobject* fb = fso_from_at_l44(b);
  fa->setAlph(fa, 0, d);
  fb->setAlph(fb, 0, d);
  std::vector<uint8_t> bytes = bytes_written([&](FILE* f) {
    write_at_l44(f, a);
    write_at_l44(f, b);
  });
  fa->releaseFSO(fa, 0);
  fb->releaseFSO(fb, 0);
  release_alph_o(d, 0);
  for (bool first_goes_first : {true, false}) {
    // Counting starts before the reads, so zero live blocks at the end covers both automata and
    // the alphabet they share.
    counting_hooks_scope counts;
    FILE* f = stream_with(bytes);
    ASSERT_NE(f, nullptr);
    at_l44* x = read_at_l44(f);
    at_l44* y = read_at_l44(f);
    close_file_cookies(f);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    ASSERT_NE(x->alph, nullptr);
    EXPECT_EQ(x->alph, y->alph);  // the reference, not a copy
    // Counted after the stream is closed: the two references belong to x and y, and the stream
    // keeps none.
    EXPECT_EQ(x->alph->refcount, 2u);
    at_l44* gone = first_goes_first ? x : y;
    at_l44* kept = first_goes_first ? y : x;
    release_at_l44(gone, 0);
    EXPECT_EQ(kept->alph->find(kept->alph, "red", nullptr), red);
    release_at_l44(kept, 0);
    EXPECT_EQ(counting_hooks::live, 0) << first_goes_first;
  }
  EXPECT_TRUE(errors.empty());
}

// An automaton over a numeric alphabet (the weighted lattices of the
// segmenters) stores the alphabet's header; each read makes a fresh alphabet
// that the automaton's release must free with it.
TEST(AtL44, StoredIntegerAlphabetGoesWithTheAutomatonReadBack) {
  alph_o* ints = new_alph_o_int();
  ASSERT_NE(ints, nullptr);
  fsobject* f = new_fso_from_alphs(1, &ints, 1);
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 3; i++) f->addState(f);
  uint32_t cheap = 7, dear = 20000;
  f->addTrans(f, 0, &cheap, 1);
  f->addTrans(f, 1, &dear, 2);
  f->addTrans(f, 0, &dear, 2);
  f->setStateType(f, 2, 5);
  std::vector<uint8_t> bytes = bytes_written([&](FILE* s) { f->write(f, s); });
  // A stream of shared objects that stays open across the reads: what a
  // closed stream registered must go at its close all the same.
  FILE* held = tmpfile();
  ASSERT_NE(held, nullptr);
  f->write(f, held);
  f->releaseFSO(f, 0);
  // When the release of f leaves the alphabet without references but not freed, it is freed here.
  if (ints->refcount == 0) release_alph_o(ints, ints->owner);
  // Several rounds over the same bytes, each with its own count, so anything an earlier read left
  // behind in shared state could not hide.
  for (int round = 0; round < 3; round++) {
    counting_hooks_scope counts;
    fsobject* back = read_from_bytes(bytes, [](FILE* s) { return read_internal_fsobject(s); });
    ASSERT_NE(back, nullptr);
    alph_o* a = back->getAlph(back, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->type, ALPH_INT_WEIGHTS);
    EXPECT_EQ(back->nb_transitions, 3u);
    EXPECT_EQ(bytes_written([&](FILE* s) { back->write(back, s); }), bytes);
    back->releaseFSO(back, 0);
    EXPECT_EQ(counting_hooks::live, 0) << "round " << round;
  }
  close_file_cookies(held);
}

TEST(AtL44, UnorderedStoredListsReadSorted) {
  at_l44* a = automaton(3, {{0, 1, 1}, {0, 3000000000u, 2}});
  std::vector<uint8_t> bytes = stored(a);
  size_t props_bytes = bytes_written([&](FILE* f) { write_props_fso(f, a->props); }).size();
  // Skips three header words, the properties, three count words and one word of state 0. Each pair
  // is then a label and an arrival, 8 bytes together.
  size_t first_pair = 12 + props_bytes + 12 + 4;
  // Swap the two pairs of state 0.
  std::vector<uint8_t> swapped = patched_word(patched_word(bytes, first_pair, 3000000000u), first_pair + 4, 2);
  swapped = patched_word(patched_word(swapped, first_pair + 8, 1), first_pair + 12, 1);
  at_l44* back = read_back(swapped);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(list_of(back, 0), (pairs{{1, 1}, {3000000000u, 2}}));
  // Writing the sorted automaton again gives the original bytes, so nothing but the order of the
  // pairs had differed.
  EXPECT_EQ(stored(back), bytes);
  release_at_l44(back, 0);

  // A stored capacity not above the states becomes the states + 1.
  back = read_back(patched_word(bytes, 12 + props_bytes + 8, 0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->capacity, 4u);
  release_at_l44(back, 0);
  // An automaton without states must also survive the round trip and still be able to grow
  // afterwards.
  at_l44* none = init_at_l44(0);
  back = read_back(stored(none));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->nb_states, 0u);
  EXPECT_EQ(add_state_at_l44(back), 1u);
  release_at_l44(back, 0);
  release_at_l44(none, 0);
  release_at_l44(a, 0);
}

TEST(AtL44, MalformedStoredFormsGiveNothing) {
  at_l44* a = automaton(3, {{0, 5, 1}, {1, 6, 2}});
  a->states[2].value = 1;
  std::vector<uint8_t> good = stored(a);
  // Cuts the good form short at many lengths; each cut must give null and a report, never a partly
  // filled automaton.
  size_t cuts = expect_every_cut_refused<at_l44>(
      good, [](FILE* f) { return read_at_l44(f); }, [](at_l44* r) { release_at_l44(r, 0); },
      "Incorrect object type");
  // Guards the test itself: a helper that tried only a few lengths would otherwise pass unnoticed.
  EXPECT_GT(cuts, 15u);
  size_t props_bytes = bytes_written([&](FILE* f) { write_props_fso(f, a->props); }).size();
  size_t counts = 12 + props_bytes, first_pair = counts + 16;
  // Each case changes one word of a good form. States are 0 to 2, so arrival 3 is just out of
  // range; the huge state counts promise far more than the bytes that follow; the last word must
  // be the end mark of the final list.
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"second word 24", patched_word(good, 4, 24)},
      {"arrival past the states", patched_word(good, first_pair + 4, 3)},
      {"a billion states", patched_word(good, counts, 1000000000)},
      {"every state", patched_word(good, counts, 0xffffffffu)},
      {"list end replaced", patched_word(good, good.size() - 4, 7)},
  };
  for (auto& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_back(c.bytes), nullptr) << c.name;
    // One report for each bad form, not a chain of them as the failure passes up.
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect object type"))) << c.name;
  }
  // With an alphabet, cuts inside it fail in the alphabet reader, and none leaks.
  alph_o* d = dictionary();
  d->add(d, "x");
  a->alph = d;
  add_ref_alph_o(d);
  expect_every_cut_refused<at_l44>(
      stored(a), [](FILE* f) { return read_at_l44(f); }, [](at_l44* r) { release_at_l44(r, 0); }, "");
  release_at_l44(a, 0);
  release_alph_o(d, 0);
}

TEST(AtL44, DisplayByDetail) {
  at_l44* a = automaton(2, {{0, 65, 1}});
  a->states[1].value = 5;
  std::string counts = "\nNUMBER OF STATES  : 2.\nSIZE OF STATE TAB : 4.\nNUMBER OF TRANSITIONS : 1.\n";
  EXPECT_EQ(printed(a, 2), "AUTOMATON OF TYPE AT_L44.\n\n" + counts);
  // Reads as state 0 with value 0, label 65, arrival 1; then state 1 with value 5 and no
  // transitions. Detail 2 stops before the states, and detail 3 shows the properties without the
  // counts.
  EXPECT_EQ(printed(a, 1), "AUTOMATON OF TYPE AT_L44.\n\n" + counts + "---  STATES  -----------.\n[0,0]:-65->1,\n[1,5]:\n");
  std::string with_props = printed(a, 3);
  EXPECT_EQ(with_props.rfind("AUTOMATON OF TYPE AT_L44.\n\n--- PROPERTIES-----------.\n", 0), 0u);
  EXPECT_EQ(with_props.find("NUMBER OF STATES"), std::string::npos);
  alph_o* d = dictionary();
  d->add(d, "zero");
  uint32_t id = d->add(d, "A");
  a->alph = d;
  add_ref_alph_o(d);
  // Changed straight in the node, so that the label is one the alphabet can turn into text.
  a->states[0].first->label = id;
  EXPECT_NE(printed(a, 0).find("[0,0]:-A->1,\n"), std::string::npos);
  release_at_l44(a, 0);
  release_alph_o(d, 0);
}

TEST(AtL44, NodesFromAnItemAllocatorGoBack) {
  block_pool* items = new_block_pool(nullptr, 16);
  block_pool* wrong = new_block_pool(nullptr, 24);
  {
    capture_errors errors;
    // The pool's item size has to suit a transition node: 16 is accepted and 24 refused. After the
    // refusal the pool still belongs to the test, which releases it.
    EXPECT_EQ(init_alloc_at_l44(4, wrong), nullptr);
    EXPECT_EQ(errors.size(), 1u);
  }
  release_block_pool(wrong, 0);
  // Without this the automaton's release would drop the last reference and the pool could not be
  // inspected afterwards.
  items->refcount++;  // the test's own reference
  at_l44* a = init_alloc_at_l44(4, items);
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 3; i++) add_state_at_l44(a);
  add_trans_at_l44(a, 0, 1, 1);
  add_trans_at_l44(a, 1, 2, 2);
  EXPECT_EQ(items->free_count, 0u);
  fsobject* f = fso_from_at_l44(a);
  f->deleteFirstTransX(f, 1);
  // A deleted node goes back to the pool at once, and clearing returns the one still in use, which
  // makes two.
  EXPECT_EQ(items->free_count, 1u);
  EXPECT_EQ(f->nb_transitions, 1u);
  f->clearFSO(f);
  EXPECT_EQ(items->free_count, 2u);
  EXPECT_EQ(a->nb_states, 0u);
  f->releaseFSO(f, 0);
  EXPECT_EQ(items->refcount, 1);
  release_block_pool(items, 0);
}

TEST(AtL44, IteratorSlots) {
  at_l44* a = automaton(4, {{0, 'a', 1}, {0, 'b', 2}, {0, 'b', 3}, {1, 'c', 3}});
  a->states[3].value = 2;
  fsobject* f = fso_from_at_l44(a);
  EXPECT_EQ(f->fso_type_code, FSO_AT_L44);
  EXPECT_EQ(f->spaceDim(f), 1u);
  EXPECT_EQ(f->nb_states, 4u);
  EXPECT_EQ(f->nb_transitions, 4u);
  EXPECT_EQ(f->isDirectBand(f, 0), 0u);
  EXPECT_EQ(f->statesContiguous(f), 1u);
  fso_iter* it = f->getTransX(f);
  fso_iter* prev = f->getTransX(f);
  // Two transitions carry 'b'. The search finds the one to state 2, the next call the one to state
  // 3, and a further call gives null instead of moving on to another label.
  ASSERT_NE(f->firstTransLetX(f, it, 0, 'b', 0), nullptr);
  EXPECT_EQ(f->arrStateX(f, it), 2u);
  ASSERT_NE(f->nextTransLetX(f, it, 'b', 0), nullptr);
  EXPECT_EQ(f->arrStateX(f, it), 3u);
  uint32_t word = 0;
  EXPECT_EQ(f->labelsX(f, &word, it), (uint32_t)'b');
  EXPECT_EQ(word, (uint32_t)'b');
  EXPECT_EQ(f->nextTransLetX(f, it, 'b', 0), nullptr);
  EXPECT_EQ(f->firstTransLetX(f, it, 0, 'z', 0), nullptr);
  EXPECT_EQ(f->firstTransX(f, it, 7), nullptr);

  // Delete the second node of state 0 after the first.
  f->firstTransX(f, prev, 0);
  f->firstTransX(f, it, 0);
  f->nextTransX(f, it);
  // Lists are linked forwards only, so prev must stand on the node just before the one deleted.
  // The result is the node that followed, here ('b', 3).
  fso_iter* after = f->deleteTransX(f, 0, prev, it);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(f->arrStateX(f, after), 3u);
  EXPECT_EQ(list_of(a, 0), (pairs{{'a', 1}, {'b', 3}}));
  EXPECT_EQ(f->nb_transitions, 3u);
  // The iterator itself was moved to the following node, so it can be used at once without a new
  // search.
  f->chgArrStateX(f, it, 1);
  EXPECT_EQ(list_of(a, 0), (pairs{{'a', 1}, {'b', 1}}));
  // Deleting the last node: a new largest label still goes at the end.
  EXPECT_EQ(f->deleteTransX(f, 0, prev, it), nullptr);
  uint32_t z = 'z';
  EXPECT_EQ(f->addTrans(f, 0, &z, 2), 1u);
  EXPECT_EQ(list_of(a, 0), (pairs{{'a', 1}, {'z', 2}}));
  EXPECT_EQ(a->props->tree, FSO_UNKNOWN);
  {
    capture_errors errors;
    // The old calls without an iterator change nothing: they report and return 0.
    EXPECT_EQ(f->deleteTrans(f), 0u);
    EXPECT_EQ(f->deleteFirstTrans(f), 0u);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Obsolete function")));
  }
  f->freeTransX(f, it);
  f->freeTransX(f, prev);
  f->releaseFSO(f, 0);
}

TEST(AtL44, HandlesAreNumbersThatResolveWhileUnedited) {
  at_l44* a = automaton(3, {{0, 'a', 1}, {0, 'b', 2}, {1, 'c', 2}});
  fsobject* f = fso_from_at_l44(a);
  capture_errors errors;
  // Handles are 32-bit numbers in place of pointers. 0 stands for no transition, so a real one
  // must differ from it.
  uint32_t h = f->firstTrans(f, 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("This function should not be used anymore; it is not 64 bit "
                                                      "compatible. Use firstTransX_at_l44() instead.")));
  EXPECT_NE(h, 0u);
  EXPECT_EQ(f->label(f, h, 0), (uint32_t)'a');
  uint32_t h2 = f->nextTrans(f, h);
  EXPECT_EQ(f->arrState(f, h2), 2u);
  EXPECT_EQ(f->nextTrans(f, h2), 0u);
  EXPECT_EQ(f->firstTrans(f, 2), 0u);
  uint32_t out = 0;
  EXPECT_EQ(f->labels(f, &out, h2), (uint32_t)'b');
  f->chgArrState(f, h2, 1);
  EXPECT_EQ(list_of(a, 0)[1].second, 1u);
  errors.clear();
  // Still does its work, although it reports at the warning code 1 as firstTrans does.
  f->chgLabel(f, h2, 'd', 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 1u);
  EXPECT_EQ(list_of(a, 0)[1].first, (uint32_t)'d');
  // After an edit the numbers are laid out again.
  add_trans_at_l44(a, 0, 'A', 2);
  // 'A' is 65 and sorts before 'a', so the new transition comes first and a fresh handle has to be
  // asked for.
  uint32_t first = f->firstTrans(f, 0);
  EXPECT_EQ(f->label(f, first, 0), (uint32_t)'A');
  // A handle that matches no transition, such as 0 or 99, gives 100000000 instead of a label or a
  // state.
  EXPECT_EQ(f->label(f, 0, 0), 100000000u);
  EXPECT_EQ(f->arrState(f, 99), 100000000u);

  char text[100];
  // Without an alphabet the label is written as its decimal number.
  f->vlabel(text, f, first, 0);
  EXPECT_STREQ(text, "65");
  alph_o* d = dictionary();
  // Longer than the 100-byte buffer, so vlabel must cut it to 99 characters and leave room for the
  // terminator.
  std::string big(300, 'x');
  uint32_t id = d->add(d, big.c_str());
  f->setAlph(f, 0, d);
  EXPECT_EQ(f->getAlph(f, 0), d);
  // Written directly into the node, so the handle taken earlier still leads to it.
  a->states[0].first->label = id;
  memset(text, 0, sizeof text);
  f->vlabel(text, f, first, 0);
  EXPECT_EQ(strlen(text), 99u);
  f->releaseFSO(f, 0);
  EXPECT_EQ(d->refcount, 1u);
  release_alph_o(d, 0);
}

TEST(AtL44, FsoFilesNewObjectsAndTheRegistry) {
  scratch_dir dir;
  alph_o* d = dictionary();
  uint32_t red = d->add(d, "red");
  fsobject* f = new_fso_from_alphs(1, &d, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fso_type_code, FSO_AT_L44);
  EXPECT_EQ(f->getAlph(f, 0), d);
  f->addState(f);
  f->addState(f);
  f->addTrans(f, 0, &red, 1);
  f->setStateType(f, 1, 6);
  save_fso(dir.file("a.fso").c_str(), f);
  fsobject* back = load_fsobject(dir.file("a.fso").c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->fso_type_code, FSO_AT_L44);
  EXPECT_EQ(back->nb_states, 2u);
  EXPECT_EQ(back->nb_transitions, 1u);
  EXPECT_EQ(back->stateType(back, 1), 6u);
  alph_o* read_alph = back->getAlph(back, 0);
  ASSERT_NE(read_alph, nullptr);
  EXPECT_EQ(read_alph->find(read_alph, "red", nullptr), red);

  // A bare file: 106, 649345 and the stored form.
  FILE* bare = fopen(dir.file("bare.l44").c_str(), "wb");
  // The stored form begins with the same two words, so a bare file holds them twice: once for the
  // loader to choose a reader, once for read_at_l44 to check.
  write_header_stream(bare, 106, 649345);
  write_at_l44(bare, (at_l44*)f->inner);
  fclose(bare);
  fsobject* from_bare = load_fsobject(dir.file("bare.l44").c_str());
  ASSERT_NE(from_bare, nullptr);
  EXPECT_EQ(from_bare->fso_type_code, FSO_AT_L44);
  EXPECT_EQ(from_bare->nb_transitions, 1u);

  // Like an existing object: empty, sharing the alphabet.
  fsobject* like = f->init_new_fso(f);
  ASSERT_NE(like, nullptr);
  EXPECT_EQ(like->nb_states, 0u);
  EXPECT_EQ(((at_l44*)like->inner)->capacity, 2u);
  EXPECT_EQ(like->getAlph(like, 0), d);
  const fso_format* format = find_fso_format(FSO_AT_L44);
  ASSERT_NE(format, nullptr);
  // This format carries one label on each transition, so asking for two dimensions gives null.
  EXPECT_EQ(format->new_empty_dim(10, 2), nullptr);
  fsobject* empty = format->new_empty_dim(10, 1);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->spaceDim(empty), 1u);
  for (fsobject* g : {f, back, from_bare, like, empty}) g->releaseFSO(g, 0);
  // Every object that shared d has given its reference back, and only the test's own is left.
  EXPECT_EQ(d->refcount, 1u);
  release_alph_o(d, 0);
}

// The host's way: 1636 makes it over a dictionary alphabet, 1643, 1652 and 1657
// fill it, 1641 saves it, 1640 loads it and a bare file, 1647 releases.
TEST(AtL44, HostBuildsSavesAndReloadsThroughTheEntryTable) {
  // Entries are fetched by number and cast, so each type here has to match the function in that
  // slot.
  auto new_fso = slot_fn<fsobject* (*)(uint32_t, alph_o**, int32_t)>(1636);
  auto add_state = slot_fn<uint32_t (*)(fsobject*)>(1643);
  auto add_trans = slot_fn<uint32_t (*)(fsobject*, uint32_t, const uint32_t*, uint32_t)>(1652);
  auto set_type = slot_fn<uint32_t (*)(fsobject*, uint32_t, uint32_t)>(1657);
  auto save = slot_fn<void (*)(const char*, fsobject*)>(1641);
  auto load = slot_fn<fsobject* (*)(const char*)>(1640);
  auto release_fso = slot_fn<void (*)(fsobject*)>(1647);
  scratch_dir dir;
  capture_errors errors;
  alph_o* d = dictionary();
  fsobject* f = new_fso(1, &d, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fso_type_code, FSO_AT_L44);
  // Added after the object was made: it shares d instead of copying it, so both words still reach
  // the saved files.
  uint32_t big = d->add(d, "big"), cat = d->add(d, "cat");
  for (int i = 0; i < 3; i++) add_state(f);
  EXPECT_EQ(add_trans(f, 0, &big, 1), 1u);
  EXPECT_EQ(add_trans(f, 1, &cat, 2), 1u);
  set_type(f, 2, 4);
  save(dir.file("host.fso").c_str(), f);
  FILE* bare = fopen(dir.file("host.l44").c_str(), "wb");
  write_header_stream(bare, 106, 649345);
  write_at_l44(bare, (at_l44*)f->inner);
  fclose(bare);
  for (const char* name : {"host.fso", "host.l44"}) {
    fsobject* back = load(dir.file(name).c_str());
    ASSERT_NE(back, nullptr) << name;
    EXPECT_EQ(back->fso_type_code, FSO_AT_L44);
    alph_o* names = back->getAlph(back, 0);
    fso_iter* it = back->getTransX(back);
    // Looks the words up in the reloaded alphabet, then follows "big" and "cat" to the state with
    // value 4. The first arrival is read before the iterator is used again.
    ASSERT_NE(back->firstTransLetX(back, it, 0, names->find(names, "big", nullptr), 0), nullptr);
    uint32_t next = back->arrStateX(back, it);
    ASSERT_NE(back->firstTransLetX(back, it, next, names->find(names, "cat", nullptr), 0), nullptr);
    EXPECT_EQ(back->stateType(back, back->arrStateX(back, it)), 4u);
    back->freeTransX(back, it);
    release_fso(back);
  }
  release_fso(f);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(d->refcount, 1u);
  release_alph_o(d, 0);
}

}  // namespace
