// The full-form lexicon analyzer.
#include "morphology/analyzers/lexicon_analyzer.h"

#include <gtest/gtest.h>

#include "morphology/analyzers/mdic_o_test_util.h"

namespace {

using namespace mdic_test;

TEST(LexiconAnalyzer, WholeFormsOnly) {
  analyzer_holder h(lexicon_body({{"cat", 1}, {"cats", 2}, {"dog", 3}, {"a b", 4}, {"odd", 9}},
                                 {{{"cat", "N"}},
                                  {{"cat", "N+PL"}, {"cat", "V+3SG"}, {"cats", "N+PROPER"}},
                                  {},
                                  {{"a b", "X"}}}));
  ASSERT_NE(h.a, nullptr);
  struct {
    const char* word;
    pairs expected;
  } cases[] = {
      {"cat", {{"cat", "N"}}},
      {"cats", {{"cat", "N+PL"}, {"cat", "V+3SG"}, {"cats", "N+PROPER"}}},
      {"ca", {}},     // a proper prefix of a stored form
      {"catsx", {}},  // continues past one
      {"dog", {}},    // an entry without pairs
      {"a b", {{"a b", "X"}}},
      {"ab", {}},     // a space is an ordinary byte
      {"odd", {}},    // a terminal value beyond the entries
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(analyze(h.a, c.word), c.expected);
  }
}

}  // namespace
