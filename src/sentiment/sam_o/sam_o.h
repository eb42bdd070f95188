// sam_o: the sentiment model object the host holds. It names the kind of
// model inside it and carries twelve operation slots that dispatch on that
// kind: statistical (sam_stat), rule-based (sam_rule), hybrid (sam_hybrid)
// or linked hybrid (sam_hybrid_link). Operations return 0 when they did
// their work and 1 when they did nothing (no model, unknown kind, a file that
// cannot be read or written); a build that fails inside its builder returns 1
// too and leaves no model (a hybrid keeps the part that was made).
//
// Sentiment model file (little-endian): u32 87346579, u32 1, the model kind
// as written (a linked hybrid as a hybrid), the model's stored form. Older
// files begin with u32 87346578 and have no version word. The embedded form
// of write_sam_o and read_sam_o is the kind and the model's form.
//
// Load and read build the new model first and replace (and release) the old
// one only when it read completely; a save writes a temporary file beside the
// destination and renames it over it only when every writer succeeded.
//
// A loaded or built object may be analysed by many threads at once, each with
// its own result, summary, options, settings, workspace, rule context and
// match state. Load, read, build and release must not run while it is in use.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct li_context;
struct li_match_state;
struct sam_doc_set;
struct sam_options;
struct sam_result;
struct sam_result_list;
struct sam_settings;
struct sam_summary;
struct sam_workspace;

enum : uint32_t {
  SAM_KIND_STATISTICAL = 890734590,
  SAM_KIND_RULE_BASED = 78346587,
  SAM_KIND_HYBRID = 8236487,
  SAM_KIND_LINKED_HYBRID = 8236784,
};
constexpr uint32_t SAM_FILE_TAG = 87346579;
// The oldest files' tag, followed directly by the model kind.
constexpr uint32_t SAM_FILE_OLD_TAG = 87346578;

struct sam_o {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t kind;
  void* model;
  int32_t (*load)(sam_o* object, const char* path);
  int32_t (*save)(sam_o* object, const char* path);
  int32_t (*read)(sam_o* object, FILE* stream);
  void (*release)(sam_o* object, uint32_t owner);
  int32_t (*write)(sam_o* object, FILE* stream);
  int32_t (*report_rule_precision)(sam_o* object, FILE* output, const char* positive_list,
                                   const char* negative_list);
  int32_t (*add_stop_word)(sam_o* object, const char* word);
  int32_t (*build)(sam_o* object, const char* project_path, const char* config_path);
  int32_t (*analyze)(sam_o* object, sam_result* result, sam_summary* summary, const char* text,
                     sam_options* options);
  int32_t (*analyze_with_work)(sam_o* object, sam_result* result, sam_summary* summary, const char* text,
                               sam_options* options, sam_settings* settings, sam_workspace* workspace,
                               li_context* context, li_match_state* state);
  int32_t (*analyze_files)(sam_o* object, sam_result_list* results, sam_summary* summary,
                           const char* const* names, uint32_t count, sam_options* options);
  int32_t (*product_features)(sam_o* object, d_string* out);
};
static_assert(offsetof(sam_o, ref_count) == 0);
static_assert(offsetof(sam_o, owner) == 4);
static_assert(offsetof(sam_o, kind) == 8);
static_assert(offsetof(sam_o, model) == 16);
static_assert(offsetof(sam_o, load) == 24);
static_assert(offsetof(sam_o, save) == 32);
static_assert(offsetof(sam_o, read) == 40);
static_assert(offsetof(sam_o, release) == 48);
static_assert(offsetof(sam_o, write) == 56);
static_assert(offsetof(sam_o, report_rule_precision) == 64);
static_assert(offsetof(sam_o, add_stop_word) == 72);
static_assert(offsetof(sam_o, build) == 80);
static_assert(offsetof(sam_o, analyze) == 88);
static_assert(offsetof(sam_o, analyze_with_work) == 96);
static_assert(offsetof(sam_o, analyze_files) == 104);
static_assert(offsetof(sam_o, product_features) == 112);
static_assert(sizeof(sam_o) == 120);

// ---- creation (count 0, owner 0; null when no memory)

