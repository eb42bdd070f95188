// Question mode of request execution over one index: the question is prepared
// over the index, routed when its kind asks for it, and answered by the
// concept search into the request's question-answer record; and the merge of
// the answers of an index set's members.
#pragma once
#include <stdint.h>

struct qix;
struct qix_protocol_holder;
struct qix_query_context;
struct qix_request;
struct qix_search_result;

// question_options is the question router (qis_router) or none. A question
// of kind 3 is routed when there is a router and searched when the router
// makes it ready (kind 2); without a router it is searched with the
// transformation it carries. The result's state becomes 1 when it was
// searched. A member of an index set (the request internal) ranks from answer
// and document 0 and leaves its answers in its result's concept-search record
// for the merge.
void run_question_request_qix(qix_search_result* result, qix_request* request, qix* index, void* question_options,
                              qix_protocol_holder* holder, qix_query_context* context);
// Empties the answers a member left in result.
void reset_question_result_qix(qix_search_result* result);
// Fills the request's question-answer record from the answers of the gathered
// member results: answers of one text are one answer (counts and documents
// found added), ranked by count (ties in gathering order) and shown from
// FROM_A to TO_A; each with the documents the members listed, best score
// first, shown from FROM_D to min(listed, TO_D) - 1 (the document's first
// value is its member's number). The number of concepts is the number of
// distinct answers, the highest count the highest merged count.
void merge_question_results_qix(qix_search_result* result, qix_request* request, qix_query_context* context);
