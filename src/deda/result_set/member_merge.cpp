/*
 * Answers the merge calls for an index set's member results through one shared helper that reports
 * the operation as not available. The sort steps are generated from the header's step list, so
 * declarations and definitions come from the same names.
 */
#include "deda/result_set/member_merge.h"

#include "qbstd/error/error.h"

namespace {

void not_available() { report_error_text(ERR_ERROR, "operation not available"); }

}  // namespace

void collect_member_results_qix(qix_search_result*, qix*, qix_query_context*) { not_available(); }
void combine_member_hits_qix(qix_search_result*, qix_search_query*, qix_query_context*) { not_available(); }
void add_time_sampling_counts_qix(qix_search_result*, qix_query_context*) { not_available(); }
void merge_question_results_qix(qix_search_result*, qix_query_context*) { not_available(); }

// The parameter types must match the header's declaring macro; a different list would define an
// overload and leave the declared step without a body.
#define QIX_DEFINE_MERGED_SORT_STEP(name)                                                                    \
  void name(qix_search_result*, qix_search_query*, uint32_t, hit_compare_fn, hit_compare_fn,                 \
            qix_query_context*) {                                                                            \
    not_available();                                                                                         \
  }
QIX_MERGED_SORT_STEPS(QIX_DEFINE_MERGED_SORT_STEP)
#undef QIX_DEFINE_MERGED_SORT_STEP