// A new sentiment object of the hybrid kind holding an empty hybrid model
// (neither its rule-based nor its statistical part), count and owner 0, to be
// filled by load_sam_o or build_sam_o; release it with release_sam_o(object, 0).
// Null when no memory.
sam_o* new_hybrid_sam_o(void);
// A new sentiment object of the statistical kind holding an empty statistical
// model (every value 0), count and owner 0, to be filled by load_sam_o or
// build_sam_o; release it with release_sam_o(object, 0). Null when no memory.
sam_o* new_stat_sam_o(void);
// A new sentiment object of the rule-based kind holding an empty rule-based
// model (no rules), count and owner 0, to be filled by load_sam_o or
// build_sam_o; release it with release_sam_o(object, 0). Null when no memory.
sam_o* new_rule_sam_o(void);
// A linked hybrid of the models of a rule-based and a statistical object
// (which keep them); null for any other pair.
sam_o* link_sam_o(sam_o* rule_object, sam_o* stat_object);
// A new blank sentiment object: every field zero, so it has no kind, no model and no
// operations (analysing with it does nothing). Release it with release_sam_o(object, 0).
// Null when no memory.
sam_o* new_blank_sam_o(void);
// New sentiment object whose model is built from the arguments. Selector 0: a
// rule-based model from the project, its rule file and resources (arguments 2
// to 13, project_path to ignore_fields). Selector 1: a statistical model
// trained from the three class directories, report, log, data and stop-word
// paths (arguments 14 to 23), with the tokenizer, sentence tokenizer, H tagger,
// universal tagger and concepts paths (arguments 4, 5, 6, 7 and 9) as its
// resources, and mode, share and threshold (arguments 24 to 26). Any other
// selector: a hybrid of both, built from all the arguments. The object has no
// model when the build failed (has_model_sam_o tells).
// Null when no memory.
sam_o* new_built_sam_o(int32_t selector, const char* project_path, const char* rule_file_path,
                       const char* tokenizer_path, const char* sentence_tokenizer_path, const char* htagger_path,
                       const char* uhtagger_path, const char* case_mapping_path, const char* concepts_path,
                       const char* qlp_package_path, const char* qlp_context_path, const char* default_fields,
                       const char* ignore_fields, const char* positive_dir, const char* negative_dir,
                       const char* neutral_dir, const char* report_path, const char* log_path, const char* data1,
                       const char* data2, const char* data3, const char* constant_stopwords,
                       const char* runtime_stopwords, uint32_t mode, float share, float threshold);

// ---- queries

// 1 when object holds a model record (a new object's empty one counts), 0 for
// a null object or one whose last build or load failed and left it without a
// model; analysing then does nothing.
int32_t has_model_sam_o(sam_o* object);
// 1 when the sentiment object is of the statistical or hybrid kind (a linked hybrid counts
// as not); 0 for other kinds and for null.
int32_t is_statistical_sam_o(sam_o* object);

// ---- dispatchers: each calls the object's slot; 1 when the slot is empty

// Loads the sentiment model file at path into the object through its load slot:
// 0 when loaded (the old model then released); 1 when the slot is empty, for no
// path, a file that does not open or carries another tag, a version other than 1
// ("Unknown version of sam object", code 0), an unknown kind or a model its
// reader refuses (the object then unchanged).
int32_t load_sam_o(sam_o* object, const char* path);
// Saves the object's model as a sentiment model file at path through its save
// slot (a temporary file renamed over path when complete): 0 when saved; 1,
// any existing file untouched, when the slot is empty, for no path, a file that
// cannot be made, no model, or a model its writer refuses.
int32_t save_sam_o(sam_o* object, const char* path);
// Reads an embedded model (its kind word, then its form) from stream into the
// object through its read slot: 0 when read (the old model then released); 1
// when the slot is empty, for an unknown kind or a model its reader refuses.
int32_t read_sam_o(sam_o* object, FILE* stream);
// Releases the object through its release slot, or, without one: nothing for
// another owner (or null); at a count less than 2 releases the model by kind
// (a linked hybrid only its link record) and frees the object; else lowers the count.
void release_sam_o(sam_o* object, uint32_t owner);
// Writes the object's model in its embedded form (kind word, then the model's
// form) on stream through its write slot: 0 when written; 1 when the slot is
// empty, for an unknown kind or no model (nothing written) or when the model's
// writer refuses it.
int32_t write_sam_o(sam_o* object, FILE* stream);
// Writes the rule precision report of a rule-based model over the positive and
// negative document lists to output (standard output when null) through the
// object's slot: 0 when written; 1 when the slot is empty or for another kind.
int32_t report_rule_precision_sam_o(sam_o* object, FILE* output, const char* positive_list,
                                    const char* negative_list);
// Adds a run-time stop word to the statistical model or statistical part
// through the object's slot: 0 when added; 1 when the slot is empty, for
// another kind or no model.
int32_t add_stop_word_sam_o(sam_o* object, const char* word);
// Releases the model and builds a new one through the object's build slot:
// statistical from a configuration alone, rule-based from a project alone,
// hybrid from both. 0 when the model was made whole; 1 when the slot is empty
// or the builder failed (no model, or a hybrid missing a part, which it keeps),
// the builders having reported why.
int32_t build_sam_o(sam_o* object, const char* project_path, const char* config_path);
// Analyses text into result (and summary) through the object's analyze slot,
// with settings and a workspace of the call's own; a threshold not strictly
// between 0 and 1 becomes 0.5, in options too. 0 when the text was analyzed; 1
// when the slot is empty or there is no model.
int32_t analyze_sam_o(sam_o* object, sam_result* result, sam_summary* summary, const char* text,
                      sam_options* options);
