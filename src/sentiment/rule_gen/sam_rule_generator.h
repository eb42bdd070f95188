// sam_rule_generator: writes a rule-based sentiment project (SAM_RULE XML)
// from an annotated corpus. A corpus phrase is annotated as "[words]LABEL";
// the labels are the product labels, the feature labels (which may be
// "/"-paths), "POS" and "NEG". The corpus is exported as a B/M/E/O training
// file, a CRF tagger is trained on it, and the strongest state features of
// the polarity labels become one-word, window and letter-pattern rules; the
// products and features come from the annotations, their proximity rules
// from the gaps counted in the corpus.
//
// Every setting comes from a crf_config. Messages go to standard error and
// the run goes on with what it has; the output always holds the document
// head and its end.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/bitset/d_strings_2d.h"

struct concepts;
struct crf_config;
struct d_string;
struct d_strings;
struct hash_string;
struct htagger;
struct htagger_results;
struct htagger_workspace;
struct int_array;
struct li;
struct sentence_tkzo;
struct tokenizer_o;
struct uhtagger;

// Label kinds.
enum : int32_t { SAM_GEN_PRODUCT = 0, SAM_GEN_FEATURE = 1, SAM_GEN_POLARITY = 2 };

struct sam_rule_generator {
  tokenizer_o* tokenizer;
  sentence_tkzo* sentences;
  htagger* tagger;                  // optional
  uhtagger* utagger;                // optional
  hash_string* label_index;         // label -> label number
  d_strings_2d* label_phrases;      // row = label number: its distinct phrases
  d_strings* labels;                // label number -> label
  int_array* phrase_counts;         // label number -> distinct phrases
  int_array* label_kinds;           // label number -> SAM_GEN_*
  uint32_t label_count;
  uint32_t sequences;               // sentences the last export wrote (0: none, or it failed)
  hash_string* feature_phrase_ids;  // feature phrase -> id (feature generation only)
  int_array* positive_gaps;         // feature phrase id -> largest gap to a POS annotation
  int_array* negative_gaps;         // ... to a NEG annotation
  li* rules;                        // optional compiled rules
  concepts* concept_set;            // optional
  hash_string* stop_words;          // word -> 1
  d_strings* negations;
  uint32_t negation_count;
  uint32_t pad1;
  d_strings* degrees;
  uint32_t degree_count;
  uint32_t started_parse_repository;  // 1 when this generator started it
  d_string* rule_definition_files;    // ","-separated, one file per feature number
};
static_assert(offsetof(sam_rule_generator, label_index) == 32);
static_assert(offsetof(sam_rule_generator, label_count) == 72);
static_assert(offsetof(sam_rule_generator, feature_phrase_ids) == 80);
static_assert(offsetof(sam_rule_generator, rules) == 104);
static_assert(offsetof(sam_rule_generator, negation_count) == 136);
static_assert(offsetof(sam_rule_generator, degree_count) == 152);
static_assert(offsetof(sam_rule_generator, rule_definition_files) == 160);
static_assert(sizeof(sam_rule_generator) == 168);

// Words seen in an export with the distinct tags written for each ("O",
// "BPOS", ...). Words are lower-cased (letters only).
struct sam_word_tags {
  hash_string* index;  // word -> entry number
  d_strings_2d* tags;  // row = entry: its tags
  int_array* counts;   // entry -> number of tags
  uint32_t count;
  uint32_t pad;
};
static_assert(sizeof(sam_word_tags) == 32);

// Fixed inputs of make_rule_from_crf_feature for one run.
struct sam_crf_rule_settings {
  d_strings* templates;        // template lines "NAME=window"
  hash_string* template_index; // template name -> line number
  const char* language;
  htagger* tagger;             // optional
  tokenizer_o* tokenizer;
  sentence_tkzo* sentences;
  htagger_results* results;    // tagging work objects (with a tagger)
  htagger_workspace* workspace;
  hash_string* stop_words;     // may be null
  sam_word_tags* dictionary;
  uint32_t part_of_speech;
  uint32_t filter;
  uint32_t letter_patterns;
  uint32_t pad;
};

// A new sentiment rule generator with empty label, phrase, negation and degree tables and
// no rule definition files; free it with free_sam_rule_generator. Null when no memory.
sam_rule_generator* new_sam_rule_generator(void);
// Frees the tokenizers, taggers, compiled rules, concepts and tables, and ends
// the parse repository when this generator started it; nothing for null.
void free_sam_rule_generator(sam_rule_generator* g);
// Sets the ","-separated rule definition file list (one file per feature
// number); null or "" empties it.
void set_rule_definition_files_sam_rule_generator(sam_rule_generator* g, const char* files);

