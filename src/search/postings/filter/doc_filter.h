// The document filter: every candidate field unit of a search passes it, in
// a fixed order: searched fields, date range, deleted documents, distance
// from the request's location, integer constraints, boolean-term groups and
// excluded terms, the user's authorization. It allocates nothing per unit:
// the group marks live in the query execution context.
//
// Also here: the term filter's release, reset, copy and field setters, and
// the authorization set.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct qix;
struct qix_term_filter;
struct qix_filter_node;
struct qix_query_context;
struct hash_long;
struct int_array;
struct ptr_array;
struct d_string;
struct array_2d;

// The documents a user may see, answered by an authorization server and
// shared by the filters of one request.
struct qix_auth_set {
  uint32_t refcount;            // holders; freed when a release brings it to 0
  uint32_t in_use;              // 1 when the filter applies it
  hash_long* ids;
  int_array* list;
  uint32_t type_count;          // authorization types
  uint32_t pad28;
  ptr_array* texts;             // d_string* per type
  int_array* first;
  int_array* second;
  array_2d* table;              // int_array_2d: (type, entry) -> document
  d_string* allowed;            // one byte per document, 1 = allowed
  uint32_t answered;            // 1 once the server answered
  uint32_t pad76;
};
static_assert(sizeof(qix_auth_set) == 80);
static_assert(offsetof(qix_auth_set, in_use) == 4);
static_assert(offsetof(qix_auth_set, ids) == 8);
static_assert(offsetof(qix_auth_set, list) == 16);
static_assert(offsetof(qix_auth_set, type_count) == 24);
static_assert(offsetof(qix_auth_set, texts) == 32);
static_assert(offsetof(qix_auth_set, table) == 56);
static_assert(offsetof(qix_auth_set, allowed) == 64);
static_assert(offsetof(qix_auth_set, answered) == 72);

// 1 keep, 0 reject. A non-zero pass keeps the unit at once (stop untouched);
// otherwise *stop is set to 1 only when the unit lies outside the date range
// in the scan's direction inside the index's date-ordered prefix (mode 0:
// dated after the range; mode 1: ended before it), else 0. Rejections other
// than by date add 1 to the filter's counter. Missing coordinates for a
// distance test report "ERROR: lsda;jfkalsdweo35fdlkj" (code 0) and the unit
// goes on untested.
uint32_t filter_by_location_qix(uint32_t* stop, uint32_t scan_mode, qix_term_filter* f, uint32_t unit, uint32_t pass,
                                qix* index, qix_query_context* context);
// 1 when f has nothing to check on index (a loaded index without deleted
// documents): it then keeps exactly the units that name a document, without
// counting or stopping anything else. Lets a walk that steps many units test
// the filter once.
uint32_t filter_checks_nothing_qix(const qix_term_filter* f, const qix* index);
// 1 when document doc of index satisfies node, else 0 (an AND without
// children passes, an OR without children fails).
uint32_t check_int_constraint_qix(const qix_filter_node* node, uint32_t doc, const qix* index);

// Frees the five lists, the counter, gives the tree back and releases the
// authorization set, then the record. Nothing for null.
void free_qix_term_filter(qix_term_filter* f);
// Counts 0, dates 0 .. 100000000, counter and location 0, the tree given
// back, the authorization set cleared.
void reset_qix_term_filter(qix_term_filter* f);
// target = source: lists, dates, counts, the counter's value, location,
// distance and planar flag; the tree deep-copied; the authorization set
// shared (target's own released). 1, or 0 when no memory (target then holds
// source's values but possibly shorter lists and no tree).
uint32_t copy_qix_term_filter(qix_term_filter* target, const qix_term_filter* source);
// Appends an allowed field.
void add_field_qix_term_filter(qix_term_filter* f, uint32_t field);
// Makes field the only allowed field.
void set_field_qix_term_filter(qix_term_filter* f, uint32_t field);

// New empty set (count 1, not answered); null when no memory.
qix_auth_set* new_qix_auth_set(void);
// Lowers a non-zero count; at 0 frees everything. Nothing for null.
void release_qix_auth_set(qix_auth_set* set);
// Empties the tables and texts, not answered, no types; costs nothing for a
// set untouched since it was made or last cleared.
void clear_qix_auth_set(qix_auth_set* set);
// 1 when the set is not answered or doc's byte is 1, else 0.
uint32_t is_allowed_qix_auth_set(const qix_auth_set* set, uint32_t doc);
