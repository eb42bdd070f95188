// The rule-based analysis of documents: rule files compiled with the engine's
// compiler, paired with per-rule tables, applied to small texts.
#include "sentiment/sam_rule/sam_rule_analysis.h"

#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "counting_hooks.h"
#include "rules/rule_sets/li_context.h"
#include "rules/rule_sets/li_match_state.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/rule_match_info/rule_match_info.h"
#include "sentiment/rule_scoring/rule_scoring.h"
#include "sentiment/sam_rule/sam_analysis_test_util.h"
#include "sentiment/xml/sam_xml.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using namespace sam_analysis_test;

// One highlight copied out of a result. start and end are the offsets of the first and the last
// character, both inclusive. In these tests type is 1 for a neutral keyword, 2 for a negative
// match, 3 for a positive one and 4 for the definition of a product, feature or entity.
struct highlight {
  uint32_t start, end, type;
  float weight, positive, negative;
  std::string text;
};

// The text is copied into a std::string, so the returned value stays usable after the result is
// cleared or freed. A null text becomes an empty string, because a std::string cannot be built
// from null.
highlight highlight_at(sam_result* r, uint32_t i) {
  highlight h{};
  const char* text = nullptr;
  get_highlight_sam_result(r, i, &h.start, &h.end, &h.weight, &h.positive, &h.negative, &h.type, &text);
  h.text = text ? text : "";
  return h;
}

// GoogleTest builds a fresh fixture for each test, so each has its own error record and its own
// directory for the rule files.
struct SamRuleAnalysis : ::testing::Test {
  capture_errors errors;
  scratch_dir dir;
};

// Keyword rules and two product definitions, threshold 0.5, ratio 1. The
// concept "SAM" counts as rule 0, "XSAM1" is no rule, rule 6 has kind 7.
std::vector<rule> keyword_rules() {
  // A rule's place in this list is its number n in "SAM<n>" unless a name is given last, so
  // inserting or moving rules changes what the expectations mean: great must stay rule 0.
  std::vector<rule> r = {keyword(1, 1, "great"),    keyword(-1, 1, "awful"),  keyword(0, 1, "fine"),
                         keyword(1, 1000, "superb"), product_def(0, "car"),    product_def(1, "bike"),
                         {7, 1, A, A, A, 1, "weird"}};
  // The word zero is reported under the bare name SAM. Without digits the number reads as 0, so
  // the match is counted with the table entries of great and also comes out at P = 0.6.
  r.push_back({SAM_RULE_KEYWORD, 1, A, A, A, 1, "zero", "SAM"});
  r.push_back({SAM_RULE_KEYWORD, 1, A, A, A, 1, "odd", "XSAM1"});
  return r;
}

TEST_F(SamRuleAnalysis, KeywordRulesDecideTheDocument) {
  sam_rule* m = model(dir.path, keyword_rules(), {"car", "bike"});
  // A failed compilation would leave a model that finds nothing, and the neutral rows below would
  // then pass for the wrong reason.
  ASSERT_NE(m->rules, nullptr);
  rule_options* o = options();
  // One document and its expected outcome. The returned code and the stored polarity number the
  // same decision differently: 1 goes with 1, -1 with 2 and 0 with 3. types lists the highlights
  // in order, and its length is the expected count.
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
  // With t = 0.5 and q = 1, great gives s = 1, P = 1 / (1 + 1 / 1.5) = 0.6 and confidence (0.6 -
  // 0.5) / 0.5 = 0.2. awful gives s = -1, P = 1 / (1 + 1.5) = 0.4 and the same confidence. The
  // rank 1000 of superb runs into the exponent limit, where P rounds to 1.0f.
  for (const row& c : rows) {
    SCOPED_TRACE(std::string(c.text) + " / " + (c.filter ? c.filter : "(none)"));
    sam_result* r = new_sam_result();
    EXPECT_EQ(analyze_sam_rule(r, nullptr, c.text, c.filter, m, o), c.code);
    EXPECT_EQ(r->polarity, c.polarity);
    EXPECT_FLOAT_EQ(r->probability, c.probability);
    // Subtracting the threshold magnifies the rounding of P, so the confidence gets an absolute
    // tolerance where the probability is compared within a few float steps.
    EXPECT_NEAR(r->confidence, c.confidence, 1e-6);
    ASSERT_EQ(r->highlight_count, c.types.size());
    for (uint32_t i = 0; i < c.types.size(); i++) EXPECT_EQ(highlight_at(r, i).type, c.types[i]) << i;
    if (!c.types.empty()) {
      EXPECT_EQ(highlight_at(r, 0).positive, c.positive);
      EXPECT_EQ(highlight_at(r, 0).negative, c.negative);
    }
    // Each highlight's kind and subject belong to one match, whatever the filter dropped.
    for (uint32_t i = 0; i < r->highlight_count; i++) {
      uint32_t kind = 9;
      const char* subject = nullptr;
      get_match_subject_sam_result(r, i, &kind, &subject);
      const std::string text = highlight_at(r, i).text;
      // The matched text can stand for the product name only because each definition rule here
      // matches its product's own name. A keyword belongs to no product and carries a fixed
      // subject instead.
      EXPECT_EQ(std::to_string(kind) + ":" + subject,
                kind == 3 ? "3:KEYWORD_RULE" : "0:" + text) << i;
    }
    free_sam_result(r);
  }
  free_mem(o);
  free_sam_rule(m, 0);
  EXPECT_TRUE(errors.empty());
}

