/*
 * Exercises a one-band byte automaton whose transitions sit in one entry array, where a closing
 * marker either links to the next run of the same state or ends the list. Small automata are built
 * through the function slots or directly, then checked by what iteration returns and by the raw
 * entries, links and counts. Other tests walk paths, damage the stored bytes one field at a time,
 * and compare a converted automaton with its source. An automaton wrapped by fso_from_at_lt12 is
 * released through the wrapper's releaseFSO, a bare one with release_at_lt12.
 */
#include "automata/at_lt12/at_lt12.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/word_list_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

using qbfs_test::words_of;

namespace {

typedef std::map<std::string, uint32_t> word_map;

// Lists (label, arrival) pairs in stored order, which lets the tests check the order of runs as
// well as their content.
std::vector<std::pair<uint32_t, uint32_t>> transitions(fsobject* f, uint32_t state) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  fso_iter* it = f->getTransX(f);
  for (fso_iter* t = f->firstTransX(f, it, state); t; t = f->nextTransX(f, t))
    out.emplace_back(f->labelX(f, t, 0), f->arrStateX(f, t));
  // An iterator that has run out must hold entry 0, not just have returned null.
  EXPECT_EQ(*(uint32_t*)it, 0u);
  f->freeTransX(f, it);
  return out;
}

typedef std::vector<std::pair<uint32_t, uint32_t>> trans_list;

// States are added through the slot so that the wrapper's nb_states stays in step with the inner
// count.
fsobject* with_states(uint32_t kind, uint32_t n) {
  fsobject* f = fso_from_at_lt12(init_at_lt12(kind));
  for (uint32_t i = 0; i < n; i++) f->addState(f);
  return f;
}

// The slot answers 1 even for a refused transition, so this check alone does not show that
// anything was stored.
void add(fsobject* f, uint32_t from, uint32_t label, uint32_t to) { EXPECT_EQ(f->addTrans(f, from, &label, to), 1u); }

TEST(AtLt12, RunsOfOneStateAreLinkedByTheirClosingMarker) {
  fsobject* f = with_states(AT_LT12_INTS, 7);
  add(f, 3, 'a', 4);
  add(f, 3, 'b', 5);
  add(f, 5, 'c', 6);
  // State 5 has taken entries 4 and 5 by now, so state 3 cannot extend its first run and opens a
  // second one at entry 6.
  add(f, 3, 'd', 6);
  at_lt12* a = (at_lt12*)f->inner;
  // 3: entries 1, 2, marker 3 -> 6; 5: entry 4, marker 5; 3 again: entry 6, marker 7.
  EXPECT_EQ(a->states[3], 1u);
  EXPECT_EQ(a->labels[3], a->marker);
  EXPECT_EQ(a->links[3], 6u);
  // Link 0 ends the list of state 5; entry 0 is never a transition.
  EXPECT_EQ(a->links[5], 0u);
  // Four transitions and three closing markers make seven entries.
  EXPECT_EQ(a->end_index, 7u);
  EXPECT_EQ(transitions(f, 3), (trans_list{{'a', 4}, {'b', 5}, {'d', 6}}));
  EXPECT_EQ(transitions(f, 5), (trans_list{{'c', 6}}));
  EXPECT_EQ(f->nb_transitions, 4u);
  EXPECT_EQ(count_transitions_fso(f), 4u);
  // The marker byte is no label.
  uint32_t before = f->nb_transitions;
  add(f, 0, a->marker, 1);
  EXPECT_EQ(f->nb_transitions, before);
  f->releaseFSO(f, 0);
}

