// Sentiment results: what an analysis writes and the host reads.
//
// sam_result holds one document's findings (probability, confidence and
// polarity, the highlighted matches, the product results, two texts);
// sam_summary counts documents and product features over many analyses;
// sam_result_list holds one result per file of a file-list analysis. The host
// owns every one of them (none is reference counted); a result owns its arrays,
// strings and product results, a summary its summary products, a list its
// results. Analyses append to a result: they expect a new or cleared one.
//
// Polarity codes: 1 positive, 2 negative, 3 neutral, 4 unclassified (mentioned,
// no polar rule), 5 no polarity (nothing decided); 0 in a cleared record.
//
// Accessors given a product, feature or highlight index beyond what the result
// holds answer 0, "" or none and write nothing. Returned texts point into the
// record and stay valid until it is cleared, changed or freed.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct float_array;
struct hash_string;
struct int_array;
struct ptr_array;

enum : uint32_t {
  SAM_POSITIVE = 1,
  SAM_NEGATIVE = 2,
  SAM_NEUTRAL = 3,
  SAM_UNCLASSIFIED = 4,
  SAM_NO_POLARITY = 5,
};

struct sam_result {
  float probability;             // of the document being positive
  float confidence;
  int_array* highlight_bounds;   // highlight i: start at 2i, inclusive end at 2i+1
  uint32_t highlight_count;
  float_array* highlight_weights;
  float_array* highlight_positive;
  float_array* highlight_negative;
  int_array* highlight_types;    // 0 keyword, 1-3 polar rule (at, below, above the threshold), 4 non-polar
  d_string* text_report;
  d_string* match_info;          // XML fragment, appended by the full result form
  uint32_t product_count;
  hash_string* product_index;    // product name -> index
  ptr_array* products;           // sam_product_result, owned
  uint32_t polarity;
  d_strings* match_texts;        // per highlight
  int_array* match_rule_kinds;   // per highlight
  d_strings* match_subjects;     // per match
};
static_assert(offsetof(sam_result, probability) == 0);
static_assert(offsetof(sam_result, confidence) == 4);
static_assert(offsetof(sam_result, highlight_bounds) == 8);
static_assert(offsetof(sam_result, highlight_count) == 16);
static_assert(offsetof(sam_result, highlight_weights) == 24);
static_assert(offsetof(sam_result, highlight_positive) == 32);
static_assert(offsetof(sam_result, highlight_negative) == 40);
static_assert(offsetof(sam_result, highlight_types) == 48);
static_assert(offsetof(sam_result, text_report) == 56);
static_assert(offsetof(sam_result, match_info) == 64);
static_assert(offsetof(sam_result, product_count) == 72);
static_assert(offsetof(sam_result, product_index) == 80);
static_assert(offsetof(sam_result, products) == 88);
static_assert(offsetof(sam_result, polarity) == 96);
static_assert(offsetof(sam_result, match_texts) == 104);
static_assert(offsetof(sam_result, match_rule_kinds) == 112);
static_assert(offsetof(sam_result, match_subjects) == 120);
static_assert(sizeof(sam_result) == 128);

struct sam_product_result {
  d_string* name;
  uint32_t feature_count;
  hash_string* feature_index;          // feature path -> feature index
  float probability;
  float_array* feature_probabilities;
  float confidence;
  float_array* feature_confidences;
  d_strings* feature_paths;
  float rule_score;                    // signed sum of the product's own polar rule ranks
  float_array* feature_rule_scores;
  float aggregated_score;              // rule score plus the weighted feature scores
  float_array* feature_aggregated_scores;
  uint32_t polar_match_count;
  int_array* feature_polar_match_counts;
  uint32_t mention_count;
  int_array* feature_mention_counts;
  uint32_t polarity;
  int_array* feature_polarities;
};
static_assert(offsetof(sam_product_result, name) == 0);
static_assert(offsetof(sam_product_result, feature_count) == 8);
static_assert(offsetof(sam_product_result, feature_index) == 16);
static_assert(offsetof(sam_product_result, probability) == 24);
static_assert(offsetof(sam_product_result, feature_probabilities) == 32);
static_assert(offsetof(sam_product_result, confidence) == 40);
static_assert(offsetof(sam_product_result, feature_confidences) == 48);
static_assert(offsetof(sam_product_result, feature_paths) == 56);
static_assert(offsetof(sam_product_result, rule_score) == 64);
static_assert(offsetof(sam_product_result, feature_rule_scores) == 72);
static_assert(offsetof(sam_product_result, aggregated_score) == 80);
static_assert(offsetof(sam_product_result, feature_aggregated_scores) == 88);
static_assert(offsetof(sam_product_result, polar_match_count) == 96);
static_assert(offsetof(sam_product_result, feature_polar_match_counts) == 104);
static_assert(offsetof(sam_product_result, mention_count) == 112);
static_assert(offsetof(sam_product_result, feature_mention_counts) == 120);
static_assert(offsetof(sam_product_result, polarity) == 128);
static_assert(offsetof(sam_product_result, feature_polarities) == 136);
static_assert(sizeof(sam_product_result) == 144);

