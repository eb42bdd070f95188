// sam_hybrid: a statistical and a rule-based sentiment model applied to the
// same document. Both analyse it, the statistical highlights come first and
// the rule highlights after them, and the document probability mixes the two
// probabilities by the caller's rule contribution w:
//   rule side unclassified or undecided, or at the threshold: the statistical P;
//   rule probability exactly 0: 0;
//   otherwise w x rule P + (1 - w) x statistical P (single precision).
// A hybrid owns both models; a sam_hybrid_link has the same fields but refers
// to the models of two sentiment model objects and never releases them.
//
// Stored form (little-endian): u32 8236488, u32 1, the rule-based model's
// stored form, the statistical model's stored form. The reader also takes the
// older form: u32 8236487 with no version word. A link is written as a hybrid
// and so reads back as one that owns copies of both models.
//
// sam_settings: the statistical and the rule-based options of one analysis,
// filled by the sentiment model object from the caller's sam_options.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct rule_options;
struct sam_o;
struct sam_result;
struct sam_rule;
struct sam_stat;
struct sam_stat_options;
struct sam_summary;
struct sam_workspace;

constexpr uint32_t SAM_HYBRID_TAG = 8236488;
// The oldest form's tag, followed directly by the two models.
constexpr uint32_t SAM_HYBRID_OLD_TAG = 8236487;

struct sam_hybrid {
  uint32_t owner;
  uint32_t ref_count;
  sam_stat* statistical;
  sam_rule* rule_based;
};
static_assert(offsetof(sam_hybrid, owner) == 0);
static_assert(offsetof(sam_hybrid, ref_count) == 4);
static_assert(offsetof(sam_hybrid, statistical) == 8);
static_assert(offsetof(sam_hybrid, rule_based) == 16);
static_assert(sizeof(sam_hybrid) == 24);

// The same record; the models belong to the objects it was made from.
struct sam_hybrid_link : sam_hybrid {};
static_assert(sizeof(sam_hybrid_link) == 24);

struct sam_settings {
  sam_stat_options* statistical;
  rule_options* rule;
};
static_assert(offsetof(sam_settings, statistical) == 0);
static_assert(offsetof(sam_settings, rule) == 8);
static_assert(sizeof(sam_settings) == 16);

// An empty hybrid (no part, owner 0, count 0); null when no memory.
sam_hybrid* new_sam_hybrid(void);
// A new hybrid (owner 0, count 0) from the stream at its tag; null after
// "Incorrect file type" (another first word), "Unknown version of hybrid sam
// object" (code 0) or a model reader's report (nothing kept).
sam_hybrid* read_sam_hybrid(FILE* stream);
// Writes the stored form of a hybrid or a link. 0; 1 when a part is missing
// (nothing written) or the statistical model's writer refused it.
int32_t write_sam_hybrid(FILE* stream, const sam_hybrid* hybrid);
// Nothing for another owner (or null); at a count below 2 releases both
// models (owner 0) and frees the record; else lowers the count.
void free_sam_hybrid(sam_hybrid* hybrid, uint32_t owner);
// The same check; at the last reference frees only the record.
void free_sam_hybrid_link(sam_hybrid_link* link, uint32_t owner);
// A link to the model of rule_object (rule-based part) and of stat_object
// (statistical part); null when no memory.
sam_hybrid_link* new_sam_hybrid_link(sam_o* rule_object, sam_o* stat_object);

// Analyses text into result (new or cleared) and counts it into summary when
// given, with t the rule options' threshold of settings: 1 when P > t, -1 when
// P < t, 0 at t. 2, result and summary untouched, when a part is missing or no
// memory was left for the call's records.
int32_t analyze_sam_hybrid(sam_result* result, sam_summary* summary, const char* text, const char* product_filter,
                           float rule_contribution, sam_hybrid* hybrid, sam_settings* settings,
                           sam_workspace* workspace);
// Adds word as a run-time stop word of the statistical part, when both are there.
void add_stop_word_sam_hybrid(sam_hybrid* hybrid, const char* word);

// A hybrid of the project's rule-based model and the model the statistical
// configuration trains; a part whose build failed stays none. Null when no memory.
sam_hybrid* build_from_project_sam_hybrid(const char* project_path, const char* config_path);
// A hybrid built from explicit arguments: the rule-based build with arguments
// 1 to 12 (the concepts path, argument 8, not given), the statistical
// directory build with arguments 13 to 22, then arguments 3, 4, 5, 6 and 8 as
// its tokenizer, sentence tokenizer, H tagger, universal tagger and concepts
// paths, and mode, share and threshold. Null when no memory.
sam_hybrid* build_sam_hybrid(const char* project_path, const char* rule_file_path, const char* tokenizer_path,
                             const char* sentence_tokenizer_path, const char* htagger_path, const char* uhtagger_path,
                             const char* case_mapping_path, const char* concepts_path, const char* qlp_package_path,
                             const char* qlp_context_path, const char* default_fields, const char* ignore_fields,
                             const char* positive_dir, const char* negative_dir, const char* neutral_dir,
                             const char* report_path, const char* log_path, const char* data1, const char* data2,
                             const char* data3, const char* constant_stopwords, const char* runtime_stopwords,
                             uint32_t mode, float share, float threshold);

// ---- settings

// A new analysis settings record holding a statistical and a rule-based options
// record, every value 0 (clear_sam_settings gives the usual defaults, such as
// the statistical threshold 0.5); free it with free_sam_settings. Null when no
// memory.
sam_settings* new_sam_settings(void);
// Statistical options: threshold 0.5, ranking 0, cutoff 0; rule options: the
// reserved word and the ratio 0 (the threshold stays). Nothing for null.
void clear_sam_settings(sam_settings* settings);
// Frees the analysis settings record with its statistical and rule-based
// options records; nothing for a null settings.
void free_sam_settings(sam_settings* settings);
