// Merging the member results of an index set: collecting the members' results,
// combining their hits, sorting them by the request's SORT code with one sort
// step per code (each given its flag and the comparators of its queue), adding
// up time samples and merging question answers. Until the merge is built here
// each operation reports "operation not available" (code 0) and does nothing.
#pragma once
#include <stdint.h>

#include "deda/query_engine/hit_compare.h"

struct qix;
struct qix_query_context;
struct qix_search_query;
struct qix_search_result;

// Keeps the member results of state 1, copies their non-zero error codes, state 2.
void collect_member_results_qix(qix_search_result* result, qix* set, qix_query_context* context);
void combine_member_hits_qix(qix_search_result* result, qix_search_query* query, qix_query_context* context);
void add_time_sampling_counts_qix(qix_search_result* result, qix_query_context* context);
void merge_question_results_qix(qix_search_result* result, qix_query_context* context);

// A sort step over the combined member hits; flag and the two comparators
// (second none when the step uses one) as the SORT-code table gives them.
typedef void (*merged_sort_step_fn)(qix_search_result* result, qix_search_query* query, uint32_t flag,
                                    hit_compare_fn first, hit_compare_fn second, qix_query_context* context);

#define QIX_MERGED_SORT_STEPS(X)                                                                             \
  X(sort_merged_codes_0_1_qix) X(sort_merged_code_2_qix) X(sort_merged_codes_3_4_qix)                       \
  X(sort_merged_codes_6_7_qix) X(sort_merged_codes_8_9_qix) X(sort_merged_code_10_qix)                      \
  X(sort_merged_code_11_qix) X(sort_merged_codes_12_13_qix) X(sort_merged_codes_14_15_qix)                  \
  X(sort_merged_codes_16_17_qix) X(sort_merged_codes_18_19_qix) X(sort_merged_code_20_qix)                  \
  X(sort_merged_codes_21_26_qix) X(sort_merged_code_22_qix) X(sort_merged_code_23_qix)                      \
  X(sort_merged_code_24_qix) X(sort_merged_code_25_qix) X(sort_merged_code_27_qix)

#define QIX_DECLARE_MERGED_SORT_STEP(name)                                                                   \
  void name(qix_search_result* result, qix_search_query* query, uint32_t flag, hit_compare_fn first,        \
            hit_compare_fn second, qix_query_context* context);
QIX_MERGED_SORT_STEPS(QIX_DECLARE_MERGED_SORT_STEP)
#undef QIX_DECLARE_MERGED_SORT_STEP
