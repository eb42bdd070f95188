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

// Returns the number of results the last extract_concepts kept in result
// (result numbers run from 0 to that count less one); for a tagger-based
// concept set, the number of noun phrases. A null result is refused with
// "get_nb_results_concepts_result: no concepts result given" (code 0) and gives
// 0.
uint32_t get_nb_results_concepts_result(concepts_result* result);
// Empties out and stores in it the leaf names of the concepts of result i (from
// 0) of the concept set set, separated by NUL bytes (out's length leaves out
// the last NUL); returns how many. A relation result gives its one name, a
// tagger-based set "NP". Returns 0 when no name is known. out must not be null.
// A null result is refused with "get_type_concepts_result: no concepts result
// given", an i at or past the result count with "get_type_concepts_result:
// result %u asked of %u results" (code 0); either gives 0 (out empty).
uint32_t get_type_concepts_result(d_string* out, uint32_t i, concepts* set, concepts_result* result);
// The full names of result i's concepts, NUL-separated, into out (a relation
// without full name gives its leaf name); their number. A null result is
// refused with "get_full_type_concepts_result: no concepts result given", an i
// at or past the result count with "get_full_type_concepts_result: result %u
// asked of %u results" (code 0); either gives 0 (out empty).
uint32_t get_full_type_concepts_result(d_string* out, uint32_t i, concepts* set, concepts_result* result);
// The matched text; 0 (out empty) for a relation ending before its start, else
// 1. A null result is refused with "get_string_concepts_result: no concepts
// result given", an i at or past the result count with
// "get_string_concepts_result: result %u asked of %u results" (code 0); either
// gives 0 (out empty).
int32_t get_string_concepts_result(d_string* out, uint32_t i, concepts_result* result);
// Empties out and stores in it the info text of result i (from 0): the one a
// rule set for that match, else the info of the matched pattern; empty for a
// relation result or a tagger-based set. Returns 1. out must not be
// null. A null result is refused with "get_info_concepts_result: no concepts
// result given", an i at or past the result count with
// "get_info_concepts_result: result %u asked of %u results" (code 0); either
// gives 0 (out empty).
int32_t get_info_concepts_result(d_string* out, uint32_t i, concepts_result* result);
// Writes to *start and *end the byte offsets, in the text given to
// extract_concepts, of the first and last byte (inclusive) of result i (from
// 0). Returns 1, or 0 when either end is absent (written as 100000000). A
// tagger-based set's phrase without offsets gives 0 and 0 and returns 1. start
// and end must not be null. A null result is refused with
// "get_position_concepts_result: no concepts result given", an i at or past the
// result count with "get_position_concepts_result: result %u asked of %u
// results" (code 0); either gives 0 (nothing written).
int32_t get_position_concepts_result(uint32_t* start, uint32_t* end, uint32_t i, concepts_result* result);
// Writes to *first and *last the indexes of the first and last token
// (inclusive) of result i (from 0). Returns 1, or 0 when either end is absent
// (written as 100000000); a tagger-based set's phrase without a span gives 0
// and 0 and returns 1. first and last must not be null. A null result is
// refused with "get_word_position_concepts_result: no concepts result given",
// an i at or past the result count with "get_word_position_concepts_result:
// result %u asked of %u results" (code 0); either gives 0 (nothing written).
int32_t get_word_position_concepts_result(uint32_t* first, uint32_t* last, uint32_t i, concepts_result* result);
// Returns the relevancy score of result i (from 0), computed when the context
// asked for relevancies; 0 when none was computed. A null result is refused
// with "get_relevancy_concepts_result: no concepts result given", an i at or
// past the result count with "get_relevancy_concepts_result: result %u asked of
// %u results" (code 0); either gives 0.
float get_relevancy_concepts_result(uint32_t i, concepts_result* result);
// Returns 1 when result i (from 0) reached its concept's relevancy threshold
// (or no relevancy was computed), else 0. A null result is refused with
// "is_relevant_concepts_result: no concepts result given", an i at or past the
// result count with "is_relevant_concepts_result: result %u asked of %u
// results" (code 0); either gives 0.
int32_t is_relevant_concepts_result(uint32_t i, concepts_result* result);
// Returns non-zero when the results of the last extraction are sorted by
// relevancy (the context asked for it), 0 when they are in text order. A null
// result is refused with "get_by_relevancy_concepts_result: no concepts result
// given" (code 0) and gives 0.
int32_t get_by_relevancy_concepts_result(concepts_result* result);
// Returns how many results of the last extraction share the frequency key key:
// a result's info text (its matched text when the info is empty) followed by
// its leaf concept name, or its matched text alone for a tagger-based set.
// Counted only when the context asked for relevancies; 0 for an unknown key. 0
// for a null key. A null result is refused with "get_frequency_concepts_result:
// no concepts result given" (code 0) and gives 0.
uint32_t get_frequency_concepts_result(const char* key, concepts_result* result);
// Returns 1 when result i (from 0) is a match of one of set's relation concepts
// (its arguments read with get_relation_args_concepts_result), else 0; 0 also
// for a null set or a tagger-based set. workspace is not used. A null result is
// refused with "is_relation_concepts_result: no concepts result given", an i at
// or past the result count with "is_relation_concepts_result: result %u asked
// of %u results" (code 0); either gives 0.
int32_t is_relation_concepts_result(uint32_t i, concepts* set, concepts_workspace* workspace, concepts_result* result);
// For result i (from 0) that matches a relation concept of set: empties the
// three strings, then stores the result's concept names in concept_names, and
// the name and value of each argument found in the match in arg_names and
// arg_values, each entry ending with a NUL byte, names and values paired.
// Returns the number of arguments; 0 (strings empty) for a result that is not a
// relation, a null set or a tagger-based set. workspace is not used. No string
// may be null. A null result is refused with
// "get_relation_args_concepts_result: no concepts result given", an i at or
// past the result count with "get_relation_args_concepts_result: result %u
// asked of %u results" (code 0); either gives 0 (strings empty).
uint32_t get_relation_args_concepts_result(d_string* concept_names, d_string* arg_names, d_string* arg_values,
                                           uint32_t i, concepts* set, concepts_workspace* workspace,
                                           concepts_result* result);
