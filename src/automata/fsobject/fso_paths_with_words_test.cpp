/*
 * Checks the bag-of-words search against a plain letter count on random small dictionaries, then
 * on hand-made automata whose results can be followed step by step. A work object lends the table
 * and scratch arrays and is kept across the runs of a test, so the runs also show that leftovers
 * of an earlier search do not leak into the next. Captured errors must still be empty when each
 * test ends.
 */
#include "automata/fsobject/fso_paths_with_words.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "containers/hash/hash_lset.h"
#include "automata/fsobject/fso_chain_test_util.h"
#include "automata/fsobject/fso_test_util.h"
#include "automata/automata_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

using namespace chain_test;

namespace {

// The caller's work objects of one search.
struct work {
  hash_lset* table = new_hash_lset(16, 64);
  // Serves twice in one search: it holds the key being interned, then the marks of the final
  // pruning. Its size here is only a start, as the search reserves n + 3 items.
  int_array* marks = new_int_array(4);
  int_array* pair = new_int_array(4);
  ~work() {
    free_hash_lset(table);
    free_array(marks);
    free_array(pair);
  }
  uint32_t run(fsobject* dst, fsobject* src, const std::vector<uint32_t>& words, uint32_t mode) {
    // The search walks src's transitions with this iterator, so it has to come from the same src
    // and is handed back to it afterwards.
    fso_iter* it = src->getTransX(src);
    uint32_t r = paths_with_words_fso(dst, src, words.data(), (uint32_t)words.size(), mode, table, marks, pair, it);
    src->freeTransX(src, it);
    return r;
  }
};

std::map<char, int> letter_counts(const std::string& w) {
  std::map<char, int> m;
  for (char c : w) m[c]++;
  return m;
}

TEST(PathsWithWords, RandomDictionariesMatchBagsOfWords) {
  capture_errors errors;
  std::mt19937 rng(104);
  work w;
  for (int round = 0; round < 300; round++) {
    std::map<std::string, uint32_t> dictionary;
    for (int i = 0, k = 1 + rng() % 12; i < k; i++) {
      std::string word;
      for (int j = 0, l = 1 + rng() % 5; j < l; j++) word.push_back('a' + rng() % 3);  // no empty word: a path cannot add it
      // Values start at 1 because the search takes a state type of 0 as not terminal. A word drawn
      // twice keeps its last value.
      dictionary[word] = 1 + rng() % 4;
    }
    std::vector<uint32_t> bag;
    // Draws 0 to 3 letters, repeats allowed. The empty bag must find nothing in mode 0, since the
    // dictionary has no empty word.
    for (int i = 0, k = rng() % 4; i < k; i++) bag.push_back('a' + rng() % 3);
    std::string bag_text(bag.begin(), bag.end());
    for (uint32_t mode : {0u, 2u}) {
      fso_test::letters a;
      held src(fso_test::words_fso(a.a, dictionary));
      held dst(new_row_fso(format_rows()[0]));
      uint32_t found = w.run(dst, src, bag, mode);
      std::map<std::string, uint32_t> want;
      for (const auto& [word, v] : dictionary) {
        auto have = letter_counts(word), need = letter_counts(bag_text);
        // For the bag "aab" the need is a 2, b 1: "abaa" passes in mode 2, where extra letters are
        // skipped, but fails in mode 0, where the counts must be equal.
        bool ok = mode == 2 ? std::all_of(need.begin(), need.end(), [&](auto& c) { return have[c.first] >= c.second; })
                            : have == need;
        if (ok) want[word] = v;
      }
      EXPECT_EQ(qbfs_test::words_of(dst), want) << "round " << round << " mode " << mode << " bag " << bag_text;
      EXPECT_EQ(found, want.empty() ? 0u : 1u) << round;
      if (found) {  // an empty result is cleared by the pruning, with a new object's flags
        EXPECT_EQ(dst->props(dst)->acyclic, mode == 2 ? src->props(src)->acyclic : (uint8_t)FSO_YES);
        EXPECT_EQ(dst->props(dst)->deterministic, FSO_UNKNOWN);
      }
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST(PathsWithWords, NoWordsCopiesWhatStateZeroReaches) {
  capture_errors errors;
  work w;
  // 3 and 4 are unreached; 0 -c-> 2 loops.
  nfa a = nfa{}.add(0, 'a', 1).add(1, 'b', 0).add(0, 'c', 2).add(2, 'c', 2).add(3, 'a', 4).value(1, 7).value(4, 1);
  held src(build(format_rows()[0], a));
  held dst(new_row_fso(format_rows()[0]));
  // With n 0 the start pair already carries the all-used mark, so mode 2 follows every transition
  // from state 0 on.
  EXPECT_EQ(w.run(dst, src, {}, 2), 1u);
  nfa r = read_back(dst);
  EXPECT_EQ(r.states, 3u);
  EXPECT_EQ(r.values, (std::map<uint32_t, uint32_t>{{1, 7}}));
  // The way into the dead 2 is cut (its own loop stays, as pruning in place leaves it).
  EXPECT_EQ(r.arcs, (std::vector<nfa::arc>{{0, 'a', 1}, {1, 'b', 0}, {2, 'c', 2}}));
  EXPECT_EQ(dst->props(dst)->acyclic, src->props(src)->acyclic);
  // Outside mode 2, no words means the empty path only.
  held dst0(new_row_fso(format_rows()[0]));
  // State 0 has no value and mode 0 stops at the all-used mark, hence 0.
  EXPECT_EQ(w.run(dst0, src, {}, 0), 0u);
  EXPECT_TRUE(read_back(dst0).values.empty());
  EXPECT_TRUE(errors.empty());
}

TEST(PathsWithWords, RepeatedWordNeedsTwoTransitions) {
  capture_errors errors;
  work w;
  fso_test::letters a;
  held src(fso_test::words_fso(a.a, {{"a", 1}, {"aa", 2}, {"aaa", 3}, {"aba", 4}, {"ab", 5}}));
  held dst(new_row_fso(format_rows()[0]));
  EXPECT_EQ(w.run(dst, src, {'a', 'a'}, 0), 1u);
  EXPECT_EQ(qbfs_test::words_of(dst), (std::map<std::string, uint32_t>{{"aa", 2}}));
  // In "aba" the first a uses index 0, b matches no word and leaves the list as it is, and the
  // last a finds index 0 used and takes index 1.
  EXPECT_EQ(w.run(dst, src, {'a', 'a'}, 2), 1u);
  EXPECT_EQ(qbfs_test::words_of(dst), (std::map<std::string, uint32_t>{{"aa", 2}, {"aaa", 3}, {"aba", 4}}));
  // No word of the dictionary has two b's, so the second b of the bag stays unused on every path.
  EXPECT_EQ(w.run(dst, src, {'a', 'b', 'b'}, 2), 0u);
  EXPECT_TRUE(qbfs_test::words_of(dst).empty());
  EXPECT_TRUE(errors.empty());
}

}  // namespace
