// sam_rule_builder: the build state of a rule-based sentiment model. A project
// (tools, products with their feature trees, keyword rules, intermediate
// entities, evaluation settings) is written as one rule file of numbered
// rules "SAM%d", compiled by the rule compiler, and handed with per-rule and
// per-feature tables to a new sam_rule.
//
// Rules are numbered from 0 in this order: for each product its features'
// rules (positive, negative, neutral, then definitions), its positive,
// negative and neutral rules, its definitions; then the positive, negative and
// neutral keyword rules; then each intermediate entity's rules.
//
// Rule types: 0 classifier, 1 concept, 2 concept rule, 3 regular expression,
// 4 predicate rule, 5 C-concept; another type writes no rule line but keeps
// its number.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct float_array;
struct hash_string;
struct int_array;
struct li;
struct pool_set_holder;
struct ptr_array;
struct sam_rule;

// One project rule (only rules whose state is not 0 reach the builder).
struct sam_project_rule {
  int32_t serial;  // position among the project's used rules
  int32_t type;
  float weight;
  d_string* body;  // in the project's syntax
};
static_assert(offsetof(sam_project_rule, serial) == 0);
static_assert(offsetof(sam_project_rule, type) == 4);
static_assert(offsetof(sam_project_rule, weight) == 8);
static_assert(offsetof(sam_project_rule, body) == 16);
static_assert(sizeof(sam_project_rule) == 24);

// A rule list: rules[0..count).
struct sam_rule_list {
  ptr_array* rules;
  uint32_t count;
};
static_assert(sizeof(sam_rule_list) == 16);

struct sam_project_feature {
  d_string* parent;  // the product name or the parent feature's path
  d_string* name;    // its path is parent "/" name
  sam_rule_list definitions;
  sam_rule_list positive;
  sam_rule_list negative;
  sam_rule_list neutral;
  float weight;
};
static_assert(offsetof(sam_project_feature, definitions) == 16);
static_assert(offsetof(sam_project_feature, neutral) == 64);
static_assert(offsetof(sam_project_feature, weight) == 80);
static_assert(sizeof(sam_project_feature) == 88);

struct sam_project_product {
  d_string* name;
  sam_rule_list definitions;
  ptr_array* features;      // sam_project_feature, features[0..feature_count)
  uint32_t feature_count;
  sam_rule_list positive;
  sam_rule_list negative;
  sam_rule_list neutral;
  float weight;
  hash_string* feature_index;  // feature path -> position in features
};
static_assert(offsetof(sam_project_product, definitions) == 8);
static_assert(offsetof(sam_project_product, features) == 24);
static_assert(offsetof(sam_project_product, feature_count) == 32);
static_assert(offsetof(sam_project_product, positive) == 40);
static_assert(offsetof(sam_project_product, neutral) == 72);
static_assert(offsetof(sam_project_product, weight) == 88);
static_assert(offsetof(sam_project_product, feature_index) == 96);
static_assert(sizeof(sam_project_product) == 104);

struct sam_project_entity {
  d_string* name;
  sam_rule_list rules;
  int32_t enable;  // its rules are enabled in the rule file only when not 0
};
static_assert(offsetof(sam_project_entity, rules) == 8);
static_assert(offsetof(sam_project_entity, enable) == 24);
static_assert(sizeof(sam_project_entity) == 32);

