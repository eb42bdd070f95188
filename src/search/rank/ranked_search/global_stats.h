// Global statistics of an index set: the document count and the document
// frequency of every OR term summed over the members, so that members rank
// with the same weights. An index set's relevance-sorted FSEARCH asks every
// member for its statistics first (the request marked internal), then sends
// the sums along with the search. Also here: the rewrites of the request text
// a set sends to its members, and the statistics block of a reply:
//   "NB_GLOBAL_DOCS=<documents>\nNB_ORS=<K>\n" then K lines of one frequency.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct int_array;
struct qix;
struct qix_query_context;
struct qix_search_query;
struct qix_search_result;

struct qix_global_stats {
  uint32_t or_count;
  uint32_t pad4;
  int_array* frequencies;  // one per OR, in OR order
  uint32_t doc_count;
  uint32_t pad20;
};
static_assert(sizeof(qix_global_stats) == 24);
static_assert(offsetof(qix_global_stats, frequencies) == 8);
static_assert(offsetof(qix_global_stats, doc_count) == 16);

// An empty record; null when no memory.
qix_global_stats* new_qix_global_stats(void);
// Frees the frequencies and the record. Nothing for null.
void free_qix_global_stats(qix_global_stats* s, int32_t owner);
// OR count 0, frequencies emptied, document count 0.
void reset_qix_global_stats(qix_global_stats* s);
// Stores frequency for OR number or_number, raising the OR count past it.
void set_frequency_qix_global_stats(qix_global_stats* s, uint32_t frequency, uint32_t or_number);
// Adds member into combined; nothing when combined already counts another number of ORs.
void add_qix_global_stats(qix_global_stats* combined, const qix_global_stats* member);
// The statistics a result holds (its document count and OR frequencies) as a record.
void get_result_statistics_qix(qix_global_stats* out, const qix_search_result* result);

// The statistics of query over one index into the result: the frequency of
// each OR; the index's header count as documents for a single index, else
// "ewrdsaf234sdflsadkfjwoe" (code 0) and 0 documents.
void collect_global_statistics_qix(qix_search_result* result, qix_search_query* query, qix* index,
                                   qix_query_context* context);
// GLOBAL_NB_DOCS and GLOBAL_FT of query := combined, written right after the
// request keyword ("werqerl;skfjaps32", code 0, and at the end for a text
// without a space).
void set_global_statistics_qix(qix_search_query* query, const qix_global_stats* combined);
// The request text begins with "_"; the internal flag set.
void mark_internal_request_qix(qix_search_query* query, qix_query_context* context);
// INDEX_PREFIX="prefix" after the keyword, or in place of the old value.
void set_index_prefix_in_request_qix(qix_search_query* query, const char* prefix);
// The digits after the first " FROM=" become "0"; nothing without one.
void set_from_zero_in_request_qix(qix_search_query* query);

// 1 for the SORT codes ranked by relevance (2, 10, 14, 15): an FSEARCH with
// one of them over an index set runs the statistics pass first.
uint32_t is_statistics_sort_qix(uint32_t sort);

// text = the statistics block of the result's, or of the query's, statistics.
void write_result_statistics_qix(d_string* text, const qix_search_result* result);
void write_query_statistics_qix(d_string* text, const qix_search_query* query);
