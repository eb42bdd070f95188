// qix_term_filter: the restrictions of one request that every candidate unit
// passes (allowed fields, date range, boolean-field terms in AND groups,
// excluded and BTERM terms, location and distance, the integer-constraint
// tree, the user's authorization set). Request preparation fills it; the
// document filter (search/postings/filter/doc_filter.h) applies, resets, copies and
// releases it.
//
// Also here: the integer-constraint node and its pool, the word pair and the
// one-word counter.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct ptr_array;
struct attr_node;
struct attr_tree;
struct scratch_pool;
struct qix_vocabulary;
struct qix_auth_set;
struct qix_filter_node_pool;

// One-word counter (the filter's rejection count).
struct qix_int_box {
  uint32_t value;
};
static_assert(sizeof(qix_int_box) == 4);

// Node of an integer-constraint tree: kind 0 range test, 1 AND, 2 OR, 3 NOT.
struct qix_filter_node {
  qix_filter_node_pool* pool;  // the pool it came from; none once given back
  uint32_t kind;
  uint32_t child_count;
  ptr_array* children;         // qix_filter_node*
  uint32_t field;              // integer field index, 100000000 none
  uint32_t has_min;
  uint32_t min;
  uint32_t has_max;
  uint32_t max;
  uint32_t pad44;
};
static_assert(sizeof(qix_filter_node) == 48);
static_assert(offsetof(qix_filter_node, kind) == 8);
static_assert(offsetof(qix_filter_node, child_count) == 12);
static_assert(offsetof(qix_filter_node, children) == 16);
static_assert(offsetof(qix_filter_node, field) == 24);
static_assert(offsetof(qix_filter_node, has_min) == 28);
static_assert(offsetof(qix_filter_node, max) == 40);

// Spare nodes, the last given back taken first.
struct qix_filter_node_pool {
  uint32_t count;
  uint32_t pad4;
  ptr_array* spare;
};
static_assert(sizeof(qix_filter_node_pool) == 16);
static_assert(offsetof(qix_filter_node_pool, spare) == 8);

// A 64-bit word and two 32-bit words (a request holds one).
struct qix_word_pair {
  uint64_t word;
  uint32_t first;
  uint32_t second;
};
static_assert(sizeof(qix_word_pair) == 16);
static_assert(offsetof(qix_word_pair, first) == 8);
static_assert(offsetof(qix_word_pair, second) == 12);

struct qix_term_filter {
  uint32_t field_count;         // allowed fields; 0: every field
  uint32_t pad4;
  int_array* fields;
  uint32_t other_count;         // BTERM term ids
  uint32_t pad20;
  int_array* others;
  uint32_t date_flag;           // 1: the date range applies
  uint32_t from_date;           // YYYYMMDD
  uint32_t to_date;             // YYYYMMDD; 100000000 open
  uint32_t constraint_count;    // boolean term ids, ascending after sorting
  int_array* constraint_ids;    // may hold 100000000: a term the index lacks
  int_array* groups;            // AND group of each constraint id
  uint32_t group_count;         // 1 + the highest group
  uint32_t excluded_count;
  int_array* excluded;          // ascending after sorting
  qix_int_box* rejected;        // units the filter rejected (counted steps)
  float loc_x;
  uint32_t has_loc_x;
  float loc_y;
  uint32_t has_loc_y;
  float loc_z;
  uint32_t has_loc_z;
  float max_dist_sq;            // the request's maximum distance, squared
  uint32_t has_max_dist;
  uint32_t planar;              // 1: plain coordinate distance
  float last_dist_sq;           // squared distance of the last unit tested
  qix_filter_node* int_tree;    // INTCONSTR root, or none
  qix_auth_set* auth;           // shared
};
static_assert(sizeof(qix_term_filter) == 144);
static_assert(offsetof(qix_term_filter, fields) == 8);
static_assert(offsetof(qix_term_filter, other_count) == 16);
static_assert(offsetof(qix_term_filter, others) == 24);
static_assert(offsetof(qix_term_filter, date_flag) == 32);
static_assert(offsetof(qix_term_filter, from_date) == 36);
static_assert(offsetof(qix_term_filter, to_date) == 40);
static_assert(offsetof(qix_term_filter, constraint_count) == 44);
static_assert(offsetof(qix_term_filter, constraint_ids) == 48);
static_assert(offsetof(qix_term_filter, groups) == 56);
static_assert(offsetof(qix_term_filter, group_count) == 64);
static_assert(offsetof(qix_term_filter, excluded_count) == 68);
static_assert(offsetof(qix_term_filter, excluded) == 72);
static_assert(offsetof(qix_term_filter, rejected) == 80);
static_assert(offsetof(qix_term_filter, loc_x) == 88);
static_assert(offsetof(qix_term_filter, has_loc_z) == 108);
static_assert(offsetof(qix_term_filter, max_dist_sq) == 112);
static_assert(offsetof(qix_term_filter, has_max_dist) == 116);
static_assert(offsetof(qix_term_filter, planar) == 120);
static_assert(offsetof(qix_term_filter, last_dist_sq) == 124);
static_assert(offsetof(qix_term_filter, int_tree) == 128);
static_assert(offsetof(qix_term_filter, auth) == 136);