struct sam_rule_builder {
  uint32_t ref_count;
  uint32_t owner;
  ptr_array* products;  // sam_project_product, in project order
  uint32_t product_count;
  hash_string* product_index;  // name -> product number
  sam_rule_list positive;      // tonal keyword rules
  sam_rule_list negative;
  sam_rule_list neutral;
  d_strings* rule_texts;       // raw body of rule n
  ptr_array* entities;         // sam_project_entity, in project order
  uint32_t entity_count;
  hash_string* entity_index;   // name -> entity number
  // The project's tools.
  d_string* temp_file_prefix;
  d_string* case_mapping;
  d_string* qlp;
  d_string* tags_ex;
  d_string* default_xml_fields;
  d_string* xml_tags_to_ignore;
  d_string* tokenizer;
  d_string* sent_tokenizer;
  d_string* pos_tagger;
  d_string* concepts;
  li* rules;                   // set by the build
  // Feature and product tables: passed to the model a build makes.
  hash_string* feature_index;  // path -> feature number
  d_strings* feature_paths;
  int_array* feature_parents;  // 100000000 for a top-level feature
  int_array* feature_products;
  float_array* feature_weights;
  float_array* feature_totals;  // 1 plus the weights of its direct children
  float_array* product_weights;
  float_array* product_totals;  // running total, see build_from_sam_rule_builder
  int_array* feature_order;     // every feature after all of its children
  d_strings* product_names;
  d_strings* entity_names;
  ptr_array* rule_descs;        // sam_rule_desc of rule n
  uint32_t expected_rule_count; // rules the project reader took
  int32_t evaluation_enable;
  d_string* positive_files;     // list files of the precision report
  d_string* negative_files;
  d_string* result_file;
};
static_assert(offsetof(sam_rule_builder, products) == 8);
static_assert(offsetof(sam_rule_builder, product_count) == 16);
static_assert(offsetof(sam_rule_builder, product_index) == 24);
static_assert(offsetof(sam_rule_builder, positive) == 32);
static_assert(offsetof(sam_rule_builder, neutral) == 64);
static_assert(offsetof(sam_rule_builder, rule_texts) == 80);
static_assert(offsetof(sam_rule_builder, entities) == 88);
static_assert(offsetof(sam_rule_builder, entity_count) == 96);
static_assert(offsetof(sam_rule_builder, entity_index) == 104);
static_assert(offsetof(sam_rule_builder, temp_file_prefix) == 112);
static_assert(offsetof(sam_rule_builder, concepts) == 184);
static_assert(offsetof(sam_rule_builder, rules) == 192);
static_assert(offsetof(sam_rule_builder, feature_index) == 200);
static_assert(offsetof(sam_rule_builder, feature_order) == 264);
static_assert(offsetof(sam_rule_builder, product_names) == 272);
static_assert(offsetof(sam_rule_builder, entity_names) == 280);
static_assert(offsetof(sam_rule_builder, rule_descs) == 288);
static_assert(offsetof(sam_rule_builder, expected_rule_count) == 296);
static_assert(offsetof(sam_rule_builder, evaluation_enable) == 300);
static_assert(offsetof(sam_rule_builder, positive_files) == 304);
static_assert(offsetof(sam_rule_builder, result_file) == 320);
static_assert(sizeof(sam_rule_builder) == 328);

// An empty builder (every list, table and string empty, counts 0); null when
// no memory.
sam_rule_builder* new_sam_rule_builder(void);
// Nothing for another owner (or null); at a count below 2 frees the project
// records, the indexes, the rule descriptions, the settings, the rule texts,
// the compiled rules and whatever feature and product tables no model took,
// then the record; else lowers the count.
void free_sam_rule_builder(sam_rule_builder* builder, uint32_t owner);
// Back to the state of a new builder: records freed, everything emptied,
// counts, expected rule count and evaluation enable 0.
void clear_sam_rule_builder(sam_rule_builder* builder);
// Frees a product with its name, features and rules.
void free_product_sam_rule_builder(sam_project_product* product);

// Writes the rule file (TempFilePrefix "_li.config") with its configuration
// header, compiles it and makes the model; runs the precision report when the
// evaluation is enabled. Null when the Tokenizer setting is empty (the file
// stays, empty), when the file cannot be opened ("Unable to open %s.") or the
// rules do not compile. The builder stays the caller's.
sam_rule* build_from_sam_rule_builder(sam_rule_builder* builder, pool_set_holder* holder);
// The project at project_path read into a builder of its own, its rule lines
// (no header) written to rule_file_path and compiled with the given files
// (null or empty: not given), the model made as above; null when the file
// cannot be written or the rules do not compile.
sam_rule* build_from_project_params_sam_rule(const char* project_path, const char* rule_file_path,
                                             const char* tokenizer_path, const char* sentence_tokenizer_path,
                                             const char* htagger_path, const char* uhtagger_path,
                                             const char* case_mapping_path, const char* concepts_path,
                                             const char* qlp_package_path, const char* qlp_context_path,
                                             const char* default_fields, const char* ignore_fields);
// Reports text as a message (code 4): the compiles' progress callback.
void print_progress_line(const char* text);