// Generates a sentiment rule project from config when its project type is
// exactly "SAM": loads the tokenizers, taggers, rules and concepts config
// names, exports the corpus as CRF training data, trains the CRF model at
// config's model path, reads it back, learns rules from it and appends the
// project's SAM_RULE XML text to out (with no exported sentence or a failed
// training, the text without learnt rules). The steps report their own
// failures. Nothing for any other project type or a null argument.
void generate_project_sam_rule_generator(sam_rule_generator* g, const crf_config* config, d_string* out);
// Loads the resources, exports, trains, reads the model and appends the
// SAM_RULE text to out.
void generate_sam_rule_project(sam_rule_generator* g, const crf_config* config, d_string* out);

// Loads the tokenizers, lists, taggers, compiled rules and concepts named by
// config (replacing those of an earlier run).
void load_resources_sam_rule_generator(sam_rule_generator* g, const crf_config* config);
// Writes config's training file from its corpus, fills the labels, phrases
// and word-tag dictionary; gaps receives, per feature label in list order,
// the largest gap to POS (2n) and to NEG (2n + 1). Returns the number of
// feature labels (0 after "Error loading corpus file %s\n" or
// "Error open file %s for writing\n").
uint32_t export_crf_training_sam_rule_generator(sam_rule_generator* g, const crf_config* config,
                                                sam_word_tags* dictionary, int_array* gaps);
// Largest gap of a feature phrase to POS / NEG; 0 for an unknown phrase.
int32_t get_pos_gap_sam_rule_generator(sam_rule_generator* g, const char* phrase);
int32_t get_neg_gap_sam_rule_generator(sam_rule_generator* g, const char* phrase);

// Empty dictionary; null when no memory. free_ frees it (nothing for null).
sam_word_tags* new_sam_word_tags(void);
void free_sam_word_tags(sam_word_tags* d);
// The number of distinct tags of word (lower-cased by the caller); 0 when unknown.
uint32_t get_tag_count_sam_word_tags(sam_word_tags* d, const char* word);

// One rule line from a CRF state feature (attribute text "NAME=value", label,
// weight) into rule_text (replaced); 1 when a non-empty line was made, else 0.
// used_words and letter_patterns belong to the label being processed.
int32_t make_rule_from_crf_feature(const char* attribute, const char* label, double weight,
                                   const sam_crf_rule_settings* settings, double one_word_threshold,
                                   double multi_word_threshold, hash_string* used_words, d_strings* letter_patterns,
                                   d_string* rule_text);
// Appends the words joined by " " (nothing between them for "Chinese" and
// "Japanese"), word marked written as "_c{word}".
void join_words_rule_text(const d_strings* words, uint32_t count, const char* language, uint32_t marked,
                          d_string* out);

// Product features: fills out[j] (one d_string per product, appended to)
// with the Feature elements of every product; products maps a product name to
// j, product_ids[j] is its internal name "Product<j>".
void write_features_sam_rule_generator(sam_rule_generator* g, const d_strings* product_ids, hash_string* products,
                                       uint32_t product_count, const crf_config* config, const int_array* gaps,
                                       d_string** out);
// Clusters the pooled phrases into features numbered from first: appends
// each one's name to paths, its gap pair to gaps (2k, 2k + 1 for feature k),
// its phrase count to phrase_counts and its phrases to row k of phrases.
// Returns the number of features made (the last is "Misc"), 0 for no phrases.
uint32_t discover_features_sam_rule_generator(sam_rule_generator* g, const d_strings* pooled, uint32_t pooled_count,
                                              uint32_t first, d_strings* paths, int_array* gaps,
                                              int_array* phrase_counts, d_strings_2d* phrases);

// A pooled phrase analysed for discovery.
struct sam_gen_phrase {
  d_string* text;
  d_strings* words;    // canonical forms (or tokens)
  d_strings* tags;
  d_strings* surfaces;
  uint32_t word_count;
  uint32_t link_count;
  struct ptr_array* links;  // sam_gen_phrase*
  uint32_t clustered;
  uint32_t cluster_size;
  int32_t positive_gap;
  int32_t negative_gap;
};

// Adds phrase to cluster once (size counts), raises the cluster's gaps (the
// first phrase's) and, unless no_recursion, adds its linked phrases not yet
// in a cluster (one level).
void add_phrase_to_cluster(sam_gen_phrase* phrase, struct ptr_array* cluster, uint32_t* size, int32_t* positive_gap,
                           int32_t* negative_gap, int32_t no_recursion);
// Writes into out the cluster's name from its most frequent noun (see the
// source); "Feature" when none qualifies.
void name_feature_cluster(sam_gen_phrase** phrases, uint32_t count, hash_string* stop_words, d_string* out);
