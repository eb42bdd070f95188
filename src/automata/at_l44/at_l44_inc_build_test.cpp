/*
 * Checks the incremental builders by the automata they give: small key lists whose states can be
 * counted by hand, lists out of order, and an installed word list built in four ways. byte_keys
 * and label_keys hold the keys and hand them out one at a time through the builder's next
 * callback. Results are mostly read through pruned, which gives the words with their terminal
 * values and, on request, the size without dropped states. Expected terminal values are one above
 * the value given with the key.
 */
#include "automata/at_l44/at_l44_inc_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alph_o_fs.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_list.h"
#include "automata/at_l44/at_l44_test_util.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "stream_bytes.h"
#include "test_support.h"
#include "word_list.h"

using namespace at_l44_test;

namespace {

constexpr uint32_t END = 100000001;

struct byte_keys {
  std::vector<std::pair<std::string, uint32_t>> keys;
  size_t at = 0;
  static const char* next(uint32_t*, uint32_t* value, void* state) {
    byte_keys* k = (byte_keys*)state;
    if (k->at == k->keys.size()) return nullptr;
    *value = k->keys[k->at].second;
    // The index moves on but the vector stays unchanged, so the returned pointer remains valid
    // while the builder compares and copies the key.
    return k->keys[k->at++].first.c_str();
  }
};

// Keys carry no length: the builder scans for END, so each sequence needs one, and END alone
// counts as an empty key.
struct label_keys {
  std::vector<std::pair<std::vector<uint32_t>, uint32_t>> keys;  // each ended by END
  size_t at = 0;
  static const uint32_t* next(uint32_t*, uint32_t* value, void* state) {
    label_keys* k = (label_keys*)state;
    if (k->at == k->keys.size()) return nullptr;
    *value = k->keys[k->at].second;
    return k->keys[k->at++].first.data();
  }
};

// The holder can live on this frame because the builder draws its last key before it returns.
fsobject* from_bytes(const std::vector<std::pair<std::string, uint32_t>>& keys, int32_t to_at_l13 = 0) {
  byte_keys k{keys};
  return inc_build_from_iterator_at_l44(byte_keys::next, &k, to_at_l13);
}

// Counts are taken after pruning because dropped states stay in the raw automaton: xing and ying
// make 9 states, of which 4 are dropped, leaving 5. Only the pruned FSO is released here; f stays
// with the caller.
label_words pruned(fsobject* f, uint32_t* states = nullptr, uint32_t* transitions = nullptr) {
  fsobject* p = prune_fso(f, 0);
  label_words out = label_words_of(p);
  if (states) *states = p->nb_states;
  if (transitions) *transitions = p->nb_transitions;
  p->releaseFSO(p, 0);
  return out;
}

TEST(AtL44IncBuild, EqualEndsShareAStateAndDroppedNumbersAreReused) {
  fsobject* f = from_bytes({{"a", 1}, {"b", 1}});
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fso_type_code, FSO_AT_L44);
  at_l44* a = (at_l44*)f->inner;
  // The state made for b (2) was dropped at the end, and b leads to a's state.
  ASSERT_EQ(a->nb_states, 3u);
  EXPECT_EQ(a->states[0].first->arrival, 1u);
  EXPECT_EQ(a->states[0].last->arrival, 1u);
  EXPECT_EQ(a->states[1].value, 2u);
  // Read from the raw automaton, since pruning would remove state 2.
  EXPECT_EQ(a->states[2].value, 0u);
  EXPECT_EQ(a->states[2].first, nullptr);
  EXPECT_EQ(f->nb_transitions, 2u);
  fso_props* p = f->props(f);
  EXPECT_EQ(p->acyclic, FSO_YES);
  EXPECT_EQ(p->tree, FSO_NO);
  EXPECT_EQ(p->deterministic, FSO_YES);
  EXPECT_EQ(p->subsequential[0], FSO_YES);
  f->releaseFSO(f, 0);

