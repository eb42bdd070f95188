// concepts_result: the results of one concept extraction call, read by result
// number. Entries below nb_matches are the matches of the extraction results
// table; entry nb_matches + k is relation result k. order maps result number i
// to its entry. A result of a tagger-based concept set holds the tagger's noun
// phrases instead, numbered as the tagger numbers them.
//
// Shared object: nothing for another owner key; below a count of 2 every member
// and the record are freed; else the count drops. The accessors report
// nothing: out-of-range numbers read the arrays' zeros, and absent positions
// (100000000) make the position accessors return 0.
//
// The record is read by position from the front: the tagger results wrapper is
// its third word, so the shared length body reads it for the entry table.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct array_2d;
struct concepts;
struct concepts_workspace;
struct d_string;
struct d_strings;
struct float_array;
struct hash_long;
struct hash_string;
struct hntagger_results;
struct htagger_results;
struct int_array;
struct qx_results;
struct token_list;

struct concepts_result {
  uint32_t ref_count;
  uint32_t owner;
  hntagger_results* tagger_results;          // tagger-based sets only
  htagger_results* tagger_results_wrapper;   // with tagger_results
  qx_results* qx;
  uint32_t nb_results;
  uint32_t nb_matches;
  int_array* order;                          // result number -> entry
  int32_t by_relevancy;
  uint32_t pad0;
  hash_string* frequencies;
  uint32_t nb_relations;
  uint32_t pad1;
  int_array* relation_concepts;
  int_array* relation_nb_args;
  int_array* relation_lengths;
  array_2d* relation_args;                   // relation, position -> argument
  uint32_t nb_args;
  uint32_t pad2;
  int_array* arg_word_spans;
  int_array* arg_byte_spans;
  int_array* relation_word_spans;
  int_array* relation_byte_spans;
  int_array* arg_info_offsets;
  d_string* arg_infos;
  int_array* arg_terms;
  int32_t remapped;
  uint32_t pad3;
  int_array* remapped_spans;                 // by result number
  int_array* remapped_overlapped_spans;
  uint32_t nb_overlapped;
  uint32_t pad4;
  int_array* overlapped_entries;
  int_array* overlapped_winners;
  float_array* scores;                       // by entry
  int_array* relevant;                       // by entry
  int32_t has_info_overrides;
  uint32_t pad5;
  int_array* info_override_index;            // entry -> override number or 100000000
  d_strings* info_overrides;
  d_string* replaced_text;
  d_strings* replaced_texts;                 // by entry
};
static_assert(sizeof(concepts_result) == 272);
static_assert(offsetof(concepts_result, tagger_results) == 8);
static_assert(offsetof(concepts_result, tagger_results_wrapper) == 16);
static_assert(offsetof(concepts_result, qx) == 24);
static_assert(offsetof(concepts_result, nb_results) == 32);
static_assert(offsetof(concepts_result, order) == 40);
static_assert(offsetof(concepts_result, frequencies) == 56);
static_assert(offsetof(concepts_result, relation_args) == 96);
static_assert(offsetof(concepts_result, remapped) == 168);
static_assert(offsetof(concepts_result, scores) == 216);
static_assert(offsetof(concepts_result, replaced_texts) == 264);

// An empty result, with tagger results when set has an HN tagger; null when no memory.
concepts_result* new_concepts_result(concepts* set);
// Releases the result: nothing for another owner; a count of 2 or more drops by one; else it is freed.
void free_concepts_result(concepts_result* result, uint32_t owner);

