// crf_config: the settings of a CRF training run from files, with the
// settings of the sentiment rule generator that trains a CRF as its first
// step (stored, set and released here; the generator reads them), and
// train_crf_config, which reads the template and training files, trains with
// L-BFGS or SGD and saves the model.
//
// Texts are d_strings that setters replace by a copy. new_crf_config makes
// every text empty and every number 0; set_defaults_crf_config gives the
// defaults: threads 4, iterations 100000, line search 40, epsilon 0.00001,
// algorithm "lbfgs", control port and checkpoint period 100000000,
// checkpoint file "trainer_dump.trainer", maximum phrase length 20, language
// "English".
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;

struct crf_config {
  d_string* train_file;              // training data path
  d_string* templates;               // template file path
  d_string* model;                   // output model path
  uint32_t threads;
  uint32_t iterations;               // L-BFGS iterations, or SGD epochs
  uint32_t line_search_iterations;
  uint32_t pad0;
  double epsilon;
  d_string* algorithm;               // "lbfgs" or "sgd"
  uint32_t controlport;
  uint32_t checkpoint;               // period in iterations
  d_string* checkpointfile;
  // The rule generator's.
  d_string* corpus;
  d_string* product_labels;
  d_string* product_names;
  d_string* feature_labels;
  d_string* feature_names;
  d_string* excluded_feature_labels;
  d_string* tokenizer;
  d_string* stkzo;                   // sentence tokenizer
  uint32_t use_rule_files;
  uint32_t max_phrase_length;
  uint32_t min_phrase_length;
  uint32_t pad1;
  d_string* project_type;
  d_string* language;
  uint32_t feature_generation;
  uint32_t pad2;
  d_string* tagger;                  // H tagger
  d_string* rule_file;               // compiled rule file
  d_string* concepts;
  d_string* uhtagger;                // universal tagger
  uint32_t part_of_speech;
  uint32_t filter;
  double one_word_weight;
  double multi_word_weight;
  d_string* stop_words;
  uint32_t letter_patterns;
  uint32_t pad3;
  d_string* negations;
  d_string* degrees;
  // The trainer's again.
  uint32_t min_feature_freq;
  uint32_t pad4;
};
static_assert(sizeof(crf_config) == 272);
static_assert(offsetof(crf_config, threads) == 24);
static_assert(offsetof(crf_config, epsilon) == 40);
static_assert(offsetof(crf_config, algorithm) == 48);
static_assert(offsetof(crf_config, checkpointfile) == 64);
static_assert(offsetof(crf_config, corpus) == 72);
static_assert(offsetof(crf_config, use_rule_files) == 136);
static_assert(offsetof(crf_config, project_type) == 152);
static_assert(offsetof(crf_config, tagger) == 176);
static_assert(offsetof(crf_config, one_word_weight) == 216);
static_assert(offsetof(crf_config, min_feature_freq) == 264);

// A new CRF training configuration with every text empty and every number 0
// (call set_defaults_crf_config for the usual values); free it with
// free_crf_config. Null when no memory.
crf_config* new_crf_config(void);
// Frees the CRF training configuration c with all its texts; nothing for a null c.
void free_crf_config(crf_config* c);
// Gives every setting of c its default: texts empty except algorithm "lbfgs",
// checkpoint file "trainer_dump.trainer" and language "English"; threads 4,
// iterations 100000, line search 40, epsilon 0.00001, control port and
// checkpoint period 100000000 (none), maximum phrase length 20, every other
// number 0. c must not be null.
void set_defaults_crf_config(crf_config* c);

