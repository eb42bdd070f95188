// Small rule-based models and their stored forms for the tests, the fuzz
// target and the allocation sweeps: one model with every kind of rule and a
// two-level feature tree, and writers of the older forms.
#pragma once
#include <stdio.h>

#include <initializer_list>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "rules/rule_sets/li.h"
#include "sentiment/sam_rule/sam_rule.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstrings/d_strings.h"
#include "base/stream/stream.h"

namespace sam_rule_test {

constexpr int32_t A = (int32_t)QB_ABSENT;

inline d_strings* list(std::initializer_list<const char*> texts) {
  d_strings* l = new_d_strings(4);
  for (const char* t : texts) append_d_strings(l, t);
  return l;
}

inline int_array* ints(std::initializer_list<int32_t> values) {
  int_array* a = new_int_array((uint32_t)values.size());
  uint32_t i = 0;
  for (int32_t v : values) set_int_array(a, i++, v);
  return a;
}

inline float_array* floats(std::initializer_list<float> values) {
  float_array* a = new_float_array((uint32_t)values.size());
  uint32_t i = 0;
  for (float v : values) set_float_array(a, i++, v);
  return a;
}

// A rule set whose alphabet names the six rules SAM0 to SAM5.
inline li* rule_names() {
  li* r = new_li();
  hash_string* names = new_hash_string(16, 0);
  enable_ids_hash_string(names);
  r->alphabet = new_alph_o_hash_string(names);
  for (const char* n : {"SAM0", "SAM1", "SAM2", "SAM3", "SAM4", "SAM5"}) add_alph_o(r->alphabet, n);
  return r;
}

// Products car and bike; features car/price, its child car/price/tax, and
// bike/seat; one rule of each kind 0 to 5; the entity dealer.
inline sam_rule* sample() {
  sam_rule* m = (sam_rule*)new_record160_sam();
  m->rules = rule_names();
  m->rule_count = 6;
  m->product_names = list({"car", "bike"});
  m->feature_paths = list({"car/price", "car/price/tax", "bike/seat"});
  m->entity_names = list({"dealer"});
  m->rule_kinds = ints({0, 1, 2, 3, 4, 5});
  m->rule_polarities = ints({A, A, 1, -1, A, 0});
  m->rule_features = ints({A, 0, 1, A, A, A});
  m->rule_products = ints({0, 0, 0, A, A, 1});
  m->rule_entities = ints({A, A, A, A, 0, A});
  m->rule_weights = floats({1, 1, 2, 3, 1, 0.5f});
  m->rule_texts = list({"_def{car}", "price", "cheap", "great", "dealer", "wobbly ]]> seat"});
  m->feature_parents = ints({A, 0, A});
  m->feature_products = ints({0, 0, 1});
  m->feature_weights = floats({1, 0.5f, 2});
  m->feature_totals = floats({1.5f, 1, 1});
  m->product_weights = floats({1, 1});
  m->product_totals = floats({2, 4});
  m->feature_order = ints({1, 2, 0});
  return m;
}

// Version 2 (version 1 with version_word 1, the oldest form with 0): rule
// count, an empty rule set, products, feature names (paths for version 1),
// entity names, the per-rule tables (no entities before version 2), weights
// and texts.
inline void write_old_form(FILE* f, uint32_t version, const d_strings* products, const d_strings* features,
                           const int_array* kinds, const int_array* feature_of_rule, const int_array* product_of_rule) {
  if (version == 0) {
    write_uint32_stream(f, SAM_RULE_OLD_TYPE);
  } else {
    write_uint32_stream(f, SAM_RULE_TYPE);
    write_uint32_stream(f, version);
  }
  write_uint32_stream(f, kinds->size);
  li* empty = new_li();
  write_li(f, empty);
  free_li(empty, 0);
  write_d_strings(f, products);
  write_d_strings(f, features);
  d_strings* entities = new_d_strings(1);
  if (version == 2) write_d_strings(f, entities);
  free_d_strings(entities, 0);
  int_array* zeros = new_int_array(kinds->size);
  float_array* weights = new_float_array(kinds->size);
  for (uint32_t i = 0; i < kinds->size; i++) set_float_array(weights, i, 1);
  write_int_array(f, kinds);
  write_int_array(f, zeros);  // polarities
  write_int_array(f, feature_of_rule);
  write_int_array(f, product_of_rule);
  if (version == 2) write_int_array(f, zeros);  // entities
  write_float_array(f, weights);
  d_strings* texts = new_d_strings(4);
  for (uint32_t i = 0; i < kinds->size; i++) append_d_strings(texts, "rule");
  write_d_strings(f, texts);
  free_d_strings(texts, 0);
  free_array(zeros);
  free_array(weights);
}

}  // namespace sam_rule_test
