// The two halves of a request's execution and the result's reset, as the
// authorized run calls them. Until request execution exists each reports
// "operation not available" (code 0) and does nothing.
#pragma once
#include <stdint.h>

struct qix;
struct qix_request;
struct qix_search_result;
struct qix_protocol_holder;
struct qix_query_context;

// Starts the request on every index concerned (index none: the context's current one).
void execute_request_qix(qix_search_result* result, qix_request* request, qix* index, void* question_options,
                         qix_protocol_holder* holder, qix_query_context* context);
// Collects, merges and sorts what the members produced.
void gather_results_qix(qix_search_result* result, qix_request* request, qix* index, qix_protocol_holder* holder,
                        qix_query_context* context);
// Makes the result reusable: counters, hit lists and texts emptied.
void reset_qix_search_result(qix_search_result* result);