TEST(AtLt12, DeletingTransitions) {
  fsobject* f = with_states(AT_LT12_INTS, 4);
  add(f, 1, 'x', 2);
  // Deleting a state's only transition must leave an empty list, not a start that points at a
  // marker.
  f->deleteFirstTransX(f, 1);
  EXPECT_TRUE(transitions(f, 1).empty());
  EXPECT_EQ(f->nb_transitions, 0u);
  add(f, 0, 'a', 1);
  add(f, 0, 'b', 2);
  add(f, 2, 'z', 3);
  // State 2's transition came in between, so 'c' lies in a second run of state 0, and deleting 'b'
  // has to keep the link to it.
  add(f, 0, 'c', 3);
  fso_iter* prev = f->getTransX(f);
  fso_iter* it = f->getTransX(f);
  // Two iterators are needed: prev stays on 'a' while the other one moves on to the transition to
  // delete.
  f->firstTransX(f, prev, 0);
  f->firstTransX(f, it, 0);
  f->nextTransX(f, it);  // 'b'
  ASSERT_NE(f->deleteTransX(f, 0, prev, it), nullptr);
  EXPECT_EQ(f->labelX(f, it, 0), (uint32_t)'c');  // across the run link
  EXPECT_EQ(transitions(f, 0), (trans_list{{'a', 1}, {'c', 3}}));
  // The first deletion left the iterator on 'c', so this one removes 'c'. Nothing follows it,
  // hence null.
  EXPECT_EQ(f->deleteTransX(f, 0, prev, it), nullptr);
  EXPECT_EQ(transitions(f, 0), (trans_list{{'a', 1}}));
  // Five were added and three deleted; 'a' of state 0 and 'z' of state 2 are left.
  EXPECT_EQ(f->nb_transitions, 2u);
  EXPECT_EQ(count_transitions_fso(f), 2u);
  f->freeTransX(f, prev);
  f->freeTransX(f, it);
  f->releaseFSO(f, 0);
}

TEST(AtLt12, ValuesByKind) {
  fsobject* f = with_states(AT_LT12_FLOATS, 3);
  at_lt12* a = (at_lt12*)f->inner;
  EXPECT_EQ(set_float_value_at_lt12(a, 1, 2.5f), 1u);
  float v;
  // stateType hands back the float's bits in an integer, so they are copied into a float instead
  // of being converted.
  uint32_t bits = f->stateType(f, 1);
  memcpy(&v, &bits, 4);
  EXPECT_EQ(v, 2.5f);
  set_float_value_at_lt12(a, 1, 0.0f);
  EXPECT_EQ(f->stateType(f, 1), 0u);  // no longer terminal
  // The slot takes a plain number: 3 is stored as 3.0f, not as the float whose bits are 3.
  f->setStateType(f, 2, 3);
  bits = f->stateType(f, 2);
  memcpy(&v, &bits, 4);
  EXPECT_EQ(v, 3.0f);
  f->releaseFSO(f, 0);

  f = with_states(AT_LT12_INTS, 300);
  a = (at_lt12*)f->inner;
  for (uint32_t s = 0; s < 300; s++) f->setStateType(f, s, s + 1000);  // past the first 200 values
  for (uint32_t s = 0; s < 300; s++) ASSERT_EQ(f->stateType(f, s), s + 1000);
  f->setStateType(f, 7, 9);  // overwrites its slot
  // Values were given to 300 states and next_value is 301, so the second value for state 7 took no
  // new slot.
  EXPECT_EQ(a->next_value, 301u);
  EXPECT_EQ(f->stateType(f, 7), 9u);
  f->releaseFSO(f, 0);

  for (uint32_t kind : {AT_LT12_BYTES, AT_LT12_WORDS}) {
    f = with_states(kind, 2);
    // A byte or word automaton gets its values by direct writes to its arrays; the slot must leave
    // them untouched.
    f->setStateType(f, 1, 5);  // kinds 0 and 1: nothing
    EXPECT_EQ(f->stateType(f, 1), 0u);
    f->releaseFSO(f, 0);
  }
}

