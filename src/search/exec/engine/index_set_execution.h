// The index-set share of request execution: the members of a set run the
// request one after another (statistics pass first for relevance-sorted
// FSEARCHes), and a single index answers the statistics pass of an internal
// FSEARCH with its own document counts (global_stats.h).
#pragma once
#include <stdint.h>

#include "search/rank/ranked_search/global_stats.h"

struct qix;
struct qix_protocol_holder;
struct qix_query_context;
struct qix_request;
struct qix_search_query;
struct qix_search_result;

// Executes request on every member of set (kind 1) into the context's member results.
void execute_index_set_members_qix(qix_search_result* result, qix_request* request, qix* set, void* question_options,
                                   qix_protocol_holder* holder, qix_query_context* context);
