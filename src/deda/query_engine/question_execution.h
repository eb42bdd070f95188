// Question mode of request execution over one index: the question is prepared
// over the index, routed when its kind asks for it, and answered by the
// concept search into the result's question-answer record. Until question
// search is built it reports "operation not available" (code 0) and leaves the
// result empty (state 0).
#pragma once
#include <stdint.h>

struct qix;
struct qix_protocol_holder;
struct qix_query_context;
struct qix_request;
struct qix_search_result;

void run_question_request_qix(qix_search_result* result, qix_request* request, qix* index, void* question_options,
                              qix_protocol_holder* holder, qix_query_context* context);
// Empties the result's question-answer record (the record is question search's).
void reset_question_result_qix(qix_search_result* result);
// Merges the question-answer records of an index set's gathered member results.
void merge_question_results_qix(qix_search_result* result, qix_query_context* context);
