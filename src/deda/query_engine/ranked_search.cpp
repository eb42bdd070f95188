/*
 * Answers the ranked search calls without searching. The four directional searches report an error
 * and leave the result alone, while the accumulating one also hands back a zero total and a null
 * list.
 */
#include "deda/query_engine/ranked_search.h"

#include "qbstd/error/error.h"

void run_ranked_search_downward_qix(qix_search_result*, qix_search_query*, qix*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}
void run_ranked_search_downward_variant_qix(qix_search_result*, qix_search_query*, qix*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}
void run_ranked_search_upward_qix(qix_search_result*, qix_search_query*, qix*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}
void run_ranked_search_upward_variant_qix(qix_search_result*, qix_search_query*, qix*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}
// Sets the caller's count to 0, so a later loop over it visits nothing; the array is not touched
// and no error is reported.
void release_vterms_qix(ptr_array*, uint32_t* count) {
  if (count) *count = 0;
}
qix_result_list* ranked_search_accumulate_qix(uint64_t* total, qix_search_query*, qix*, qix_query_context*, uint32_t) {
  // The total is cleared before the report, so a caller that reads it beside the null list sees 0;
  // a null total is accepted.
  if (total) *total = 0;
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}