TEST(AtLt12, SixteenBitLimitsAreRefused) {
  capture_errors errors;
  fsobject* f = with_states(AT_LT12_INTS, 0);
  at_lt12* a = (at_lt12*)f->inner;
  // Calling the inner function directly leaves the wrapper's nb_states at 0, which does no harm
  // here as the rest of the test reads the inner counts.
  for (uint32_t i = 0; i < AT_LT12_LIMIT; i++) ASSERT_EQ(add_state_at_lt12(a), i + 1);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(add_state_at_lt12(a), 0u);
  EXPECT_EQ(a->nb_states, AT_LT12_LIMIT);
  ASSERT_EQ(errors.size(), 1u);
  // The arrival must be an existing state, and 70000 would not fit in a 16-bit link either.
  EXPECT_EQ(add_trans_at_lt12(a, 0, 'a', 70000), 0u);
  // Every state a transition of its own: entries run out near 32767 states.
  uint32_t added = 0;
  // Each state needs two entries, its transition and a closing marker, so the entry array fills up
  // at about half as many states as the limit. The loop stops at the first refusal.
  for (uint32_t s = 0; s < AT_LT12_LIMIT && add_trans_at_lt12(a, s, 'a', 0); s++) added++;
  EXPECT_LT(added, 33000u);
  EXPECT_EQ(a->nb_transitions, added);
  EXPECT_LE(a->end_index, AT_LT12_LIMIT);
  // One report each for the state too many, the bad arrival and the full entry array.
  EXPECT_EQ(errors.size(), 3u);
  f->releaseFSO(f, 0);
}

TEST(AtLt12, PathsInStoredOrderAndTheirText) {
  at_lt12* a = init_at_lt12(AT_LT12_INTS);
  for (int i = 0; i < 3; i++) add_state_at_lt12(a);
  add_trans_at_lt12(a, 0, 'a', 1);
  add_trans_at_lt12(a, 1, 'b', 2);
  set_int_value_at_lt12(a, 1, 4);
  set_int_value_at_lt12(a, 2, 6);
  at_lt12_path* p = new_path_iterator_at_lt12(1);
  d_string* text = new_d_string(8);
  uint32_t reached = 0;
  // A path is reported at each state with a value, so the first one stops at state 1 with 4, and
  // the next goes on to state 2 with 6.
  EXPECT_EQ(first_path_at_lt12(p, a, 0, &reached), 4u);
  EXPECT_EQ(reached, 1u);
  path_to_d_string_at_lt12(text, p, a);
  EXPECT_STREQ(text->buf, "a");
  EXPECT_EQ(next_path_at_lt12(p, a), 6u);
  path_to_d_string_at_lt12(text, p, a);
  EXPECT_STREQ(text->buf, "ab");
  // QB_ABSENT marks the end, after which the path text must be empty rather than the last word.
  EXPECT_EQ(next_path_at_lt12(p, a), QB_ABSENT);
  path_to_d_string_at_lt12(text, p, a);
  EXPECT_STREQ(text->buf, "");
  // An epsilon byte is left out of the text.
  first_path_at_lt12(p, a, 0, nullptr);
  next_path_at_lt12(p, a);
  // The path is still "ab"; only the rendering changes, so making 'a' the epsilon byte leaves "b".
  a->props->epsilon[0] = 'a';
  path_to_d_string_at_lt12(text, p, a);
  EXPECT_STREQ(text->buf, "b");
  free_d_string(text);
  free_path_iterator_at_lt12(p);
  release_at_lt12(a, 0);
}

TEST(AtLt12, DeepPathsGrowTheStacks) {
  at_lt12* a = init_at_lt12(AT_LT12_WORDS);
  for (int i = 0; i < 501; i++) add_state_at_lt12(a);
  // Labels run through the alphabet again and again: state 25 has 'z', state 26 has 'a'.
  for (uint32_t s = 0; s < 500; s++) add_trans_at_lt12(a, s, 'a' + s % 26, s + 1);
  a->state_words[500] = 3;
  // This second way from state 0 straight to the last state gives a path of depth 1 after the one
  // of depth 500.
  add_trans_at_lt12(a, 0, 'z', 500);
  // Sorting state 0 puts 'a' before 'z', so the long path must come first.
  sort_trans_at_lt12(a);
  at_lt12_path* p = new_path_iterator_at_lt12(2);
  // The iterator was made with 2 and now goes 500 deep, so its stacks have to grow during the
  // walk.
  EXPECT_EQ(first_path_at_lt12(p, a, 0, nullptr), 3u);
  EXPECT_EQ(p->depth, 500u);
  EXPECT_EQ(next_path_at_lt12(p, a), 3u);
  EXPECT_EQ(p->depth, 1u);
  EXPECT_EQ(p->text[0], 'z');
  EXPECT_EQ(next_path_at_lt12(p, a), QB_ABSENT);
  free_path_iterator_at_lt12(p);
  release_at_lt12(a, 0);
}

