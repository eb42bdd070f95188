// at_lt44: building, unions, the stored form and its malformed inputs, the
// memory image, the pool and the host's walk through the entry table.
#include "automata/at_lt44/at_lt44.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "containers/alphabet/alph_o.h"
#include "automata/alp_int/alp_num.h"
#include "automata/at_lt44/at_lt44_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/automata_test_util.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using qbfs_test::words_of;

// An at_lt44 holding the paths of the words (labels are the bytes), each word
// on its own chain of states, state 0 shared: values 5.
at_lt44* chains(const std::vector<std::string>& words) {
  at_lt44* a = init_at_lt44(4, 4);
  add_state_at_lt44(a);
  // State 0 first: its pairs go to each word's second state, numbered in order.
  uint32_t next = 1;
  std::vector<uint32_t> firsts;
  for (const auto& w : words) {
    firsts.push_back(next);
    append_trans_at_lt44(a, (uint8_t)w[0], next);
    next += (uint32_t)w.size();
  }
  for (size_t k = 0; k < words.size(); k++) {
    const std::string& w = words[k];
    for (size_t i = 1; i <= w.size(); i++) {
      add_state_at_lt44(a);
      if (i < w.size()) append_trans_at_lt44(a, (uint8_t)w[i], firsts[k] + (uint32_t)i);
      else a->values[a->nb_states - 1] = 5;
    }
  }
  return a;
}

// The words as one automaton with a single final state, the last one (value 5),
// as the unions want them: each word a chain of its own inner states.
at_lt44* joined(const std::vector<std::string>& words) {
  uint32_t inner = 0;
  for (const auto& w : words) inner += (uint32_t)w.size() - 1;
  uint32_t final_state = 1 + inner;
  at_lt44* a = init_at_lt44(4, 4);
  add_state_at_lt44(a);
  uint32_t next = 1;
  for (const auto& w : words) {
    append_trans_at_lt44(a, (uint8_t)w[0], w.size() == 1 ? final_state : next);
    next += (uint32_t)w.size() - 1;
  }
  next = 1;
  for (const auto& w : words)
    for (size_t i = 1; i < w.size(); i++, next++) {
      add_state_at_lt44(a);
      append_trans_at_lt44(a, (uint8_t)w[i], i + 1 == w.size() ? final_state : next + 1);
    }
  add_state_at_lt44(a);
  a->values[final_state] = 5;
  return a;
}

// A usable FSO that takes a over (released with it).
fsobject* view(at_lt44* a) {
  fsobject* fso = new_fso_at_lt44();
  fso->inner = a;
  fso->nb_states = a->nb_states;
  fso->nb_transitions = a->nb_transitions;
  return fso;
}

std::vector<uint32_t> words_of_lists(const at_lt44* a) {
  return std::vector<uint32_t>(a->words, a->words + (a->nb_states ? a->end + 1 : 0));
}

// The stored form; the streams leave the cookie registry when closed.
std::vector<uint8_t> written(at_lt44* a) {
  FILE* f = tmpfile();
  write_at_lt44(f, a);
  fseek(f, 0, SEEK_END);
  std::vector<uint8_t> bytes = stream_contents(f);
  close_file_cookies(f);
  return bytes;
}

at_lt44* read_back(const std::vector<uint8_t>& bytes) {
  FILE* f = stream_with(bytes);
  at_lt44* a = read_at_lt44(f);
  close_file_cookies(f);
  return a;
}