// Returns the number of matches the last extraction kept apart as overlapped
// (for the concepts whose overlapped matches the context keeps); their spans
// come from get_overlapped_position_concepts_result. 0 for a tagger-based set.
// A null result is refused with "get_nb_overlapped_concepts_result: no concepts
// result given" (code 0) and gives 0.
uint32_t get_nb_overlapped_concepts_result(concepts_result* result);
// Writes to *start and *end the byte offsets of the first and last byte
// (inclusive) of overlapped match k (from 0). Returns 1, or 0 when either end
// is absent (100000000) and for a tagger-based set (0 and 0 written). start and
// end must not be null. A null result is refused with
// "get_overlapped_position_concepts_result: no concepts result given", a k at
// or past the overlapped count with "get_overlapped_position_concepts_result:
// overlapped match %u asked of %u" (code 0); either gives 0 (nothing written).
int32_t get_overlapped_position_concepts_result(uint32_t* start, uint32_t* end, uint32_t k, concepts_result* result);
// Token k's tag and canonical form; 0 when the table has no such token. A null
// result is refused with "get_token_analysis_concepts_result: no concepts
// result given" (code 0) and gives 0.
int32_t get_token_analysis_concepts_result(d_string* tag, d_string* canonical, uint32_t k, concepts_result* result);
// Returns the tagger results held by result when the concept set is
// tagger-based (words, tags and spans of the last text, read with the htagger
// results operations), else null. They stay owned by result: do not free them.
// A null result is refused with "get_tagger_results_concepts_result: no
// concepts result given" (code 0) and gives null.
htagger_results* get_tagger_results_concepts_result(concepts_result* result);
// Returns the token list of the last extraction (the analysed text's tokens,
// with their byte spans), still owned by result: do not free it. A null result
// is refused with "get_tokens_concepts_result: no concepts result given" (code
// 0) and gives null.
token_list* get_tokens_concepts_result(concepts_result* result);
// Returns the text the last extraction analysed after the concept set's
// synonym replacements, owned by result (valid until the next extraction);
// null when no replacement was made, the set has no synonyms, or result is
// null.
const char* get_replaced_text_concepts_result(concepts_result* result);
// Returns the replacement text the synonym matcher put at the start of result i
// (from 0), owned by result (valid until the next extraction); null when result
// i starts at no replacement. A null result is refused with
// "get_replaced_text_of_concepts_result: no concepts result given", an i at or
// past the result count with "get_replaced_text_of_concepts_result: result %u
// asked of %u results" (code 0); either gives null.
const char* get_replaced_text_of_concepts_result(concepts_result* result, uint32_t i);
// Empties out and writes in it the text form of every result: "NB_RESULT=%d",
// then per result a line feed, "STRING=text^TYPE=names^INFO=info",
// "^START=%d^END=%d" and "^IS_RELATION=%d" run together (INFO "NULL" when
// empty; line breaks and tabs in texts become spaces), and for a relation
// "^NB_ARGS=%d" and "^name=value" per argument. workspace is not used; set may
// be null (types then empty). out and A null result is refused with
// "get_text_concepts_result: no concepts result given" (code 0) and gives
// nothing (out empty).
void get_text_concepts_result(d_string* out, concepts* set, concepts_workspace* workspace, concepts_result* result);

