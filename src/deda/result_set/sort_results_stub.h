// Placeholder for the result sort until it lands: the ranked searches hand
// their accumulator to it. Replaced by the result sort's own header.
#pragma once

struct qix;
struct qix_query_context;
struct qix_result_list;
struct qix_search_query;
struct qix_search_result;

// Sorts the accumulator's hits by the query's SORT code into result.
void sort_results_qix(qix_search_result* result, qix_result_list* hits, qix_search_query* query, qix* index,
                      qix_query_context* context);
