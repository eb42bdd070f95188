// Macro table: dependency rows and the levels that put every macro before its users.
#include "categorize/rule_match/mcat_rule_macros.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "test_support.h"

namespace {

// The vectors are compared whole, so levels must list exactly one expected level per rule.
struct levels_case {
  const char* name;
  uint32_t rules;
  std::vector<std::pair<uint32_t, uint32_t>> uses;
  std::vector<uint32_t> levels;
  uint32_t count;
};

// In "highest of several" rule 3 uses rule 0 on level 0 and rule 2 on level 2, so it goes to level
// 3, and the count is that highest level plus one, 4.
TEST(McatRuleMacros, LevelsPutMacrosFirst) {
  capture_errors errors;
  levels_case cases[] = {
      {"no dependency", 3, {}, {0, 0, 0}, 1},
      {"rule 2 uses 0", 3, {{2, 0}}, {0, 0, 1}, 2},
      {"settled in a later pass", 3, {{0, 2}, {2, 1}}, {2, 0, 1}, 3},
      {"used twice", 3, {{2, 0}, {2, 0}}, {0, 0, 1}, 2},
      {"highest of several", 4, {{1, 0}, {2, 1}, {3, 0}, {3, 2}}, {0, 1, 2, 3}, 4},
      {"a chain backwards", 4, {{0, 1}, {1, 2}, {2, 3}}, {3, 2, 1, 0}, 4},
      {"outside the rule count ignored", 2, {{1, 0}, {1, 7}, {9, 0}}, {0, 1}, 2},
  };
  for (const levels_case& c : cases) {
    SCOPED_TRACE(c.name);
    mcat_rule_macros* t = new_mcat_rule_macros();
    for (auto& u : c.uses) add_mcat_rule_macros(t, u.first, u.second);
    // Filled with 99, which no case expects, so that an entry the call leaves unwritten shows up
    // even where a 0 is due.
    std::vector<uint32_t> levels(c.rules, 99);
    EXPECT_EQ(compute_levels_mcat_rule_macros(levels.data(), c.rules, t), c.count);
    EXPECT_EQ(levels, c.levels);
    free_mcat_rule_macros(t, 0);
  }
  // One capture spans all cases: the ignored pairs (1, 7) and (9, 0) must not cause a report
  // either.
  EXPECT_TRUE(errors.empty());
}

TEST(McatRuleMacros, RowsKeepEveryUseInOrder) {
  mcat_rule_macros* t = new_mcat_rule_macros();
  add_mcat_rule_macros(t, 2, 0);
  add_mcat_rule_macros(t, 2, 1);
  add_mcat_rule_macros(t, 2, 0);
  // The repeated use of macro 0 counts as a third pair and is not merged with the first.
  EXPECT_EQ(t->count, 3u);
  EXPECT_EQ(get_int_array(t->rule_counts, 2), 3);
  EXPECT_EQ(get_int_array_2d(t->rows, 2, 0), 0);
  EXPECT_EQ(get_int_array_2d(t->rows, 2, 1), 1);
  EXPECT_EQ(get_int_array_2d(t->rows, 2, 2), 0);
  // Pairs lie flat, two numbers each, so the third one, (2, 0), takes indexes 4 and 5.
  EXPECT_EQ(get_int_array(t->pairs, 4), 2);
  EXPECT_EQ(get_int_array(t->pairs, 5), 0);
  // Another owner's release leaves the table alone.
  free_mcat_rule_macros(t, 5);
  EXPECT_EQ(t->count, 3u);
  free_mcat_rule_macros(t, 0);
}

// The four pairs of the last case form two separate cycles, 0 with 3 and 1 with 2, and a single
// report covers both.
TEST(McatRuleMacros, CyclesAreReported) {
  struct cycle_case {
    const char* name;
    uint32_t rules;
    std::vector<std::pair<uint32_t, uint32_t>> uses;
    const char* report;
  } cases[] = {
      {"two rules using each other", 2, {{0, 1}, {1, 0}},
       "Cyclic rules: 2 rules pair(s) involved in cycles"},
      {"a rule using itself", 3, {{1, 1}}, "Cyclic rules: 1 rules pair(s) involved in cycles"},
      {"a cycle behind a settled rule", 4, {{0, 3}, {1, 2}, {2, 1}, {3, 0}},
       "Cyclic rules: 4 rules pair(s) involved in cycles"},
  };
  for (const cycle_case& c : cases) {
    SCOPED_TRACE(c.name);
    capture_errors errors;
    mcat_rule_macros* t = new_mcat_rule_macros();
    for (auto& u : c.uses) add_mcat_rule_macros(t, u.first, u.second);
    std::vector<uint32_t> levels(c.rules);
    EXPECT_EQ(compute_levels_mcat_rule_macros(levels.data(), c.rules, t), 100000000u);
    // Ends the test when nothing was captured, since the next lines read errors[0].
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_EQ(errors[0].second, c.report);
    free_mcat_rule_macros(t, 0);
  }
}

}  // namespace
