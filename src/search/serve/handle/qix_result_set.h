// qix_result_set, qix_facets and qix_facet_values: what a handle search
// returns: the total hits, the returned hits as documents and the boolean
// field values counted over the hits.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_strings;
struct ml_hash_string;
struct ptr_array;
struct u64_array;
struct qix_doc_list;
struct qix_request;
struct qix_search_result;

struct qix_facet_values {
  u64_array* counts;
  d_strings* texts;
  ml_hash_string* positions;  // value text -> position + 1
  uint64_t count;
};
static_assert(sizeof(qix_facet_values) == 32);
static_assert(offsetof(qix_facet_values, counts) == 0);
static_assert(offsetof(qix_facet_values, texts) == 8);
static_assert(offsetof(qix_facet_values, positions) == 16);
static_assert(offsetof(qix_facet_values, count) == 24);

struct qix_facets {
  ptr_array* tables;          // qix_facet_values per facet
  d_strings* names;
  uint64_t count;
};
static_assert(sizeof(qix_facets) == 24);
static_assert(offsetof(qix_facets, tables) == 0);
static_assert(offsetof(qix_facets, names) == 8);
static_assert(offsetof(qix_facets, count) == 16);

struct qix_result_set {
  uint32_t hit_count;         // the request's total hits
  uint32_t pad4;
  qix_facets* facets;
  qix_doc_list* documents;
};
static_assert(sizeof(qix_result_set) == 24);
static_assert(offsetof(qix_result_set, hit_count) == 0);
static_assert(offsetof(qix_result_set, facets) == 8);
static_assert(offsetof(qix_result_set, documents) == 16);

// ---- facet values
// Every operation below that takes a table, a facet set or a result set
// refuses a null one with the report "<operation>: no ... given." (code 0)
// and returns its failure value; the frees take null.

// A new empty table of facet values (no values, no counts). Free it with
// free_qix_facet_values. Null when no memory.
qix_facet_values* new_qix_facet_values(void);
// Empties the table of facet values (values and their counts) for reuse. A null table is
// reported "clear_qix_facet_values: no facet value table given." (code 0).
void clear_qix_facet_values(qix_facet_values* table);
// Frees the table of facet values with its value texts and counts. Only for a table the
// caller made: a facet set frees its own. Nothing for null.
void free_qix_facet_values(qix_facet_values* table);
// Adds count to value's total, appending the value when it is new; 1, or 0
// (nothing changed) for no value or no memory.
int32_t add_qix_facet_values(qix_facet_values* table, const char* value, uint64_t count);
// Text of value i of the table (owned by it); none when i is not less than
// the value count.
const char* get_value_qix_facet_values(qix_facet_values* table, uint64_t i);
// How many hits have value i of the table; -1 when i is not less than the
// value count.
int64_t get_count_qix_facet_values(qix_facet_values* table, uint64_t i);
// How many distinct values the facet value table holds (0 for an empty table). A null
// table is reported "get_value_count_qix_facet_values: no facet value table given." (code
// 0) and gives 0.
uint64_t get_value_count_qix_facet_values(qix_facet_values* table);

// A new empty facet set (no facet tables, no names). Free it with free_qix_facets. Null
// when no memory.
qix_facets* new_qix_facets(void);
// Empties the facet set: its value tables are freed and it holds no facet; its memory is
// kept for reuse. A null set is reported "clear_qix_facets: no facet set given." (code 0).
void clear_qix_facets(qix_facets* facets);
// Frees the facet set with its facet names and value tables; tables read from it become
// invalid. Only for a set the caller made: a result set frees its own. Nothing for null.
void free_qix_facets(qix_facets* facets);
// Adds count to value under facet (a new table for a new facet name); nothing
// when facet or value is none. 1, or 0 when nothing was added.
int32_t add_qix_facets(qix_facets* facets, const char* facet, const char* value, uint64_t count);
// Name of facet i (the boolean field counted; owned by the set); none when i
// is not less than the facet count.
const char* get_name_qix_facets(qix_facets* facets, uint64_t i);
// The value table of facet i (owned by the set: never freed by the caller);
// none when i is not less than the facet count.
qix_facet_values* get_values_qix_facets(qix_facets* facets, uint64_t i);
// How many facets (boolean fields whose values were counted over the hits) the facet set
// holds; 0 and the report "get_count_qix_facets: no facet set given." (code 0) for null.
uint64_t get_count_qix_facets(qix_facets* facets);

// ---- result set
// An empty result set (hit count 0, no documents, no facets; free it with
// free_qix_result_set); none when no memory.
qix_result_set* new_qix_result_set(void);
// Empties the search result set for reuse: its documents are freed, its facet tables
// emptied and its hit count set to 0. A null set is reported "clear_qix_result_set: no
// result set given." (code 0) and nothing else happens.
void clear_qix_result_set(qix_result_set* set);
// Frees the result set with its document list and facets (lists and documents read from it
// become invalid). Nothing for null.
void free_qix_result_set(qix_result_set* set);
// The hits of the last search into the result set, as a document list the set owns (never
// freed by the caller; valid until the next search, clear or free): per hit its URL as id,
// then the fields "ccd", "date", "rel" and its info fields. A null set is reported
// "get_documents_qix_result_set: no result set given." (code 0) and gives null.
qix_doc_list* get_documents_qix_result_set(qix_result_set* set);
// The facets of the last search into the result set, owned by the set (never freed by the
// caller; valid until the next search, clear or free): for each "label" search option, the
// hits counted per value of that boolean field. A null set is reported
// "get_facets_qix_result_set: no result set given." (code 0) and gives null.
qix_facets* get_facets_qix_result_set(qix_result_set* set);
// The total number of hits of the last search (all that matched, not only those
// returned as documents); 0 after new_qix_result_set or clear_qix_result_set.
int32_t get_hit_count_qix_result_set(qix_result_set* set);
// Copies the total hits, each returned hit from the request's FROM on as a
// document ("url", "ccd", "date", "rel", then its "name=value" info lines) and
// each counted boolean field value. 1, or 0 when memory ran out (the set then
// holds only part of it).
int32_t fill_qix_result_set(qix_result_set* set, qix_search_result* result, qix_request* request);