TEST(AtLt12, PathsThroughACycleEndInsteadOfGrowingForever) {
  at_lt12* a = init_at_lt12(AT_LT12_INTS);
  for (int i = 0; i < 3; i++) add_state_at_lt12(a);
  add_trans_at_lt12(a, 0, 'a', 1);
  add_trans_at_lt12(a, 1, 'b', 0);  // 0 -a-> 1 -b-> 0, no value anywhere
  add_trans_at_lt12(a, 0, 'c', 2);
  set_int_value_at_lt12(a, 2, 5);
  at_lt12_path* p = new_path_iterator_at_lt12(2);
  EXPECT_EQ(first_path_at_lt12(p, a, 0, nullptr), QB_ABSENT);
  // The automaton has three states, so a deeper path would have gone round the cycle again.
  EXPECT_LE(p->depth, 3u);
  uint32_t v = QB_ABSENT;
  // Here QB_ABSENT can come before the last path, so the loop goes on past it. Ten tries bound the
  // test, and the value 5 is reached over 'c'.
  for (int i = 0; i < 10 && v != 5; i++) v = next_path_at_lt12(p, a);
  EXPECT_EQ(v, 5u);
  free_path_iterator_at_lt12(p);
  release_at_lt12(a, 0);
}

std::vector<uint8_t> stored(const at_lt12* a) {
  return bytes_written([&](FILE* f) { write_at_lt12(f, a); });
}

