// The rule-based analysis of documents: rule files compiled with the engine's
// compiler, paired with per-rule tables, applied to small texts.
#include "qbsam/sam_rule/sam_rule_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "counting_hooks.h"
#include "qbruxo/li/li_context.h"
#include "qbruxo/li/li_match_state.h"
#include "qbsam/results/sam_result.h"
#include "qbsam/rule_match_info/rule_match_info.h"
#include "qbsam/rule_scoring/rule_scoring.h"
#include "qbsam/sam_rule/sam_analysis_test_util.h"
#include "qbsam/xml/sam_xml.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace sam_analysis_test;

// One highlight, copied out of a result. The text is a string of its own, so it stays valid after
// the result is freed.
struct highlight {
  uint32_t start, end, type;
  float weight, positive, negative;
  std::string text;
};

highlight highlight_at(sam_result* r, uint32_t i) {
  // Zeroed first, so a field that the getter leaves alone reads as 0.
  highlight h{};
  const char* text = nullptr;
  get_highlight_sam_result(r, i, &h.start, &h.end, &h.weight, &h.positive, &h.negative, &h.type, &text);
  h.text = text ? text : "";
  return h;
}

// The test framework makes a new fixture for each test, so neither captured errors nor rule files
// carry over.
struct SamRuleAnalysis : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
};

// Keyword rules and two product definitions, threshold 0.5, ratio 1. The
// concept "SAM" counts as rule 0, "XSAM1" is no rule, rule 6 has kind 7.
std::vector<rule> keyword_rules() {
  // A rule's place in this list is its number, counted from 0: "great" is rule 0 and the kind 7
  // entry is rule 6. Adding one in front would change what the "SAM" concept below refers to.
  std::vector<rule> r = {keyword(1, 1, "great"),    keyword(-1, 1, "awful"),  keyword(0, 1, "fine"),
                         keyword(1, 1000, "superb"), product_def(0, "car"),    product_def(1, "bike"),
                         {7, 1, A, A, A, 1, "weird"}};
  r.push_back({SAM_RULE_KEYWORD, 1, A, A, A, 1, "zero", "SAM"});
  r.push_back({SAM_RULE_KEYWORD, 1, A, A, A, 1, "odd", "XSAM1"});
  return r;
}

TEST_F(SamRuleAnalysis, KeywordRulesDecideTheDocument) {
  sam_rule* m = model(dir.path, keyword_rules(), {"car", "bike"});
  ASSERT_NE(m->rules, nullptr);
  rule_options* o = options();
  struct row {
    const char* text;
    const char* filter;
    int32_t code;
    uint32_t polarity;
    float probability, confidence;
    std::vector<uint32_t> types;
    float positive, negative;  // of the first highlight
  } rows[] = {
      {"nothing here", nullptr, 0, 3, 0.5f, 0, {}, 0, 0},
      {"a great day", nullptr, 1, 1, 0.6f, 0.2f, {3}, 1, 0},
      {"an awful day", nullptr, -1, 2, 0.4f, 0.2f, {2}, 0, 1},
      {"a fine day", nullptr, 0, 3, 0.5f, 0, {1}, 0.5f, 0.5f},
      {"a superb day", nullptr, 1, 1, 1.0f, 1.0f, {3}, 1, 0},
      {"zero", nullptr, 1, 1, 0.6f, 0.2f, {3}, 1, 0},
      {"weird odd", nullptr, 0, 3, 0.5f, 0, {}, 0, 0},
      {"great car and bike", nullptr, 1, 1, 0.6f, 0.2f, {3, 4, 4}, 1, 0},
      // Only car's definition passes the filter; the keyword neither shows nor counts.
      {"great car and bike", "car", 0, 3, 0.5f, 0, {4}, 0.5f, 0.5f},
      {"great car and bike", "", 1, 1, 0.6f, 0.2f, {3, 4, 4}, 1, 0},
  };
  // The model and the options are shared by all rows while each row gets a new result, so anything
  // an analysis left behind in the model would show in a later row.
  for (const row& c : rows) {
    SCOPED_TRACE(std::string(c.text) + " / " + (c.filter ? c.filter : "(none)"));
    sam_result* r = new_sam_result();
    EXPECT_EQ(analyze_sam_rule(r, nullptr, c.text, c.filter, m, o), c.code);
    EXPECT_EQ(r->polarity, c.polarity);
    EXPECT_FLOAT_EQ(r->probability, c.probability);
    EXPECT_NEAR(r->confidence, c.confidence, 1e-6);
    // Stops here on a wrong count, because the loop below reads highlights by index.
    ASSERT_EQ(r->highlight_count, c.types.size());
    for (uint32_t i = 0; i < c.types.size(); i++) EXPECT_EQ(highlight_at(r, i).type, c.types[i]) << i;
    // Rows without highlights have no first one to look at.
    if (!c.types.empty()) {
      EXPECT_EQ(highlight_at(r, 0).positive, c.positive);
      EXPECT_EQ(highlight_at(r, 0).negative, c.negative);
    }
    free_sam_result(r);
  }
  free_mem(o);
  free_sam_rule(m, 0);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
