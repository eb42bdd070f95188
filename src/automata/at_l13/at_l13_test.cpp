/*
 * Checks the automaton through its direct functions, its generic fsobject interface and its stored
 * bytes. Each test builds its own automaton, by hand or from a word list, changes or damages it,
 * and compares the outcome with literal values or with a simple model kept beside it. Expected
 * failures run under capture_errors, so both the result and the reported message can be compared.
 * An automaton wrapped by fso_from_at_l13 is given up through releaseFSO and not released a second
 * time.
 */
#include "automata/at_l13/at_l13.h"

#include <gtest/gtest.h>
#include <string.h>

#include "counting_hooks.h"
#include "containers/alphabet/alph_o.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/code/int_codes.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

using qbfs_test::build_words;
using qbfs_test::words_of;

namespace {

// Writes the automaton into memory, so that a test can patch single words of the stored form or
// compare two automata byte for byte.
std::vector<uint8_t> stored(at_l13* a) {
  return bytes_written([&](FILE* f) { write_at_l13(f, a); });
}

// Null when the reader refuses the bytes; otherwise the test owns the automaton and must release
// it.
at_l13* read_back(const std::vector<uint8_t>& bytes) {
  return read_from_bytes(bytes, [](FILE* f) { return read_at_l13(f); });
}

TEST(AtL13, CapacityLimitsAndGrowth) {
  // Holds the reported messages for the comparisons below, counting from the last clear.
  capture_errors errors;
  EXPECT_EQ(init_at_l13(16777216), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second,
            "Number of states 16777216 is greater than 16777216 which is the maximum of AT_L13. Please use AT_L44");

  at_l13* a = init_at_l13(0);
  // The result is the number of states after the addition, one more than the new state's own
  // number, which leaves 0 free to mean failure.
  EXPECT_EQ(add_state_atl13(a), 1u);
  EXPECT_EQ(a->capacity, 10u);
  for (int i = 0; i < 8; i++) add_state_atl13(a);
  EXPECT_EQ(a->nb_states, 9u);
  EXPECT_EQ(a->capacity, 10u);
  // The block doubles while one place is still free: with 9 states in a capacity of 10 the tenth
  // addition already makes it 20.
  EXPECT_EQ(add_state_atl13(a), 10u);
  EXPECT_EQ(a->capacity, 20u);
  EXPECT_EQ(adjust_to_size_atl13(a, 5), 20u);  // below the states: a warning on stderr, no change
  EXPECT_EQ(adjust_to_size_atl13(a, 50), 50u);

  // The 24-bit numbering is full: reported, and nothing is added.
  errors.clear();
  uint32_t real = a->nb_states;
  // The count is forced to 2^24 so the limit is met without adding 16777216 states. The real count
  // must be back before the release, since the block holds far fewer records than the forced one
  // claims.
  a->nb_states = 16777216;
  EXPECT_EQ(add_state_atl13(a), 0u);
  a->nb_states = real;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Reached the maximum number of states in AT_L13 (3 bytes). Please use AT_L44.");
  release_at_l13(a, 0);
}

// The state block grows well past its first room; records dropped by a shrink
// or a clear come back empty when their states are added again.
TEST(AtL13, StatesAddedAgainStartEmpty) {
  constexpr uint32_t N = 3000;
  at_l13* a = init_at_l13(4);
  for (uint32_t s = 0; s < N; s++) ASSERT_EQ(add_state_atl13(a), s + 1);
  for (uint32_t s = 0; s < N; s++) {
    a->states[s].value = s + 1;
    // Every state gets both a value and a transition, so a record that kept either one would show
    // up in the loops below.
    ASSERT_NE(add_trans_at_l13(a, s, 'a', 0), nullptr);
  }
  fsobject* f = fso_from_at_l13(a);
  // Shrinking to 10 keeps states 0 to 9, and growing back to N must bring 10 to 2999 in as empty
  // records. State 9 still has its value 10, which shows that the cut fell in the right place.
  f->setStateNumber(f, 10);
  f->setStateNumber(f, N);
  ASSERT_EQ(a->nb_states, N);
  EXPECT_EQ(a->states[9].value, 10u);
  for (uint32_t s = 10; s < N; s++) {
    ASSERT_EQ(a->states[s].value, 0u) << s;
    ASSERT_EQ(a->states[s].first, nullptr) << s;
  }
  clear_at_l13(a);
  // Clearing drops the states kept by the shrink too, so this time the check starts from state 0
  // instead of 10.
  for (uint32_t s = 0; s < N; s++) ASSERT_EQ(add_state_atl13(a), s + 1);
  for (uint32_t s = 0; s < N; s++) {
    ASSERT_EQ(a->states[s].value, 0u) << s;
    ASSERT_EQ(a->states[s].first, nullptr) << s;
  }
  f->releaseFSO(f, 0);
}

TEST(AtL13, EqualLabelsKeepInsertionOrder) {
  at_l13* a = init_at_l13(4);
  for (int i = 0; i < 4; i++) add_state_atl13(a);
  // Labels are added as b, a, b, a. The list must come out sorted by label, with arrivals 2 then 1
  // under a and 1 then 3 under b, each pair in the order it was added.
  add_trans_at_l13(a, 0, 'b', 1);
  add_trans_at_l13(a, 0, 'a', 2);
  add_trans_at_l13(a, 0, 'b', 3);
  add_trans_at_l13(a, 0, 'a', 1);
  std::vector<std::pair<uint32_t, uint32_t>> order;
  for (at_l13_trans* t = a->states[0].first; t; t = t->next)
    order.push_back({label_of_trans_at_l13(t->word), arr_state_of_trans_at_l13(t->word)});
  EXPECT_EQ(order, (std::vector<std::pair<uint32_t, uint32_t>>{{'a', 2}, {'a', 1}, {'b', 1}, {'b', 3}}));
  EXPECT_EQ(is_sorted_at_l13(a, nullptr), 1u);
  EXPECT_EQ(add_trans_at_l13(a, 4, 'a', 0), nullptr);  // no such state

  fsobject* fso = fso_from_at_l13(a);
  fso_iter* it = fso->getTransX(fso);
  // The search by label has to step over both a transitions to reach the first b, then go on to
  // the second b, and end with null once the list runs out.
  ASSERT_NE(fso->firstTransLetX(fso, it, 0, 'b', 0), nullptr);
  EXPECT_EQ(fso->arrStateX(fso, it), 1u);
  ASSERT_NE(fso->nextTransLetX(fso, it, 'b', 0), nullptr);
  EXPECT_EQ(fso->arrStateX(fso, it), 3u);
  EXPECT_EQ(fso->nextTransLetX(fso, it, 'b', 0), nullptr);
  fso->freeTransX(fso, it);

  // Writing the word directly bypasses the sorted insertion: the list now reads z, a, b, b, with z
  // before a in state 0.
  a->states[0].first->word = ('z' << 24) | 1;
  // Starts at 99 because the expected answer is state 0: a variable left unwritten would not pass
  // for it.
  uint32_t bad = 99;
  EXPECT_EQ(is_sorted_at_l13(a, &bad), 0u);
  EXPECT_EQ(bad, 0u);
  fso->releaseFSO(fso, 0);
}

TEST(AtL13, InsertionsMatchAWalkFromTheHeadAfterDeletionsAndRelabels) {
  // Insertions resume after the state's last one; deleting that node or
  // relabelling any node must not change where later ones land.
  struct node {
    uint32_t label, arrival;
  };
  const uint32_t states = 3;
  at_l13* a = init_at_l13(states);
  for (uint32_t s = 0; s < states; s++) add_state_atl13(a);
  fsobject* fso = fso_from_at_l13(a);
  fso_iter* prev = fso->getTransX(fso);
  fso_iter* it = fso->getTransX(fso);
  std::vector<std::vector<node>> model(states);
  uint32_t seed = 12345;
  // A fixed seed makes every run take the same steps, so a failing step number can be reproduced.
  // The low 16 bits are dropped because in a generator of this kind they repeat with short
  // periods.
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 4000; step++) {
    uint32_t s = next(states);
    std::vector<node>& list = model[s];
    // Relabels only in the last quarter: after one, no insertion uses the hint.
    uint32_t op = next(step < 3000 ? 18 : 20);
    if (op < 15) {
      // Mostly ascending runs, as builders add them, with jumps back.
      uint32_t label = list.empty() || next(4) == 0 ? next(40) : list.back().label + next(3);
      label %= 40;
      uint32_t arrival = next(states);
      ASSERT_NE(add_trans_at_l13(a, s, label, arrival), nullptr);
      // The model stops at the first greater label, even in a list that relabelling has left
      // unsorted: with labels 5, 30, 7 a new 10 goes in front of the 30, not after the 7. Equal
      // labels are passed, which puts the new one last among them.
      size_t at = 0;
      while (at < list.size() && list[at].label <= label) at++;
      list.insert(list.begin() + (long)at, node{label, arrival});
    } else if (op < 18 && !list.empty()) {
      size_t at = next((uint32_t)list.size());
      // The first transition has no predecessor to unlink it from, so it has its own call.
      if (at == 0) {
        fso->deleteFirstTransX(fso, s);
      } else {
        ASSERT_NE(fso->firstTransX(fso, prev, s), nullptr);
        // Leaves prev just before the victim: for index 3, firstTransX stands on 0 and two steps
        // reach 2.
        for (size_t k = 1; k < at; k++) fso->nextTransX(fso, prev);
        // Iterators are flat blocks of sizeTransX bytes, so a copy of prev moved one step on gives
        // the victim next to its predecessor, the pair that deleteTransX takes.
        memcpy(it, prev, fso->sizeTransX(fso));
        ASSERT_NE(fso->nextTransX(fso, it), nullptr);
        fso->deleteTransX(fso, s, prev, it);
      }
      list.erase(list.begin() + (long)at);
    } else if (!list.empty()) {
      size_t at = next((uint32_t)list.size());
      // Relabelling goes through the handle, and the node keeps its place in the list: the model
      // likewise changes only the label at this index and does not sort again.
      uint32_t h = fso->firstTrans(fso, s);
      for (size_t k = 0; k < at; k++) h = fso->nextTrans(fso, h);
      uint32_t label = next(40);
      fso->chgLabel(fso, h, label, 0);
      list[at].label = label;
    }
    // After each step the changed state's whole list is compared with its model. The bound on k
    // comes before list[k] is read, and the count after the loop catches a list that ended too
    // early.
    size_t k = 0;
    for (at_l13_trans* t = a->states[s].first; t; t = t->next, k++) {
      ASSERT_LT(k, list.size());
      ASSERT_EQ(label_of_trans_at_l13(t->word), list[k].label) << "step " << step;
      ASSERT_EQ(arr_state_of_trans_at_l13(t->word), list[k].arrival) << "step " << step;
    }
    ASSERT_EQ(k, list.size());
  }
  fso->freeTransX(fso, it);
  fso->freeTransX(fso, prev);
  fso->releaseFSO(fso, 0);
}

