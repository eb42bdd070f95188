/*
 * Answers the result sort with an error report; hits and result stay unchanged.
 */
#include "deda/result_set/sort_results_stub.h"

#include "qbstd/error/error.h"

void sort_results_qix(qix_search_result*, qix_result_list*, qix_search_query*, qix*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}