TEST(AtLt44, StatesChainTheirListsAndGrowPastCapacity) {
  capture_errors errors;
  at_lt44* a = init_at_lt44(1000, 0);
  EXPECT_EQ(add_state_at_lt44(a), 1u);
  EXPECT_EQ(a->starts[0], 0u);
  EXPECT_EQ(a->words[0], QB_LIST_END);
  EXPECT_EQ(a->end, 0u);
  append_trans_at_lt44(a, 'x', 0);
  EXPECT_EQ(add_state_at_lt44(a), 2u);
  EXPECT_EQ(a->starts[1], 3u);
  for (uint32_t s = 2; s < 1000; s++) {
    add_state_at_lt44(a);
    append_trans_at_lt44(a, s, s - 1);
    a->values[s] = (int32_t)s;
  }
  EXPECT_EQ(a->nb_states, 1000u);
  EXPECT_GE(a->state_capacity, 1001u);
  EXPECT_EQ(find_trans_at_lt44(a, 0, 'x'), 0u);
  EXPECT_EQ(find_trans_at_lt44(a, 0, 'y'), QB_ABSENT);
  for (uint32_t s = 2; s < 1000; s++) {
    uint32_t i = find_trans_at_lt44(a, s, s);
    ASSERT_NE(i, QB_ABSENT);
    EXPECT_EQ(a->words[i + 1], s - 1);
    EXPECT_EQ(a->values[s], (int32_t)s);
  }
  EXPECT_EQ(a->nb_transitions, 999u);
  // A fresh start state after clearing: the same numbering again.
  clear_at_lt44(a);
  EXPECT_EQ(add_state_at_lt44(a), 1u);
  EXPECT_EQ(add_state_at_lt44(a), 2u);
  EXPECT_EQ(a->starts[1], 1u);
  release_at_lt44(a, 0);

  // Capacity 0 in both tables grows from nothing.
  a = init_at_lt44(0, 0);
  for (int i = 0; i < 30; i++) add_state_at_lt44(a);
  EXPECT_EQ(a->nb_states, 30u);
  EXPECT_EQ(a->starts[29], 29u);
  release_at_lt44(a, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(AtLt44, UnionsJoinWordsAndKeepTransitionData) {
  capture_errors errors;
  at_lt44* A = chains({"ab"});
  at_lt44* B = chains({"c"});
  int_array* a_data = new_int_array(2);
  int_array* b_data = new_int_array(1);
  int_array* scratch = new_int_array(1);
  set_int_array(a_data, 0, 1);
  set_int_array(a_data, 1, 2);
  set_int_array(b_data, 0, 3);
  union_with_data_at_lt44(A, a_data, B, b_data, scratch);
  EXPECT_EQ(A->nb_states, 4u);
  EXPECT_EQ(A->nb_transitions, 3u);
  // State 0: a then c; the final state is A's old last state; state 3 is left over.
  EXPECT_EQ(words_of_lists(A), (std::vector<uint32_t>{'a', 1, 'c', 2, QB_LIST_END, 'b', 2, QB_LIST_END, QB_LIST_END,
                                                      QB_LIST_END}));
  EXPECT_EQ(A->values[2], 5);
  EXPECT_EQ(A->values[3], 0);
  EXPECT_EQ(std::vector<int32_t>(a_data->items, a_data->items + 3), (std::vector<int32_t>{1, 3, 2}));
  fsobject* f = view(A);
  EXPECT_EQ(words_of(f), (std::map<std::string, uint32_t>{{"ab", 5}, {"c", 5}}));
  f->releaseFSO(f, 0);
  release_at_lt44(B, 0);

  // Longer right sides: their inner states follow in order.
  at_lt44* C = joined({"xy", "pq"});
  at_lt44* D = joined({"klm", "z"});
  union_at_lt44(C, D);
  f = view(C);
  EXPECT_EQ(words_of(f), (std::map<std::string, uint32_t>{{"klm", 5}, {"pq", 5}, {"xy", 5}, {"z", 5}}));
  EXPECT_EQ(count_transitions_fso(f), C->nb_transitions);
  f->releaseFSO(f, 0);
  release_at_lt44(D, 0);
  free_array(a_data);
  free_array(b_data);
  free_array(scratch);
  EXPECT_TRUE(errors.empty());
}

TEST(AtLt44, StoredFormRoundTripsWithItsIntegerAlphabet) {
  capture_errors errors;
  at_lt44* a = chains({"ab", "c"});
  a->values[0] = -4;
  ASSERT_EQ(a->alph, nullptr);
  std::vector<uint8_t> bytes = written(a);
  // The alphabet it was written with stays.
  ASSERT_NE(a->alph, nullptr);
  EXPECT_EQ(a->alph->type, (uint32_t)ALPH_INT_WEIGHTS);
  EXPECT_EQ(le_word_at(bytes, 0), 106u);
  EXPECT_EQ(le_word_at(bytes, 1), 9995u);
  at_lt44* back = read_back(bytes);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->nb_states, a->nb_states);
  EXPECT_EQ(back->nb_transitions, a->nb_transitions);
  EXPECT_EQ(words_of_lists(back), words_of_lists(a));
  EXPECT_EQ(std::vector<uint32_t>(back->starts, back->starts + 4), std::vector<uint32_t>(a->starts, a->starts + 4));
  EXPECT_EQ(std::vector<int32_t>(back->values, back->values + 4), std::vector<int32_t>(a->values, a->values + 4));
  ASSERT_NE(back->alph, nullptr);
  EXPECT_EQ(back->alph->type, (uint32_t)ALPH_INT_WEIGHTS);
  // The read automaton grows like a built one.
  add_state_at_lt44(back);
  append_trans_at_lt44(back, 'z', 0);
  EXPECT_EQ(find_trans_at_lt44(back, back->nb_states - 1, 'z'), back->end - 2);
  release_at_lt44(back, 0);

  // An empty automaton too.
  at_lt44* empty = init_at_lt44(0, 0);
  at_lt44* empty_back = read_back(written(empty));
  ASSERT_NE(empty_back, nullptr);
  EXPECT_EQ(empty_back->nb_states, 0u);
  EXPECT_EQ(add_state_at_lt44(empty_back), 1u);
  release_at_lt44(empty_back, 0);
  release_at_lt44(empty, 0);
  release_at_lt44(a, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(AtLt44, MalformedStoredFormsAreRefused) {
  at_lt44* a = chains({"ab", "c"});
  std::vector<uint8_t> good = written(a);
  release_at_lt44(a, 0);
  // Offsets of the counts: the header, the alphabet and the props come first.
  size_t counts = good.size() - 4 * (5 + 4 + 10 + 4);
  uint32_t n;
  memcpy(&n, &good[counts], 4);
  ASSERT_EQ(n, 4u);
  size_t starts = counts + 20, words = starts + 16;
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    memcpy(&b[at], &v, 4);
    return b;
  };
  struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } const cases[] = {
      {"second word 9997", patched(4, 9997)},
      {"more states than capacity", patched(counts + 8, 3)},
      {"end index past the word capacity", patched(counts + 12, 5)},
      {"huge end index", patched(counts + 16, 0xFFFFFFF0u)},
      {"starts[0] not 0", patched(starts, 1)},
      {"start past the end index", patched(starts + 12, 40)},
      {"starts falling", patched(starts + 8, 1)},
      {"list unclosed before the next start", patched(words + 4 * 4, 'q')},
      {"arrival not below N", patched(words + 4, 4)},
      {"last list unclosed", patched(words + 4 * 9, 'q')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    capture_errors errors;
    EXPECT_EQ(read_back(c.bytes), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Incorrect object type"}));
  }
  // Cut at every length: refused, nothing read out of bounds or leaked.
  for (size_t n = 0; n < good.size(); n++) {
    capture_errors errors;
    std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
    EXPECT_EQ(read_back(cut), nullptr) << n;
  }
  // A next start far past the end index, the list before it of even length:
  // refused before a word beyond the end is read.
  const uint32_t far_starts[] = {0, 5};
  std::vector<uint32_t> two_words = {'a', 1};
  EXPECT_FALSE(lists_chain_at_lt44(far_starts, two_words.data(), 2, 1));
}

TEST(AtLt44, ImageRebuiltElsewhereWalksTheSameAndFreesNothingInside) {
  capture_errors errors;
  at_lt44* a = chains({"ab", "c"});
  fsobject* f = view(a);
  alph_o* alph = f->getAlph(f, 0);  // an alphabet-less record gets its integer one
  ASSERT_NE(alph, nullptr);
  uint64_t size = f->serializedSize(f);
  std::vector<uint64_t> first(size / 8 + 1), second(size / 8 + 1);
  ASSERT_EQ(f->serialize(f, first.data()), size);
  memcpy(second.data(), first.data(), size);
  memset(first.data(), 0xEE, size);  // the rebuild must not reach back to where it was written
  image_move move = image_move_between(first.data(), second.data());
  fsobject* rebuilt = offset_pointers_fsobject_with_plmr((fsobject*)second.data(), move.magnitude, move.direction, nullptr);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->owner, -1);
  EXPECT_EQ(rebuilt->fso_type_code, 9995u);
  EXPECT_EQ(words_of(rebuilt), words_of(f));
  EXPECT_EQ(rebuilt->getAlph(rebuilt, 0)->type, (uint32_t)ALPH_INT_WEIGHTS);
  rebuilt->releaseFSO(rebuilt, 0);

  // Broken lists in an image are refused.
  memcpy(first.data(), second.data(), size);
  at_lt44* inner = (at_lt44*)((char*)second.data() + sizeof(fsobject));
  uint32_t* starts = (uint32_t*)offset_pointer(inner->starts, move.magnitude, move.direction);
  starts[1] = 2;
  EXPECT_EQ(offset_pointers_fsobject_with_plmr((fsobject*)second.data(), move.magnitude, move.direction, nullptr),
            nullptr);
  EXPECT_EQ(errors.size(), 1u);
  f->releaseFSO(f, 0);
}

// The checked rebuild takes an image lying wholly in the mapping and refuses
// every pointer or extent that leaves it, once, with the format's message.
TEST(AtLt44, CheckedImageRebuildRefusesWhatLeavesTheMapping) {
  capture_errors errors;
  fsobject* f = view(chains({"ab", "c", "de"}));
  ASSERT_NE(f->getAlph(f, 0), nullptr);
  uint64_t size = f->serializedSize(f);
  std::vector<uint64_t> written(size / 8 + 1), mapped(size / 8 + 1);
  ASSERT_EQ(f->serialize(f, written.data()), size);
  uint8_t* base = (uint8_t*)mapped.data();
  image_move move = image_move_between(written.data(), base);
  image_range whole{base, base + size};
  auto fresh = [&] {
    memcpy(base, written.data(), size);
    return (at_lt44*)(base + sizeof(fsobject));
  };
  fresh();
  fsobject* rebuilt = offset_pointers_in_range_fsobject((fsobject*)base, move, nullptr, whole);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(rebuilt->owner, -1);
  EXPECT_EQ(words_of(rebuilt), words_of(f));
  EXPECT_EQ(rebuilt->getAlph(rebuilt, 0)->type, (uint32_t)ALPH_INT_WEIGHTS);
  rebuilt->releaseFSO(rebuilt, 0);
  EXPECT_TRUE(errors.empty());

  const struct {
    const char* what;
    void (*spoil)(fsobject*, at_lt44*);
    uint64_t cut;  // bytes taken off the mapping's end
  } rows[] = {
      {"the mapping ends inside the values", [](fsobject*, at_lt44*) {}, 1},
      {"the words past the mapping", [](fsobject*, at_lt44* a) { a->words += 4096; }, 0},
      {"the starts before the mapping", [](fsobject*, at_lt44* a) { a->starts -= 4096; }, 0},
      {"the values off their alignment", [](fsobject*, at_lt44* a) { a->values = (int32_t*)((char*)a->values + 2); },
       0},
      {"an end past the words", [](fsobject*, at_lt44* a) { a->end = a->word_capacity = 1u << 20; }, 0},
      {"the props past the mapping", [](fsobject*, at_lt44* a) { a->props = (fso_props*)((char*)a->props + 65536); },
       0},
      {"the alphabet past the mapping", [](fsobject*, at_lt44* a) { a->alph = (alph_o*)((char*)a->alph + 65536); }, 0},
      {"the automaton away from its record",
       [](fsobject* r, at_lt44*) { r->inner = (char*)r->inner + 8; }, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    errors.clear();
    row.spoil((fsobject*)base, fresh());
    EXPECT_EQ(offset_pointers_in_range_fsobject((fsobject*)base, move, nullptr, image_range{base, base + size - row.cut}),
              nullptr);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Incorrect object type");
  }
  // A props array leaving the mapping is refused as well.
  errors.clear();
  at_lt44* a = fresh();
  fso_props* props = (fso_props*)offset_pointer(a->props, move.magnitude, move.direction);
  props->defaults += 65536;
  EXPECT_EQ(offset_pointers_in_range_fsobject((fsobject*)base, move, nullptr, whole), nullptr);
  EXPECT_EQ(errors.size(), 1u);
  f->releaseFSO(f, 0);
}

TEST(AtLt44, PoolHandsOutFreeMembersByAlphabet) {
  capture_errors errors;
  object_pool* pool = new_pool();
  alph_o* ints = new_alph_o_int();
  add_ref_alph_o(ints);  // the test's own
  at_lt44* first = take_at_lt44_pool(pool, ints);
  at_lt44* second = take_at_lt44_pool(pool, ints);
  at_lt44* other = take_at_lt44_pool(pool, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(first, other);
  EXPECT_EQ(first->alph, ints);
  add_state_at_lt44(first);
  recycle_item_pool(pool, first);
  // Handed back as it was left: the taker clears it.
  EXPECT_EQ(take_at_lt44_pool(pool, ints), first);
  EXPECT_EQ(first->nb_states, 1u);
  recycle_item_pool(pool, other);
  EXPECT_NE(take_at_lt44_pool(pool, ints), other);
  free_at_lt44_pool(pool, 0);
  release_alph_o(ints, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(AtLt44, HandlesAndIteratorsNameThePairs) {
  capture_errors errors;
  at_lt44* a = chains({"ab", "c"});
  fsobject* f = view(a);
  // State 0's first pair sits at word 0: its handle is 1.
  uint32_t h = f->firstTrans(f, 0);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(f->label(f, h, 0), (uint32_t)'a');
  EXPECT_EQ(f->arrState(f, h), 1u);
  h = f->nextTrans(f, h);
  EXPECT_EQ(f->label(f, h, 0), (uint32_t)'c');
  EXPECT_EQ(f->nextTrans(f, h), 0u);
  EXPECT_EQ(f->firstTrans(f, 2), 0u);  // no transitions
  char text[100];
  f->vlabel(text, f, 1, 0);
  EXPECT_STREQ(text, "97");
  f->chgArrState(f, 1, 3);
  EXPECT_EQ(f->arrState(f, 1), 3u);
  // Building through the FSO slots: the pair goes to the last state.
  fsobject* g = f->init_new_fso(f);
  g->addState(g);
  g->props(g)->tree = FSO_YES;
  uint32_t label = 'q';
  EXPECT_EQ(g->addTrans(g, 0, &label, 0), 1u);
  EXPECT_EQ(g->nb_transitions, 1u);
  EXPECT_EQ(g->props(g)->tree, FSO_UNKNOWN);
  fso_iter* it = g->getTransX(g);
  ASSERT_NE(g->firstTransLetX(g, it, 0, 'q', 0), nullptr);
  EXPECT_EQ(g->nextTransLetX(g, it, 'q', 0), nullptr);
  EXPECT_EQ(*(uint64_t*)it, 0u);
  g->freeTransX(g, it);
  g->releaseFSO(g, 0);
  f->releaseFSO(f, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(AtLt44Entry, SavedContainerLoadsAndWalksThroughTheSlots) {
  capture_errors errors;
  scratch_dir dir;
  at_lt44* a = chains({"ab", "c"});
  fsobject* f = view(a);
  std::string path = dir.path + "/lt44.fso";
  save_fso(path.c_str(), f);
  auto load = slot_fn<fsobject* (*)(const char*)>(1640);
  auto first = slot_fn<fso_iter* (*)(fsobject*, fso_iter*, uint32_t)>(1661);
  auto next = slot_fn<fso_iter* (*)(fsobject*, fso_iter*)>(1658);
  auto labels = slot_fn<uint32_t (*)(fsobject*, uint32_t*, fso_iter*)>(1650);
  auto arrival = slot_fn<uint32_t (*)(fsobject*, fso_iter*)>(1659);
  auto type = slot_fn<uint32_t (*)(fsobject*, uint32_t)>(1656);
  auto release = slot_fn<void (*)(fsobject*)>(1647);
  fsobject* back = load(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->fso_type_code, 9995u);
  std::vector<uint32_t> walked;
  fso_iter* it = back->getTransX(back);
  for (uint32_t s = 0; s < back->nb_states; s++) {
    walked.push_back(type(back, s));
    for (fso_iter* t = first(back, it, s); t; t = next(back, t)) {
      uint32_t label;
      labels(back, &label, t);
      walked.push_back(label);
      walked.push_back(arrival(back, t));
    }
  }
  back->freeTransX(back, it);
  EXPECT_EQ(walked, (std::vector<uint32_t>{0, 'a', 1, 'c', 3, 0, 'b', 2, 5, 5}));
  release(back);
  f->releaseFSO(f, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
