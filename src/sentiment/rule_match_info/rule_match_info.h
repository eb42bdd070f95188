// rule_match_info: the matches of a rule-based model's rules in one document,
// each classified by its rule's kind (0 product definition, 1 feature
// definition, 2 feature rule, 3 polarity keyword, 4 intermediate entity
// definition, 5 product rule), with where each product is mentioned first and
// how often. Created for a document (or cleared from the last one), filled
// while the matches are read, scored, reported (as the XML element
// "rulematchinfo" and as a text report).
//
// Every per-match list holds an entry for every match: a field a kind does not
// carry is "" (names), 100000000 (polarity of a definition) or 0 (rank).
// Single holder, no reference count.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/array/array_2d.h"

struct d_string;
struct d_strings;
struct float_array;
struct hash_string;
struct int_array;
struct sam_result;

constexpr uint32_t RULE_MATCH_KINDS = 6;

struct rule_match_info {
  uint32_t match_count;
  int_array* kinds;
  int_array* starts;             // byte offsets as the rule engine reports them
  int_array* ends;               // inclusive
  int_array* polarities;         // 1, -1, 0, or 100000000 for a definition
  float_array* ranks;            // the matching rule's weight, 0 for a definition
  d_strings* feature_paths;      // kinds 1 and 2
  d_strings* product_names;      // kinds 0, 1, 2 and 5
  d_strings* entity_names;       // kind 4
  d_strings* matched_texts;
  int_array_2d* by_kind;         // row kind: match numbers in the order added
  int_array* count_by_kind;
  uint32_t document_length;      // set before the first product mention
  hash_string* prominence;       // product -> 1 (mentioned in the first fifth) or 2
  uint32_t mention_total;        // product definition matches
  hash_string* mentions;         // product -> its definition matches
};
static_assert(offsetof(rule_match_info, match_count) == 0);
static_assert(offsetof(rule_match_info, kinds) == 8);
static_assert(offsetof(rule_match_info, starts) == 16);
static_assert(offsetof(rule_match_info, ends) == 24);
static_assert(offsetof(rule_match_info, polarities) == 32);
static_assert(offsetof(rule_match_info, ranks) == 40);
static_assert(offsetof(rule_match_info, feature_paths) == 48);
static_assert(offsetof(rule_match_info, product_names) == 56);
static_assert(offsetof(rule_match_info, entity_names) == 64);
static_assert(offsetof(rule_match_info, matched_texts) == 72);
static_assert(offsetof(rule_match_info, by_kind) == 80);
static_assert(offsetof(rule_match_info, count_by_kind) == 88);
static_assert(offsetof(rule_match_info, document_length) == 96);
static_assert(offsetof(rule_match_info, prominence) == 104);
static_assert(offsetof(rule_match_info, mention_total) == 112);
static_assert(offsetof(rule_match_info, mentions) == 120);
static_assert(sizeof(rule_match_info) == 128);

// An empty record; null when no memory.
rule_match_info* new_rule_match_info(void);
// Frees every member and the record; nothing for null.
void free_rule_match_info(rule_match_info* info);
// Empties the record for the next document, as a new one would be, keeping
// its members and their room; nothing for null.
void clear_rule_match_info(rule_match_info* info);

// ---- adders: each records one match of its kind (a match that meets no
// memory is recorded in part, never out of bounds)

void add_product_def_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                     const char* product);
void add_feature_def_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                     const char* feature_path, const char* product);
void add_feature_rule_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                      int32_t polarity, float rank, const char* feature_path, const char* product);
void add_keyword_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                 int32_t polarity, float rank);
void add_entity_def_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                    const char* entity);
void add_product_rule_rule_match_info(rule_match_info* info, int32_t start, int32_t end, const char* text,
                                      int32_t polarity, float rank, const char* product);
// Notes a mention of product at position (a definition match's start): its
// prominence becomes 1 when any mention starts in the first fifth of the
// document, and its mention count and the total grow by one.
void add_product_mention_rule_match_info(rule_match_info* info, int32_t position, const char* product);

// ---- reading

// Kind of match j (0 beyond the count).
int32_t get_kind_rule_match_info(const rule_match_info* info, uint32_t j);
// "Positive", "Negative", "Neutral" for 1, -1, 0; "Unknown" for any other polarity.
const char* polarity_word_rule_match_info(int32_t polarity);
// "Exclusive", "Dominant", "Average" or "In Passing" for a product of count
// mentions among total.
const char* dominance_word_rule_match_info(uint32_t count, uint32_t total);

// ---- reports

// Appends the element "rulematchinfo": the matches by section, the products'
// prominence and dominance. Names and paths are XML-escaped, a "]]>" in a
// matched text splits its CDATA section.
void write_xml_rule_match_info(d_string* out, rule_match_info* info);
// Appends the text report: the result's product and feature lines, then every
// match by kind with the prominence and dominance of the products.
void write_text_rule_result(sam_result* result, d_string* out, rule_match_info* info);
