// The document filter: every candidate field unit of a search passes it, in
// a fixed order: searched fields, date range, deleted documents, distance
// from the request's location, integer constraints, boolean-term groups and
// excluded terms, the user's authorization. It allocates nothing per unit:
// the group marks live in the query execution context.
//
// Also here: the term filter's release, reset, copy and field setters.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct qix;
struct qix_term_filter;
struct qix_filter_node;
struct qix_auth_set;
struct qix_query_context;
struct hash_long;
struct int_array;
struct ptr_array;
struct d_string;
struct array_2d;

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
