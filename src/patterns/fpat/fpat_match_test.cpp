// Byte matching of pattern dictionaries: the three recording rules on small
// fixtures, the byte limit and a bad match type, then random pattern sets
// against a brute-force scan in every storage combination, and lattices.
#include <gtest/gtest.h>

#include <random>

#include "entry_fixture.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

namespace {

using fpat_test::triple;

struct arrays {
  int_array* pos = new_int_array(16);
  int_array* val = new_int_array(16);
  ~arrays() {
    free_array(pos);
    free_array(val);
  }
  std::vector<std::pair<int32_t, int32_t>> spans(uint32_t n) const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (uint32_t k = 0; k < n; k++) out.emplace_back(get_int_array(pos, 2 * k), get_int_array(pos, 2 * k + 1));
    return out;
  }
};

typedef uint32_t (*match_fn)(int_array*, void*, int_array*, const char*, fpat*, uint32_t);

const std::vector<std::string> USHERS = {"he", "she", "his", "hers"};

TEST(FpatMatch, RecordingRulesThroughTheEntryTable) {
  capture_errors errors;
  auto match = slot_fn<match_fn>(479);
  for (bool direct : {false, true}) {
    fpat* d = fpat_test::hand_built(USHERS);
    if (direct) fpat_test::to_direct(d, false);
    arrays a;
    uint32_t n = match(a.pos, nullptr, a.val, "ushers", d, 0);
    EXPECT_EQ(fpat_test::triples(a.pos, a.val, n), (std::vector<triple>{{2, 3, 1}, {1, 3, 2}, {2, 5, 4}}))
        << "direct " << direct;
    n = match(a.pos, nullptr, a.val, "ushers", d, 1);
    EXPECT_EQ(a.spans(n), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 5}}));
    n = match(a.pos, nullptr, a.val, "ushers", d, 3);
    EXPECT_EQ(a.spans(n), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}}));
    EXPECT_EQ(match_by_type_fpat(a.pos, nullptr, a.val, "ushers", 0, d, 0, 0), 0u);
    // Type 2: the starts of type 0, every end 1.
    n = match(a.pos, nullptr, a.val, "ushers", d, 2);
    EXPECT_EQ(a.spans(n), (std::vector<std::pair<int32_t, int32_t>>{{2, 1}, {1, 1}, {2, 1}}));
    EXPECT_TRUE(errors.empty());
    n = match(a.pos, nullptr, a.val, "ushers", d, 7);
    EXPECT_EQ(n, 3u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unknown match_type")));
    errors.clear();
    slot_fn<void (*)(fpat*, int32_t)>(518)(d, 0);
  }
}