// ---- counter and word pair

// New counter of value 0; null when no memory. Freed with free_mem.
qix_int_box* new_qix_int_box(void);
// target's value = source's.
void copy_qix_int_box(qix_int_box* target, const qix_int_box* source);
// New pair: word 0, first 0, second 9; null when no memory. Freed with free_mem.
qix_word_pair* new_qix_word_pair(void);
// first 0, second 9; the word stays.
void init_qix_word_pair(qix_word_pair* p);

// ---- filter

// New empty filter: lists empty, counter 0, dates 0 .. 100000000, a new
// authorization set; null (nothing kept) when no memory.
qix_term_filter* new_qix_term_filter(void);

// Walks node and its descendants in pre-order; each node holding BOOL_TERM and
// BOOL_TERM_AND adds the term's id (100000000 when the index lacks it) with
// that group, raising the group count to group + 1. lookup's first word is the
// index alphabet; holder lends scratch strings to the lookup (may be null).
// Returns the terms added.
uint32_t add_bool_terms_qix_term_filter(qix_term_filter* f, attr_node* node, attr_tree* tree, qix_vocabulary* lookup,
                                        scratch_pool* holder);
// The same walk: each BTERM value the index knows adds its id to the other
// terms; unknown ones are skipped. Returns the terms added.
uint32_t add_bterms_qix_term_filter(qix_term_filter* f, attr_node* node, attr_tree* tree, qix_vocabulary* lookup,
                                    scratch_pool* holder);
// Adds the id of term to the excluded terms when the index knows it; 1 added, 0 not.
uint32_t add_excluded_term_qix_term_filter(qix_term_filter* f, const char* term, qix_vocabulary* lookup,
                                           scratch_pool* holder);
// Boolean term ids ascending (unsigned), each group moving with its id.
void sort_bool_terms_qix_term_filter(qix_term_filter* f);
// Excluded ids ascending (unsigned).
void sort_excluded_terms_qix_term_filter(qix_term_filter* f);

// ---- integer-constraint nodes

// New empty pool; null when no memory.
qix_filter_node_pool* new_qix_filter_node_pool(void);
// Frees the spare nodes and the pool (nodes still out are their holders').
void free_qix_filter_node_pool(qix_filter_node_pool* pool);
// The spare node given back last, or a new one (field 100000000, all else 0);
// its pool becomes pool. Null when no memory.
qix_filter_node* take_qix_filter_node(qix_filter_node_pool* pool);
// Nothing for a node without pool. Otherwise (pool defaulting to the node's)
// gives back every descendant first when recursive, or forgets the children;
// resets the node and keeps it as spare.
void give_back_qix_filter_node(qix_filter_node_pool* pool, qix_filter_node* node, uint32_t recursive);
// Deep copy taken from node's pool: kind, child count, field and the four
// words, then the children copied in order. Null when no memory (nothing kept)
// or for a node without pool.
qix_filter_node* copy_qix_filter_node(const qix_filter_node* node);
// Appends child to parent's children; 1, or 0 when no memory.
uint32_t add_child_qix_filter_node(qix_filter_node* parent, qix_filter_node* child);
