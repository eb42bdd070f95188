// Product and feature scoring from recorded rule matches, and the summary counts.
#include "sentiment/rule_scoring/rule_scoring.h"

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>

#include "counting_hooks.h"
#include "containers/hash/hash_string.h"
#include "sentiment/results/sam_result.h"
#include "sentiment/rule_match_info/rule_match_info.h"
#include "sentiment/sam_rule/sam_analysis_test_util.h"
#include "test_support.h"

namespace {

using namespace sam_analysis_test;

// Products car and bike; car/price (weight 2) with the children car/price/tax
// (weight 3) and car/price/fee (weight 0); bike/seat (weight 1).
sam_rule* tree_model() {
  // The weights make each climb give its own number: a rank 1 match on car/price/tax arrives at
  // car as 1 x 3 x 2 = 6, one on car/price as 2, and one on car/price/fee as 0. The expected
  // scores of the tests below rest on them.
  return model("", {}, {"car", "bike"},
               {{"car/price", A, 0, 2}, {"car/price/tax", 0, 0, 3}, {"car/price/fee", 0, 0, 0}, {"bike/seat", A, 1, 1}});
}

// The index turns a name into its slot in products. A slot at or past product_count means the name
// is not there and gives null, so callers assert on the pointer before they read through it.
sam_product_result* product_of(sam_result* r, const char* name) {
  uint32_t i = find_hash_string(name, r->product_index);
  return i < r->product_count ? (sam_product_result*)get_ptr_array(r->products, i) : nullptr;
}

// polarity holds the result codes the tests expect: 1 positive, 2 negative, 3 neutral. feature_of
// adds 100 for a path without an entry.
struct feature_state {
  uint32_t polarity;
  float probability, confidence, aggregated;
  int32_t evidence;
};

// A feature has no record of its own: its values lie in parallel arrays of the product, all at the
// slot feature_index gives. A missing path returns polarity 100 and evidence -1, which no
// expectation here accepts, so it fails the test instead of passing for a neutral feature. p must
// not be null.
feature_state feature_of(sam_product_result* p, const char* path) {
  uint32_t j = find_hash_string(path, p->feature_index);
  feature_state f{};
  if (j >= p->feature_count) return {100, 0, 0, 0, -1};
  f.polarity = (uint32_t)get_int_array(p->feature_polarities, j);
  get_float_array(p->feature_probabilities, j, &f.probability);
  get_float_array(p->feature_confidences, j, &f.confidence);
  get_float_array(p->feature_aggregated_scores, j, &f.aggregated);
  f.evidence = get_int_array(p->feature_polar_match_counts, j);
  return f;
}

// The expected probability, computed apart from the scorer: score 0 gives 0.5, score 1 gives 1 /
// (1 + 1/1.5) = 0.6, score -1 gives 0.4.
float p_of(double score) { return (float)(1.0 / (1.0 + exp(-score * SAM_LN_1_5))); }

}  // namespace

