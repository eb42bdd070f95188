// mcat_result: the outcome of matching one document against a compiled rule
// set: the listed (matched) rules with their scores and, when asked for, the
// positions of each listed rule with byte and token spans, term metadata and
// texts. One result per caller, cleared before each document.
//
// Slots: in the listing without scores a rule's positions are recorded under
// its place in the rule list; in the scored listing under its matching order,
// and the driver then moves them to the listed place (spare copies, then
// swap_spares_mcat_result).
//
// Accessors return a fixed value beyond the counts instead of failing.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct int_array;
struct float_array;
struct array_2d;
struct hash_long;
struct d_string;
struct d_strings;
struct mcatrules;
struct mcatrules_context;
struct mcat_occurrences;

// The record, in its declared order (256 bytes). The third 32-bit word is the
// number of listed rules, read by a shared body.
struct mcat_result {
  uint32_t count;
  uint32_t owner;
  uint32_t nb_rules;                    // listed rules
  uint32_t pad0;
  int_array* rules;                     // 1000: rule number per listed rule
  float_array* scores;                  // 1000: score per listed rule
  uint32_t nb_spans;
  uint32_t pad1;
  int_array* byte_spans;                // 100: (first byte, last byte) pairs
  int_array* token_spans;               // 100: (first token, last token) pairs
  int_array* position_counts;           // 100: per slot
  array_2d* position_bytes;             // per slot: byte pairs
  array_2d* position_tokens;            // per slot: token pairs
  int_array* spare_counts;
  array_2d* spare_bytes;
  hash_long* rule_hash;                 // emptied per document by the document entries
  uint32_t matched_text_count;
  uint32_t pad2;
  d_string* matched_texts;              // joined by ","
  int_array* listed_rule_numbers;       // per listed rule: trailing number, else 100000000
  int_array* recorded_rule_numbers;     // per slot
  array_2d* listed_metadata;            // per listed rule and position
  array_2d* recorded_metadata;          // per slot and position
  array_2d* listed_text_offsets;
  array_2d* recorded_text_offsets;
  d_string* text_buffer;                // NUL-terminated metadata texts
  int32_t text_length;                  // next write offset
  uint32_t nb_parts;                    // 3
  int_array* part_bounds;               // 3
  float_array* part_weights;            // nb_parts floats per listed rule (30 rules at creation)
  int_array* term_index_counts;         // per rule number
  array_2d* term_indexes;               // per rule number
  d_string* rewritten_text;
  array_2d* replacement_refs;           // per slot and position
  array_2d* spare_replacement_refs;
  d_strings* replaced_texts;            // per span index
  array_2d* spare_tokens;               // second copy of the position tokens, same use
};
static_assert(sizeof(mcat_result) == 256);
static_assert(offsetof(mcat_result, nb_rules) == 8);
static_assert(offsetof(mcat_result, rules) == 16);
static_assert(offsetof(mcat_result, scores) == 24);
static_assert(offsetof(mcat_result, nb_spans) == 32);
static_assert(offsetof(mcat_result, byte_spans) == 40);
static_assert(offsetof(mcat_result, position_counts) == 56);
static_assert(offsetof(mcat_result, spare_bytes) == 88);
static_assert(offsetof(mcat_result, rule_hash) == 96);
static_assert(offsetof(mcat_result, matched_text_count) == 104);
static_assert(offsetof(mcat_result, matched_texts) == 112);
static_assert(offsetof(mcat_result, text_buffer) == 168);
static_assert(offsetof(mcat_result, text_length) == 176);
static_assert(offsetof(mcat_result, nb_parts) == 180);
static_assert(offsetof(mcat_result, part_bounds) == 184);
static_assert(offsetof(mcat_result, term_index_counts) == 200);
static_assert(offsetof(mcat_result, replaced_texts) == 240);

