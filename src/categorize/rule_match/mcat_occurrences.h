// Term occurrences: the ten-word occurrence record of a rule term, the
// engine's occurrence store (records grouped by candidate rule, cleared per
// document) and the rule hits accumulator (records folded per rule term,
// emptied before every rule). Also the node states of the evaluator and their
// pool, which the engine owns.
//
// Both stores belong to one engine and are used by one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct float_array;
struct ptr_array;
struct hash_long;
struct d_string;
struct d_strings;
struct int_multimap;
struct mcatrules;
struct mcatrules_context;
struct mcat_engine;

// One occurrence of a rule term: ten u32, stored back to back in int arrays.
struct mcat_occurrence {
  uint32_t term;             // rule term id under which it counts
  uint32_t start;            // first token position (0 for existence records)
  uint32_t end;              // last token position, inclusive
  uint32_t sentence;
  uint32_t paragraph;        // continues through the field groups
  uint32_t field;            // field index
  uint32_t weight;           // 1, or the relevancy term weight
  uint32_t source_term;      // the term that matched (differs for macro passing)
  uint32_t weight_index;     // field weight index, or 100000000
  uint32_t field_paragraph;  // paragraph within the field; 100000000 without positions
};
static_assert(sizeof(mcat_occurrence) == 40);
static_assert(offsetof(mcat_occurrence, start) == 4);
static_assert(offsetof(mcat_occurrence, source_term) == 28);
static_assert(offsetof(mcat_occurrence, field_paragraph) == 36);

constexpr uint32_t MCAT_OCCURRENCE_WORDS = 10;
// Record data beyond which a new store drops further occurrences.
constexpr uint32_t MCAT_OCCURRENCES_LIMIT = 500000000;

// The occurrence store (152 bytes).
struct mcat_occurrences {
  uint32_t count;
  uint32_t owner;
  uint32_t candidate_count;
  uint32_t record_limit;            // bytes of record data past which occurrences drop
  int_array* slot_rules;            // 10000: rule id per slot
  int_multimap* slot_records;       // 40-byte records keyed by slot
  hash_long* rule_slots;            // 1000: rule id -> slot, for ids beyond the direct index
  int_array* level_slot_counts;     // 1000: per macro level
  ptr_array* level_slots;           // per macro level an int_array of slots
  int_array* field_token_counts;    // 100
  int_array* field_first;           // 100: first token position per field
  int_array* field_last;            // 100: last token position per field
  int_array* byte_offsets;          // 1000: 2k, 2k+1 = first and last byte of token k
  uint32_t matched_text_count;
  uint32_t xml;                     // the document came as XML
  d_string* matched_texts;          // 1000
  uint32_t xml_tree;                // field texts came from a filled XML tree
  uint32_t dropped;                 // 1 once the full-store warning was given this document
  hash_long* replacement_offsets;   // byte offset -> index in replaced_texts, or null
  d_strings* replaced_texts;
  hash_long* eval_set;              // 1000: evaluation scratch
  int_array* eval_ints;             // 1000: the direct index rule id -> slot
  float_array* eval_floats;         // 1000: per slot, the span and mask of its rule terms (raw words)
};
static_assert(sizeof(mcat_occurrences) == 152);
static_assert(offsetof(mcat_occurrences, candidate_count) == 8);
static_assert(offsetof(mcat_occurrences, slot_rules) == 16);
static_assert(offsetof(mcat_occurrences, slot_records) == 24);
static_assert(offsetof(mcat_occurrences, rule_slots) == 32);
static_assert(offsetof(mcat_occurrences, level_slot_counts) == 40);
static_assert(offsetof(mcat_occurrences, level_slots) == 48);
static_assert(offsetof(mcat_occurrences, field_token_counts) == 56);
static_assert(offsetof(mcat_occurrences, field_first) == 64);
static_assert(offsetof(mcat_occurrences, field_last) == 72);
static_assert(offsetof(mcat_occurrences, byte_offsets) == 80);
static_assert(offsetof(mcat_occurrences, matched_text_count) == 88);
static_assert(offsetof(mcat_occurrences, xml) == 92);
static_assert(offsetof(mcat_occurrences, matched_texts) == 96);
static_assert(offsetof(mcat_occurrences, xml_tree) == 104);
static_assert(offsetof(mcat_occurrences, replacement_offsets) == 112);
static_assert(offsetof(mcat_occurrences, eval_set) == 128);
static_assert(offsetof(mcat_occurrences, eval_floats) == 144);