// Each row adds its matches to an empty match record and scores them into a new result at
// threshold 0.5, so products found by name cannot carry over from the row before. The model and
// the error capture are shared by the rows.
TEST(RuleScoring, ProductsAndFeaturesFromMatches) {
  capture_errors errors;
  sam_rule* m = tree_model();
  struct row {
    const char* name;
    float ratio;
    std::function<void(rule_match_info*)> add;
    const char* product;
    uint32_t polarity;
    float probability, confidence, aggregated;
    // evidence and mentions are separate counts: a rule match raises the first and a product
    // definition the second. products is the number of product records the row must leave.
    uint32_t evidence, mentions, products;
  } rows[] = {
      {"positive product rule", 1, [](rule_match_info* i) { add_product_rule_rule_match_info(i, 0, 1, "x", 1, 1, "car"); },
       "car", 1, 0.6f, 0.2f, 1, 1, 0, 1},
      {"ratio applies to positive ranks", 2,
       [](rule_match_info* i) { add_product_rule_rule_match_info(i, 0, 1, "x", 1, 1, "car"); }, "car", 1, p_of(2),
       0, 2, 1, 0, 1},
      {"negative rule ignores the ratio", 2,
       [](rule_match_info* i) { add_product_rule_rule_match_info(i, 0, 1, "x", -1, 1, "car"); }, "car", 2, 0.4f,
       0.2f, -1, 1, 0, 1},
      {"definitions only", 1,
       [](rule_match_info* i) {
         // Two definitions of car make two mentions; the definition of car/price creates a feature
         // entry but adds no mention to the product. Without evidence the probability is the
         // threshold, 0.5, and the polarity 3.
         add_product_def_rule_match_info(i, 0, 1, "car", "car");
         add_product_def_rule_match_info(i, 5, 6, "car", "car");
         add_feature_def_rule_match_info(i, 8, 9, "price", "car/price", "car");
       },
       "car", 3, 0.5f, 0, 0, 0, 2, 1},
      {"sub-feature climbs times each weight", 1,
       [](rule_match_info* i) { add_feature_rule_rule_match_info(i, 0, 1, "x", 1, 1, "car/price/tax", "car"); }, "car",
       1, p_of(6), 0, 6, 1, 0, 1},
      {"weight 0 passes only its evidence", 1,
       [](rule_match_info* i) { add_feature_rule_rule_match_info(i, 0, 1, "x", 1, 1, "car/price/fee", "car"); }, "car",
       3, 0.5f, 0, 0, 1, 0, 1},
      {"neutral feature rule of a product never defined", 1,
       [](rule_match_info* i) { add_feature_rule_rule_match_info(i, 0, 1, "x", 0, 1, "bike/seat", "bike"); }, "bike",
       3, 0.5f, 0, 0, 1, 0, 1},
      {"score far below the exponential's range", 1,
       [](rule_match_info* i) { add_product_rule_rule_match_info(i, 0, 1, "x", -1, 10000, "car"); }, "car", 2, 0, 1,
       -10000, 1, 0, 1},
      {"keywords and entities make no product", 1,
       [](rule_match_info* i) {
         // Neither kind of match names a product of the model, so the result must stay without
         // products. The null product name makes the loop skip the record checks.
         add_keyword_rule_match_info(i, 0, 1, "x", 1, 1);
         add_entity_def_rule_match_info(i, 0, 1, "x", "dealer");
       },
       nullptr, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    rule_match_info* info = new_rule_match_info();
    info->document_length = 100;
    c.add(info);
    rule_options* o = options(0.5f, c.ratio);
    sam_result* r = new_sam_result();
    score_products_rule_match_info(m, r, info, o);
    EXPECT_EQ(r->product_count, c.products);
    if (c.product) {
      sam_product_result* p = product_of(r, c.product);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->polarity, c.polarity);
      EXPECT_FLOAT_EQ(p->probability, c.probability);
      // A confidence of 0 in a row means it is not compared. Where it is given at threshold 0.5,
      // it equals the distance from the threshold divided by 0.5: 0.6 gives 0.1 / 0.5 = 0.2, and
      // probability 0 gives 1.
      if (c.confidence) {
        EXPECT_NEAR(p->confidence, c.confidence, 1e-6);
      }
      EXPECT_FLOAT_EQ(p->aggregated_score, c.aggregated);
      EXPECT_EQ(p->polar_match_count, c.evidence);
      EXPECT_EQ(p->mention_count, c.mentions);
    }
    free_sam_result(r);
    free_rule_match_info(info);
    free_mem(o);
  }
  free_sam_rule(m, 0);
  EXPECT_TRUE(errors.empty());
}