// A new empty rules match result: no listed rule, reference count 0, owner key 0; release
// it with free_mcat_result. Null when no memory.
mcat_result* new_mcat_result(void);
// Releases a rules match result: nothing for null or another owner key; at a
// count less than 2 frees everything, else lowers the count.
void free_mcat_result(mcat_result* result, uint32_t owner);
// Empties the rules match result so it can take the next document: no listed
// rule, every position count 0, no byte spans and an empty text buffer; memory
// is kept. result must not be null.
void clear_mcat_result(mcat_result* result);
// Writes the rules match result to stream for debugging: the line "MCAT
// RESULT: <n>" with the number of listed rules, then each listed rule number on
// a line of its own, in list order. Neither argument may be null.
void print_mcat_result(FILE* stream, mcat_result* result);
// The number of rules listed in the rules match result (the rules that matched the last
// document). result must not be null.
uint32_t get_nb_rules_mcat_result(mcat_result* result);
// The rule number of listed rule i (from 0, in match order) of the rules match
// result; 100000000 when i is not less than the number of listed rules.
// result must not be null.
uint32_t get_rule_mcat_result(mcat_result* result, uint32_t i);
// Score of listed rule i; 0.0 beyond the count.
float get_score_mcat_result(mcat_result* result, uint32_t i);
// How many match positions were recorded for listed rule j (from 0) of the
// rules match result (only when the context asked for positions); 0 when j is
// not less than the number of listed rules. result must not be null.
uint32_t get_nb_positions_mcat_result(mcat_result* result, uint32_t j);
// Writes into *first and *last the first and last byte offsets in the document text of
// match position k (from 0) of listed rule j of the rules match result; both 0 when j is
// not less than the listed rule count or k not less than that rule's position count. No
// argument may be null.
void get_position_mcat_result(uint32_t* first, uint32_t* last, uint32_t j, uint32_t k, mcat_result* result);
// Token span of position k of listed rule j; 0 and 0 when absent.
void get_token_position_mcat_result(uint32_t* first, uint32_t* last, uint32_t j, uint32_t k, mcat_result* result);
// Trailing rule number of listed rule j; 0 beyond.
uint32_t get_rule_number_mcat_result(mcat_result* result, uint32_t j);
// Metadata number of the term at position k of listed rule j; 100000000 when none.
uint32_t get_term_metadata_mcat_result(mcat_result* result, uint32_t j, uint32_t k);
// 1 when position k of listed rule j has a metadata text.
uint32_t has_term_text_mcat_result(mcat_result* result, uint32_t j, uint32_t k);
// Copies that text into out when there is one; returns 0.
uint32_t get_term_text_mcat_result(d_string* out, mcat_result* result, uint32_t j, uint32_t k);
// Distinct in-rule term indexes of listed rule i; 0 out of range.
uint32_t get_nb_term_indexes_mcat_result(mcat_result* result, uint32_t i);
// The a-th of them; 100000000 out of range.
uint32_t get_term_index_mcat_result(mcat_result* result, uint32_t i, uint32_t a);
// The rewritten text, or null for no result or an empty text.
const char* get_rewritten_text_mcat_result(mcat_result* result);
// The replaced text of position k of listed rule j, or null when none is stored.
const char* get_replaced_text_mcat_result(mcat_result* result, uint32_t j, uint32_t k);

// ---- filling (document matcher and evaluation driver)

// Appends a listed rule with its score; 1, or 0 when no memory.
int32_t add_rule_mcat_result(mcat_result* result, uint32_t rule, float score);
// Records the positions of one matched rule under slot. Records are taken all
// in turn (group_count 0) or group by group with the given sizes. Returns 1,
// or 0 when no memory stopped it (what was recorded stays).
int32_t add_rule_positions_mcat_result(mcat_result* result, uint32_t n, const uint32_t* records,
                                       uint32_t record_positions, uint32_t rule, uint32_t slot,
                                       const mcat_occurrences* store, const mcatrules* r,
                                       const mcatrules_context* context, uint32_t group_count,
                                       const uint32_t* group_sizes, const uint32_t* group_records);
// Listing without scores: copies the recorded rule number, term metadata and
// text offsets of slot to the listed members at the same place.
int32_t list_recorded_mcat_result(mcat_result* result, uint32_t slot);
// Scored listing: copies the rule number, term metadata and text offsets
// recorded under slot to the listed members at rank and, with positions set,
// the position counts, bytes, tokens and replacement refs of slot to the
// spare members at rank. 1, or 0 when no memory.
int32_t copy_slot_to_spare_mcat_result(mcat_result* result, uint32_t slot, uint32_t rank, uint32_t positions);
// Scored listing: every position member exchanges places with its spare.
void swap_spares_mcat_result(mcat_result* result);
// Stores the distinct in-rule term indexes of rule (n of them); 1 or 0.
int32_t set_term_indexes_mcat_result(mcat_result* result, uint32_t rule, uint32_t n, const uint32_t* indexes);
// The part weights of listed rule i (nb_parts floats), zeroed; null when no memory.
float* get_part_weights_mcat_result(mcat_result* result, uint32_t i);
// Sorts the byte spans by first then last byte and keeps one of each.
void sort_spans_mcat_result(mcat_result* result);
