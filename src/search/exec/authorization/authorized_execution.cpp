/*
 * Packs a prepared request into a run record on the stack and hands it to the authorized run,
 * which either executes it once or empties its result.
 */
#include "search/exec/authorization/authorized_execution.h"

#include "search/postings/filter/qix_term_filter.h"
#include "search/exec/engine/qix_request.h"
#include "search/query/search_query/search_query.h"

void execute_authorized_request_qix(qix_search_result* result, qix_request* request, qix* index,
                                    qix_protocol_holder* holder, qix_query_context* context,
                                    qix_auth_executor execute) {
  if (!result || !request) return;
  qix_search_query* q = request->search;
  qix_auth_run run = {};
  run.result = result;
  run.request = request;
  run.context = context;
  // Only searches are trimmed: a PING, GETDOC or ISEARCH must keep its own reply form.
  run.search = request->mode == QIX_REQUEST_SEARCH && (q->kind != SEARCH_QUERY_NONE || q->reldoc) ? 1 : 0;
  // Both bounds are inclusive, so FROM=2 TO=3 asks for 2 hits; an inverted range gives 0 instead
  // of wrapping.
  run.asked = q->to >= q->from ? q->to - q->from + 1 : 0;
  run.auth = q->filter ? q->filter->auth : nullptr;
  qix_auth_totals totals = {0, 0};
  // With null settings and run.user left null, no authorization server is ever asked from here.
  run_request_authorized_qix(&totals, &run, index, nullptr, holder, execute);
}
