// sam_stat: a statistical sentiment model. Features (tokens, canonical forms,
// concept matches, rule facts) are counted per text with the analysis
// resources the model carries, then scored by naive Bayes over per-feature
// class weights (kind 0) or by a support vector machine (kind 1). Optional
// keyword rules mark the strongest training features in a text.
//
// Stored form: u32 890734590, u32 version 2; kind; the feature alphabet (as
// write_alph_o writes it); then each optional resource as its tag and its own
// stored form, or 100000000 when absent (tokenizer 8872393 with the kind word
// and body, concepts 3254093, sentence tokenizer 9238743, universal tagger
// 304543 or H tagger 430240, fact rules 2093840, stop words 23987383); mode,
// best ranking; six f32 constants, threshold, two priors, u32 feature count;
// six float arrays (positive and negative weights, the three ranking scores,
// the 20 cutoffs; version 1 has no cutoffs); three norms, degree, gamma,
// coef0, rho, C; the support vectors (coefficients, lengths, index rows, value
// rows, count); keyword rules (2093840 or 100000000), keyword count, keyword
// texts (9234323 or 100000000), then keyword score, positive and negative
// share, each 0 and the array or 100000000. The kernel kind is not stored.
//
// Reference counted with an owner key: nothing for another owner, at a count
// of 1 or less every resource and table is released, else the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct array_2d;
struct concepts;
struct float_array;
struct htagger;
struct int_array;
struct li;
struct pool_set_holder;
struct sam_doc_set;
struct sam_result;
struct sam_summary;
struct sentence_tkzo;
struct static_d_strings;
struct stopwords;
struct tokenizer_o;
struct uhtagger;

constexpr uint32_t SAM_STAT_TAG = 890734590;
constexpr uint32_t SAM_STAT_VERSION = 2;
constexpr uint32_t SAM_STAT_CUTOFFS = 20;

struct sam_stat {
  uint32_t ref_count;
  uint32_t owner;
  li* fact_rules;
  concepts* concepts_set;
  sentence_tkzo* sentences;
  tokenizer_o* tokenizer;
  htagger* tagger;
  uhtagger* utagger;
  stopwords* stop_words;
  alph_o* alphabet;         // feature string -> id; index = id - 1
  uint32_t kind;            // 0 naive Bayes, 1 support vector machine
  uint32_t mode;            // text normalization mode
  float threshold;
  float avg_length;
  float avg_distinct;
  float avg_occurrences;
  float k1;
  float slope;
  float smoothing;
  float prior_positive;
  float prior_negative;
  uint32_t feature_count;
  float_array* positive_weights;
  float_array* negative_weights;
  uint32_t best_ranking;    // 0 none, 1 risk ratio, 2 chi square, 3 information gain
  float_array* risk_ratio;
  float_array* chi_square;
  float_array* info_gain;
  float_array* cutoffs;     // 20 entries; null for a model read from version 1
  float norms[3];
  uint32_t kernel;          // 0 linear, 1 polynomial, 2 radial basis, 3 sigmoid
  float degree;
  float gamma;
  float coef0;
  float rho;
  float c;
  float_array* sv_coefficients;
  int_array* sv_lengths;
  array_2d* sv_indexes;     // int_array_2d
  array_2d* sv_values;      // float_array_2d
  uint32_t sv_count;
  li* keyword_rules;
  static_d_strings* keyword_texts;
  uint32_t keyword_count;
  float_array* keyword_positive;
  float_array* keyword_negative;
  float_array* keyword_score;
};
static_assert(offsetof(sam_stat, fact_rules) == 8);
static_assert(offsetof(sam_stat, alphabet) == 64);
static_assert(offsetof(sam_stat, kind) == 72);
static_assert(offsetof(sam_stat, feature_count) == 116);
static_assert(offsetof(sam_stat, positive_weights) == 120);
static_assert(offsetof(sam_stat, cutoffs) == 168);
static_assert(offsetof(sam_stat, sv_coefficients) == 216);
static_assert(offsetof(sam_stat, keyword_rules) == 256);
static_assert(sizeof(sam_stat) == 304);