TEST(AtLt12, StoredFormAtFullCapacityAndMalformedCases) {
  capture_errors errors;
  for (uint32_t kind : {AT_LT12_BYTES, AT_LT12_WORDS, AT_LT12_INTS, AT_LT12_FLOATS}) {
    fsobject* f = with_states(kind, 3);
    add(f, 0, 'a', 1);
    add(f, 1, 'b', 2);
    f->setStateType(f, 2, 7);
    at_lt12* a = (at_lt12*)f->inner;
    // setStateType ignores these two kinds, so their value is written straight into the array.
    if (kind == AT_LT12_BYTES) a->state_bytes[2] = 7;
    if (kind == AT_LT12_WORDS) a->state_words[2] = 7;
    std::vector<uint8_t> good = stored(a);
    EXPECT_GT(good.size(), 5000u * 7);  // the slack goes too
    at_lt12* back = read_from_bytes(good, [](FILE* s) { return read_at_lt12(s); });
    ASSERT_NE(back, nullptr);
    // Writing what was read must give the same bytes, which covers the unused capacity as well as
    // the entries in use.
    EXPECT_EQ(stored(back), good);
    // The wrapper takes over the automaton that was read, so releasing the wrapper releases both.
    fsobject* again = fso_from_at_lt12(back);
    EXPECT_EQ(words_of(again), words_of(f));
    again->releaseFSO(again, 0);
    f->releaseFSO(f, 0);
  }
  EXPECT_TRUE(errors.empty());
  fsobject* f = with_states(AT_LT12_INTS, 3);
  add(f, 0, 'a', 1);
  add(f, 1, 'b', 2);
  f->setStateType(f, 2, 7);
  at_lt12* a = (at_lt12*)f->inner;
  std::vector<uint8_t> good = stored(a);
  // A wrong first word is reported and reading goes on.
  at_lt12* back = read_from_bytes(dict_test::with_word(good, 0, 5), [](FILE* s) { return read_at_lt12(s); });
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Incorrect object type (5)");
  release_at_lt12(back, 0);
  // The length of the stored props is measured by writing them alone, so the offsets below hold if
  // that form changes.
  size_t props_bytes = bytes_written([&](FILE* s) { write_props_fso(s, a->props); }).size();
  // Three words come before the props. After them come the state capacity and one word for each
  // state of that capacity, so last_at is the first byte after the state array.
  size_t caps_at = 12 + props_bytes, last_at = caps_at + 4 + 4 * a->state_capacity;
  // The end index is the word at last_at + 4. The entry capacity is at entries_at, followed by one
  // label byte per entry and then two link bytes per entry, so the link of entry 2 starts at
  // links_at + 4.
  size_t entries_at = last_at + 9, links_at = entries_at + 4 + a->entry_capacity;
  size_t kind_at = links_at + 2 * a->entry_capacity;
  std::vector<uint8_t> backward = good;
  backward[links_at + 2 * 2] = 1;  // the closing marker at 2 links back to 1
  std::vector<uint8_t> far_arrival = good;
  far_arrival[links_at + 2 * 1] = 9;  // a transition to state 9 of 3
  std::vector<dict_test::malformed> cases = {
      {"more states than room", dict_test::with_word(good, 4, a->state_capacity + 1), "Incorrect object type (20394)"},
      {"huge state capacity", dict_test::with_word(good, caps_at, 0x7FFFFFFF), "Incorrect object type (20394)"},
      {"end past the entries", dict_test::with_word(good, last_at + 4, a->entry_capacity), "Incorrect object type (20394)"},
      {"huge entry capacity", dict_test::with_word(good, entries_at, 0x7FFFFFFF), "Incorrect object type (20394)"},
      {"link backwards", backward, "Incorrect object type (20394)"},
      {"arrival not a state", far_arrival, "Incorrect object type (20394)"},
      {"kind 4", dict_test::with_word(good, kind_at, 4), "Incorrect object type (20394)"},
      {"cut in the values", std::vector<uint8_t>(good.begin(), good.end() - 3), "Incorrect object type (20394)"},
      {"cut in the entries", std::vector<uint8_t>(good.begin(), good.begin() + links_at + 5), "Incorrect object type (20394)"},
  };
  // The form holds its full capacities: nothing larger than the bytes is allocated.
  for (const dict_test::malformed& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    counting_hooks_scope hooks;
    EXPECT_EQ(read_from_bytes(c.bytes, [](FILE* s) { return read_at_lt12(s); }), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, c.message);
    // A capacity of 0x7FFFFFFF must be refused before memory is asked for; otherwise the largest
    // request would exceed the size of the input.
    EXPECT_LE(counting_hooks::largest, good.size());
  }
  f->releaseFSO(f, 0);
}

TEST(AtLt12, CopiedThroughTheGenericSlots) {
  capture_errors errors;
  at_l13* src = qbfs_test::build_words({{"car", 3}, {"cart", 4}, {"dog", 9}});
  fsobject* from = fso_from_at_l13(src);
  fsobject* to = fso_from_at_lt12(init_at_lt12(AT_LT12_INTS));
  copy_fso(to, from);  // its alphabet cannot be set
  EXPECT_EQ(words_of(to), words_of(from));
  ASSERT_FALSE(errors.empty());
  // set_alph reports its text with a line end, while the captured message comes without it.
  EXPECT_EQ(errors[errors.size() - 1].second, "Not implemented");
  errors.clear();
  // A new object made from an int automaton must be of the int kind too, though it starts empty.
  fsobject* fresh = to->init_new_fso(to);
  EXPECT_EQ(((at_lt12*)fresh->inner)->kind, AT_LT12_INTS);
  fresh->releaseFSO(fresh, 0);
  to->clearFSO(to);
  EXPECT_EQ(to->nb_states, 0u);
  to->setAlph(to, 0, to->getAlph(to, 0));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Not implemented");
  to->releaseFSO(to, 0);
  from->releaseFSO(from, 0);
}

