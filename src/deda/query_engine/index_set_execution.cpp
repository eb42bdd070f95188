/*
 * Answers both index-set calls, running the members and collecting global statistics, with an
 * error report; the result, query and context passed in stay untouched.
 */
#include "deda/query_engine/index_set_execution.h"

#include "qbstd/error/error.h"

void execute_index_set_members_qix(qix_search_result*, qix_request*, qix*, void*, qix_protocol_holder*,
                                   qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}

void collect_global_statistics_qix(qix_search_result*, qix_search_query*, qix*, qix_query_context*) {
  report_error_text(ERR_ERROR, "operation not available");
}
