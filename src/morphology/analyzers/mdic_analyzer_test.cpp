// What all analyzer kinds share: the type word and its dispatch, the stream
// form (round trips and malformed bodies), the result convention, the prefix
// walk and concurrent use.
#include "morphology/analyzers/mdic_analyzer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include "morphology/analyzers/mdic_o_test_util.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "threads.h"

namespace {

using namespace mdic_test;

// One analyzer of a kind, a word it analyses and the analyses.
struct kind_case {
  // Shown by SCOPED_TRACE when a check fails.
  const char* name;
  body b;
  std::string word;
  // In the order the analyzer gives them: pairs is a vector, so a comparison also fails when the
  // same analyses come in another order.
  pairs expected;
};

// In the segmentation rows the lexicon maps both "do" and "doo" to the reading do/V, and a final
// "o" may be rewritten to "oo". The plain types 0 and 9 therefore expect un/do twice, while types
// 5 and 6, which drop repeated pairs, expect it once. The lexicon row must stay last, as
// ApplyingAgainOverwritesFromIndexZero takes it with back().
std::vector<kind_case> kind_cases() {
  return {
      {"type 0", seg_body(undo_seg_spec(0)), "undo", {{"un/do", "P/V"}, {"un/do", "P/V"}}},
      {"type 3", seg_body(undo_seg_spec(3)), "undo", {{"/un/do/", "/P/V/"}}},
      {"type 5", seg_body(undo_seg_spec(5)), "undo", {{"/un/do/", "/P/V/"}}},
      {"type 6", seg_body(undo_seg_spec(6)), "undo", {{"/un/do/", "/P/V/"}}},
      {"type 9", seg_body(undo_seg_spec(9)), "undo", {{"un/do", "P/V"}, {"un/do", "P/V"}}},
      {"affix", affix_body({{{{"stem", 1}}, {{"pre", 1}}, {{"s", 1}}, {"S:N,S:V"}}}), "prestems",
       {{"S", "N"}, {"S", "V"}}},
      {"compound",
       compound_body({{{{"abcdef", 1}}, {"lemmaA/N/0"}}, {{{"ghijkl", 1}}, {"lemmaB/N/0"}}, {{{"xy", 1}}, {"/E/0"}}},
                     {{0, 1, 2}, {0, 2}}),
       "abcdefghijklxy",
       {{"abcdefghijkl", "N"}}},
      {"lexicon", lexicon_body({{"cat", 1}, {"cats", 2}}, {{{"cat", "N"}}, {{"cat", "N+PL"}, {"cat", "V+3SG"}}}),
       "cats", {{"cat", "N+PL"}, {"cat", "V+3SG"}}},
  };
}

// Takes each kind through read, apply, write, read and apply. The second analyzer comes from the
// bytes the first one wrote, so a field lost in writing shows either as a byte difference or as a
// changed analysis.
TEST(MdicAnalyzer, EachKindWritesReadsBackAndAppliesAlike) {
  // Declared outside the loop, so one report from any kind, the unknown type 9 included, fails the
  // final check.
  capture_errors errors;
  for (const kind_case& c : kind_cases()) {
    SCOPED_TRACE(c.name);
    analyzer_holder first(c.b);
    ASSERT_NE(first.a, nullptr);
    EXPECT_EQ(first.a->type, le_word_at(c.b.bytes, 0));
    EXPECT_EQ(analyze(first.a, c.word), c.expected);
    std::vector<uint8_t> again = written(first.a);
    // Equality byte for byte, not just an equivalent body: the writers must keep field order, flag
    // words and pool layout as they were read.
    EXPECT_EQ(again, c.b.bytes);
    analyzer_holder second(read_analyzer(again));
    ASSERT_NE(second.a, nullptr);
    EXPECT_EQ(analyze(second.a, c.word), c.expected);
    EXPECT_EQ(analyze(second.a, "zzz"), pairs{});
  }
  EXPECT_TRUE(errors.empty());
}

// Results are stored by index and the lists are not cleared, so callers must go by the returned
// count and not by what the lists hold.
TEST(MdicAnalyzer, ApplyingAgainOverwritesFromIndexZero) {
  analyzer_holder h(kind_cases().back().b);
  result_lists r;
  ASSERT_EQ(apply_analyzer_mdic(r.first, r.second, "cats", h.a), 2u);
  ASSERT_EQ(apply_analyzer_mdic(r.first, r.second, "cat", h.a), 1u);
  // "cats" filled entries 0 and 1. "cat" has one analysis and replaced entry 0 alone, so entry 1
  // still holds V+3SG from the call before.
  EXPECT_EQ(r.take(2), (pairs{{"cat", "N"}, {"cat", "V+3SG"}}));
  // A word without analyses writes nothing, so both old entries survive.
  EXPECT_EQ(apply_analyzer_mdic(r.first, r.second, "dog", h.a), 0u);
  EXPECT_EQ(r.take(2), (pairs{{"cat", "N"}, {"cat", "V+3SG"}}));
}

// ---- malformed bodies

// Reads bytes and expects a refusal whose last report is (0, text).
void expect_refused(const std::vector<uint8_t>& bytes, const std::string& text) {
  capture_errors errors;
  mdic_analyzer* a = read_analyzer(bytes);
  EXPECT_EQ(a, nullptr);
  // Matters when the read wrongly succeeded: the analyzer is then freed, so a failed expectation
  // does not leak as well.
  free_analyzer_mdic(a);
  ASSERT_FALSE(errors.empty());
  // Earlier reports are allowed, as a reader of a nested piece may report first; the body's own
  // refusal must come last.
  EXPECT_EQ(errors[errors.size() - 1], fso_test::report(0, text));
}

TEST(MdicAnalyzer, MalformedBodiesAreRefused) {
  for (const kind_case& c : kind_cases()) {
    SCOPED_TRACE(c.name);
    const body& b = c.b;
    // Tries each proper prefix of the body, from the empty stream and a cut type word up to a body
    // that lacks just its last byte.
    for (size_t n = 0; n < b.bytes.size(); n++) {
      SCOPED_TRACE(n);
      expect_refused(std::vector<uint8_t>(b.bytes.begin(), b.bytes.begin() + n), "Incorrect file type");
    }
    for (size_t at : b.counts) {
      SCOPED_TRACE(at);
      // 0x80000000 is negative as a signed word, and times 4 it wraps to 0 in 32 bits. A size
      // check done in too narrow a type would let it pass.
      expect_refused(b.patched(at, 0x80000000u), "Incorrect file type");
      expect_refused(b.patched(at, 0xFFFFFFFFu), "Incorrect file type");
    }
    uint32_t pool_size = 0;
    if (b.pool_end) {
      // The pool size word sits right before the pool (the last count noted).
      pool_size = (uint32_t)(b.pool_end - b.counts.back() - 4);
      std::vector<uint8_t> unterminated = b.bytes;
      // Overwrites the final NUL of the pool; without it the last string would run on past the
      // buffer.
      unterminated[b.pool_end - 1] = 'x';
      expect_refused(unterminated, "Incorrect file type");
    }
    // pool_size is the smallest offset outside the pool, so this tests the exact bound. Kinds
    // without a pool note no offsets and skip the loop.
    for (size_t at : b.pool_offsets) expect_refused(b.patched(at, pool_size), "Incorrect file type");
    // The compound case has three stages, so valid indexes are 0 to 2 and 3 is the first one
    // refused.
    for (size_t at : b.indexes) expect_refused(b.patched(at, 3), "Incorrect file type");
  }
}

TEST(MdicAnalyzer, OnlyVersionOneIsRead) {
  for (const kind_case& c : kind_cases()) {
    // Bodies with a version word: the segmentation and lexicon kinds.
    if (!c.b.pool_end) continue;
    SCOPED_TRACE(c.name);
    for (uint32_t version : {0u, 2u}) {
      capture_errors errors;
      // The type word takes bytes 0 to 3, so the version word starts at byte 4.
      EXPECT_EQ(read_analyzer(c.b.patched(4, version)), nullptr);
      // Exactly one report: a wrong version must not be followed by "Incorrect file type".
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], fso_test::report(0, "can't read this version"));
    }
  }
}

