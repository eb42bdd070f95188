// The execute-and-gather step of a prepared request, for hosts that serve
// requests and for the index client's local mode: the request runs through
// the authorized request run, so a search on an index that keeps
// per-document access data sees only what its user may see, and nothing when
// the request names no user.
#pragma once
#include <stdint.h>

#include "search/exec/authorization/qix_auth_check.h"

struct qix;
struct qix_protocol_holder;
struct qix_query_context;
struct qix_request;
struct qix_search_result;

// Executes request into result and gathers it, on index (none: the holder's,
// else the context's current one). Searches (FSEARCH, BSEARCH and RELDOC) are
// trimmed to what their user may see; other requests (PING, GETDOC, ISEARCH,
// questions) run as they are. Requests name no user, so a search on an index
// with access data leaves result empty. Each execution inside the run is
// execute (none: execute_request_qix, then gather_results_qix).
void execute_authorized_request_qix(qix_search_result* result, qix_request* request, qix* index,
                                    qix_protocol_holder* holder, qix_query_context* context,
                                    qix_auth_executor execute = nullptr);
