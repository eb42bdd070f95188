// Request execution: a prepared qix_request runs against an index in two
// halves, always called in pairs and in this order. execute_request_qix
// starts the request on every index concerned (a remote server is only sent
// the request text); gather_results_qix collects what the members produced,
// merges it and sorts it by the request's SORT code.
//
// Index kinds: a single index is searched here (ranked searches for FSEARCH,
// the boolean search for BSEARCH); an index set runs its members; a remote
// server is reached over a socket whose reply gathering reads. Without an index
// argument both halves use the context's current index.
#pragma once
#include <stdint.h>

#include "parsekit/xml/nxml_events.h"

struct qix;
struct qix_protocol_handler;
struct qix_request;
struct qix_search_query;
struct qix_search_result;
struct qix_protocol_holder;
struct qix_query_context;

// Starts the request (result reset first). GETDOC and ISEARCH only fill their
// flag and text (doc_requested and doc_path; reply_ready and reply_text, the
// terms the reply echoes). No index at all: "No index for the request\n"
// (code 1), nothing run. A request read from a socket (marked served) on an
// index whose documents this process holds runs through the authorized run,
// which also gathers it: a search on an index with per-document access data
// sees only what its user may see, nothing when it names no user.
void execute_request_qix(qix_search_result* result, qix_request* request, qix* index, void* question_options,
                         qix_protocol_holder* holder, qix_query_context* context);
// Collects, merges and sorts what the members produced; nothing for GETDOC or
// a single index, nor after the authorized run of a served request; releases a
// remote connection taken by the execution.
void gather_results_qix(qix_search_result* result, qix_request* request, qix* index, qix_protocol_holder* holder,
                        qix_query_context* context);
// Makes the result reusable: counters, state and error code 0, every list
// emptied (capacity kept), ping version -1, time mode 2. A remote connection
// stays: only gathering releases it.
void reset_qix_search_result(qix_search_result* result);
// The index-mode search of one single index: mapping and spelling alerts,
// boolean-display groups, concept-return marks, then the FSEARCH or BSEARCH.
// An FSEARCH under a SORT code without a sort step ("Unsupported sort method
// %u\n") or without any OR term ("Empty query\n") is reported (code 1) and not run.
void run_local_search_qix(qix_search_result* result, qix_search_query* query, qix* index,
                          qix_query_context* context);

// 1 when SORT code has a sort step (every code up to 27 but 5), else 0.
uint32_t has_sort_step_qix(uint32_t code);

// The protocol handler starts as the zeroed nine-pointer handler record; the
// serving code fills its parser set and callbacks.
inline qix_protocol_handler* new_qix_protocol_handler(void) {
  return (qix_protocol_handler*)new_empty_nxml_handler();
}
