// The staged compound analyzer: heads, chained noun components, overlaps and
// the analysis-string parser.
#include "morphology/analyzers/compound_analyzer.h"

#include <gtest/gtest.h>

#include "containers/hash/hash_string.h"
#include "morphology/analyzers/mdic_o_test_util.h"

namespace {

using namespace mdic_test;

pairs analyses(const std::vector<compound_stage>& stages, const std::vector<std::vector<uint32_t>>& rows,
               const std::string& word) {
  analyzer_holder h(compound_body(stages, rows));
  EXPECT_NE(h.a, nullptr);
  return h.a ? analyze(h.a, word) : pairs{};
}

// Stage 0 reads "abcdef" as a 6-byte noun "lemmaA"; the final stage reads "xy".
const compound_stage NOUN_A{{{"abcdef", 1}}, {"lemmaA/N/0"}};
const compound_stage ENDING{{{"xy", 1}}, {"/E/0"}};

TEST(CompoundAnalyzer, OneStageGivesTheItemsOfItsMatch) {
  compound_stage whole{{{"word", 1}}, {"wo/N/0,wo/N/0,xy/V/0"}};
  EXPECT_EQ(analyses({whole}, {{0}}, "word"), (pairs{{"wo", "N"}, {"xy", "V"}}));
  EXPECT_EQ(analyses({whole}, {{0}}, "wor"), pairs{});
  EXPECT_EQ(analyses({whole}, {{0}}, "words"), pairs{});
}

TEST(CompoundAnalyzer, HeadItemsWhenTheChainHasOneComponent) {
  // The final item has no lemma and the path's link is chain element 0.
  EXPECT_EQ(analyses({NOUN_A, ENDING}, {{0, 1}}, "abcdefxy"), (pairs{{"lemmaA", "N"}}));
}

TEST(CompoundAnalyzer, ChainedNounsMakeACompoundStem) {
  compound_stage noun_b{{{"ghijkl", 1}}, {"lemmaB/N/0"}};
  EXPECT_EQ(analyses({NOUN_A, noun_b, ENDING}, {{0, 1, 2}}, "abcdefghijklxy"), (pairs{{"abcdefghijkl", "N"}}));
  // A 3-byte last component is left out of the stem.
  compound_stage short_b{{{"ghijkl", 1}}, {"lmB/N/0"}};
  EXPECT_EQ(analyses({NOUN_A, short_b, ENDING}, {{0, 1, 2}}, "abcdefghijklxy"), (pairs{{"abcdef", "N"}}));
  // A final noun item longer than 3 bytes joins the stem to the head's lemmas.
  compound_stage final_noun{{{"xy", 1}}, {"last/N/0"}};
  EXPECT_EQ(analyses({NOUN_A, noun_b, final_noun}, {{0, 1, 2}}, "abcdefghijklxy"),
            (pairs{{"abcdefghijkllast", "N"}}));
  // Any other final item with a lemma gives the stem alone.
  compound_stage final_verb{{{"xy", 1}}, {"past/V/0"}};
  EXPECT_EQ(analyses({NOUN_A, noun_b, final_verb}, {{0, 1, 2}}, "abcdefghijklxy"), (pairs{{"abcdefghijkl", "N"}}));
}

TEST(CompoundAnalyzer, OverlapRereadsTheEndOfTheMatch) {
  compound_stage overlapping{{{"abcdef", 1}}, {"abcdef/N/3"}};
  compound_stage rest{{{"defgh", 1}}, {"/E/0"}};
  EXPECT_EQ(analyses({overlapping, rest}, {{0, 1}}, "abcdefgh"), (pairs{{"abcdef", "N"}}));
  EXPECT_EQ(analyses({NOUN_A, rest}, {{0, 1}}, "abcdefgh"), pairs{});
  // An overlap longer than the match starts nothing.
  compound_stage too_long{{{"abcdef", 1}}, {"abcdef/N/7"}};
  EXPECT_EQ(analyses({too_long, rest}, {{0, 1}}, "abcdefgh"), pairs{});
}

TEST(CompoundAnalyzer, ThreeByteFinalLemmaYieldsNothingForItsItem) {
  compound_stage final_short{{{"xy", 1}}, {"FIN/E/0"}};
  EXPECT_EQ(analyses({NOUN_A, final_short}, {{0, 1}}, "abcdefxy"), pairs{});
  // One byte more and the chain's stem is given.
  compound_stage final_longer{{{"xy", 1}}, {"FINA/E/0"}};
  EXPECT_EQ(analyses({NOUN_A, final_longer}, {{0, 1}}, "abcdefxy"), (pairs{{"abcdef", "N"}}));
}

TEST(CompoundAnalyzer, NoHeadGivesNothing) {
  compound_stage no_lemma{{{"word", 1}}, {"/N/0"}};
  EXPECT_EQ(analyses({no_lemma}, {{0}}, "word"), pairs{});
}

TEST(CompoundAnalyzer, RowsShareStagesAndResultsNeverRepeat) {
  compound_stage whole{{{"abcdefxy", 1}}, {"lemmaA/N/0"}};
  // Row 1 gives "lemmaA/N" through two stages, row 2 through one, row 0 again.
  EXPECT_EQ(analyses({NOUN_A, ENDING, whole}, {{0, 1}, {2}, {0, 1}}, "abcdefxy"), (pairs{{"lemmaA", "N"}}));
}

TEST(CompoundAnalyzer, AnalysisStringsAndTheirReports) {
  capture_errors errors;
  hash_string* keys = new_hash_string(100, 0);
  result_lists r;
  d_strings* head = new_d_strings(4);
  append_d_strings(head, ",A/N/0");
  append_d_strings(head, "A/N/0,B/V");
  append_d_strings(head, "A/N/,B/V/2");
  uint32_t n = emit_head_compound_analyzer(r.first, r.second, 0, 0, head, keys, nullptr);
  EXPECT_EQ(r.take(n), (pairs{{"", ""}, {"A", "N"}}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], fso_test::report(0, "err: 03425093853"));
  // The key is built from the item alone: a stem adds nothing for a known (lemma, tag).
  n = emit_head_compound_analyzer(r.first, r.second, n, 1, head, keys, "stem");
  // "B/V" closes the overlap with "V": the tag field was never closed.
  EXPECT_EQ(r.take(n), (pairs{{"", ""}, {"A", "N"}, {"stemB", ""}}));
  // An empty overlap is reported and the last one read is used.
  errors.clear();
  n = emit_head_compound_analyzer(r.first, r.second, n, 2, head, keys, "");
  EXPECT_EQ(r.take(n), (pairs{{"", ""}, {"A", "N"}, {"stemB", ""}, {"B", "V"}}));
  EXPECT_EQ(errors.size(), 1u);
  // A head value beyond the list gives nothing.
  EXPECT_EQ(emit_head_compound_analyzer(r.first, r.second, n, 9, head, keys, nullptr), n);
  free_d_strings(head, 0);
  free_hash_string(keys);
}

TEST(CompoundAnalyzer, TuplesWaitOnTheStackOnce) {
  capture_errors errors;
  // Two items of stage 0 give the same waiting tuple; stage 1's string is
  // parsed (and its leading comma reported) once per tuple taken as a stage
  // match, and once more as the head of the result.
  compound_stage twice{{{"ab", 1}}, {"/X/0,/Y/0"}};
  compound_stage reported{{{"cd", 1}}, {",ab/N/0"}};
  EXPECT_EQ(analyses({twice, reported}, {{0, 1}}, "abcd"), (pairs{{"", ""}, {"ab", "N"}}));
  EXPECT_EQ(errors.size(), 2u);
}

}  // namespace