TEST(AtL13, FollowString) {
  at_l13* a = build_words({{"abc", 8}, {"abd", 5}});
  struct {
    const char* text;
    uint32_t value;
  } const cases[] = {{"abc", 8}, {"abd", 5}, {"ab", QB_ABSENT}, {"abe", QB_ABSENT}, {"abcd", QB_ABSENT}, {"", QB_ABSENT}};
  // A word counts only if it ends in a state with a nonzero value: "ab" stops inside the automaton
  // at value 0, "abe" finds no transition, and "abcd" runs past a last state. All three give
  // QB_ABSENT.
  for (const auto& c : cases) EXPECT_EQ(follow_string_at_l13(c.text, a), c.value) << c.text;
  // The empty string stays in state 0, so its answer is that state's own value; an automaton
  // without states has no such state and gives QB_ABSENT.
  a->states[0].value = 2;
  EXPECT_EQ(follow_string_at_l13("", a), 2u);
  release_at_l13(a, 0);
  at_l13* empty = init_at_l13(0);
  EXPECT_EQ(follow_string_at_l13("", empty), QB_ABSENT);
  free_at_l13(empty);
}

TEST(AtL13, StoredFormRoundTripsAndCapacityIsClamped) {
  at_l13* a = build_words({{"abc", 8}, {"abd", 5}});
  std::vector<uint8_t> bytes = stored(a);
  EXPECT_EQ(le_word_at(bytes, 0), 106u);
  EXPECT_EQ(le_word_at(bytes, 1), 24u);
  at_l13* b = read_back(bytes);
  ASSERT_NE(b, nullptr);
  // Writing the copy again must give the same bytes, which covers the props, values, order of
  // transitions and capacity in one comparison.
  EXPECT_EQ(stored(b), bytes);
  EXPECT_EQ(b->nb_transitions, 4u);
  EXPECT_EQ(follow_string_at_l13("abd", b), 5u);

  // The capacity word ends the header, before 5 values, 4 transition words and 5 list ends.
  size_t capacity_at = bytes.size() - 4 * (5 + 4 + 5) - 4;
  uint32_t stored_capacity;
  memcpy(&stored_capacity, &bytes[capacity_at], 4);
  // Confirms that the computed offset really is the capacity word before with_capacity overwrites
  // it; a change of layout stops the test here instead of patching some other word.
  ASSERT_EQ(stored_capacity, a->capacity);
  auto with_capacity = [&](uint32_t capacity) {
    std::vector<uint8_t> c = bytes;
    memcpy(&c[capacity_at], &capacity, 4);
    return c;
  };
  at_l13* big = read_back(with_capacity(20000000));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->capacity, 16777215u);
  at_l13* small = read_back(with_capacity(2));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->capacity, 5u);  // raised to the 5 states
  // With capacity raised just to the 5 states there is no spare place, so this addition has to
  // grow the block.
  EXPECT_EQ(add_state_atl13(small), 6u);
  {
    capture_errors errors;
    // The value 16777216 itself is refused with the message about the maximum, unlike the 20000000
    // above, which was read and lowered to 16777215.
    EXPECT_EQ(read_back(with_capacity(16777216)), nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].second.find("maximum of AT_L13"), std::string::npos);
  }
  for (at_l13* x : {a, b, big, small}) release_at_l13(x, 0);
}