// The rule hits accumulator (96 bytes).
struct mcat_rule_hits {
  uint32_t count;
  uint32_t owner;
  uint32_t entry_count;
  uint32_t pad0;
  int_array* terms;                 // 1000: rule term per entry, increasing
  int_array* counts;                // 1000: occurrences per entry
  int_array* first_weights;         // 1000: weight word of the first occurrence
  int_array* first_weight_indexes;  // 1000: weight_index word of the first occurrence
  float_array* weights;             // 100: accumulated weight per entry
  int_array* record_counts;         // stored records per entry
  int_array* record_offsets;        // word offset of each entry's first stored record
  hash_long* weight_index_set;      // 100: field weight indexes counted for the current entry
  int_array* records;               // stored records, entry after entry
  uint32_t words_used;
  uint32_t pad1;
};
static_assert(sizeof(mcat_rule_hits) == 96);
static_assert(offsetof(mcat_rule_hits, entry_count) == 8);
static_assert(offsetof(mcat_rule_hits, terms) == 16);
static_assert(offsetof(mcat_rule_hits, weights) == 48);
static_assert(offsetof(mcat_rule_hits, record_counts) == 56);
static_assert(offsetof(mcat_rule_hits, weight_index_set) == 72);
static_assert(offsetof(mcat_rule_hits, records) == 80);
static_assert(offsetof(mcat_rule_hits, words_used) == 88);

// The evaluation state of one operator node (256 bytes).
struct mcat_node_state {
  uint32_t count;
  uint32_t owner;
  uint32_t op;
  uint32_t n_children;
  uint32_t min_n;
  uint32_t dist_n;
  uint32_t start_n;
  uint32_t end_n;
  uint32_t minoc_n;
  uint32_t maxoc_n;
  uint32_t maxpar_n;
  uint32_t maxsent_n;
  uint32_t parpos_n;
  uint32_t orddist_n;
  uint32_t children_done;
  int32_t weight_type;
  float weight;                     // 1.0 as created
  uint32_t pad0;
  int_array* child_matched;
  int_array* child_count_a;
  int_array* child_count_b;
  d_string* child_is_term;          // byte flags
  float_array* child_weight;
  int_array* child_record_count;
  int_array* child_first_record;
  int_array* child_cursor;
  uint32_t record_count;
  uint32_t pad1;
  int_array* records;
  int32_t replace_records;
  uint32_t new_record_count;
  int_array* new_records;
  uint32_t group_count;
  uint32_t pad2;
  int_array* group_sizes;
  int_array* group_records;
  uint32_t count_a;
  uint32_t count_b;
  uint32_t weight_from_children;
  uint32_t in_sent;
  uint32_t in_par;
  uint32_t in_dist;
  uint32_t dist_limit;
  uint32_t in_maxpar;
  uint32_t maxpar_limit;
  uint32_t in_maxsent;
  uint32_t maxsent_limit;
  uint32_t in_parpos;
  uint32_t parpos_limit;
  uint32_t in_start;
  uint32_t start_limit;
  uint32_t pad3;
};
static_assert(sizeof(mcat_node_state) == 256);
static_assert(offsetof(mcat_node_state, op) == 8);
static_assert(offsetof(mcat_node_state, min_n) == 16);
static_assert(offsetof(mcat_node_state, orddist_n) == 52);
static_assert(offsetof(mcat_node_state, children_done) == 56);
static_assert(offsetof(mcat_node_state, weight) == 64);
static_assert(offsetof(mcat_node_state, child_matched) == 72);
static_assert(offsetof(mcat_node_state, child_is_term) == 96);
static_assert(offsetof(mcat_node_state, child_cursor) == 128);
static_assert(offsetof(mcat_node_state, record_count) == 136);
static_assert(offsetof(mcat_node_state, records) == 144);
static_assert(offsetof(mcat_node_state, replace_records) == 152);
static_assert(offsetof(mcat_node_state, new_records) == 160);
static_assert(offsetof(mcat_node_state, group_count) == 168);
static_assert(offsetof(mcat_node_state, group_sizes) == 176);
static_assert(offsetof(mcat_node_state, count_a) == 192);
static_assert(offsetof(mcat_node_state, weight_from_children) == 200);
static_assert(offsetof(mcat_node_state, start_limit) == 248);