TEST(FpatMatch, LongerMatchSwallowsEarlierOnes) {
  fpat* d = fpat_test::hand_built({"b", "abc"});
  arrays a;
  uint32_t n = match_fpat(a.pos, nullptr, a.val, "abc", d, 1);
  EXPECT_EQ(a.spans(n), (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
  // Starting after earlier matches: they are kept, and the count is the total.
  set_int_array(a.pos, 0, 77);
  set_int_array(a.pos, 1, 78);
  n = match_by_type_fpat(a.pos, nullptr, a.val, "abc", QB_ABSENT, d, 1, 1);
  EXPECT_EQ(a.spans(n), (std::vector<std::pair<int32_t, int32_t>>{{77, 78}, {0, 2}}));
  // The byte limit stops the forward walk: 'abc' never completes before position 2.
  n = match_by_type_fpat(a.pos, nullptr, a.val, "abc", 2, d, 0, 0);
  EXPECT_EQ(a.spans(n), (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
  free_fpat(d, 0);
}

TEST(FpatMatch, NoReverseAutomatonNoMatch) {
  fpat* d = fpat_test::hand_built({"ab"});
  fsobject* r = d->rev_fso;
  d->rev_fso = nullptr;
  arrays a;
  EXPECT_EQ(match_by_type_fpat(a.pos, nullptr, a.val, "ab", QB_ABSENT, d, 0, 4), 4u);
  d->rev_fso = r;
  free_fpat(d, 0);
}

TEST(FpatMatch, ContainerAppendsEachSubDictionaryInTurn) {
  fpat* c = new_fpat();
  c->nb_subdics = 2;
  c->subdics = (fpat**)alloc_zeroed_mem(2 * sizeof(fpat*));
  c->subdics[0] = fpat_test::hand_built({"bc"});
  c->subdics[1] = fpat_test::hand_built({"ab", "c"});
  arrays a;
  uint32_t n = match_fpat(a.pos, nullptr, a.val, "abc", c, 0);
  EXPECT_EQ(fpat_test::triples(a.pos, a.val, n), (std::vector<triple>{{1, 2, 1}, {0, 1, 1}, {2, 2, 2}}));
  n = match_lower_fpat(a.pos, nullptr, a.val, "ABC", c, 0);
  EXPECT_EQ(n, 3u);
  free_fpat(c, 0);
}

TEST(FpatMatch, AnchorMarkersMoveReportedPositions) {
  // Byte 2 before 'ab' and 3 after 'c': begin and end markers asked by the props.
  std::string begin_ab = std::string("\2") + "ab", c_end = std::string("c") + "\3";
  fpat* d = fpat_test::hand_built({begin_ab, c_end, "b"});
  d->fso->props(d->fso)->start_anchor = 1;
  d->fso->props(d->fso)->end_anchor = 1;
  arrays a;
  uint32_t n = match_fpat(a.pos, nullptr, a.val, "abc", d, 0);
  // '\2ab' starts at -1 (4294967295 as stored), 'c\3' ends at the text length.
  EXPECT_EQ(fpat_test::triples(a.pos, a.val, n), (std::vector<triple>{{1, 1, 3}, {-1, 1, 1}, {2, 3, 2}}));
  n = match_fpat(a.pos, nullptr, a.val, "xabc", d, 0);
  EXPECT_EQ(fpat_test::triples(a.pos, a.val, n), (std::vector<triple>{{2, 2, 3}, {3, 4, 2}}));
  free_fpat(d, 0);
}

TEST(FpatMatch, DefaultLabelStandsForBytesWithoutTransition) {
  fpat* d = fpat_test::hand_built({"a?c", "xc"});
  arrays a;
  EXPECT_EQ(match_fpat(a.pos, nullptr, a.val, "abc", d, 0), 0u);
  for (fsobject* f : {d->fso, d->rev_fso}) f->props(f)->defaults[0] = '?';
  uint32_t n = match_fpat(a.pos, nullptr, a.val, "abc", d, 0);
  EXPECT_EQ(fpat_test::triples(a.pos, a.val, n), (std::vector<triple>{{0, 2, 1}}));
  n = match_fpat(a.pos, nullptr, a.val, "a?c xc", d, 0);
  EXPECT_EQ(fpat_test::triples(a.pos, a.val, n), (std::vector<triple>{{0, 2, 1}, {4, 5, 2}}));
  free_fpat(d, 0);
}

// Random pattern sets over a four-letter alphabet against the brute-force scan,
// in the general formats, the direct ones and a numbered tr_d143 reverse automaton.
TEST(FpatMatch, RandomSetsAgreeWithBruteForce) {
  std::mt19937 rng(4512);
  for (int round = 0; round < 300; round++) {
    std::vector<std::string> words;
    uint32_t count = 1 + rng() % (round % 10 == 0 ? 200 : 12);
    for (uint32_t k = 0; k < count; k++) {
      std::string w;
      for (uint32_t len = 1 + rng() % 5; len; len--) w += (char)('a' + rng() % 4);
      if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
    }
    std::string text;
    for (uint32_t len = rng() % 40; len; len--) text += (char)('a' + rng() % 4);
    std::vector<triple> all = fpat_test::brute_all(words, text);
    auto l1 = fpat_test::brute_longest(words, text, false), l3 = fpat_test::brute_longest(words, text, true);
    for (int form = 0; form < 3; form++) {
      fpat* d = fpat_test::hand_built(words);
      std::vector<triple> want = all;
      if (form) fpat_test::to_direct(d, form == 2);
      if (form == 2) {
        // Values are the ranks of the reversed words.
        std::vector<std::string> rev;
        for (auto& w : words) rev.emplace_back(w.rbegin(), w.rend());
        std::vector<std::string> sorted = rev;
        std::sort(sorted.begin(), sorted.end());
        for (auto& t : want) {
          size_t k = (size_t)std::get<2>(t) - 1;
          std::get<2>(t) = (int32_t)(std::lower_bound(sorted.begin(), sorted.end(), rev[k]) - sorted.begin());
        }
      }
      arrays a;
      uint32_t n = match_fpat(a.pos, nullptr, a.val, text.c_str(), d, 0);
      ASSERT_EQ(fpat_test::triples(a.pos, a.val, n), want) << "round " << round << " form " << form << " " << text;
      n = match_fpat(a.pos, nullptr, a.val, text.c_str(), d, 1);
      ASSERT_EQ(a.spans(n), l1) << "round " << round << " form " << form;
      n = match_fpat(a.pos, nullptr, a.val, text.c_str(), d, 3);
      ASSERT_EQ(a.spans(n), l3) << "round " << round << " form " << form;
      free_fpat(d, 0);
    }
  }
}

// A direct automaton marks unused cells and final states with two bytes no
// pattern uses (here 0 and 1); a text holding byte 1 must not step through
// those cells, wherever the byte stands.
TEST(FpatMatch, MarkerBytesInTheTextAreNoTransitionsOfADirectAutomaton) {
  const std::vector<std::string> words = {"ab", "b", "ba", "abb"};
  for (const char* text : {"ab\1b", "\1ab\1abb", "b\1\1a", "ab\1", "\1", "abba\1ab"}) {
    std::vector<triple> all = fpat_test::brute_all(words, text);
    auto l1 = fpat_test::brute_longest(words, text, false), l3 = fpat_test::brute_longest(words, text, true);
    fpat* d = fpat_test::hand_built(words);
    fpat_test::to_direct(d, false);
    arrays a;
    uint32_t n = match_fpat(a.pos, nullptr, a.val, text, d, FPAT_MATCH_ALL);
    EXPECT_EQ(fpat_test::triples(a.pos, a.val, n), all) << text;
    n = match_fpat(a.pos, nullptr, a.val, text, d, FPAT_MATCH_LONGEST);
    EXPECT_EQ(a.spans(n), l1) << text;
    n = match_fpat(a.pos, nullptr, a.val, text, d, FPAT_MATCH_LONGEST_NO_OVERLAP);
    EXPECT_EQ(a.spans(n), l3) << text;
    free_fpat(d, 0);
  }
}

TEST(FpatMatch, LatticeReportsEveryPathsOccurrences) {
  fpat* d = fpat_test::hand_built(USHERS);
  // Input: 0 -s-> 1 -h-> 2 -e-> 3 -r-> 4 -s-> 5, and 1 -h-> 2 -i-> 6 -s-> 7.
  fsobject* input = fpat_test::trie({"shers", "shis"}, {1, 1});
  arrays a;
  uint32_t n = match_fso_fpat(a.pos, nullptr, input, d, nullptr);
  std::vector<std::pair<int32_t, int32_t>> got = a.spans(n);
  std::sort(got.begin(), got.end());
  uint32_t s1 = fpat_test::step(input, 0, 's'), h = fpat_test::step(input, s1, 'h');
  uint32_t e = fpat_test::step(input, h, 'e'), r = fpat_test::step(input, e, 'r');
  uint32_t s2 = fpat_test::step(input, r, 's'), i = fpat_test::step(input, h, 'i');
  uint32_t s3 = fpat_test::step(input, i, 's');
  std::vector<std::pair<int32_t, int32_t>> want = {
      {0, (int32_t)e}, {(int32_t)s1, (int32_t)e}, {(int32_t)s1, (int32_t)s2}, {(int32_t)s1, (int32_t)s3}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  input->releaseFSO(input, 0);
  free_fpat(d, 0);
}

}  // namespace

TEST(FpatMatch, DefaultLabelAboveAByteIsNoTransitionOfADirectAutomaton) {
  // A stored default label outside the byte range (a corrupt file can hold
  // one) names no cell of a direct-index automaton: matching goes on without it.
  fpat* d = fpat_test::hand_built({"he", "she"});
  fpat_test::to_direct(d, false);
  fso_props* p = d->fso->props(d->fso);
  ASSERT_NE(p, nullptr);
  ASSERT_GT(p->dimension, 0u);
  ASSERT_NE(p->defaults, nullptr);
  p->defaults[0] = 1u << 30;
  int_array* pos = new_int_array(8);
  int_array* val = new_int_array(8);
  EXPECT_EQ(match_fpat(pos, nullptr, val, "xshex", d, FPAT_MATCH_ALL), 2u);
  free_array(pos);
  free_array(val);
  free_fpat(d, 0);
}