// Conversion keeps state numbers and values and picks the narrowest value kind;
// letter lookup follows each state's runs; what the format cannot hold is refused.
TEST(AtLt12, ConvertedFromAnyByteAutomaton) {
  capture_errors errors;
  // With 9 as the highest value each value fits in a byte; 70000 does not and forces the int kind.
  for (uint32_t top : {9u, 70000u}) {
    at_l13* src = qbfs_test::build_words({{"car", 3}, {"cart", 4}, {"dog", top}});
    fsobject* from = fso_from_at_l13(src);
    at_lt12* a = convert_fso_at_lt12(from);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, top <= 255 ? AT_LT12_BYTES : AT_LT12_INTS);
    EXPECT_EQ(a->nb_states, from->nb_states);
    fsobject* to = fso_from_at_lt12(a);
    EXPECT_EQ(words_of(to), words_of(from));
    fso_iter* it = to->getTransX(to);
    fso_iter* jt = from->getTransX(from);
    for (uint32_t s = 0; s < from->nb_states; s++) {
      EXPECT_EQ(to->stateType(to, s), from->stateType(from, s));
      // Going past 255 also tests labels no byte can hold, and 0 tests the marker; neither may be
      // found.
      for (uint32_t c = 0; c < 300; c++) {
        fso_iter* x = to->firstTransLetX(to, it, s, c, 0);
        // The source is searched by plain iteration, so the expected answer does not depend on a
        // letter lookup.
        fso_iter* y = from->firstTransX(from, jt, s);
        while (y && from->labelX(from, y, 0) != c) y = from->nextTransX(from, y);
        ASSERT_EQ(x != nullptr, y != nullptr) << s << " " << c;
        if (x) {
          EXPECT_EQ(to->arrStateX(to, x), from->arrStateX(from, y));
          // A state has at most one transition per letter here, so a second match would mean the
          // search ran into another state's entries.
          EXPECT_EQ(to->nextTransLetX(to, x, c, 0), nullptr);
        }
      }
    }
    to->freeTransX(to, it);
    from->freeTransX(from, jt);
    to->releaseFSO(to, 0);
    from->releaseFSO(from, 0);
  }
  // A second run of one state (added after another state's) is searched too.
  fsobject* f = with_states(AT_LT12_BYTES, 3);
  add(f, 0, 'a', 1);
  add(f, 1, 'b', 2);
  // State 1's run lies between, so 'c' is in state 0's second run and lookup must follow the link
  // after 'a'.
  add(f, 0, 'c', 2);
  fso_iter* it = f->getTransX(f);
  fso_iter* x = f->firstTransLetX(f, it, 0, 'c', 0);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(f->arrStateX(f, x), 2u);
  // There is only band 0, so a lookup on band 1 finds nothing even for a letter that is present.
  EXPECT_EQ(f->firstTransLetX(f, it, 0, 'c', 1), nullptr);
  EXPECT_EQ(f->firstTransLetX(f, it, 2, 'a', 0), nullptr);
  f->freeTransX(f, it);
  f->releaseFSO(f, 0);
  // Refused: a NUL label, and more states than 16 bits can name.
  at_l13* nul = init_at_l13(4);
  add_state_atl13(nul);
  add_state_atl13(nul);
  // Conversion uses 0 as the marker byte, so a transition labelled 0 could not be told from the
  // end of a run.
  add_trans_at_l13(nul, 0, 0, 1);
  fsobject* fn = fso_from_at_l13(nul);
  EXPECT_EQ(convert_fso_at_lt12(fn), nullptr);
  // A refused conversion leaves its source alone, and the caller still has to release it.
  fn->releaseFSO(fn, 0);
  at_l13* big = init_at_l13(70000);
  for (uint32_t i = 0; i < 70000; i++) add_state_atl13(big);
  fsobject* fb = fso_from_at_l13(big);
  EXPECT_EQ(convert_fso_at_lt12(fb), nullptr);
  fb->releaseFSO(fb, 0);
  EXPECT_EQ(convert_fso_at_lt12(nullptr), nullptr);
  // The refusals are told by the null result alone; nothing is reported.
  EXPECT_TRUE(errors.empty());
}

}  // namespace