  // xa's end equals a's, and is dropped when xb comes: xb's states take its number.
  f = from_bytes({{"a", 0}, {"xa", 0}, {"xb", 5}});
  a = (at_l44*)f->inner;
  // States 0, 1 (a), 2 (x) and 3 (xa, then xb); without reuse xb would need a fifth.
  EXPECT_EQ(a->nb_states, 4u);
  EXPECT_EQ(pruned(f), (label_words{{{'a'}, 1}, {{'x', 'a'}, 1}, {{'x', 'b'}, 6}}));
  f->releaseFSO(f, 0);

  // a, ab, b keep four distinct states.
  f = from_bytes({{"a", 1}, {"ab", 2}, {"b", 1}});
  // The ends of a and b both have value 2, but a's also has a transition on b, so their signatures
  // differ and neither is dropped.
  uint32_t states = 0;
  EXPECT_EQ(pruned(f, &states), (label_words{{{'a'}, 2}, {{'a', 'b'}, 3}, {{'b'}, 2}}));
  EXPECT_EQ(states, 4u);
  f->releaseFSO(f, 0);

  // Common suffixes share their states: x and y lead to one state, then one per letter.
  f = from_bytes({{"xing", 0}, {"ying", 0}});
  uint32_t transitions = 0;
  pruned(f, &states, &transitions);
  EXPECT_EQ(states, 5u);
  EXPECT_EQ(transitions, 5u);
  f->releaseFSO(f, 0);

  f = from_bytes({{"ab", 3}, {"b", 0}}, 1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fso_type_code, 24u);
  EXPECT_EQ(pruned(f), (label_words{{{'a', 'b'}, 4}, {{'b'}, 1}}));
  f->releaseFSO(f, 0);
}

// A rejected key does not become the previous one: after ab is refused as a repeat, a is still
// compared with the first ab. The byte 0xc3 sorts after a only when bytes compare as unsigned.
TEST(AtL44IncBuild, UnsortedKeysAreReportedAndSkipped) {
  struct {
    std::vector<std::pair<std::string, uint32_t>> keys;
    std::vector<std::string> reports;
    label_words kept;
  } cases[] = {
      {{{"b", 0}, {"a", 0}}, {"List not sorted: b and a in the wrong order"}, {{{'b'}, 1}}},
      {{{"ab", 0}, {"ab", 1}, {"a", 0}, {"", 0}, {"\xc3", 2}},
       {"List not sorted: ab and ab in the wrong order", "List not sorted: ab and a in the wrong order"},
       {{{'a', 'b'}, 1}, {{0xc3}, 3}}},
  };
  for (auto& c : cases) {
    capture_errors errors;
    fsobject* f = from_bytes(c.keys);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(errors.size(), c.reports.size());
    for (size_t i = 0; i < c.reports.size(); i++) EXPECT_EQ(errors[i], std::make_pair(0u, c.reports[i]));
    EXPECT_EQ(pruned(f), c.kept);
    f->releaseFSO(f, 0);
  }
  // Labels: an equal key is skipped silently, a smaller one or a proper prefix reported.
  label_keys k{{{{3000000000u, 1, END}, 0},
                {{3000000000u, 1, END}, 4},
                {{3000000000u, END}, 0},
                {{7, END}, 0},
                {{END}, 0},
                {{3000000000u, 1, 0, END}, 1}}};
  // 3000000000 does not fit a signed 32-bit integer: compared as signed it would be negative and 7
  // would pass as larger instead of being reported.
  capture_errors errors;
  fsobject* f = inc_build_from_long_iterator_at_l44(label_keys::next, &k);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("List not sorted")));
  // The repeated key's value 4 is ignored, so the first key keeps 0 + 1. The last key extends it,
  // and its label 0 is an ordinary label.
  EXPECT_EQ(pruned(f), (label_words{{{3000000000u, 1}, 1}, {{3000000000u, 1, 0}, 2}}));
  f->releaseFSO(f, 0);

  // No key at all: state 0 alone.
  label_keys none;
  f = inc_build_from_long_iterator_at_l44(label_keys::next, &none);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->nb_states, 1u);
  f->releaseFSO(f, 0);
}