// Sets the path of the training data file a CRF training run reads to a copy
// of text (null counts as ""); c not null.
void set_train_file_crf_config(crf_config* c, const char* text);
// Sets the path of the feature template file a CRF training run reads to a
// copy of text (null counts as ""); c not null.
void set_template_crf_config(crf_config* c, const char* text);
// Sets the path a CRF training run saves its model to, a copy of text
// (null counts as ""); c not null.
void set_model_crf_config(crf_config* c, const char* text);
// Sets the number of training iterations (L-BFGS iterations, or SGD epochs) to
// n; c not null.
void set_iterations_crf_config(crf_config* c, uint32_t n);
// Sets the path of the corpus file the sentiment rule generator reads to a
// copy of text (null counts as ""); c not null.
void set_corpus_crf_config(crf_config* c, const char* text);
// Sets the rule generator's product labels, a comma-separated list matched in
// order with the product names, to a copy of text (null counts as ""); c not null.
void set_product_labels_crf_config(crf_config* c, const char* text);
// Sets the rule generator's product names, a comma-separated list matched in
// order with the product labels, to a copy of text (null counts as ""); c not null.
void set_product_names_crf_config(crf_config* c, const char* text);
// Sets the rule generator's feature labels, a comma-separated list matched in
// order with the feature names, to a copy of text (null counts as ""); c not null.
void set_feature_labels_crf_config(crf_config* c, const char* text);
// Sets the rule generator's feature names, a comma-separated list of
// "/"-separated feature paths matched in order with the feature labels, to a
// copy of text (null counts as ""); c not null.
void set_feature_names_crf_config(crf_config* c, const char* text);
// Sets the comma-separated feature labels the rule generator leaves out of its
// configured features (and, with feature generation on, discovers features
// from) to a copy of text (null counts as ""); c not null.
void set_excluded_feature_labels_crf_config(crf_config* c, const char* text);
// Sets the path of the word tokenizer file the rule generator loads to a copy
// of text (null counts as ""); c not null.
void set_tokenizer_crf_config(crf_config* c, const char* text);
// Sets the path of the sentence tokenizer file the rule generator loads to a
// copy of text (null counts as ""); c not null.
void set_stkzo_crf_config(crf_config* c, const char* text);
// Sets the rule generator's project type to a copy of text (null counts as "");
// only "SAM" makes the generator write a project. c not null.
void set_project_type_crf_config(crf_config* c, const char* text);
// Sets the language name of the configuration c to a copy of text (null gives ""; the default is
// "English"). The sentiment rule generator joins a rule's words without spaces for "Chinese" and
// "Japanese" and makes letter patterns only for English.
void set_language_crf_config(crf_config* c, const char* text);
// Turns the rule generator's feature discovery on (n not 0) or off (0); c not
// null.
void set_feature_generation_crf_config(crf_config* c, uint32_t n);
// Sets the path of the tagger file that the sentiment rule generator loads from the configuration c
// to a copy of text (null or "" loads none); with part of speech on, that tagger tags the words of
// the generated rules.
void set_tagger_crf_config(crf_config* c, const char* text);
// Sets the path of the compiled rule file that the sentiment rule generator loads from the
// configuration c to a copy of text (null or "" loads none).
void set_rule_file_crf_config(crf_config* c, const char* text);
// Sets the path of the concept set that the sentiment rule generator loads from the configuration c
// to a copy of text (null or "" loads none).
void set_concepts_crf_config(crf_config* c, const char* text);
// Sets the path of the universal tagger file that the sentiment rule generator loads from the
// configuration c to a copy of text (null or "" loads none).
void set_uhtagger_crf_config(crf_config* c, const char* text);
// Turns part-of-speech tagging in the sentiment rule generator on (n not 0) or off (0) in the
// configuration c: with it on and a tagger loaded, the generator tags a rule's words and keeps a
// tagged form beside the plain one.
void set_part_of_speech_crf_config(crf_config* c, uint32_t n);
// Turns the sentiment rule generator's word filter on (n not 0) or off (0) in the configuration c:
// with it on, a single word with more than one tag in the dictionary makes no begin or end rule,
// and a phrase whose word was already used makes no rule.
void set_filter_crf_config(crf_config* c, uint32_t n);
// Sets the one-word weight of configuration c: the share of a label's highest feature
// weight that a one-word feature must reach to become a generated rule. Exactly 0 also
// sets the iteration count to 10. c must not be null.
void set_one_word_weight_crf_config(crf_config* c, double v);
// Sets the rule generator's multi-word weight v: a CRF feature of several words
// makes a rule only when its weight reaches v times the highest feature weight
// of its label (0, the default, lets every positive weight through). c must
// not be null.
void set_multi_word_weight_crf_config(crf_config* c, double v);
// Sets the path of the stop-word list (one word a line) that the sentiment rule generator loads
// from the configuration c to a copy of text (null or "" loads none); a stop word makes no begin
// rule. A list that cannot be read is reported "Cannot load template from file %s" (code 1) at
// loading.
void set_stop_words_crf_config(crf_config* c, const char* text);
// Turns letter patterns in the sentiment rule generator on (n not 0) or off (0) in the
// configuration c: with it on and the language English, a single word also gives a pattern of its
// letters with repeats squeezed ("good" gives g+o+d+).
void set_letter_patterns_crf_config(crf_config* c, uint32_t n);
// Sets the path of the negation word list (one word a line) that the sentiment rule generator loads
// from the configuration c to a copy of text (null or "" loads none). A list that cannot be read is
// reported "Cannot load template from file %s" (code 1) at loading.
void set_negations_crf_config(crf_config* c, const char* text);
// Sets the path of the degree word list (one word a line) that the sentiment rule generator loads
// from the configuration c to a copy of text (null or "" loads none). A list that cannot be read is
// reported "Cannot load template from file %s" (code 1) at loading.
void set_degrees_crf_config(crf_config* c, const char* text);

// Trains a model from the configuration's template and training files and
// saves it to its model path. "lbfgs" and "sgd" choose the optimizer; another
// name warns "Wrong algorithm name %s,use 'lbfgs' as default\n" and trains
// with the default L-BFGS settings (checkpointing every iteration). 1 when a
// model was saved; 0 after "Unable to open %s." (a file that cannot be
// opened) or "%s: no training sequences\n" (code 0), or when the model could
// not be saved. An optimizer that ends with an error status is reported as
// "Training ended with status %d\n" (code 1) and its last accepted weights
// are saved all the same.
int32_t train_crf_config(const crf_config* c);