// Two sub-features of one parent and a feature with a mention only, in one pass: shows that
// parents get entries of their own and that evidence climbs even where the weight is 0.
TEST(RuleScoring, FeatureEntriesAlongTheTree) {
  sam_rule* m = tree_model();
  rule_options* o = options();
  rule_match_info* info = new_rule_match_info();
  add_feature_rule_rule_match_info(info, 0, 1, "x", 1, 1, "car/price/tax", "car");
  add_feature_rule_rule_match_info(info, 2, 3, "y", 1, 1, "car/price/fee", "car");
  add_feature_def_rule_match_info(info, 4, 5, "z", "bike/seat", "bike");
  sam_result* r = new_sam_result();
  score_products_rule_match_info(m, r, info, o);
  sam_product_result* car = product_of(r, "car");
  ASSERT_NE(car, nullptr);
  // tax and fee come from the matches, price from the propagation.
  EXPECT_EQ(car->feature_count, 3u);
  // Entries are added in order of first sight, so the parent created by the propagation comes
  // third, after the two matched features.
  EXPECT_STREQ(get_d_strings(nullptr, car->feature_paths, 2), "car/price");
  feature_state tax = feature_of(car, "car/price/tax");
  EXPECT_EQ(tax.polarity, 1u);
  EXPECT_FLOAT_EQ(tax.probability, 0.6f);
  EXPECT_NEAR(tax.confidence, 0.2f, 1e-6);
  feature_state price = feature_of(car, "car/price");
  EXPECT_FLOAT_EQ(price.aggregated, 3);  // tax x 3, fee x 0
  EXPECT_EQ(price.evidence, 2);
  // Score 3 gives 1 / (1 + 1.5^-3) = 27/35, about 0.771.
  EXPECT_FLOAT_EQ(price.probability, p_of(3));
  // car/price passes its 3 on times its own weight 2. The evidence below is not weighted: the
  // matches on tax and fee both count, which makes 2.
  EXPECT_FLOAT_EQ(car->aggregated_score, 6);
  EXPECT_EQ(car->polar_match_count, 2u);
  // A feature with mentions only is neutral at the threshold.
  sam_product_result* bike = product_of(r, "bike");
  ASSERT_NE(bike, nullptr);
  feature_state seat = feature_of(bike, "bike/seat");
  EXPECT_EQ(seat.polarity, 3u);
  EXPECT_EQ(seat.probability, 0.5f);
  EXPECT_EQ(seat.confidence, 0.0f);
  EXPECT_EQ(get_int_array(bike->feature_mention_counts, 0), 1);
  free_sam_result(r);
  free_rule_match_info(info);
  free_mem(o);
  free_sam_rule(m, 0);
}

// The products of the model must not appear in a result by themselves; a record needs a match. The
// second half reuses the still empty result and match record with a model that has no tables.
TEST(RuleScoring, NoMatchLeavesTheProductListAlone) {
  sam_rule* m = tree_model();
  rule_options* o = options(0.3f, 1);
  rule_match_info* info = new_rule_match_info();
  sam_result* r = new_sam_result();
  score_products_rule_match_info(m, r, info, o);
  EXPECT_EQ(r->product_count, 0u);
  // A model without feature or product tables scores its products' own rules.
  sam_rule* bare = new_sam_rule();
  add_product_rule_rule_match_info(info, 0, 1, "x", 1, 1, "car");
  add_feature_rule_rule_match_info(info, 0, 1, "x", 1, 1, "car/price", "car");
  score_products_rule_match_info(bare, r, info, o);
  ASSERT_EQ(r->product_count, 1u);
  // Without the model's feature table the feature's rule score is not
  // aggregated: its evidence decides it at score 0, above the threshold 0.3.
  feature_state price = feature_of(product_of(r, "car"), "car/price");
  EXPECT_EQ(price.aggregated, 0.0f);
  EXPECT_EQ(price.evidence, 1);
  // The threshold 0.3 tells two cases apart: with evidence, score 0 gives 0.5, which is above 0.3
  // and so positive; without evidence the probability would be 0.3 itself and the polarity
  // neutral. At threshold 0.5 both would look the same.
  EXPECT_EQ(price.polarity, 1u);
  EXPECT_EQ(price.probability, 0.5f);
  // Only the product rule's own 1 is in the sum; the match on car/price added nothing to it.
  EXPECT_FLOAT_EQ(product_of(r, "car")->aggregated_score, 1);
  free_sam_rule(bare, 0);
  free_sam_result(r);
  free_rule_match_info(info);
  free_mem(o);
  free_sam_rule(m, 0);
}