// One classification call's settings.
struct sam_stat_options {
  float threshold;   // used when strictly between 0 and 1
  int32_t ranking;   // 0: the model's best ranking (written back here)
  float cutoff;      // a feature or keyword counts only above it
};
static_assert(sizeof(sam_stat_options) == 12);

void init_sam_stat_options(sam_stat_options* options);
void set_threshold_sam_stat_options(sam_stat_options* options, float threshold);

// A zeroed model; null when no memory.
sam_stat* new_sam_stat(void);
// Release rule above; nothing for null.
void free_sam_stat(sam_stat* model, uint32_t owner);
// Writes the stored form. A model without a cutoff table (read from version 1)
// reports "Error: You are using an obselete verion of SAM object!" and a support
// vector machine with a kernel other than linear "Error: this kernel cannot be
// stored.\n" (code 0); nothing is written then.
void write_sam_stat(FILE* f, sam_stat* model);
// New model with one reference; null after "Incorrect file type", "Unknown version
// of statistical object" (code 0), a part's reader's report, or a cut or
// inconsistent form (nothing kept).
sam_stat* read_sam_stat(FILE* f);
// The model's tokenizer, else its concepts' tokenizer, else null.
tokenizer_o* get_tokenizer_sam_stat(sam_stat* model);
// Adds a run-time stop word; nothing for a null word or a model without stop words.
void add_runtime_stopword_sam_stat(sam_stat* model, const char* word);

// Keyed slot of a caller's scratch pool that remembers the feature ids its
// lookups found, for one alphabet at a time.
constexpr uint32_t SAM_STAT_FEATURE_MEMO_SLOT = 12442;
// Keyed slot of a caller's scratch pool that keeps, from text to text, the
// contexts and word table of one model's keyword rules.
constexpr uint32_t SAM_STAT_KEYWORD_WORK_SLOT = 12444;
// Called when a model is freed or its keyword rules replaced: kept keyword
// work is made again rather than trusted by the addresses it was made for.
void note_rules_changed_sam_stat(void);

// Counts the text's features into counts (by feature index; zero on entry) and
// appends each distinct index to features in order of first appearance; adding
// 1 adds new strings to the alphabet. Returns the distinct count; *occurrences
// gets the counted occurrences.
uint32_t extract_features_sam_stat(int_array* features, int_array* counts, uint32_t* occurrences,
                                   const char* text, li* fact_rules, concepts* concepts_set,
                                   tokenizer_o* tokenizer, sentence_tkzo* sentences, htagger* tagger,
                                   uhtagger* utagger, stopwords* stop_words, alph_o* alphabet, int32_t adding,
                                   pool_set_holder* holder);
// Naive Bayes probability that text is positive; 0.5 when no feature contributes.
float compute_bayes_score_sam_stat(const char* text, sam_stat* model, sam_stat_options* options,
                                   pool_set_holder* holder);
// Support vector machine probability 1 / (1 + exp(rho - decision value)).
float predict_svm_sam_stat(const char* text, sam_stat* model, pool_set_holder* holder);
// Classifies text into result (and summary when given); 1 when the score is at
// least the threshold, else -1.
int32_t classify_sam_stat(sam_result* result, sam_summary* summary, const char* text, sam_stat* model,
                          sam_stat_options* options, pool_set_holder* holder);
// Classifies every test document of set and stores the accuracies there.
void evaluate_sam_stat(sam_doc_set* set, sam_stat* model, sam_stat_options* options, pool_set_holder* holder);
// Sort callback over positions of an int_array of feature indexes: -1, 1 or 0.
int32_t compare_ints_ascending(uint32_t a, uint32_t b, void* int_array_data);