// wamerican through the list builders and both incremental builders.
TEST(AtL44IncBuild, WamericanByEveryBuilder) {
  std::vector<std::string> list = read_word_list();
  if (list.empty()) GTEST_SKIP() << "wamerican is not installed";
  // std::string orders chars as unsigned bytes, the order the byte builder demands; repeats go
  // because it would report them.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  // Letter-symbol lines "w o r d,n" and the same words as 16-bit lines "word,n",
  // one unit per byte.
  std::string lines;
  std::vector<uint8_t> units;
  std::vector<std::pair<std::string, uint32_t>> valued;
  for (size_t i = 0; i < list.size(); i++) {
    // Seven different values keep word ends from all being equal, so merging has to respect values
    // too.
    uint32_t value = (uint32_t)(i % 7);
    std::string number = "," + std::to_string(value) + "\n";
    for (size_t j = 0; j < list[i].size(); j++) {
      if (j) lines += ' ';
      lines += list[i][j];
    }
    lines += number;
    // Each unit is written low byte first, so its label equals the byte the byte builder sees.
    for (char c : list[i] + number) units.insert(units.end(), {(uint8_t)c, 0});
    valued.push_back({list[i], value});
  }
  alph_o* d = init_alph_o_from_type(ALPH_DICTIONARY);
  // Holds the alphabet while automata take and give back their own references, until texts_of has
  // used it; the last line of the test gives it back.
  add_ref_alph_o(d);
  FILE* f = stream_with_text(lines);
  // Lists above 10000 lines take several chunks, so the merging of partial automata is exercised
  // as well.
  at_l44* listed = build_from_list_file_at_l44(f, 10000, ' ', ',', 1, d);
  fclose(f);
  ASSERT_NE(listed, nullptr);
  fsobject* listed_fso = fso_from_at_l44(listed);
  uint32_t states = 0, transitions = 0;
  label_words by_list = pruned(listed_fso, &states, &transitions);
  ASSERT_EQ(by_list.size(), list.size());

  // The id sequences in unsigned order through the label builder.
  label_keys k;
  for (const auto& [labels, value] : by_list) {
    std::vector<uint32_t> key = labels;
    key.push_back(END);
    // The stored value is already one up; the builder adds one again, so it is taken off here.
    k.keys.push_back({key, value - 1});
  }
  fsobject* by_ids = inc_build_from_long_iterator_at_l44(label_keys::next, &k);
  ASSERT_NE(by_ids, nullptr);
  uint32_t id_states = 0, id_transitions = 0;
  EXPECT_EQ(pruned(by_ids, &id_states, &id_transitions), by_list);
  // Equal words and values must give equally large minimal automata, whichever builder made them.
  EXPECT_EQ(id_states, states);
  EXPECT_EQ(id_transitions, transitions);

  // The words in byte order, and the 16-bit lines, give one automaton over bytes.
  fsobject* by_bytes = from_bytes(valued);
  f = stream_with(units);
  fsobject* by_units = build_from_list_file_at_l44_fso(f, ',', 10000, 1);
  fclose(f);
  ASSERT_NE(by_bytes, nullptr);
  ASSERT_NE(by_units, nullptr);
  uint32_t byte_states = 0, unit_states = 0, byte_transitions = 0, unit_transitions = 0;
  label_words bytes_words = pruned(by_bytes, &byte_states, &byte_transitions);
  EXPECT_EQ(pruned(by_units, &unit_states, &unit_transitions), bytes_words);
  // Bytes and symbol ids label the transitions differently, so the words cannot be compared with
  // by_list, but renaming letters one to one leaves the size unchanged.
  EXPECT_EQ(byte_states, states);
  EXPECT_EQ(unit_states, states);
  EXPECT_EQ(byte_transitions, transitions);
  EXPECT_EQ(unit_transitions, transitions);
  std::map<std::string, uint32_t> expected;
  for (const auto& [w, v] : valued) expected[w] = v + 1;
  // Turns ids back into text, which ties the results to the original words rather than only to
  // each other.
  EXPECT_EQ(texts_of(d, by_list), expected);
  for (fsobject* x : {listed_fso, by_ids, by_bytes, by_units}) x->releaseFSO(x, 0);
  release_alph_o(d, 0);
}

}  // namespace
