// The ranked searches of an FSEARCH over one index: the postings of the
// query's ORs, rarest first, merged into two bounded accumulators used in
// turn; once an accumulator is full no new document enters and the unread
// rest of each posting list is counted by estimate. The downward search
// walks from the newest unit down (SORT 0 and 3), the upward one from the
// oldest up and can record term positions for the relevance re-ranking.
// Each sets the result's total and hands the accumulator to the result sort.
#pragma once
#include <stdint.h>

struct qix;
struct qix_query_context;
struct qix_result_list;
struct qix_search_query;
struct qix_search_result;
struct ptr_array;

void run_ranked_search_downward_qix(qix_search_result* result, qix_search_query* query, qix* index,
                                    qix_query_context* context);
void run_ranked_search_downward_variant_qix(qix_search_result* result, qix_search_query* query, qix* index,
                                            qix_query_context* context);
void run_ranked_search_upward_qix(qix_search_result* result, qix_search_query* query, qix* index,
                                  qix_query_context* context);
void run_ranked_search_upward_variant_qix(qix_search_result* result, qix_search_query* query, qix* index,
                                          qix_query_context* context);
// Frees every vterm of list (the cursors a search made for itself) and sets *count to 0.
void release_vterms_qix(ptr_array* list, uint32_t* count);

// The search alone: the accumulator it filled (the caller frees it) and the
// estimated total in *total; null when no memory (reported). downward picks
// the direction; the squery variant follows the query's switch.
qix_result_list* ranked_search_accumulate_qix(uint64_t* total, qix_search_query* query, qix* index,
                                              qix_query_context* context, uint32_t downward);
