// The macro members a rule-set build derives: dependency lists, levels, macro
// action sets and the position flags passed on to macros.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "categorize/rule_match/mcat_rule_macros.h"
#include "categorize/rule_match/mcatrules.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t END = 100000001;

mcat_rule_macros* macros_of(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  mcat_rule_macros* t = new_mcat_rule_macros();
  for (const auto& p : pairs) add_mcat_rule_macros(t, p.first, p.second);
  return t;
}

mcatrules* rules_with(uint32_t n, const std::vector<uint8_t>& flags) {
  mcatrules* r = new_mcatrules();
  r->rule_count = n;
  r->position_flags = (uint8_t*)alloc_zeroed_mem(n + 1);
  for (size_t i = 0; i < flags.size(); i++) r->position_flags[i] = flags[i];
  return r;
}

std::vector<uint32_t> words(const uint32_t* a, uint32_t n) { return std::vector<uint32_t>(a, a + n); }

}  // namespace

TEST(McatRulesMacros, DependencyListsAndLevels) {
  capture_errors errors;
  struct row {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    uint32_t rules;
    std::vector<uint32_t> starts, lists, levels;
    uint32_t level_count;
  } rows[] = {
      // Rule 1 uses rule 0.
      {{{1, 0}}, 2, {0, 1}, {END, 0, END}, {0, 1}, 2},
      // A repeated use stays in the list and leaves the level as one use would.
      {{{1, 0}, {2, 0}, {2, 0}, {2, 1}}, 3, {0, 1, 3}, {END, 0, END, 0, 0, 1, END}, {0, 1, 2}, 3},
      // A macro number past the rules is left out of the list.
      {{{0, 7}, {1, 0}}, 2, {0, 1}, {END, 0, END}, {0, 1}, 2},
  };
  for (const row& w : rows) {
    mcat_rule_macros* t = macros_of(w.pairs);
    mcatrules* r = rules_with(w.rules, {});
    ASSERT_EQ(set_dependencies_mcat_rule_macros(r, w.rules, t), 1);
    EXPECT_EQ(words(r->dependency_starts, w.rules), w.starts);
    EXPECT_EQ(words(r->dependency_lists, r->dependency_length), w.lists);
    std::vector<uint32_t> levels(w.rules);
    EXPECT_EQ(compute_levels_mcat_rule_macros(levels.data(), w.rules, t), w.level_count);
    EXPECT_EQ(levels, w.levels);
    free_mcatrules(r, 0);
    free_mcat_rule_macros(t, 0);
  }
  EXPECT_TRUE(errors.empty());
}

TEST(McatRulesMacros, PositionFlagsPassToEveryMacroUsed) {
  // Rule 3 needs positions and uses 1, which uses 0; rule 2, without the flag, uses 4.
  mcat_rule_macros* t = macros_of({{1, 0}, {2, 4}, {3, 1}});
  mcatrules* r = rules_with(5, {0, 0, 0, 1, 0});
  ASSERT_EQ(set_dependencies_mcat_rule_macros(r, 5, t), 1);
  propagate_positions_mcat_rule_macros(r, t);
  EXPECT_EQ(std::vector<uint8_t>(r->position_flags, r->position_flags + 5), (std::vector<uint8_t>{1, 1, 0, 1, 0}));
  free_mcatrules(r, 0);
  free_mcat_rule_macros(t, 0);
}

TEST(McatRulesMacros, TermsReferringToOneRuleShareOneActionSet) {
  capture_errors errors;
  scratch_dir dir;
  std::string term_file = dir.write("qmac", "@5,3\n@2,1\n@5,7\n@9,2\n");
  int_array* starts = new_int_array(10);
  int_array* items = new_int_array(10);
  int_array* sets = new_int_array(10);
  uint32_t set_count = 0, item_count = 0;
  EXPECT_EQ(build_macro_action_sets_mcat_rule_macros(term_file.c_str(), &set_count, starts, &item_count, items, sets,
                                                     6, 8),
            1);
  ASSERT_EQ(set_count, 3u);  // "@2", "@5", "@9" in sorted order
  EXPECT_EQ((uint32_t)get_int_array(sets, 2), 0u);
  EXPECT_EQ((uint32_t)get_int_array(sets, 5), 1u);
  for (uint32_t rule : {0u, 1u, 3u, 4u}) EXPECT_EQ((uint32_t)get_int_array(sets, rule), ABSENT);
  uint32_t at = (uint32_t)get_int_array(starts, 1);
  EXPECT_EQ((uint32_t)get_int_array(items, at), 3u);
  EXPECT_EQ((uint32_t)get_int_array(items, at + 1), 7u);
  EXPECT_EQ((uint32_t)get_int_array(items, at + 2), END);
  // A term file that cannot be sorted leaves every rule without a set.
  int_array* none = new_int_array(10);
  EXPECT_EQ(build_macro_action_sets_mcat_rule_macros(dir.file("missing").c_str(), &set_count, starts, &item_count,
                                                     items, none, 3, 8),
            1);
  for (uint32_t rule = 0; rule < 3; rule++) EXPECT_EQ((uint32_t)get_int_array(none, rule), ABSENT);
  free_array(starts);
  free_array(items);
  free_array(sets);
  free_array(none);
}
