// The rule-based analysis of one document: the model's compiled rules matched
// over the text, every match of a rule "SAM<n>" recorded by rule n's kind, the
// products and features scored, then the document decided: its highlights,
// probability of being positive, polarity and confidence, the text report and
// the match XML, and the counts of a summary when one is given.
//
// Document decision, with t the threshold and q the positive-to-negative
// ratio: a keyword score s (q x rank for a positive keyword, -rank for a
// negative one) plus each mentioned product's weight x aggregated score gives
// P = 1 / (1 + 1.5^-s) (the exponent limited to [-80, 80]); a document
// without keyword matches or polar product evidence is neutral at t.
//
// One model may be analysed by many threads at once, each with its own
// result, summary, options, context and match state. The rule grammars the
// engine keeps process-wide are started once, by the first analysis.
#pragma once
#include <stdint.h>

struct li_context;
struct li_match_state;
struct pool_set_holder;
struct rule_match_info;
struct rule_options;
struct sam_result;
struct sam_rule;
struct sam_summary;

// Analyses text into result (new or cleared) and counts it into summary when
// given; a non-empty product_filter keeps only that product's matches for the
// highlights and the decision. 1 positive, -1 negative, 2 unclassified, 3
// undecided, 0 neutral. A model without compiled rules finds no match; a
// document that meets no memory comes out neutral at the threshold.
int32_t analyze_sam_rule(sam_result* result, sam_summary* summary, const char* text, const char* product_filter,
                         sam_rule* model, rule_options* options);
// The same with the caller's context (its three matching options set here)
// and match state, reused from document to document; holder is not used.
// The state keeps the match record and, for a model whose rules each match
// one word, the model's word table, which then stands in for the rule
// engine with the same matches.
int32_t analyze_with_work_sam_rule(sam_result* result, sam_summary* summary, const char* text,
                                   const char* product_filter, sam_rule* model, rule_options* options,
                                   pool_set_holder* holder, li_context* context, li_match_state* state);
// The same analysis matched by the rule engine's item graph whatever the
// model's rules: the reference that the word path (sam_rule_words.h), which
// analyze_with_work_sam_rule takes for models of single-word rules, is held to.
int32_t analyze_graph_sam_rule(sam_result* result, sam_summary* summary, const char* text, const char* product_filter,
                               sam_rule* model, rule_options* options, li_context* context, li_match_state* state);
// Registry slot, in the match state's pool, of what an analysis keeps there
// from document to document.
constexpr uint32_t SAM_RULE_WORK_SLOT = 12443;
// Matches the model's rules over text and records every SAM match in info
// (whose document length the caller has set); holder is not used. 0.
int32_t match_rules_sam_rule(rule_match_info* info, const char* text, sam_rule* model, pool_set_holder* holder);
// Records one match of the rule named name by its kind; 0, or -1 when the name
// does not begin with "SAM" or the rule's kind is above 5. A rule number
// beyond the model's tables reads as kind 0 of product 0.
int32_t add_match_sam_rule(sam_rule* model, rule_match_info* info, const char* name, int32_t start, int32_t end,
                           const char* text);
// Fills the highlights, match subjects, probability, polarity and confidence
// of result from info and the scored product records.
void decide_sam_rule(sam_result* result, rule_match_info* info, sam_rule* model, const char* product_filter,
                     rule_options* options);
// 0 at the threshold; (P - t) / (1 - t) above it, (t - P) / t below.
float compute_confidence_sam(float probability, float threshold);
