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

// A new empty categorization result with its own rules match result, reference count 0 and
// owner key 0; release it with free_mcatobj_result. Null when no memory.
mcatobj_result* new_mcatobj_result(void);
// Releases a categorization result: nothing for null or another owner key; at
// a count less than 2 frees every column and the rules match result (with
// owner), else the count drops.
void free_mcatobj_result(mcatobj_result* result, uint32_t owner);
// Empties the rules match result held by the categorization result (no listed rule, no
// positions); the category columns stay until the next categorization rewrites them.
// Nothing for a null result.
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

// The category id (its rule number in the categorizer) of the entry at rank
// (0 is the best-ranked) of result; 100000000 when rank is not less than the
// number of entries the last categorize reported, or result is null.
int32_t get_id_mcatobj_result(uint32_t rank, mcatobj_result* result);
// The category name of the entry at rank (0 is the best-ranked) of result,
// owned by result and valid until its next categorize; null when rank is not
// less than the entry count, the name is empty or result is null.
const char* get_name_mcatobj_result(uint32_t rank, mcatobj_result* result);
// The description metadata text ("Description" in the categorizer) of the category at
// rank (0 is the best-ranked) of result, owned by result until its next
// categorize. Filled only by categorize_document_mcatobj; null after another
// categorize, for an empty text, a rank not less than the entry count or a
// null result.
const char* get_description_mcatobj_result(uint32_t rank, mcatobj_result* result);
// The unique id metadata text ("UniqueCategoryID" in the categorizer) of the category at
// rank (0 is the best-ranked) of result, owned by result until its next
// categorize. Filled only by categorize_document_mcatobj; null after another
// categorize, for an empty text, a rank not less than the entry count or a
// null result.
const char* get_unique_id_mcatobj_result(uint32_t rank, mcatobj_result* result);
// The comments metadata text ("Comments" in the categorizer) of the category at
// rank (0 is the best-ranked) of result, owned by result until its next
// categorize. Filled only by categorize_document_mcatobj; null after another
// categorize, for an empty text, a rank not less than the entry count or a
// null result.
const char* get_comments_mcatobj_result(uint32_t rank, mcatobj_result* result);
// The related links metadata text ("RelatedLinks" in the categorizer) of the category at
// rank (0 is the best-ranked) of result, owned by result until its next
// categorize. Filled only by categorize_document_mcatobj; null after another
// categorize, for an empty text, a rank not less than the entry count or a
// null result.
const char* get_related_links_mcatobj_result(uint32_t rank, mcatobj_result* result);
// The author metadata text ("Author" in the categorizer) of the category at
// rank (0 is the best-ranked) of result, owned by result until its next
// categorize. Filled only by categorize_document_mcatobj; null after another
// categorize, for an empty text, a rank not less than the entry count or a
// null result.
const char* get_author_mcatobj_result(uint32_t rank, mcatobj_result* result);
// The creation date metadata text ("CreationDate" in the categorizer) of the category at
// rank (0 is the best-ranked) of result, owned by result until its next
// categorize. Filled only by categorize_document_mcatobj; null after another
// categorize, for an empty text, a rank not less than the entry count or a
// null result.
const char* get_creation_date_mcatobj_result(uint32_t rank, mcatobj_result* result);
// The modification date metadata text ("ModificationDate" in the categorizer) of the category at
// rank (0 is the best-ranked) of result, owned by result until its next
// categorize. Filled only by categorize_document_mcatobj; null after another
// categorize, for an empty text, a rank not less than the entry count or a
// null result.
const char* get_modification_date_mcatobj_result(uint32_t rank, mcatobj_result* result);
// The rule status metadata text ("RuleStatus" in the categorizer) of the category at
// rank (0 is the best-ranked) of result, owned by result until its next
// categorize. Filled only by categorize_document_mcatobj; null after another
// categorize, for an empty text, a rank not less than the entry count or a
// null result.
const char* get_rule_status_mcatobj_result(uint32_t rank, mcatobj_result* result);
// The score of the category at rank (0 is the best-ranked) of result: the rule
// score, weighted by the categorizer's category weights when it has them; 0.0
// in mode 0 (boolean list), when rank is not less than the entry count or
// result is null.
float get_score_mcatobj_result(uint32_t rank, mcatobj_result* result);
// 0 when the category at rank (0 is the best-ranked) of result scored under
// its threshold (its own, else the context's default cutoff, else the
// categorizer's), 1 when it reached it or no threshold applies (mode 0, or a
// categorizer without thresholds); 1 also for a rank not less than the entry
// count or a null result.
int32_t get_accepted_mcatobj_result(uint32_t rank, mcatobj_result* result);

// ---- the entry's listed rule in the rules match result

// How many match positions were recorded for the category at rank (0 is the
// best-ranked) of result; positions are recorded only when the context asked
// for them. 0 for a rank not less than the entry count or a null result.
uint32_t get_nb_positions_mcatobj_result(mcatobj_result* result, uint32_t rank);
// Writes into *start and *end the first and last byte offset in the document
// text of match position k (from 0) of the category at rank. Both are 0 when
// rank or k is out of range or result is null. start and end must not be null.
void get_position_mcatobj_result(uint32_t* start, uint32_t* end, uint32_t rank, uint32_t k, mcatobj_result* result);
// How many distinct terms of its rule the category at rank matched (recorded
// only when the rules context records terms); 0 for a rank not less than the
// entry count or a null result.
uint32_t get_nb_term_indexes_mcatobj_result(mcatobj_result* result, uint32_t rank);
// The index in its rule of the k-th distinct term (from 0) that the category at rank
// matched (recorded only when the rules context records terms); -1 when rank or k is out
// of range, no term was recorded, or result is null.
int32_t get_term_index_mcatobj_result(mcatobj_result* result, uint32_t rank, uint32_t k);
// The replacement text that the rule set gives the term matched at position k
// of the category at rank, owned by result until its next categorize; null when
// that term has none, rank or k is out of range, or result is null.
const char* get_replaced_text_mcatobj_result(mcatobj_result* result, uint32_t rank, uint32_t k);
// The document text of result's last categorize as the categorizer's replacement
// matcher rewrote it (every match replaced by its info text, before the terms were
// matched), owned by result until its next categorize; null when the categorizer has
// no replacement matcher, nothing in that document was replaced, or result is null.
const char* get_rewritten_text_mcatobj_result(mcatobj_result* result);
// How many rules matched in result's last categorize, hidden categories and
// cut-off entries included (the listed rules, numbered from 0 in match order);
// 0 for a null result.
uint32_t get_nb_listed_mcatobj_result(mcatobj_result* result);
// The rules match result inside result (owned by it: never free it), which the
// mcat_result accessors read; null for a null result.
mcat_result* get_mcat_result_mcatobj_result(mcatobj_result* result);
// The rule number of listed rule j (from 0, in match order) of result's last
// categorize; 100000000 when j is not less than the listed count or result is
// null.
uint32_t get_listed_rule_mcatobj_result(mcatobj_result* result, uint32_t j);
// The unweighted rule score of listed rule j (from 0, in match order) of
// result's last categorize; 0.0 when j is not less than the listed count or
// result is null.
float get_listed_score_mcatobj_result(mcatobj_result* result, uint32_t j);