TEST(AtL13, MalformedStoredForms) {
  // 3 states: 0 -a-> 1 -b-> 2, state 2 terminal.
  auto form = [&](uint32_t version, std::vector<uint32_t> body) {
    std::vector<uint8_t> b = le_words({106, version});
    fso_props* p = new_props_fso(1);
    std::vector<uint8_t> pb = bytes_written([&](FILE* f) { write_props_fso(f, p); });
    free_props_fso(p);
    b.insert(b.end(), pb.begin(), pb.end());
    append_bytes(b, le_words(body).data(), body.size() * 4);
    return b;
  };
  // The body starts with the counts of states and transitions and the capacity: 3, 2, 3. Then each
  // state gives its value, its transition words with the label in the top 8 bits and the arrival
  // in the low 24, and QB_LIST_END.
  const std::vector<uint32_t> good = {3, 2, 3, 0, ('a' << 24) | 1, QB_LIST_END, 0, ('b' << 24) | 2, QB_LIST_END, 1, QB_LIST_END};
  at_l13* ok = read_back(form(24, good));
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(follow_string_at_l13("ab", ok), 1u);
  release_at_l13(ok, 0);

  std::vector<uint8_t> whole = form(24, good);
  struct {
    std::string name;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"wrong version", form(25, good), "Incorrect object type"},
      {"arrival 9 of 3 states", form(24, {3, 2, 3, 0, ('a' << 24) | 9, QB_LIST_END, 0, QB_LIST_END, 1, QB_LIST_END}),
       "Incorrect object type"},
      // One past the last state: the first arrival that is not a state.
      {"arrival 3 of 3 states", form(24, {3, 2, 3, 0, ('a' << 24) | 1, QB_LIST_END, 0, ('b' << 24) | 3, QB_LIST_END,
                                           1, QB_LIST_END}),
       "Incorrect object type"},
      {"too many states", form(24, {16777216, 0, 3}), "nb_states doesn't fit on three bytes, please use AT_L44 instead."},
      {"states beyond the stream", form(24, {1000000, 0, 3, 0}), "Incorrect object type"},
  };
  for (auto& c : cases) {
    capture_errors errors;
    EXPECT_EQ(read_back(c.bytes), nullptr) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_EQ(errors[0].second, c.message) << c.name;
  }
  // Props of dimension 0.
  {
    std::vector<uint8_t> b = le_words({106, 24, 106, 89, 0});
    append_le_words(b, {3, 3, 3, 3, 3, 3, 3, 3, 1, 3, 0, 3, 3, QB_ABSENT, 0, QB_ABSENT, 0, 0, 0});
    capture_errors errors;
    EXPECT_EQ(read_back(b), nullptr);
    // More than one message may be reported on the way out, so the last one is compared and not
    // the number of them.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1].second, "Incorrect object type");
  }
  // The transition count is the one held, whatever the stored word says.
  {
    std::vector<uint32_t> miscounted = good;
    miscounted[1] = 99;
    at_l13* a = read_back(form(24, miscounted));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->nb_transitions, 2u);
    release_at_l13(a, 0);
  }
  // On a stream of unknown length a state count near the limit allocates only
  // what arrives before the stream ends.
  {
    std::vector<uint8_t> bytes = form(24, {16000000, 0, 0, 0, ('a' << 24) | 1, QB_LIST_END, 1, QB_LIST_END});
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    capture_errors errors;
    counting_hooks_scope hooks;
    EXPECT_EQ(read_at_l13(f), nullptr);
    // Even at one byte a state, room for 16000000 states would go past this bound of 2^20 bytes,
    // so reserving by the stored count would fail here.
    EXPECT_LT(counting_hooks::largest, 1u << 20);
    fclose(f);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[errors.size() - 1].second, "Incorrect object type");
  }
  // Cut anywhere: inside the header, the props, the counts and the lists.
  for (size_t n = 0; n < whole.size(); n++) {
    capture_errors errors;
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
    EXPECT_EQ(read_back(cut), nullptr) << n;
  }
}

