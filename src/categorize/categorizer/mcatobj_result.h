// Categorization results and the categorize operations that fill them.
//
// A result holds one entry per reported category, stored by entry index (the
// order in which the entries were appended), and the ranking order; every
// accessor takes a rank and reads through order. Beyond the count: names and
// metadata null, id 100000000, score 0.0, accepted 1.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct float_array;
struct int_array;
struct mcat_result;
struct mcatobj;
struct mcatobj_context;
struct mcatobj_engine;
struct mcatobj_input;

struct mcatobj_result_column {
  int_array* offsets;                   // per entry: offset in text, or 100000000
  d_string* text;                       // NUL-terminated strings
};
static_assert(sizeof(mcatobj_result_column) == 16);

struct mcatobj_result {
  int32_t refcount;
  int32_t owner;
  uint32_t count;                       // entries reported, after ranking and filtering
  uint32_t pad0;
  int_array* ids;
  mcatobj_result_column names;
  // Description, UniqueCategoryID, Comments, RelatedLinks, Author,
  // CreationDate, ModificationDate, RuleStatus.
  mcatobj_result_column metadata[8];
  int_array* order;                     // order[rank] = entry index
  float_array* scores;
  int_array* accepted;
  int_array* match_indexes;             // listed rule of each entry
  mcat_result* rules;
};
static_assert(sizeof(mcatobj_result) == 208);
static_assert(offsetof(mcatobj_result, count) == 8);
static_assert(offsetof(mcatobj_result, ids) == 16);
static_assert(offsetof(mcatobj_result, names) == 24);
static_assert(offsetof(mcatobj_result, metadata) == 40);
static_assert(offsetof(mcatobj_result, order) == 168);
static_assert(offsetof(mcatobj_result, scores) == 176);
static_assert(offsetof(mcatobj_result, accepted) == 184);
static_assert(offsetof(mcatobj_result, match_indexes) == 192);
static_assert(offsetof(mcatobj_result, rules) == 200);

// ---- lifecycle

// An empty result with a new rules match result; null when no memory.
mcatobj_result* new_mcatobj_result(void);
// Releases a categorization result: nothing for null or another owner key; at
// a count less than 2 frees every column and the rules match result (with
// owner), else the count drops.
void free_mcatobj_result(mcatobj_result* result, uint32_t owner);
// Clears the rules match result; the columns are rewritten by the next categorize.
void clear_mcatobj_result(mcatobj_result* result);

// ---- categorize

// Runs the categorizer's rules over text and fills result: one entry per
// matched rule whose category is not hidden, scored from the weights, checked
// against the thresholds, ranked by score when the categorizer has weights.
// Metadata is left out. Returns the number of entries reported.
uint32_t categorize_mcatobj(mcatobj_result* result, const char* text, mcatobj* m, mcatobj_context* context,
                            mcatobj_engine* engine);
// The same for concept extraction (linked concepts matched without relations).
uint32_t categorize_for_concepts_mcatobj(mcatobj_result* result, const char* text, mcatobj* m,
                                         mcatobj_context* context, mcatobj_engine* engine);
// Categorizes a prepared input (its text and format set, with its metadata)
// with categorizer m into result, using the caller's context and engine; the
// number of categories found.
uint32_t categorize_document_mcatobj(mcatobj_result* result, mcatobj_input* input, mcatobj* m,
                                     mcatobj_context* context, mcatobj_engine* engine);
// Adds the named category to the context's requested rules: 1, or 0 (nothing
// added) for an unknown name. Either way the requested names are rewritten
// from the requested-rule list.
int32_t request_category_mcatobj_context(mcatobj_context* context, const char* name, mcatobj* m,
                                         mcatobj_engine* engine);

// ---- accessors (rank first, then the result)

// The category at a rank: its id, name and metadata texts (description, unique id, comments,
// related links, author, dates, rule status), its score and whether it was accepted (its score
// reached the threshold). Beyond the count: id 100000000, null texts, score 0.0, accepted 1.
int32_t get_id_mcatobj_result(uint32_t rank, mcatobj_result* result);
const char* get_name_mcatobj_result(uint32_t rank, mcatobj_result* result);
const char* get_description_mcatobj_result(uint32_t rank, mcatobj_result* result);
const char* get_unique_id_mcatobj_result(uint32_t rank, mcatobj_result* result);
const char* get_comments_mcatobj_result(uint32_t rank, mcatobj_result* result);
const char* get_related_links_mcatobj_result(uint32_t rank, mcatobj_result* result);
const char* get_author_mcatobj_result(uint32_t rank, mcatobj_result* result);
const char* get_creation_date_mcatobj_result(uint32_t rank, mcatobj_result* result);
const char* get_modification_date_mcatobj_result(uint32_t rank, mcatobj_result* result);
const char* get_rule_status_mcatobj_result(uint32_t rank, mcatobj_result* result);
float get_score_mcatobj_result(uint32_t rank, mcatobj_result* result);
int32_t get_accepted_mcatobj_result(uint32_t rank, mcatobj_result* result);

// ---- the entry's listed rule in the rules match result

// Positions of the entry's listed rule; 0 beyond.
uint32_t get_nb_positions_mcatobj_result(mcatobj_result* result, uint32_t rank);
// First and last byte of position k (both 0 beyond).
void get_position_mcatobj_result(uint32_t* start, uint32_t* end, uint32_t rank, uint32_t k, mcatobj_result* result);
// Distinct in-rule term indexes; 0 beyond.
uint32_t get_nb_term_indexes_mcatobj_result(mcatobj_result* result, uint32_t rank);
// Term index k; -1 beyond or when the rules match result has none.
int32_t get_term_index_mcatobj_result(mcatobj_result* result, uint32_t rank, uint32_t k);
// Replaced text of position k; null when none or beyond.
const char* get_replaced_text_mcatobj_result(mcatobj_result* result, uint32_t rank, uint32_t k);
// The rewritten document text; null when empty.
const char* get_rewritten_text_mcatobj_result(mcatobj_result* result);
uint32_t get_nb_listed_mcatobj_result(mcatobj_result* result);
mcat_result* get_mcat_result_mcatobj_result(mcatobj_result* result);
// Rule number of listed rule j; 100000000 beyond.
uint32_t get_listed_rule_mcatobj_result(mcatobj_result* result, uint32_t j);
float get_listed_score_mcatobj_result(mcatobj_result* result, uint32_t j);