// A read may succeed here: the segmentation types share one layout, so a type 0 body is also a
// valid type 5 body. The test asks that each combination is either refused or gives an analyzer
// that can be applied and freed.
TEST(MdicAnalyzer, BodiesReadUnderAnotherTypeWordFailCleanly) {
  // Keeps the reports of refused reads out of the way; their number and text are not checked.
  capture_errors errors;
  for (const kind_case& c : kind_cases()) {
    for (uint32_t type : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 9u}) {
      SCOPED_TRACE(std::string(c.name) + " as " + std::to_string(type));
      std::vector<uint8_t> bytes = c.b.patched(0, type);
      analyzer_holder h(read_analyzer(bytes));
      if (!h.a) continue;
      // Whatever was read applies and frees safely.
      analyze(h.a, c.word);
      analyze(h.a, "");
    }
  }
}

// ---- type words

TEST(MdicAnalyzer, UnknownTypeWordServesAsTypeZero) {
  // The repeated pair shows that the plain search ran, since the feature types would keep one. The
  // unknown type word is kept as read and written back unchanged.
  analyzer_holder h(seg_body(undo_seg_spec(9)));
  ASSERT_NE(h.a, nullptr);
  EXPECT_EQ(h.a->type, 9u);
  EXPECT_EQ(analyze(h.a, "undo"), (pairs{{"un/do", "P/V"}, {"un/do", "P/V"}}));
  EXPECT_EQ(le_word_at(written(h.a), 0), 9u);
}

