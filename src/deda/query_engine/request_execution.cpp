/*
 * Answers the two halves of a request's execution and the result reset with one error report per
 * call, leaving their arguments unchanged.
 */
#include "deda/query_engine/request_execution.h"

#include "qbstd/error/error.h"

void execute_request_qix(qix_search_result*, qix_request*, qix*, void*, qix_protocol_holder*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}

void gather_results_qix(qix_search_result*, qix_request*, qix*, qix_protocol_holder*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}

void reset_qix_search_result(qix_search_result*) { report_error_text(ERR_ERROR, "operation not available"); }