// The engine's reusable node states (24 bytes).
struct mcat_node_pool {
  uint32_t count;
  uint32_t owner;
  uint32_t used;                    // handed out since last emptied
  uint32_t allocated;               // created
  ptr_array* nodes;                 // of mcat_node_state
};
static_assert(sizeof(mcat_node_pool) == 24);
static_assert(offsetof(mcat_node_pool, used) == 8);
static_assert(offsetof(mcat_node_pool, allocated) == 12);
static_assert(offsetof(mcat_node_pool, nodes) == 16);

// ---- occurrence store

// A new store; null when no memory.
mcat_occurrences* new_mcat_occurrences(void);
void free_mcat_occurrences(mcat_occurrences* store, uint32_t owner);
// Empties the store for the next document (the slot count of each of r's
// macro levels to 0, replacement data dropped); the flags stay for the caller to set.
void clear_mcat_occurrences(mcat_occurrences* store, const mcatrules* r);
// Adds n records (n = 0: one existence record) of rule term t to its rule's
// slot, dropping them for an inactive term, a rule outside a non-empty
// requested list, or a full store (warning once per document). Returns the
// records added.
uint32_t add_mcat_occurrences(mcat_occurrences* store, uint32_t t, uint32_t n, const uint32_t* records,
                              const mcatrules_context* context, const mcatrules* r, mcat_engine* engine);
// The records of slot into out (10 words each, from out's start); returns
// their number. scratch is the string the lookup may use.
uint32_t get_records_mcat_occurrences(int_array* out, uint32_t slot, const mcat_occurrences* store,
                                      d_string* scratch);
// Slot of rule, or 100000000 when it is no candidate.
uint32_t get_slot_mcat_occurrences(const mcat_occurrences* store, uint32_t rule);
// The rule terms lo .. lo + 63 among slot's records, as bits (bit i for term lo + i)
// into mask; returns the slot's record count. Nothing is copied.
uint32_t get_terms_mask_mcat_occurrences(const mcat_occurrences* store, uint32_t slot, uint32_t lo, uint64_t* mask);
// Slots of macro level l so far, and its i-th slot (100000000 beyond).
uint32_t get_level_count_mcat_occurrences(const mcat_occurrences* store, uint32_t l);
uint32_t get_level_slot_mcat_occurrences(const mcat_occurrences* store, uint32_t l, uint32_t i);
// Stores the field's token count, first and last position at field index f; 1 or 0.
int32_t set_field_mcat_occurrences(mcat_occurrences* store, uint32_t f, uint32_t tokens, uint32_t first,
                                   uint32_t last);
// Stores the byte span of token position k; 1 or 0.
int32_t set_token_bytes_mcat_occurrences(mcat_occurrences* store, uint32_t k, uint32_t first, uint32_t last);

// ---- rule hits accumulator

mcat_rule_hits* new_mcat_rule_hits(void);
void free_mcat_rule_hits(mcat_rule_hits* hits, uint32_t owner);
// Entry count and words used to 0.
void clear_mcat_rule_hits(mcat_rule_hits* hits);
// Folds one record (term in word 0) into the entries; records arrive in
// increasing term order. 1, or 0 when no memory.
int32_t add_mcat_rule_hits(mcat_rule_hits* hits, uint32_t t, const uint32_t* record, uint32_t keep_positions,
                           uint32_t mode, const mcatrules_context* context);

// ---- node pool (the node state helpers live with the evaluator)

// An empty pool (room for 100 node states); null when no memory.
mcat_node_pool* new_mcat_node_pool(void);
// Hands out the next node state as it was left, or a new one (weight 1.0,
// arrays of 100); null when no memory.
mcat_node_state* take_mcat_node_pool(mcat_node_pool* pool);
// The node state at index; null beyond allocated.
mcat_node_state* get_mcat_node_pool(mcat_node_pool* pool, uint32_t index);
// used to 0; every node state stays for reuse.
void empty_mcat_node_pool(mcat_node_pool* pool);
void free_mcat_node_pool(mcat_node_pool* pool, uint32_t owner);