// ---- the prefix walk

struct walk {
  // Entry i of both vectors describes one match: the position after its last byte, counted from
  // the beginning of the text, and the final state's type minus 1.
  std::vector<uint32_t> ends, values;
};

walk prefix_matches(fsobject* fso, const char* text, uint32_t start) {
  int_array* ends = new_int_array(4);
  int_array* values = new_int_array(4);
  // The count returned decides how many entries are valid, not the size of the arrays.
  uint32_t n = find_prefix_matches_fso(fso, text, start, ends, values);
  walk w;
  for (uint32_t i = 0; i < n; i++) {
    w.ends.push_back((uint32_t)get_int_array(ends, i));
    w.values.push_back((uint32_t)get_int_array(values, i));
  }
  free_array(ends);
  free_array(values);
  return w;
}

TEST(FindPrefixMatches, SpacesReadNothing) {
  fso_test::letters l;
  fsobject* f = fso_test::words_fso(l.a, {{"a b", 1}, {"ab c", 2}, {"ab ", 3}, {"x", 4}});
  // Depth first, the byte step of a state before its space step.
  walk w = prefix_matches(f, "abc", 0);
  // After "ab" the space step leads to "ab ", from where "c" completes "ab c" at 3 with value 2 -
  // 1 = 1. Then the waiting space step after "a" reads "b" and completes "a b" at 2 with value 0.
  EXPECT_EQ(w.ends, (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(w.values, (std::vector<uint32_t>{1, 0}));
  w = prefix_matches(f, "zabc", 1);
  // Starting at 1 shifts the ends by one, to 4 and 3, because they count from the text and not
  // from start.
  EXPECT_EQ(w.ends, (std::vector<uint32_t>{4, 3}));
  // "ab " ends with a space step: never a match.
  EXPECT_TRUE(prefix_matches(f, "ab", 0).ends.size() == 1);
  EXPECT_EQ(prefix_matches(f, "ab", 0).ends, std::vector<uint32_t>{2});
  EXPECT_TRUE(prefix_matches(f, "", 0).ends.empty());
  fso_test::release(f);
}

TEST(FindPrefixMatches, TheTerminatingNulIsReadButNothingBeyond) {
  fso_test::letters l;
  fsobject* f = new_fso_from_alphs(1, &l.a, 1);
  fso_test::add_trans(f, 0, 'a', 1);
  // A transition labelled 0 can match the terminator of the text.
  fso_test::add_trans(f, 1, 0, 2);
  fso_test::add_trans(f, 2, 'b', 3);
  f->setStateType(f, 2, 5);
  f->setStateType(f, 3, 6);
  // Exactly two bytes, so reading beyond the NUL would leave the block, where a memory checker can
  // see it.
  char* text = (char*)malloc(2);
  memcpy(text, "a", 2);
  walk w = prefix_matches(f, text, 0);
  // The NUL at position 1 is consumed, giving end 2 and value 5 - 1 = 4. State 3 is not reached,
  // as the walk does not go on after a NUL.
  EXPECT_EQ(w.ends, std::vector<uint32_t>{2});
  EXPECT_EQ(w.values, std::vector<uint32_t>{4});
  free(text);
  fso_test::release(f);
}

// States 0 and 1 form a loop of spaces. The walk ends because it takes at most nb_states space
// steps in a row without reading a byte.
TEST(FindPrefixMatches, SpaceCyclesEnd) {
  fso_test::letters l;
  fsobject* f = new_fso_from_alphs(1, &l.a, 1);
  fso_test::add_trans(f, 0, ' ', 1);
  fso_test::add_trans(f, 1, ' ', 0);
  fso_test::add_trans(f, 1, 'a', 2);
  f->setStateType(f, 2, 1);
  walk w = prefix_matches(f, "a", 0);
  ASSERT_FALSE(w.ends.empty());
  // Going round the loop can report the same match again, so the number of matches is left open
  // and just their ends are checked.
  for (uint32_t e : w.ends) EXPECT_EQ(e, 1u);
  fso_test::release(f);
}

TEST(FindPrefixMatches, AutomatonWithoutLabelledIteration) {
  capture_errors errors;
  fso_test::letters l;
  fsobject* f = fso_test::words_fso(l.a, {{"a", 1}});
  auto first = f->firstTransX;
  f->firstTransX = nullptr;
  EXPECT_TRUE(prefix_matches(f, "a", 0).ends.empty());
  // Put back before the release, so that the automaton is whole again when it is freed.
  f->firstTransX = first;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], fso_test::report(0, "do not support yet"));
  fso_test::release(f);
}

