// Rule-based models for the analysis tests and the benchmark: rules written as
// a rule file of concepts named SAM0, SAM1, ..., compiled with the engine's own
// compiler, paired with the per-rule tables of a sam_rule assembled here.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "parsekit/repository/parse_repository.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "rules/rule_sets/li.h"
#include "rules/rule_build/li_build_entries.h"
#include "rules/rule_build/li_repository.h"
#include "sentiment/rule_scoring/rule_scoring.h"
#include "sentiment/sam_rule/feature_order.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "sentiment/sam_rule/sam_rule_test_util.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"
#include "tokenizers/tokenizer_o/tokenizer_ops.h"

namespace sam_analysis_test {

constexpr int32_t A = (int32_t)QB_ABSENT;

// One generated rule: its concept name (SAM<number> when empty), kind,
// polarity, feature, product and entity numbers, weight and the words it matches.
struct rule {
  int32_t kind;
  int32_t polarity;
  int32_t feature;
  int32_t product;
  int32_t entity;
  float weight;
  std::string words;
  std::string name = "";
};

inline rule keyword(int32_t polarity, float weight, const std::string& words) {
  return {SAM_RULE_KEYWORD, polarity, A, A, A, weight, words};
}
inline rule product_def(int32_t product, const std::string& words) {
  return {SAM_RULE_PRODUCT_DEFINITION, A, A, product, A, 0, words};
}
inline rule product_rule(int32_t product, int32_t polarity, float weight, const std::string& words) {
  return {SAM_RULE_PRODUCT, polarity, A, product, A, weight, words};
}
inline rule feature_def(int32_t feature, int32_t product, const std::string& words) {
  return {SAM_RULE_FEATURE_DEFINITION, A, feature, product, A, 0, words};
}
inline rule feature_rule(int32_t feature, int32_t product, int32_t polarity, float weight, const std::string& words) {
  return {SAM_RULE_FEATURE, polarity, feature, product, A, weight, words};
}
inline rule entity_def(int32_t entity, const std::string& words) {
  return {SAM_RULE_ENTITY_DEFINITION, A, A, A, entity, 0, words};
}

// A feature: its path, parent feature (A for a top-level one), product and weight.
struct feature {
  std::string path;
  int32_t parent;
  int32_t product;
  float weight;
};

// The starts of the process-wide grammars the compiler needs.
inline void start_compiler() {
  if (!get_parse_repository()) init_parse_repository();
  if (!get_li_repository()) init_li_repository();
}

inline void quiet(const char*) {}

// The rules compiled from a rule file written in dir: one concept per rule,
// words made of the bytes of word_bytes (by default all but blanks), then the
// extra lines.
inline li* compile(const std::string& dir, const std::vector<rule>& rules, const std::string& extra = "",
                   const char* word_bytes = "[^ \t\n]") {
  start_compiler();
  std::string tokenizer = dir + "/blank.tok";
  tokenizer_o* t = new_charset_from_str_tokenizer_o(word_bytes);
  if (!t) return nullptr;
  int32_t saved = save_tokenizer_o(tokenizer.c_str(), t);
  free_tokenizer_o(t, t->owner);
  if (saved != 1) return nullptr;
  std::string text = "tokenizer:" + tokenizer + "\n\n";
  for (size_t n = 0; n < rules.size(); n++)
    text += "CONCEPT:" + (rules[n].name.empty() ? "SAM" + std::to_string(n) : rules[n].name) + ":" + rules[n].words +
            "\n";
  text += extra;
  std::string path = dir + "/sam.lirdl";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return nullptr;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  return build_from_lirdl_li(path.c_str(), quiet);
}

inline d_strings* strings(const std::vector<std::string>& texts) {
  d_strings* l = new_d_strings(4);
  for (const std::string& t : texts) append_d_strings(l, t.c_str());
  return l;
}

// A model with the rules (compiled when dir is given), the products, the
// feature tree and the entities; product weights 1.
inline sam_rule* model(const std::string& dir, const std::vector<rule>& rules, const std::vector<std::string>& products,
                       const std::vector<feature>& features = {}, const std::vector<std::string>& entities = {}) {
  sam_rule* m = (sam_rule*)new_record160_sam();
  if (!dir.empty()) m->rules = compile(dir, rules);
  m->rule_count = (uint32_t)rules.size();
  m->product_names = strings(products);
  m->entity_names = strings(entities);
  m->rule_texts = new_d_strings(4);
  m->rule_kinds = new_int_array(0);
  m->rule_polarities = new_int_array(0);
  m->rule_features = new_int_array(0);
  m->rule_products = new_int_array(0);
  m->rule_entities = new_int_array(0);
  m->rule_weights = new_float_array(0);
  for (uint32_t n = 0; n < rules.size(); n++) {
    const rule& r = rules[n];
    set_int_array(m->rule_kinds, n, r.kind);
    set_int_array(m->rule_polarities, n, r.polarity);
    set_int_array(m->rule_features, n, r.feature);
    set_int_array(m->rule_products, n, r.product);
    set_int_array(m->rule_entities, n, r.entity);
    set_float_array(m->rule_weights, n, r.weight);
    set_d_strings(m->rule_texts, n, r.words.c_str());
  }
  m->feature_paths = new_d_strings(4);
  m->feature_parents = new_int_array(0);
  m->feature_products = new_int_array(0);
  m->feature_weights = new_float_array(0);
  m->feature_totals = new_float_array(0);
  m->product_weights = new_float_array(0);
  m->product_totals = new_float_array(0);
  m->feature_order = new_int_array(0);
  for (uint32_t f = 0; f < features.size(); f++) {
    set_d_strings(m->feature_paths, f, features[f].path.c_str());
    set_int_array(m->feature_parents, f, features[f].parent);
    set_int_array(m->feature_products, f, features[f].product);
    set_float_array(m->feature_weights, f, features[f].weight);
  }
  for (uint32_t p = 0; p < products.size(); p++) set_float_array(m->product_weights, p, 1);
  order_features_children_first(m->feature_parents, m->feature_order, (uint32_t)features.size());
  return m;
}

// Options with threshold t and ratio q.
inline rule_options* options(float t = 0.5f, float q = 1.0f) {
  rule_options* o = (rule_options*)new_record160_sam();
  o->threshold = t;
  o->pos_to_neg_ratio = q;
  return o;
}

}  // namespace sam_analysis_test