TEST(AtL13, LoadRefusesOtherKindsAndMissingFiles) {
  scratch_dir dir;
  at_l13* a = build_words({{"ab", 3}});
  std::vector<uint8_t> body = stored(a);
  // A file carries the words 106 and 24 in front of the stored form, which begins with the same
  // two words itself, so they appear twice.
  std::vector<uint8_t> bare = le_words({106, 24});
  bare.insert(bare.end(), body.begin(), body.end());
  std::string path = dir.write("bare", std::string(bare.begin(), bare.end()));
  at_l13* loaded = load_at_l13(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(follow_string_at_l13("ab", loaded), 3u);

  std::vector<uint8_t> container = le_words({106, 543, 24});
  container.insert(container.end(), body.begin(), body.end());
  std::string other = dir.write("container", std::string(container.begin(), container.end()));
  capture_errors errors;
  EXPECT_EQ(load_at_l13(other.c_str()), nullptr);
  EXPECT_EQ(load_at_l13(dir.file("missing").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].second, other + ": incorrect file type");
  EXPECT_EQ(errors[1].second, dir.file("missing") + ": cannot open file");
  release_at_l13(a, 0);
  release_at_l13(loaded, 0);
}

TEST(AtL13, PathsEnumerateWordsAndGrow) {
  at_l13* a = build_words({{"abc", 8}, {"abd", 5}});
  d_string_holder text;
  // Room for 2 levels: the first descent stops there, later ones grow the arrays.
  at_l13_path* p = new_path_at_l13(2);
  // The first descent may not grow the path, so at depth 2 it gives up on a state without a value
  // and returns QB_ABSENT with "ab" still held. The next call goes on from there and grows the
  // arrays from 2 levels to 4.
  EXPECT_EQ(first_path_at_l13(p, a, 0), QB_ABSENT);
  path_to_d_string_at_l13(text.s, p, a);
  EXPECT_EQ(text.text(), "ab");
  std::vector<std::pair<std::string, uint32_t>> seen;
  // The loop ends on depth 0, not on QB_ABSENT, because a descent that stops at a state without a
  // value returns QB_ABSENT as well while other words may still follow.
  for (uint32_t v = next_path_at_l13(p, a); p->depth; v = next_path_at_l13(p, a)) {
    path_to_d_string_at_l13(text.s, p, a);
    seen.push_back({text.text(), v});
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint32_t>>{{"abc", 8}, {"abd", 5}}));
  free_path_at_l13(p);

  p = new_path_at_l13(10);
  EXPECT_EQ(first_path_at_l13(p, a, 0), 8u);
  EXPECT_EQ(next_path_at_l13(p, a), 5u);
  EXPECT_EQ(next_path_at_l13(p, a), QB_ABSENT);
  EXPECT_EQ(p->depth, 0u);
  // Band 0's epsilon letter is left out of the text.
  a->props->epsilon[0] = 'b';
  first_path_at_l13(p, a, 0);
  path_to_d_string_at_l13(text.s, p, a);
  EXPECT_EQ(text.text(), "ac");
  free_path_at_l13(p);
  release_at_l13(a, 0);

  // A cycle without terminal states (0 -a-> 1 -b-> 0): a descent stops once it
  // has passed as many states as there are, instead of growing the path without
  // end (the hooks bound how far it could grow).
  at_l13* cycle = init_at_l13(4);
  add_state_atl13(cycle);
  add_state_atl13(cycle);
  add_trans_at_l13(cycle, 0, 'a', 1);
  add_trans_at_l13(cycle, 1, 'b', 0);
  p = new_path_at_l13(1);
  EXPECT_EQ(first_path_at_l13(p, cycle, 0), QB_ABSENT);
  {
    // An allocation refused by the hooks must come back as null and not abort the test, so the
    // handler does nothing until it is restored below.
    set_error_handler_mem([](uint32_t, const char*) {});
    counting_hooks_scope hooks;
    counting_hooks::succeed_first = 40;
    // The path starts at depth 1, its one level full. It takes b to depth 2, then the descent
    // takes two more transitions, one for each state, and stops at depth 4. The arrays grow twice,
    // from 1 to 2 and then 4.
    EXPECT_EQ(next_path_at_l13(p, cycle), QB_ABSENT);
    counting_hooks::succeed_first = -1;
    set_error_handler_mem(abort_on_error_mem);
  }
  EXPECT_LT(p->depth, 8u);
  free_path_at_l13(p);
  release_at_l13(cycle, 0);
}

