/*
 * Runs one question over one index: it checks the records it needs, empties the old answers,
 * prepares the question and hands it to the concept search. The result's state becomes 1 only when
 * that search succeeds; on other paths it stays as the caller left it.
 */
#include "deda/query_engine/question_execution.h"

#include "deda/query_engine/concept_search_run.h"
#include "deda/query_engine/qix_request.h"
#include "deda/query_engine/query_context.h"
#include "deda/query_engine/question_query.h"
#include "deda/result_set/result_set.h"
#include "qbqa/records/annotations.h"
#include "qbqa/records/qa_context.h"
#include "qbqa/records/question_record.h"
#include "qbstd/array/int_array.h"
#include "qbstd/error/error.h"

namespace {
// Ends a list of term ids; found at index 0 it means the question has no terms.
constexpr int32_t END = 100000001;
}

void run_question_request_qix(qix_search_result* result, qix_request* request, qix* index, void* question_options,
                              qix_protocol_holder* holder, qix_query_context* context) {
  // A missing record ends the run silently, with no error report.
  if (!result || !request || !request->question || !index || !context) return;
  qix_question_query* qq = request->question;
  if (!qq->answers || !qq->question) return;
  // Old answers go before any step that can fail, so an early return cannot leave those of the
  // previous request behind.
  reset_qa_result(qq->answers);
  // The QA context is made with the first question its query context runs.
  if (!context->qa_context && !(context->qa_context = new_qa_context())) {
    report_error_text(ERR_MEMORY, "out of memory");
    return;
  }
  if (!prepare_question_query_qix(qq, index, context)) {
    report_error_text(ERR_MEMORY, "out of memory");
    return;
  }
  question_record* q = qq->question;
  // A question without tokens is not searched: the result stays empty.
  if (!q->term_ids || !q->term_ids->size || get_int_array(q->term_ids, 0) == END) return;
  if (run_concept_search_qix(qq->answers, q, index, question_options, holder, context)) result->state = 1;
}

void reset_question_result_qix(qix_search_result*) {}

void merge_question_results_qix(qix_search_result*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}
