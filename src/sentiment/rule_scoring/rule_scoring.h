// Product and feature sentiment from the rule matches of one document, and the
// counts a collection summary gathers from them.
//
// A polar rule match contributes ratio x rank (polarity 1), -rank (-1) or
// nothing (0). Feature scores climb the model's feature tree from children to
// parents, each step times the weight of the feature passed on, and reach the
// product from its top-level features; a product or feature with polar
// evidence gets P = 1 / (1 + 1.5^-score), the others the threshold.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct rule_match_info;
struct sam_result;
struct sam_rule;
struct sam_summary;

// The options of the rule-based analysis: a zeroed record of a model's size
// (new_record160_sam) whose first three words are used.
struct rule_options {
  uint32_t reserved;
  float pos_to_neg_ratio;  // factor applied to positive rule ranks
  float threshold;         // above positive, below negative, equal neutral
  uint8_t unused[148];
};
static_assert(offsetof(rule_options, reserved) == 0);
static_assert(offsetof(rule_options, pos_to_neg_ratio) == 4);
static_assert(offsetof(rule_options, threshold) == 8);
static_assert(sizeof(rule_options) == 160);

// ln 1.5: P = 1 / (1 + exp(-score x ln 1.5)).
constexpr double SAM_LN_1_5 = 0.4054651081081644;

// The reserved word and the ratio become 0; the threshold stays.
void clear_rule_options(rule_options* options);
void set_pos_to_neg_ratio_rule_options(rule_options* options, float ratio);

// Fills the result's product records (found by name, added when new) from the
// matches: mentions, polar match counts, rule and aggregated scores,
// probability, confidence and polarity of every product and feature entry.
void score_products_rule_match_info(sam_rule* model, sam_result* result, rule_match_info* info,
                                    rule_options* options);
// Counts the product-rule and feature-rule matches into the summary by
// polarity (1, -1, 0); products and features are added on first sight.
void add_to_summary_rule_match_info(sam_rule* model, sam_summary* summary, rule_match_info* info);