struct sam_summary {
  hash_string* product_index;  // product name -> index
  ptr_array* products;         // sam_summary_product, owned
  uint32_t product_count;
  uint32_t document_count;
  uint32_t positive_documents;
  uint32_t negative_documents;
  uint32_t neutral_documents;
  uint32_t unclassified_documents;  // polarity 4
  uint32_t undecided_documents;     // polarity 5
};
static_assert(offsetof(sam_summary, product_index) == 0);
static_assert(offsetof(sam_summary, products) == 8);
static_assert(offsetof(sam_summary, product_count) == 16);
static_assert(offsetof(sam_summary, document_count) == 20);
static_assert(offsetof(sam_summary, positive_documents) == 24);
static_assert(offsetof(sam_summary, negative_documents) == 28);
static_assert(offsetof(sam_summary, neutral_documents) == 32);
static_assert(offsetof(sam_summary, unclassified_documents) == 36);
static_assert(offsetof(sam_summary, undecided_documents) == 40);
static_assert(sizeof(sam_summary) == 48);

struct sam_summary_product {
  d_string* name;
  hash_string* feature_index;  // feature name -> index
  d_strings* feature_names;
  uint32_t feature_count;
  uint32_t positive;           // the product's own rule matches by polarity
  uint32_t negative;
  uint32_t neutral;
  int_array* feature_positive; // per feature
  int_array* feature_negative;
  int_array* feature_neutral;
};
static_assert(offsetof(sam_summary_product, name) == 0);
static_assert(offsetof(sam_summary_product, feature_index) == 8);
static_assert(offsetof(sam_summary_product, feature_names) == 16);
static_assert(offsetof(sam_summary_product, feature_count) == 24);
static_assert(offsetof(sam_summary_product, positive) == 28);
static_assert(offsetof(sam_summary_product, negative) == 32);
static_assert(offsetof(sam_summary_product, neutral) == 36);
static_assert(offsetof(sam_summary_product, feature_positive) == 40);
static_assert(offsetof(sam_summary_product, feature_negative) == 48);
static_assert(offsetof(sam_summary_product, feature_neutral) == 56);
static_assert(sizeof(sam_summary_product) == 64);

// results[i] is the result of file i, or null when that file was not read;
// count is the highest index stored + 1.
struct sam_result_list {
  ptr_array* results;
  uint32_t count;
};
static_assert(offsetof(sam_result_list, results) == 0);
static_assert(offsetof(sam_result_list, count) == 8);
static_assert(sizeof(sam_result_list) == 16);

// ---- constructors (arrays empty, numbers 0; null when no memory)

// New empty document result (no highlights, products or texts, numbers 0)
// for an analysis to fill; the caller frees it with free_sam_result. Null when
// no memory.
sam_result* new_sam_result(void);
// New empty product result, arrays empty and numbers 0; null when no memory.
sam_product_result* new_sam_product_result(void);
// New empty summary (no products, every document count 0) for analyses to
// add to; the caller frees it with free_sam_summary. Null when no memory.
sam_summary* new_sam_summary(void);
// New empty summary product, arrays empty and counts 0; null when no memory.
sam_summary_product* new_sam_summary_product(void);
// New empty list of per-file results (count 0) for a file-list analysis to
// fill; the caller frees it, with the results it holds, with
// free_sam_result_list. Null when no memory.
sam_result_list* new_sam_result_list(void);

// ---- release and reuse (each does nothing for null)

// Frees the document result with its highlights, texts, match lists and every
// product result it holds; nothing for a null result.
void free_sam_result(sam_result* result);
// Zeroes the highlight arrays, empties the texts, match texts, kinds and
// subjects, frees the product results and empties their list and index; the
// numbers become 0.
void clear_sam_result(sam_result* result);
// Frees every member and the record.
void free_sam_product_result(sam_product_result* product);
// A deep copy: name, feature index, feature paths, every array and number;
// null when no memory.
sam_product_result* clone_sam_product_result(const sam_product_result* product);
// Frees the summary with every product summary it holds and its product index;
// nothing for a null summary.
void free_sam_summary(sam_summary* summary);
// Frees every summary product, empties the list and the index; the product
// count and the six document counts become 0.
void clear_sam_summary(sam_summary* summary);
// Frees every member and the record.
void free_sam_summary_product(sam_summary_product* product);
// Frees every result the list holds (entries of files not read are null and
// skipped), its pointer array and the record; nothing for null.
void free_sam_result_list(sam_result_list* list);
// Frees every result the list holds and empties it (every entry none, count
// 0) so that it can be filled again; list not null.
void clear_sam_result_list(sam_result_list* list);
// Stores result (or none) as the result of file index, freeing a different
// result held there; the count becomes at least index + 1. 1, or 0 (nothing
// stored, result still the caller's) when no memory.
int32_t set_sam_result_list(sam_result_list* list, uint32_t index, sam_result* result);
// The result of file index; null beyond the count or for a file not read.
sam_result* get_sam_result_list(sam_result_list* list, uint32_t index);