TEST(RuleScoring, OptionsKeepTheirThreshold) {
  rule_options* o = options(0.7f, 3);
  // A value other than 0, so that the clearing below can be seen.
  o->reserved = 9;
  set_pos_to_neg_ratio_rule_options(o, 2);
  EXPECT_EQ(o->pos_to_neg_ratio, 2.0f);
  clear_rule_options(o);
  EXPECT_EQ(o->reserved, 0u);
  EXPECT_EQ(o->pos_to_neg_ratio, 0.0f);
  EXPECT_EQ(o->threshold, 0.7f);
  free_mem(o);
}

TEST(RuleScoring, SummaryCountsProductAndFeatureRules) {
  // Must come before the first allocation, since the last check of the test expects the count of
  // live blocks to be back at 0 once everything is freed.
  counting_hooks_scope hooks;
  sam_rule* m = tree_model();
  sam_summary* s = new_sam_summary();
  rule_match_info* info = new_rule_match_info();
  add_product_def_rule_match_info(info, 0, 1, "x", "bike");
  add_keyword_rule_match_info(info, 0, 1, "x", 1, 1);
  add_entity_def_rule_match_info(info, 0, 1, "x", "dealer");
  add_feature_def_rule_match_info(info, 0, 1, "x", "bike/seat", "bike");
  // One pass gives car 2 positive, 1 negative and 1 neutral; polarity 7 is none of the three known
  // values and is not counted anywhere.
  for (int32_t polarity : {1, 1, -1, 0, 7}) add_product_rule_rule_match_info(info, 0, 1, "x", polarity, 1, "car");
  for (int32_t polarity : {-1, -1, 0}) add_feature_rule_rule_match_info(info, 0, 1, "x", polarity, 1, "car/price", "car");
  add_feature_rule_rule_match_info(info, 0, 1, "x", 1, 1, "car/price/tax", "car");
  // The second pass must add to the entries of the first instead of making new ones, so the
  // expected counts are twice those of one pass.
  for (int pass = 0; pass < 2; pass++) add_to_summary_rule_match_info(m, s, info);
  ASSERT_EQ(s->product_count, 1u);
  sam_summary_product* car = (sam_summary_product*)get_ptr_array(s->products, 0);
  EXPECT_STREQ(car->name->buf, "car");
  // 2 passes x 2 product rules. The positive rule on car/price/tax is counted at that feature
  // only; otherwise this would be 6.
  EXPECT_EQ(car->positive, 4u);
  EXPECT_EQ(car->negative, 2u);
  EXPECT_EQ(car->neutral, 2u);
  ASSERT_EQ(car->feature_count, 2u);
  EXPECT_STREQ(get_d_strings(nullptr, car->feature_names, 0), "car/price");
  EXPECT_EQ(get_int_array(car->feature_positive, 0), 0);
  EXPECT_EQ(get_int_array(car->feature_negative, 0), 4);
  EXPECT_EQ(get_int_array(car->feature_neutral, 0), 2);
  EXPECT_EQ(get_int_array(car->feature_positive, 1), 2);
  // Counting rule matches does not count a document; the analysis that decides a document's
  // polarity does that itself.
  EXPECT_EQ(s->document_count, 0u);
  free_rule_match_info(info);
  free_sam_summary(s);
  free_sam_rule(m, 0);
  EXPECT_EQ(counting_hooks::live, 0);
}