// The number of results.
uint32_t get_nb_results_concepts_result(concepts_result* result);
// The leaf names of result i's concepts, NUL-separated; their number.
uint32_t get_type_concepts_result(d_string* out, uint32_t i, concepts* set, concepts_result* result);
// The full names of result i's concepts, NUL-separated, into out (a relation
// without full name gives its leaf name); their number.
uint32_t get_full_type_concepts_result(d_string* out, uint32_t i, concepts* set, concepts_result* result);
// The matched text; 0 (out empty) for a relation ending before its start, else 1.
int32_t get_string_concepts_result(d_string* out, uint32_t i, concepts_result* result);
// The info (an override when there is one); always 1.
int32_t get_info_concepts_result(d_string* out, uint32_t i, concepts_result* result);
// Byte span (end inclusive); 0 when either end is absent.
int32_t get_position_concepts_result(uint32_t* start, uint32_t* end, uint32_t i, concepts_result* result);
// Word span; 0 when either end is absent.
int32_t get_word_position_concepts_result(uint32_t* first, uint32_t* last, uint32_t i, concepts_result* result);
// Score of result i; 0 at or beyond nb_results.
float get_relevancy_concepts_result(uint32_t i, concepts_result* result);
// 1 at or beyond nb_results.
int32_t is_relevant_concepts_result(uint32_t i, concepts_result* result);
// Non-zero when the results are in relevancy order.
int32_t get_by_relevancy_concepts_result(concepts_result* result);
// How often the concept key was found.
uint32_t get_frequency_concepts_result(const char* key, concepts_result* result);
// Non-zero when result i is a relation of the set.
int32_t is_relation_concepts_result(uint32_t i, concepts* set, concepts_workspace* workspace, concepts_result* result);
// Argument names and values of a relation match, NUL-separated; their number.
uint32_t get_relation_args_concepts_result(d_string* concept_names, d_string* arg_names, d_string* arg_values,
                                           uint32_t i, concepts* set, concepts_workspace* workspace,
                                           concepts_result* result);
uint32_t get_nb_overlapped_concepts_result(concepts_result* result);
int32_t get_overlapped_position_concepts_result(uint32_t* start, uint32_t* end, uint32_t k, concepts_result* result);
// Token k's tag and canonical form; 0 when the table has no such token.
int32_t get_token_analysis_concepts_result(d_string* tag, d_string* canonical, uint32_t k, concepts_result* result);
htagger_results* get_tagger_results_concepts_result(concepts_result* result);
token_list* get_tokens_concepts_result(concepts_result* result);
// replaced_text when not empty, else null.
const char* get_replaced_text_concepts_result(concepts_result* result);
const char* get_replaced_text_of_concepts_result(concepts_result* result, uint32_t i);
// The text form: "NB_RESULT=%d" and one line per result.
void get_text_concepts_result(d_string* out, concepts* set, concepts_workspace* workspace, concepts_result* result);

// Attribute of result i's concept in one of the set's ten tables; null when absent.
const char* get_description_concepts_result(uint32_t i, concepts* set, concepts_result* result);
const char* get_unique_id_concepts_result(uint32_t i, concepts* set, concepts_result* result);
const char* get_comments_concepts_result(uint32_t i, concepts* set, concepts_result* result);
const char* get_related_links_concepts_result(uint32_t i, concepts* set, concepts_result* result);
const char* get_author_concepts_result(uint32_t i, concepts* set, concepts_result* result);
const char* get_creation_date_concepts_result(uint32_t i, concepts* set, concepts_result* result);
const char* get_modification_date_concepts_result(uint32_t i, concepts* set, concepts_result* result);
const char* get_rule_status_concepts_result(uint32_t i, concepts* set, concepts_result* result);
const char* get_query_concepts_result(uint32_t i, concepts* set, concepts_result* result);
const char* get_thesaurus_concepts_result(uint32_t i, concepts* set, concepts_result* result);

// For the run: stores, for each result starting at a replacement's start,
// that replacement's text (positions: replacement start -> its number).
void set_replaced_texts_concepts_result(concepts_result* result, concepts* set, hash_long* positions,
                                        d_strings* replaced_texts);
// For selection and the accessors: the leaf (or, with full set, full) names of
// match entry's concepts, NUL-separated; their number (0, out empty, for none).
uint32_t get_match_types_concepts_result(d_string* out, uint32_t entry, concepts* set, concepts_result* result,
                                         uint32_t full);