// ---- accessors of sam_result

// The analysed document's probability of being positive (0 in a new or
// cleared result); result not null.
float get_probability_sam_result(sam_result* result);
// The confidence of the document's classification (0 in a new or cleared
// result); result not null.
float get_confidence_sam_result(sam_result* result);
// The document's polarity: 1 positive, 2 negative, 3 neutral, 4 unclassified
// (mentioned, no polar rule), 5 no polarity (nothing decided), 0 in a new or
// cleared result; result not null.
uint32_t get_polarity_sam_result(sam_result* result);
// How many highlighted matches the result holds (the bound for
// get_highlight_sam_result's index); result not null.
uint32_t get_nb_highlights_sam_result(sam_result* result);
// How many product results the result holds (the bound for the product index
// of the product and feature accessors); result not null.
uint32_t get_nb_products_sam_result(sam_result* result);
// The plain-text report that the last rule-based or hybrid analysis wrote into
// result (its product and feature lines, then every match by kind), owned by
// result until its next analysis or clear; "" before any such analysis.
// result must not be null.
const char* get_text_report_sam_result(sam_result* result);
// Writes highlight i through each out-parameter given: bounds, weight, the two
// probabilities, type and match text (a pointer into the result). Nothing for
// i at or beyond the highlight count.
void get_highlight_sam_result(sam_result* result, uint32_t i, uint32_t* start, uint32_t* end, float* weight,
                              float* positive, float* negative, uint32_t* type, const char** text);
// Writes through each non-null output: *rule_kind, the rule kind of highlight i (0 product
// definition, 1 feature definition, 2 feature, 3 keyword, 4 entity definition, 5 product);
// *subject, the subject of rule match i (the product name, feature path or entity name,
// "KEYWORD_RULE" for a keyword rule), owned by result until its next analysis. Matches are
// counted before the product filter, highlights after it. An index past either list reads
// 0 or "". result must not be null.
void get_match_subject_sam_result(sam_result* result, uint32_t i, uint32_t* rule_kind, const char** subject);
// The name of product i (from 0) found in result, owned by result until its
// next analysis or clear; "" when i is not less than the product count.
// result must not be null.
const char* get_product_name_sam_result(sam_result* result, uint32_t i);
// The polarity of product i of the result (1 positive, 2 negative, 3 neutral,
// 4 unclassified, 5 no polarity); 0 when i is not less than the product count.
uint32_t get_product_polarity_sam_result(sam_result* result, uint32_t i);
// The probability that the document speaks of product i positively; 0 when i
// is not less than the product count.
float get_product_probability_sam_result(sam_result* result, uint32_t i);
// The confidence of product i's classification; 0 when i is not less than the
// product count.
float get_product_confidence_sam_result(sam_result* result, uint32_t i);
// How many features product i has results for (the bound for the feature
// index j of the feature accessors); 0 when i is not less than the product
// count.
uint32_t get_nb_features_sam_result(sam_result* result, uint32_t i);
// The path of feature j (from 0) of product i (from 0) of result, owned by result until
// its next analysis or clear; "" when i is not less than the product count or j not less
// than that product's feature count. result must not be null.
const char* get_feature_path_sam_result(sam_result* result, uint32_t i, uint32_t j);
// The polarity of feature j of product i (1 positive, 2 negative, 3 neutral,
// 4 unclassified, 5 no polarity); 0 beyond the products or the product's features.
uint32_t get_feature_polarity_sam_result(sam_result* result, uint32_t i, uint32_t j);
// The probability that the document speaks of feature j of product i
// positively; 0 beyond the products or the product's features.
float get_feature_probability_sam_result(sam_result* result, uint32_t i, uint32_t j);
// The confidence of the classification of feature j of product i; 0 beyond the
// products or the product's features.
float get_feature_confidence_sam_result(sam_result* result, uint32_t i, uint32_t j);

// ---- accessors of sam_summary

// How many documents the summary has counted, whatever their polarity;
// summary not null.
uint32_t get_nb_docs_sam_summary(sam_summary* summary);
// How many of the summary's documents were found positive; summary not null.
uint32_t get_nb_pos_docs_sam_summary(sam_summary* summary);
// How many of the summary's documents were found negative; summary not null.
uint32_t get_nb_neg_docs_sam_summary(sam_summary* summary);
// How many of the summary's documents were found neutral; summary not null.
uint32_t get_nb_neu_docs_sam_summary(sam_summary* summary);
