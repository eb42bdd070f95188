/*
 * Answers a boolean search with an error report, leaving the result unchanged.
 */
#include "deda/search/boolean_search.h"

#include "qbstd/error/error.h"

void run_boolean_search_qix(qix_search_result*, qix_search_query*, qix*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}