// Returns the description attribute of the concept of result i (from 0), as the
// concept set's description table holds it (owned by set); null when set has no
// such table or entry, for a tagger-based set, or a null set. A null result is
// refused with "get_description_concepts_result: no concepts result given", an
// i at or past the result count with "get_description_concepts_result: result
// %u asked of %u results" (code 0); either gives null.
const char* get_description_concepts_result(uint32_t i, concepts* set, concepts_result* result);
// Returns the unique-id attribute of the concept of result i (from 0), as the
// concept set's unique-id table holds it (owned by set); null when set has no
// such table or entry, for a tagger-based set, or a null set. A null result is
// refused with "get_unique_id_concepts_result: no concepts result given", an i
// at or past the result count with "get_unique_id_concepts_result: result %u
// asked of %u results" (code 0); either gives null.
const char* get_unique_id_concepts_result(uint32_t i, concepts* set, concepts_result* result);
// Returns the comments attribute of the concept of result i (from 0), as the
// concept set's comments table holds it (owned by set); null when set has no
// such table or entry, for a tagger-based set, or a null set. A null result is
// refused with "get_comments_concepts_result: no concepts result given", an i
// at or past the result count with "get_comments_concepts_result: result %u
// asked of %u results" (code 0); either gives null.
const char* get_comments_concepts_result(uint32_t i, concepts* set, concepts_result* result);
// Returns the related-links attribute of the concept of result i (from 0), as
// the concept set's related-links table holds it (owned by set); null when set
// has no such table or entry, for a tagger-based set, or a null set. A null
// result is refused with "get_related_links_concepts_result: no concepts result
// given", an i at or past the result count with
// "get_related_links_concepts_result: result %u asked of %u results" (code 0);
// either gives null.
const char* get_related_links_concepts_result(uint32_t i, concepts* set, concepts_result* result);
// Returns the author attribute of the concept of result i (from 0), as the
// concept set's author table holds it (owned by set); null when set has no such
// table or entry, for a tagger-based set, or a null set. A null result is
// refused with "get_author_concepts_result: no concepts result given", an i at
// or past the result count with "get_author_concepts_result: result %u asked of
// %u results" (code 0); either gives null.
const char* get_author_concepts_result(uint32_t i, concepts* set, concepts_result* result);
// Returns the creation-date attribute of the concept of result i (from 0), as
// the concept set's creation-date table holds it (owned by set); null when set
// has no such table or entry, for a tagger-based set, or a null set. A null
// result is refused with "get_creation_date_concepts_result: no concepts result
// given", an i at or past the result count with
// "get_creation_date_concepts_result: result %u asked of %u results" (code 0);
// either gives null.
const char* get_creation_date_concepts_result(uint32_t i, concepts* set, concepts_result* result);
// Returns the modification-date attribute of the concept of result i (from 0),
// as the concept set's modification-date table holds it (owned by set); null
// when set has no such table or entry, for a tagger-based set, or a null set. A
// null result is refused with "get_modification_date_concepts_result: no
// concepts result given", an i at or past the result count with
// "get_modification_date_concepts_result: result %u asked of %u results" (code
// 0); either gives null.
const char* get_modification_date_concepts_result(uint32_t i, concepts* set, concepts_result* result);
// Returns the rule-status attribute of the concept of result i (from 0), as the
// concept set's rule-status table holds it (owned by set); null when set has no
// such table or entry, for a tagger-based set, or a null set. A null result is
// refused with "get_rule_status_concepts_result: no concepts result given", an
// i at or past the result count with "get_rule_status_concepts_result: result
// %u asked of %u results" (code 0); either gives null.
const char* get_rule_status_concepts_result(uint32_t i, concepts* set, concepts_result* result);
// Returns the query attribute of the concept of result i (from 0), as the
// concept set's query table holds it (owned by set); null when set has no such
// table or entry, for a tagger-based set, or a null set. A null result is
// refused with "get_query_concepts_result: no concepts result given", an i at
// or past the result count with "get_query_concepts_result: result %u asked of
// %u results" (code 0); either gives null.
const char* get_query_concepts_result(uint32_t i, concepts* set, concepts_result* result);
// Returns the thesaurus attribute of the concept of result i (from 0), as the
// concept set's thesaurus table holds it (owned by set); null when set has no
// such table or entry, for a tagger-based set, or a null set. A null result is
// refused with "get_thesaurus_concepts_result: no concepts result given", an i
// at or past the result count with "get_thesaurus_concepts_result: result %u
// asked of %u results" (code 0); either gives null.
const char* get_thesaurus_concepts_result(uint32_t i, concepts* set, concepts_result* result);

// For the run: stores, for each result starting at a replacement's start,
// that replacement's text (positions: replacement start -> its number).
void set_replaced_texts_concepts_result(concepts_result* result, concepts* set, hash_long* positions,
                                        d_strings* replaced_texts);
// For selection and the accessors: the leaf (or, with full set, full) names of
// match entry's concepts, NUL-separated; their number (0, out empty, for none).
uint32_t get_match_types_concepts_result(d_string* out, uint32_t entry, concepts* set, concepts_result* result,
                                         uint32_t full);