// Turns a whole result into one string, so that two results can be compared with a single
// equality. The text is returned by value because the holder is gone once the function returns.
std::string xml_of(sam_result* r, const char* text) {
  d_string_holder out(64);
  write_xml_sam_result(out.s, r, text, nullptr);
  return out.text();
}

TEST_F(SamRuleAnalysis, EveryKindThroughOneDocument) {
  sam_rule* m = model(dir.path,
                      {product_def(0, "car"), feature_def(0, 0, "price"), feature_rule(0, 0, -1, 1, "pricey"),
                       keyword(1, 1, "great"), entity_def(0, "dealer"), product_rule(0, 1, 2, "reliable")},
                      {"car"}, {{"car/price", A, 0, 1}}, {"dealer"});
  rule_options* o = options();
  sam_result* r = new_sam_result();
  const char* text = "the car is great and reliable but the price is pricey at the dealer";
  // car: 2 of its own, -1 from its price: 1; the keyword adds 1.
  EXPECT_EQ(analyze_sam_rule(r, nullptr, text, nullptr, m, o), 1);
  EXPECT_EQ(r->polarity, 1u);
  // s is 1 from great plus 1 from car, so P = 1 / (1 + 1.5^-2) = 1 / (1 + 0.444), about 0.692.
  EXPECT_FLOAT_EQ(r->probability, (float)(1.0 / (1.0 + exp(-2 * SAM_LN_1_5))));
  ASSERT_EQ(r->highlight_count, 6u);
  std::vector<std::string> seen;
  for (uint32_t i = 0; i < 6; i++) {
    uint32_t kind = 9;
    const char* subject = nullptr;
    get_match_subject_sam_result(r, i, &kind, &subject);
    highlight h = highlight_at(r, i);
    // The end offset is inclusive, hence the + 1: car lies at 4 to 6, which is 6 - 4 + 1 = 3
    // characters.
    EXPECT_EQ(std::string(text + h.start, h.end - h.start + 1), h.text);
    seen.push_back(std::to_string(kind) + ":" + subject + ":" + h.text + ":" + std::to_string(h.type));
  }
  // Sorting frees the check from the order in which the matches are stored. Each string begins
  // with its kind, so the expected list runs from kind 0 to kind 5.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"0:car:car:4", "1:car/price:price:4", "2:car/price:pricey:2",
                                            "3:KEYWORD_RULE:great:3", "4:dealer:dealer:4", "5:car:reliable:3"}));
  ASSERT_EQ(r->product_count, 1u);
  sam_product_result* car = (sam_product_result*)get_ptr_array(r->products, 0);
  EXPECT_EQ(car->polarity, 1u);
  EXPECT_FLOAT_EQ(car->aggregated_score, 1);
  EXPECT_EQ(car->mention_count, 1u);
  // A feature keeps its own polarity: price is negative (2) because of pricey, although car as a
  // whole is positive.
  EXPECT_EQ(get_int_array(car->feature_polarities, 0), 2);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the text
  // begins with this string.
  EXPECT_EQ(std::string(r->match_info->buf).rfind("<rulematchinfo nb_matches=\"6\">\n", 0), 0u);
  // car starts at offset 4 of a text of 67 characters, well inside the first fifth.
  EXPECT_NE(std::string(r->match_info->buf).find("<productprom product=\"car\">Top 20%</productprom>"),
            std::string::npos);
  EXPECT_EQ(std::string(r->text_report->buf).rfind("\n\ncar: Test in rule-based model result is Positive\n", 0), 0u);
  EXPECT_NE(std::string(r->text_report->buf).find("\n6 matches:\n"), std::string::npos);
  free_sam_result(r);
  free_mem(o);
  free_sam_rule(m, 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SamRuleAnalysis, SummaryCountsDocuments) {
  sam_rule* m = model(dir.path, {keyword(1, 1, "great"), keyword(-1, 1, "awful"), product_rule(0, 1, 1, "solid"),
                                 product_def(0, "car")},
                      {"car"});
  rule_options* o = options();
  sam_summary* s = new_sam_summary();
  // great and solid car are positive and awful is negative. nothing has no match, and a car only
  // names the product without judging it, so both count as neutral: 2 + 1 + 2 = 5.
  for (const char* text : {"great", "awful", "nothing", "solid car", "a car"}) {
    sam_result* r = new_sam_result();
    analyze_sam_rule(r, s, text, nullptr, m, o);
    free_sam_result(r);
  }
  // The results are already freed here, so the summary must hold its own counts and product
  // records.
  EXPECT_EQ(s->document_count, 5u);
  EXPECT_EQ(s->positive_documents, 2u);
  EXPECT_EQ(s->negative_documents, 1u);
  EXPECT_EQ(s->neutral_documents, 2u);
  ASSERT_EQ(s->product_count, 1u);
  EXPECT_EQ(((sam_summary_product*)get_ptr_array(s->products, 0))->positive, 1u);
  free_sam_summary(s);
  free_mem(o);
  free_sam_rule(m, 0);
}

