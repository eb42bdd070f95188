// sam_rule: the rule-based sentiment model. A compiled rule set whose concepts
// and facts are named "SAM%d" after the rule number, and the tables that say
// what each rule means (kind, polarity, weight, product, feature or
// intermediate entity), the product names, the feature tree with its weights,
// and the text of every rule.
//
// Rule kinds: 0 product definition, 1 feature definition, 2 feature rule,
// 3 keyword rule, 4 intermediate entity definition, 5 product rule; 2, 3 and 5
// are polar (polarity 1, -1 or 0; the others carry 100000000).
//
// Stored form (little-endian): u32 78346588, u32 3, u32 rule count, the rule
// set, product names, feature paths, entity names (d_strings), rule kinds,
// polarities, features, products, entities (int_array), rule weights
// (float_array), rule texts (d_strings), feature parents, feature products
// (int_array), feature weights, feature totals, product weights, product
// totals (float_array), feature order (int_array). The reader also takes the
// older forms: tag 78346587 without a version word, or version 1 (no entity
// tables, no feature and product tables), and version 2 (feature names instead
// of paths, converted on reading). A model read from a form without the
// feature and product tables gets the tables the version-2 conversion gives:
// every product and feature weight 1, parents none, the order computed, totals
// empty.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_strings;
struct float_array;
struct int_array;
struct li;

constexpr uint32_t SAM_RULE_TYPE = 78346588;
// The oldest form's tag, followed directly by the body of version 1.
constexpr uint32_t SAM_RULE_OLD_TYPE = 78346587;

enum : int32_t {
  SAM_RULE_PRODUCT_DEFINITION = 0,
  SAM_RULE_FEATURE_DEFINITION = 1,
  SAM_RULE_FEATURE = 2,
  SAM_RULE_KEYWORD = 3,
  SAM_RULE_ENTITY_DEFINITION = 4,
  SAM_RULE_PRODUCT = 5,
};

struct sam_rule {
  uint32_t owner;
  uint32_t ref_count;
  d_strings* rule_texts;        // rule n as written in the project
  d_strings* product_names;
  d_strings* entity_names;
  d_strings* feature_paths;     // parent (product name or parent path), "/", name
  int_array* feature_parents;   // parent feature, 100000000 for a top feature
  int_array* feature_products;
  float_array* feature_weights;
  float_array* feature_totals;  // weight of the feature and its children
  float_array* product_weights;
  float_array* product_totals;  // weight of the product's top-level features
  int_array* feature_order;     // every feature after all of its children
  int_array* rule_kinds;
  int_array* rule_polarities;
  int_array* rule_features;     // kinds 1 and 2, else 100000000
  int_array* rule_products;     // kinds 0, 1, 2 and 5, else 100000000
  int_array* rule_entities;     // kind 4, else 100000000
  float_array* rule_weights;    // rank of rule n
  uint32_t rule_count;
  li* rules;                    // concepts and facts named "SAM%d"
};
static_assert(offsetof(sam_rule, owner) == 0);
static_assert(offsetof(sam_rule, ref_count) == 4);
static_assert(offsetof(sam_rule, rule_texts) == 8);
static_assert(offsetof(sam_rule, product_names) == 16);
static_assert(offsetof(sam_rule, entity_names) == 24);
static_assert(offsetof(sam_rule, feature_paths) == 32);
static_assert(offsetof(sam_rule, feature_parents) == 40);
static_assert(offsetof(sam_rule, feature_products) == 48);
static_assert(offsetof(sam_rule, feature_weights) == 56);
static_assert(offsetof(sam_rule, feature_totals) == 64);
static_assert(offsetof(sam_rule, product_weights) == 72);
static_assert(offsetof(sam_rule, product_totals) == 80);
static_assert(offsetof(sam_rule, feature_order) == 88);
static_assert(offsetof(sam_rule, rule_kinds) == 96);
static_assert(offsetof(sam_rule, rule_polarities) == 104);
static_assert(offsetof(sam_rule, rule_features) == 112);
static_assert(offsetof(sam_rule, rule_products) == 120);
static_assert(offsetof(sam_rule, rule_entities) == 128);
static_assert(offsetof(sam_rule, rule_weights) == 136);
static_assert(offsetof(sam_rule, rule_count) == 144);
static_assert(offsetof(sam_rule, rules) == 152);
static_assert(sizeof(sam_rule) == 160);

// The rule builder's description of one generated rule.
struct sam_rule_desc {
  int32_t kind;
  int32_t polarity;             // 1, -1, 0, or 100000000 for a non-polar rule
  int32_t feature;              // or 100000000
  int32_t product_or_entity;    // or 100000000
  float weight;
};
static_assert(sizeof(sam_rule_desc) == 20);
static_assert(offsetof(sam_rule_desc, weight) == 16);

// An empty model: empty lists and rule tables, rule count 0, no rule set; the
// feature and product tables are absent (every reader takes them as empty).
// Null when no memory.
sam_rule* new_sam_rule(void);
// A zeroed record of a model's size (the rule builder's start, and the
// rule-based analysis's options); null when no memory.
void* new_record160_sam(void);
// Nothing for another owner (or null); at a count below 2 releases the rule
// set and the four lists (owner 0), every table present and the record; else
// lowers the count.
void free_sam_rule(sam_rule* model, uint32_t owner);
// A number that changes whenever a model is freed. Work kept from one analysis
// to the next that derives from a model checks it before reuse: a new model
// may take the address of a freed one.
uint64_t generation_sam_rule(void);

// A new description (freed with free_mem); null when no memory.
sam_rule_desc* new_sam_rule_desc(int32_t kind, int32_t polarity, int32_t feature, int32_t product_or_entity,
                                 float weight);
float get_weight_sam_rule_desc(const sam_rule_desc* desc);

// Writes the stored form, version 3 (an absent table as an empty one, an
// absent rule set as an empty one).
void write_sam_rule(FILE* stream, sam_rule* model);
// A new model (owner 0, count 0) from the stream at its tag; null after
// "Incorrect file type" (another first word, or a part that does not hold),
// "Unknown version of rule-based sam object" or a part reader's report.
sam_rule* read_sam_rule(FILE* stream);
