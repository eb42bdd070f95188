#include "deda/query_engine/question_execution.h"

#include "qbstd/error/error.h"

void run_question_request_qix(qix_search_result*, qix_request*, qix*, void*, qix_protocol_holder*,
                              qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}

// The result holds no question-answer record until question search makes one.
void reset_question_result_qix(qix_search_result*) {}

void merge_question_results_qix(qix_search_result*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}
