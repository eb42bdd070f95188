// The local request run of the index client: a request text run through a
// protocol handler in this process, against a given index or the one the
// request's INDEX_PREFIX names, and its reply written by the handler and read
// back into a client reply record by the same reader as a server's reply.
#pragma once
#include <stdint.h>

#include "search/serve/protocol/protocol_handler.h"
#include "search/serve/protocol/qix_client.h"

struct qix;
struct qix_query_context;

// Runs request (one request line) against index, or, when index is none, the
// index its INDEX_PREFIX names, loaded into state and dropped again after the
// run (its read lock released). squery_variant 1 makes the ranked search take
// its squery variant. Results as the client's request operations: the number
// of documents read, -3 "SOCKET ERROR" when the request could not be run or
// its reply is incomplete, 0 (nothing read) without a reply, handler or state.
int32_t search_local_qix_client(qix_client_reply* reply, qix_protocol_handler* handler, const char* request,
                                qix* index, qix_query_context* state, uint32_t squery_variant);