// ---- concurrent use

struct shared_analyzers {
  // cases, analyzers and sequential run in parallel: index i is the same kind in each.
  std::vector<kind_case> cases;
  std::vector<mdic_analyzer*> analyzers;
  std::vector<pairs> sequential;
  int counts[4] = {0, 0, 0, 0};  // mismatches, one counter per thread
  // The next free thread number, taken atomically.
  int next = 0;
};

// Body of each thread: 200 rounds over the eight kinds, 1600 applies. Mismatches are counted and
// not asserted here; the main test checks the counters afterwards.
void* apply_many(void* arg) {
  shared_analyzers* s = (shared_analyzers*)arg;
  // Gives each thread its own number from 0 to 3, hence its own counter, which it can raise
  // without a lock. More threads than entries in counts would write past the array.
  int me = __atomic_fetch_add(&s->next, 1, __ATOMIC_SEQ_CST);
  for (int round = 0; round < 200; round++)
    for (size_t i = 0; i < s->analyzers.size(); i++)
      if (analyze(s->analyzers[i], s->cases[i].word) != s->sequential[i]) s->counts[me]++;
  return nullptr;
}

TEST(MdicAnalyzer, ThreadsShareOneAnalyzerOfEachKind) {
  shared_analyzers s;
  s.cases = kind_cases();
  for (const kind_case& c : s.cases) {
    s.analyzers.push_back(read_analyzer(c.b.bytes));
    ASSERT_NE(s.analyzers.back(), nullptr);
    // Taken before any thread starts, so the threads are compared with what the same analyzer
    // gives when used alone.
    s.sequential.push_back(analyze(s.analyzers.back(), c.word));
  }
  // s lives in this frame, so the threads must have ended when run_threads returns; the counters
  // are read and the analyzers freed right after.
  run_threads(4, apply_many, &s);
  for (int c : s.counts) EXPECT_EQ(c, 0);
  for (mdic_analyzer* a : s.analyzers) free_analyzer_mdic(a);
}

}  // namespace