// A model without compiled rules, or none at all, finds nothing.
TEST_F(SamRuleAnalysis, ModelWithoutRulesIsNeutral) {
  sam_rule* bare = new_sam_rule();
  // A threshold other than 0.5 shows that the neutral probability is the threshold itself and not
  // a fixed half.
  rule_options* o = options(0.25f);
  for (sam_rule* m : {bare, (sam_rule*)nullptr}) {
    sam_result* r = new_sam_result();
    EXPECT_EQ(analyze_sam_rule(r, nullptr, "great", nullptr, m, o), 0);
    EXPECT_EQ(r->polarity, 3u);
    EXPECT_EQ(r->probability, 0.25f);
    EXPECT_EQ(r->highlight_count, 0u);
    EXPECT_EQ(std::string(r->match_info->buf).rfind("<rulematchinfo nb_matches=\"0\">", 0), 0u);
    free_sam_result(r);
  }
  // Both calls pass a null info, so the name has to be rejected before the match record is
  // touched.
  EXPECT_EQ(add_match_sam_rule(bare, nullptr, "XSAM1", 0, 0, ""), -1);
  EXPECT_EQ(add_match_sam_rule(bare, nullptr, nullptr, 0, 0, ""), -1);
  free_sam_rule(bare, 0);
  free_mem(o);
  EXPECT_TRUE(errors.empty());
}

TEST(SamRuleDecision, RuleNumbersAndConfidence) {
  // Rule 1 has kind 9, beyond the last known kind 5, so SAM1 is refused although its number lies
  // within the tables.
  sam_rule* m = model("", {product_def(0, "car"), {9, 1, A, A, A, 1, ""}, keyword(1, 2, "")}, {"car", "bike"});
  rule_match_info* info = new_rule_match_info();
  info->document_length = 10;
  struct row {
    const char* name;
    int32_t code;
    int32_t kind;  // of the match recorded, -1 for none
  } rows[] = {{"SAM", 0, 0},        {"SAM0x", 0, 0},     {"SAM2", 0, 3},   {"SAM1", -1, -1},
              {"SAM99", 0, 0},      {"SAM99999999999999999999", 0, 0},  {"sam2", -1, -1},
              {"SA", -1, -1},       {"XSAM2", -1, -1}};
  // Digits are read up to the first other character, so SAM0x is rule 0, and the prefix is
  // case-sensitive. Five of the rows record a match, which makes the one with the overlong number
  // match 4, the index looked up after the loop.
  for (const row& c : rows) {
    uint32_t before = info->match_count;
    EXPECT_EQ(add_match_sam_rule(m, info, c.name, 1, 2, "t"), c.code) << c.name;
    EXPECT_EQ(info->match_count, before + (c.kind >= 0 ? 1 : 0)) << c.name;
    if (c.kind >= 0) {
      EXPECT_EQ(get_kind_rule_match_info(info, before), c.kind) << c.name;
    }
  }
  // A number beyond the tables reads as product 0's definition.
  EXPECT_STREQ(get_d_strings(nullptr, info->product_names, 4), "car");
  free_rule_match_info(info);
  free_sam_rule(m, 0);
  // The comparison is exact, so each expected value is computed in the precision that gives the
  // same float: in double and then narrowed above the threshold, in float below it. For example, P
  // = 0.9 with t = 0.3 gives 0.6 / 0.7, about 0.857.
  struct conf {
    float p, t, expected;
  } confs[] = {{0.5f, 0.5f, 0}, {0.6f, 0.5f, (float)((0.6f - 0.5) / 0.5)}, {0.2f, 0.5f, (0.5f - 0.2f) / 0.5f},
               {0.9f, 0.3f, (float)((0.9f - 0.3) / (1 - 0.3))}, {0, 0.3f, 1}, {1, 0.3f, 1}};
  for (const conf& c : confs) EXPECT_EQ(compute_confidence_sam(c.p, c.t), c.expected) << c.p << " " << c.t;
}

