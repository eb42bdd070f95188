/*
 * Checks the code-to-name lookup at both ends of the range and at selected codes between, then
 * checks that codes outside it give null and one error report.
 */
#include "rules/rule_build/li_top.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

TEST(LiTop, NamesOfCodes) {
  capture_errors errors;
  struct {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0, "LI_TOP_EPSILON"},        {7, "LI_TOP_SET_PROG_POINTER"}, {17, "LI_TOP_START_RTN"},
      {27, "LI_TOP_REMOVE_ITEM"},   {31, "LIT_PROGT_NO_BREAK"},      {32, "Q"},
      {33, "LIT_PROGT_PREDICATE_SEQUENCE_UNIQ"}, {50, "LI_START_FIELD"}, {57, "LIT_PROGT_INTERNAL_CONCEPT"},
      {64, "LI_TOP_RULE_PARAM_POS"}, {66, "LI_TOP_END_OR_UNLESS_TYPE"}, {67, "O"},
  };
  for (const auto& c : cases) EXPECT_STREQ(li_top_to_string(c.code), c.name) << c.code;
  EXPECT_EQ(li_top_to_string(LI_TOP_START_SENTEND), std::string("LI_TOP_START_SENTEND"));
  EXPECT_TRUE(errors.empty());

  // 68 is the first value past the table, and the largest 32-bit value would slip through a signed
  // comparison.
  for (uint32_t code : {68u, 80089010u, 0xFFFFFFFFu}) {
    errors.clear();
    EXPECT_EQ(li_top_to_string(code), nullptr);
    // The list is cleared before each call, so this proves one report per bad code.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, 0u);
    EXPECT_NE(errors[0].second.find("Incorrect LI_TOP type"), std::string::npos);
  }
}
