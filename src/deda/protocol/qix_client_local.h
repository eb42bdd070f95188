// The local request run of the index client: a request text run through a
// protocol handler against the server state's index, its reply read into a
// client reply record.
//
// The local run is not built yet: until it is, it reports "operation not
// available" (code 0) and gives 0.
#pragma once
#include <stdint.h>

#include "deda/protocol/protocol_handler.h"
#include "deda/protocol/qix_client.h"

struct qix;
struct qix_query_context;

// Runs request against index (the state's own when none) and reads the reply
// into reply; the number of documents read.
int32_t search_local_qix_client(qix_client_reply* reply, qix_protocol_handler* handler, const char* request,
                                qix* index, qix_query_context* state, uint32_t squery_variant);
