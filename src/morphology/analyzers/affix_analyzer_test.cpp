// The affix analyzer: prefix ends, stems, suffixes, analysis strings and the
// second try without Arabic vowel marks.
#include "morphology/analyzers/affix_analyzer.h"

#include <gtest/gtest.h>

#include "morphology/analyzers/mdic_o_test_util.h"
#include "base/array/ptr_array.h"

namespace {

using namespace mdic_test;

pairs analyses(const std::vector<affix_entry>& entries, const std::string& word) {
  analyzer_holder h(affix_body(entries));
  EXPECT_NE(h.a, nullptr);
  return h.a ? analyze(h.a, word) : pairs{};
}

TEST(AffixAnalyzer, AnalysisStrings) {
  struct {
    const char* text;
    pairs expected;
  } cases[] = {
      {"A:B,C:D", {{"A", "B"}, {"C", "D"}}},
      {"B", {{"", "B"}}},
      {"A:", {}},
      {"A:,C:D", {{"A", ""}, {"C", "D"}}},
      {"A,B", {{"", "A"}, {"", "B"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(analyses({{{{"stem", 1}}, {}, {}, {c.text}}}, "stem"), c.expected);
  }
  // A stem value beyond the entry's list reads as the empty string.
  EXPECT_EQ(analyses({{{{"stem", 2}}, {}, {}, {"A:B"}}}, "stem"), pairs{});
}

TEST(AffixAnalyzer, PrefixesStemsAndSuffixes) {
  affix_entry e{{{"stem", 1}}, {{"pre", 1}}, {}, {"S:N"}};
  // The stem automaton does not read the prefix: one analysis, through the prefix end.
  EXPECT_EQ(analyses({e}, "prestem"), (pairs{{"S", "N"}}));
  EXPECT_EQ(analyses({e}, "stem"), (pairs{{"S", "N"}}));
  // A stem short of the word's end needs a suffix automaton.
  EXPECT_EQ(analyses({e}, "stems"), pairs{});
  e.suffixes = {{"s", 1}, {"es", 1}};
  EXPECT_EQ(analyses({e}, "stems"), (pairs{{"S", "N"}}));
  EXPECT_EQ(analyses({e}, "prestemes"), (pairs{{"S", "N"}}));
  // Every suffix match must end the word.
  EXPECT_EQ(analyses({e}, "stemsx"), pairs{});
  // Repetitions are kept: " s" reads "s" too, the space reading nothing.
  e.suffixes = {{"s", 1}, {" s", 1}};
  EXPECT_EQ(analyses({e}, "stems"), (pairs{{"S", "N"}, {"S", "N"}}));
}

TEST(AffixAnalyzer, EntriesConcatenateInOrder) {
  affix_entry verb{{{"run", 1}}, {}, {}, {"run:V"}};
  affix_entry noun{{{"run", 1}, {"runs", 2}}, {}, {}, {"run:N", "run:N+PL"}};
  EXPECT_EQ(analyses({verb, noun}, "run"), (pairs{{"run", "V"}, {"run", "N"}}));
  EXPECT_EQ(analyses({noun, verb}, "run"), (pairs{{"run", "N"}, {"run", "V"}}));
  EXPECT_EQ(analyses({verb, noun}, "runs"), (pairs{{"run", "N+PL"}}));
}

TEST(AffixAnalyzer, SecondTryWithoutVowelMarks) {
  const std::string bare = "\xD9\x83\xD8\xAA\xD8\xA8";                  // kaf, teh, beh
  const std::string vocalised = "\xD9\x83\xD9\x8E\xD8\xAA\xD9\x8E\xD8\xA8\xD9\x92";  // with fatha, fatha, sukun
  affix_entry e{{{bare, 1}}, {}, {}, {"ktb:V"}};
  EXPECT_EQ(analyses({e}, vocalised), (pairs{{"ktb", "V"}}));
  // A word found at the first try is not tried again.
  affix_entry both{{{bare, 1}, {vocalised, 2}}, {}, {}, {"bare:V", "vocalised:V"}};
  EXPECT_EQ(analyses({both}, vocalised), (pairs{{"vocalised", "V"}}));
  // 0xD9 followed by a byte outside 0x8B-0x92 is kept.
  EXPECT_EQ(analyses({e}, "\xD9\x83\xD9\x93\xD8\xAA\xD8\xA8"), pairs{});
}

TEST(AffixAnalyzer, AutomatonWithoutLabelledIterationIsSkipped) {
  capture_errors errors;
  analyzer_holder h(affix_body({{{{"stem", 1}}, {{"pre", 1}}, {}, {"S:N"}}}));
  ASSERT_NE(h.a, nullptr);
  fsobject* prefix = (fsobject*)get_ptr_array(((affix_analyzer*)h.a)->prefixes, 0);
  auto first = prefix->firstTransX;
  prefix->firstTransX = nullptr;
  EXPECT_EQ(analyze(h.a, "stem"), (pairs{{"S", "N"}}));
  prefix->firstTransX = first;
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], fso_test::report(0, "do not support yet"));
}

TEST(AffixAnalyzer, HolderCountDefersTheRelease) {
  affix_analyzer* a = (affix_analyzer*)read_analyzer(affix_body({{{{"stem", 1}}, {}, {}, {"S:N"}}}).bytes);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->holders, 0u);
  a->holders = 1;
  free_affix_analyzer(a);
  EXPECT_EQ(a->holders, 0u);
  free_affix_analyzer(a);  // frees (checked by the leak detector)
}

}  // namespace