// Analyses text into result (and summary) through the object's slot with the
// caller's settings and workspace (null ones: the call's own), rule context and
// match state; only a threshold under 0 or over 1 becomes 0.5. 0 when the text
// was analyzed; 1 when the slot is empty or there is no model.
int32_t analyze_with_work_sam_o(sam_o* object, sam_result* result, sam_summary* summary, const char* text,
                                sam_options* options, sam_settings* settings, sam_workspace* workspace,
                                li_context* context, li_match_state* state);
// Analyses each of the count files of names into a new result stored at its
// index in results, through the object's slot; a file that cannot be opened
// (reported) or is empty leaves its entry none. 1 when the slot is empty.
int32_t analyze_files_sam_o(sam_o* object, sam_result_list* results, sam_summary* summary,
                            const char* const* names, uint32_t count, sam_options* options);
// Releases state against the compiled rules of a rule-based object or of a
// hybrid's rule-based part (a hybrid without one: against no rules); nothing
// for a statistical object or an object without a model.
void free_match_state_sam_o(li_match_state* state, sam_o* object, uint32_t owner);
// Analyses every test document of set (rule contribution w, threshold 0.5)
// and stores the overall, positive, negative and neutral accuracies there
// (each 0 when nothing of its kind was right); returns the overall one.
float evaluate_sam_doc_set(sam_doc_set* set, float rule_contribution, sam_o* object);

// ---- the operations behind the slots

// 1, the object unchanged, after a report naming the path (code 0): no path, a
// file that does not open, is empty or carries another tag, version other than
// 1 ("Unknown version of sam object"), an unknown kind, or a model its reader
// refuses ("Sentiment model PATH ends early: the file is truncated" when the
// file stops short, beside the reader's own report). 0 otherwise.
int32_t load_sam(sam_o* object, const char* path);
// 1, any existing file untouched, for no path, a file that cannot be made, no
// model, or a model its writer refuses; an unknown kind writes the header
// words alone. 0 otherwise.
int32_t save_sam(sam_o* object, const char* path);
// As load, from the kind word of an embedded form; a stream that stops short
// is reported as ending early.
int32_t read_sam(sam_o* object, FILE* stream);
// 1 for an unknown kind or no model (nothing written) and when the model's
// writer refuses it; 0 otherwise.
int32_t write_sam(sam_o* object, FILE* stream);
// Nothing for another owner (or null); at a count below 2 releases the model
// by kind (a linked hybrid only its link record) and frees the object; else
// lowers the count.
void free_sam(sam_o* object, uint32_t owner);
// The rule precision report of a rule-based model (standard output when
// output is null); 1 for another kind.
int32_t report_rule_precision_sam(sam_o* object, FILE* output, const char* positive_list, const char* negative_list);
// Adds a run-time stop word to the statistical model or statistical part; 1
// for another kind or no model.
int32_t add_stop_word_sam(sam_o* object, const char* word);
// Releases the model and builds a new one: statistical from a configuration
// alone, rule-based from a project alone, hybrid from both. 0 when the model
// was made whole; 1 when the builder failed (no model, or a hybrid missing a
// part, which it keeps), the builders having reported why. Neither file: kind
// 100000000, no model, 1.
int32_t build_sam(sam_o* object, const char* project_path, const char* config_path);
// Analyses text into result by kind with settings and a workspace of its own.
// A threshold not strictly between 0 and 1 becomes 0.5, in options too. An
// empty text or one that is not valid UTF-8 is refused: a warning (code 1),
// the result untouched, 1.
int32_t analyze_sam(sam_o* object, sam_result* result, sam_summary* summary, const char* text, sam_options* options);
// The same with the caller's settings and workspace (null ones: the call's
// own), rule context and match state; only a threshold below 0 or above 1
// becomes 0.5. Refuses the texts analyze_sam refuses.
int32_t analyze_with_work_sam(sam_o* object, sam_result* result, sam_summary* summary, const char* text,
                              sam_options* options, sam_settings* settings, sam_workspace* workspace,
                              li_context* context, li_match_state* state);
// Analyses file i of names into a new result stored at index i of results;
// a file that cannot be opened (reported), is empty, or is not valid UTF-8
// (reported, with its name) leaves its entry none.
int32_t analyze_files_sam(sam_o* object, sam_result_list* results, sam_summary* summary, const char* const* names,
                          uint32_t count, sam_options* options);
// Sets out to the products-and-features XML of the rule-based model or part,
// or "<product_features />\n" for a statistical object. 0.
int32_t write_product_features_sam(sam_o* object, d_string* out);