// The texts of the reuse tests: every decision and a product filter.
const char* const TEXTS[] = {"a great day", "an awful day", "a fine day", "nothing", "great car and bike",
                             "zero superb", "awful awful great", "weird odd", "car car bike", ""};

TEST_F(SamRuleAnalysis, WorkObjectsReusedGiveTheSameResults) {
  sam_rule* m = model(dir.path, keyword_rules(), {"car", "bike"});
  rule_options* o = options();
  std::vector<std::string> expected;
  std::vector<int32_t> codes;
  for (const char* text : TEXTS) {
    sam_result* r = new_sam_result();
    // The reference run uses the entry point that takes no work objects, so nothing can carry over
    // from one text to the next.
    codes.push_back(analyze_sam_rule(r, nullptr, text, nullptr, m, o));
    expected.push_back(xml_of(r, text) + r->text_report->buf);
    free_sam_result(r);
  }
  // The allocations of one match state and context.
  counting_hooks::install();
  li_match_state* probe = new_li_match_state();
  li_context* probe_context = new_li_context();
  uint64_t state_allocs = counting_hooks::allocs;
  free_li_context(probe_context, 0);
  free_li_match_state(probe, m->rules, 0);

  li_context* context = new_li_context();
  li_match_state* state = new_li_match_state();
  sam_result* r = new_sam_result();
  uint64_t most = 0;
  for (uint32_t d = 0; d < 100; d++) {
    const char* text = TEXTS[d % 10];
    uint64_t before = counting_hooks::allocs;
    EXPECT_EQ(analyze_with_work_sam_rule(r, nullptr, text, nullptr, m, o, nullptr, context, state), codes[d % 10]);
    // The first round over the ten texts is left out, since the reused objects may still be
    // growing then. The count is taken before xml_of runs, so building the comparison string is
    // not charged to the analysis.
    if (d >= 10) most = std::max(most, counting_hooks::allocs - before);
    EXPECT_EQ(xml_of(r, text) + r->text_report->buf, expected[d % 10]) << d;
    clear_sam_result(r);
  }
  counting_hooks::remove();
  // A document costs fewer allocations than a match state and context alone.
  EXPECT_LT(most, state_allocs);
  // The context came from new_li_context and the test never sets these options, so the values are
  // those the analysis itself stored.
  EXPECT_EQ(context->selection_mode, 1);
  EXPECT_EQ(context->same_span, 1);
  EXPECT_EQ(context->fact_dedup, 0);
  free_sam_result(r);
  free_li_context(context, 0);
  // Releasing the state takes the model's rules, so it must come before free_sam_rule.
  free_li_match_state(state, m->rules, 0);
  free_mem(o);
  free_sam_rule(m, 0);
  EXPECT_TRUE(errors.empty());
}

TEST_F(SamRuleAnalysis, ThreadsShareOneModel) {
  sam_rule* m = model(dir.path, keyword_rules(), {"car", "bike"});
  rule_options* o = options();
  std::vector<std::string> expected;
  {
    // The expected texts come from a single thread working alone, with one context and state for
    // all of them.
    li_context* context = new_li_context();
    li_match_state* state = new_li_match_state();
    for (const char* text : TEXTS) {
      sam_result* r = new_sam_result();
      analyze_with_work_sam_rule(r, nullptr, text, nullptr, m, o, nullptr, context, state);
      expected.push_back(xml_of(r, text));
      free_sam_result(r);
    }
    free_li_context(context, 0);
    free_li_match_state(state, m->rules, 0);
  }
  // There is one slot per thread, sized before the threads start. Each thread appends only to its
  // own slot, so no lock is needed.
  std::vector<std::vector<std::string>> got(4);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      li_context* context = new_li_context();
      li_match_state* state = new_li_match_state();
      sam_result* r = new_sam_result();
      for (uint32_t d = 0; d < 20; d++) {
        // The offset t makes the threads work on different texts at the same time: thread 3 starts
        // at text 3 and wraps to text 0 at d = 7.
        const char* text = TEXTS[(d + t) % 10];
        analyze_with_work_sam_rule(r, nullptr, text, nullptr, m, o, nullptr, context, state);
        got[t].push_back(xml_of(r, text));
        clear_sam_result(r);
      }
      free_sam_result(r);
      free_li_context(context, 0);
      free_li_match_state(state, m->rules, 0);
    });
  // got may be read and the model freed only after the joins. By then each thread has released its
  // state, which needs the model's rules.
  for (std::thread& th : threads) th.join();
  for (uint32_t t = 0; t < 4; t++)
    for (uint32_t d = 0; d < 20; d++) EXPECT_EQ(got[t][d], expected[(d + t) % 10]) << t << " " << d;
  free_mem(o);
  free_sam_rule(m, 0);
}

}  // namespace
