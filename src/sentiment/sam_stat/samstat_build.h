// sam_stat_builder: trains a statistical sentiment model from labelled
// documents. The training pass counts each training document's features into
// data file 1; the weighting pass turns the counts into per-feature class
// weights and three ranking scores (naive Bayes), or a support vector machine
// is trained on them. The model is then measured on the test documents, a
// feature ranking (or, on request, the best normalization and ranking pair)
// chosen, and a ranking report and a keyword concept file written; the
// keyword file is compiled into the model's keyword rules.
//
// Data file 1 record: u32 document number, u32 label (1 positive, 0
// negative), u32 n, u32 occurrences, n pairs (u32 feature index, u32 count),
// byte 0x0A. Data file 2 record: u32 label, u32 n, f32 absent weight, n pairs
// (u32 feature index, f32 weight), byte 0x0A.
//
// The builder holds one reference to every resource it loads and drops it when
// released; each model made takes its own.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct alph_o;
struct array_2d;
struct concepts;
struct d_string;
struct d_strings;
struct float_array;
struct htagger;
struct int_array;
struct li;
struct pool_set_holder;
struct sam_doc_set;
struct sam_stat;
struct sam_stat_options;
struct sentence_tkzo;
struct stopwords;
struct tokenizer_o;
struct uhtagger;

struct sam_stat_builder {
  uint32_t ref_count;
  uint32_t owner;
  FILE* log_file;            // null: standard output
  int32_t debug;
  uint32_t log_count;
  d_strings* log_lines;
  li* fact_rules;
  concepts* concepts_set;
  sentence_tkzo* sentences;
  tokenizer_o* tokenizer;    // the builder's own (null when borrowed from the concepts)
  htagger* tagger;
  uhtagger* utagger;
  stopwords* stop_words;
  alph_o* alphabet;
  uint32_t feature_count;    // N: highest feature index + 1
  uint32_t document_count;   // D
  d_string* data_files[3];   // counts, weights, keyword concepts
  uint32_t kind;             // 0 naive Bayes, 1 support vector machine, 2 or more: search
  uint32_t best_ranking;
  uint32_t mode;
  float total_occurrences;   // the weighting pass turns these into averages
  float total_distinct;
  float avg_occurrences;
  float k1;
  float slope;
  float smoothing;
  float threshold;
  int_array* doc_occurrences;
  int_array* doc_distinct;
  int_array* doc_labels;
  float_array* positive_weights;
  float_array* negative_weights;
  float_array* risk_ratio;
  float_array* chi_square;
  float_array* info_gain;
  float_array* cutoffs;
  float norms[3];
  uint32_t kernel;
  float degree;
  float gamma;
  float coef0;
  uint64_t cache_size;       // bytes
  float eps;
  float c;
  float rho;
  uint32_t sv_count;
  float_array* sv_coefficients;
  int_array* sv_lengths;
  array_2d* sv_indexes;
  array_2d* sv_values;
  d_strings* keyword_texts;
  uint32_t keyword_count;
  float_array* keyword_positive;
  float_array* keyword_negative;
  float_array* keyword_score;
  sam_doc_set* documents;
  float avg_length;          // Lavg and Uavg of the last weighting
  float avg_distinct;
};

// A builder with the defaults; null when no memory.
sam_stat_builder* new_sam_stat_builder(void);
// Owner-checked release; at the last reference frees everything it holds.
void free_sam_stat_builder(sam_stat_builder* b, uint32_t owner);
// Empties the per-document and per-feature tables and the totals.
void clear_sam_stat_builder(sam_stat_builder* b);

// A model trained as the configuration file says; null after "Unable to open %s"
// or when no model could be trained.
sam_stat* build_from_config_sam_stat(const char* path);
// A naive Bayes model trained on three directories (any may be null).
sam_stat* build_sam_stat(const char* positive_dir, const char* negative_dir, const char* neutral_dir,
                         const char* report_path, const char* log_path, const char* data1, const char* data2,
                         const char* data3, const char* constant_stopwords, const char* runtime_stopwords,
                         const char* tokenizer_path, const char* sentence_tokenizer_path, const char* htagger_path,
                         const char* uhtagger_path, const char* concepts_path, uint32_t mode, float share,
                         float threshold);

// The training pass, then weighting or SVM training; the new model, or null after
// "No positive or no negative training document.\n" (naive Bayes) or when a data
// file cannot be opened.
sam_stat* add_training_doc_sam_stat_builder(sam_stat_builder* b, pool_set_holder* holder);
// Weights, means, ranking scores and norms from data file 1 through data file 2;
// 0, or -1 when a data file cannot be opened.
int32_t weight_features_sam_stat_builder(sam_stat_builder* b, pool_set_holder* holder);
// The ranking report (and the builder's cutoff table); 0, or -1 (nothing written)
// for a builder that is not naive Bayes.
int32_t write_ranking_report_sam_stat_builder(FILE* out, uint32_t ranking, sam_stat_builder* b);
// Sort callback over feature indexes: 1 when a's value is smaller, -1 greater, 0 equal.
int32_t compare_floats_descending(uint32_t a, uint32_t b, void* float_array_data);
// The ranking with the best overall accuracy on the test documents.
uint32_t select_ranking_sam_stat_builder(sam_stat* model, sam_doc_set* set, sam_stat_builder* b,
                                         pool_set_holder* holder, sam_stat_options* options);
// Writes the keyword concept file and compiles it into the model's keyword rules.
void write_keyword_concepts_sam_stat_builder(sam_stat* model, sam_stat_builder* b, const char* tokenizer_path,
                                             pool_set_holder* holder);
// Support vector machine training: see samstat_svm.h.
int32_t train_svm_sam_stat_builder(sam_stat_builder* b, pool_set_holder* holder);

void set_positive_threshold_sam_stat_builder(sam_stat_builder* b, float threshold);
void load_tokenizer_sam_stat_builder(sam_stat_builder* b, const char* path);
void load_htagger_sam_stat_builder(sam_stat_builder* b, const char* path);
void load_uhtagger_sam_stat_builder(sam_stat_builder* b, const char* path);
void load_sentence_tokenizer_sam_stat_builder(sam_stat_builder* b, const char* path);
void load_li_sam_stat_builder(sam_stat_builder* b, const char* path);
void load_concepts_sam_stat_builder(sam_stat_builder* b, const char* path);
// Constant list from a file (an empty list when null or unreadable), then the run-time
// words of a file up to its first empty, "#" or white-space line.
void load_stopwords_sam_stat_builder(sam_stat_builder* b, const char* constant_path, const char* runtime_path);
void set_data_prefix_sam_stat_builder(sam_stat_builder* b, const char* prefix);
void set_data_files_sam_stat_builder(sam_stat_builder* b, const char* data1, const char* data2, const char* data3);
void add_log_line_sam_stat_builder(sam_stat_builder* b, const char* text);
// Writes every line and "\n" to the log file (standard output without one).
void flush_log_sam_stat_builder(sam_stat_builder* b);