TEST(AtL13, CountWords) {
  at_l13* a = build_words({{"ab", 1}, {"abc", 8}, {"abd", 5}, {"x", 2}});
  std::vector<uint32_t> counts(a->nb_states);
  // The table needs one entry per state; each receives the number of words that can be read from
  // there, the state's own empty word included when it has a value. State 2 thus counts "", "c"
  // and "d".
  EXPECT_EQ(count_words_at_l13(counts.data(), a), 1u);
  EXPECT_EQ(counts[0], 4u);
  EXPECT_EQ(counts[2], 3u);  // state after "ab"
  add_trans_at_l13(a, 3, 'z', 0);  // a cycle through state 0
  capture_errors errors;
  EXPECT_EQ(count_words_at_l13(counts.data(), a), 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Cyclic automaton: its words cannot be counted");
  release_at_l13(a, 0);
}

TEST(AtL13, PoolReusesClearedAutomata) {
  at_l13_pool* pool = new_at_l13_pool();
  at_l13* a = take_at_l13_pool(pool);
  at_l13* b = take_at_l13_pool(pool);
  ASSERT_NE(a, b);
  EXPECT_EQ(a->capacity, 1000u);
  qbfs_test::add_word(a, "xy", 4);
  recycle_at_l13_pool(pool, a);
  EXPECT_EQ(a->nb_states, 0u);
  // The same pointer shows that the recycled object is reused, and looking up "xy" shows that
  // nothing of its former word is left.
  EXPECT_EQ(take_at_l13_pool(pool), a);
  EXPECT_EQ(follow_string_at_l13("xy", a), QB_ABSENT);
  release_at_l13_pool(pool, 0);
}

TEST(AtL13, FsoEditingAndHandleSlots) {
  at_l13* a = build_words({{"ab", 1}, {"ac", 2}, {"ad", 3}});
  fsobject* fso = fso_from_at_l13(a);
  EXPECT_EQ(a->refcount, 1u);
  EXPECT_EQ(fso->nb_transitions, 4u);
  fso_iter* prev = fso->getTransX(fso);
  fso_iter* it = fso->getTransX(fso);
  ASSERT_NE(fso->firstTransX(fso, prev, 1), nullptr);  // ab
  memcpy(it, prev, fso->sizeTransX(fso));
  ASSERT_NE(fso->nextTransX(fso, it), nullptr);  // ac
  // The iterator passed as the victim is moved on to the transition after it, here d, and
  // returned. Both counters drop from 4 to 3, as the fsobject keeps its own beside the
  // automaton's.
  fso_iter* after = fso->deleteTransX(fso, 1, prev, it);
  ASSERT_EQ(after, it);
  EXPECT_EQ(fso->labelX(fso, it, 0), (uint32_t)'d');
  EXPECT_EQ(fso->nb_transitions, 3u);
  EXPECT_EQ(a->nb_transitions, 3u);
  EXPECT_EQ(fso->deleteTransX(fso, 1, prev, it), nullptr);  // the last one: nothing follows
  fso->deleteFirstTransX(fso, 1);
  EXPECT_EQ(fso->nb_transitions, 1u);
  EXPECT_EQ(fso->firstTransX(fso, it, 1), nullptr);
  // A search that finds nothing also zeroes the iterator, so no stale position is left in it.
  std::vector<uint8_t> zero(fso->sizeTransX(fso), 0);
  EXPECT_EQ(memcmp(it, zero.data(), zero.size()), 0);
  assert_fso_x(fso);

  // Handles are node numbers: nonzero, 32 bits, good while the automaton is not cleared.
  uint32_t h = fso->firstTrans(fso, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(fso->label(fso, h, 0), (uint32_t)'a');
  fso->chgLabel(fso, h, 'q', 0);
  fso->chgArrState(fso, h, 1);
  EXPECT_EQ(fso->arrState(fso, h), 1u);
  EXPECT_EQ(fso->nextTrans(fso, h), 0u);
  // Searching for the new label gives the old handle: a change of label edits the node in place
  // and does not replace it.
  EXPECT_EQ(fso->firstTransLet(fso, 0, 'q', 0), h);
  EXPECT_EQ(fso->label(fso, 1000, 0), QB_ABSENT);

  const uint32_t label = 'e';
  // Set to yes beforehand, so that the unknown found afterwards can only come from the addition,
  // which may have closed a cycle.
  fso->props(fso)->acyclic = FSO_YES;
  EXPECT_EQ(fso->addTrans(fso, 1, &label, 2), 1u);
  EXPECT_EQ(fso->props(fso)->acyclic, FSO_UNKNOWN);
  EXPECT_EQ(fso->nb_transitions, 2u);

  {
    capture_errors errors;
    char buffer[100];
    fso->vlabel(buffer, fso, h, 0);
    EXPECT_EQ(fso->deleteFirstTrans(fso), 0u);
    EXPECT_EQ(fso->deleteTrans(fso), 0u);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].second, "Erroneous code, please see source file");
    EXPECT_EQ(errors[1].second, "Obsolete function");
  }
  // The letter alphabet is made once, with band 0's epsilon or '0'.
  alph_o* alph = fso->getAlph(fso, 0);
  ASSERT_NE(alph, nullptr);
  EXPECT_EQ(alph->type, (uint32_t)ALPH_BYTES);
  EXPECT_EQ(alph->get_epsilon(alph), 48u);
  EXPECT_EQ(fso->getAlph(fso, 0), alph);
  fsobject* fresh = fso->init_new_fso(fso);
  EXPECT_EQ(fresh->nb_states, 0u);
  EXPECT_EQ(((at_l13*)fresh->inner)->capacity, a->nb_states);
  fresh->releaseFSO(fresh, 0);
  fso->clearFSO(fso);
  EXPECT_EQ(fso->nb_states, 0u);
  // Clearing removes the states but keeps the alphabet object, so a pointer obtained earlier still
  // matches.
  EXPECT_EQ(fso->getAlph(fso, 0), alph);
  fso->freeTransX(fso, it);
  fso->freeTransX(fso, prev);
  fso->releaseFSO(fso, 0);
}

TEST(AtL13, StructureCheckReportsCountMismatch) {
  at_l13* a = build_words({{"abc", 8}});
  // The word "abc" makes three transitions; the count is set to 4 so that walking the lists and
  // reading the field disagree.
  a->nb_transitions = 4;
  capture_errors errors;
  EXPECT_EQ(assert_struct_at_l13(a), 1u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "<fso> has 3 transitions, but fso->nb_transitions == 4");
  EXPECT_EQ(image_size_at_l13(a), serialized_size_props_fso(a->props) + 24 * 4 + 3 * 16);
  release_at_l13(a, 0);
}

TEST(AtL13, CodesForTheCompressedFormat) {
  at_l13* a = build_words({{"ab", 1}, {"b", 1}});
  code_o* labels = label_code_at_l13(a);
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->type, 181818u);
  code_o* types = stype_code_at_l13(a);
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(types->type, 181818u);  // state types 0 and 1: Huffman over bytes
  labels->release(labels, 0);
  types->release(types, 0);

  // The largest value one byte can hold is 255, so 256 is the first that a code over bytes cannot
  // represent, and the codes must be asked for again after the change.
  a->states[1].value = 256;  // one type of 256 or more: an integer code for all
  types = stype_code_at_l13(a);
  ASSERT_NE(types, nullptr);
  EXPECT_NE(types->type, 181818u);
  types->release(types, 0);
  release_at_l13(a, 0);

  // One transition 2 -> 1: its offset is 1 - 2 mod 2^32.
  at_l13* back = init_at_l13(3);
  for (int i = 0; i < 3; i++) add_state_atl13(back);
  add_trans_at_l13(back, 2, 'x', 1);
  code_o* arrivals = arrival_code_at_l13(back);
  ASSERT_NE(arrivals, nullptr);
  ASSERT_EQ(arrivals->type, 99993u);  // alpha: the one value is its frequent value
  // Compared as unsigned 32 bits, where the offset -1 reads 4294967295.
  EXPECT_EQ((uint32_t)((alpha_params*)arrivals->parameters)->frequent, 4294967295u);
  arrivals->release(arrivals, 0);
  release_at_l13(back, 0);
}

}  // namespace
