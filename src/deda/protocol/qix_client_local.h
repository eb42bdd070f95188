// The local request run of the index client: a request text run through a
// protocol handler against the server state's index, its reply read into a
// client reply record.
//
// The protocol handler is not built yet: until they
// are, each operation here reports "operation not available" (code 0) and
// gives none or 0.
#pragma once
#include <stdint.h>

#include "deda/protocol/qix_client.h"

struct d_string;
struct d_strings;
struct qix;
struct qix_query_context;

struct qix_protocol_handler;

// A new protocol handler holding a new parser set; none while unavailable.
qix_protocol_handler* new_protocol_handler_qix(void);
// Frees the handler; nothing for none.
void free_protocol_handler_qix(qix_protocol_handler* handler, int32_t owner);
// Runs request against index (the state's own when none) and reads the reply
// into reply; the number of documents read.
int32_t search_local_qix_client(qix_client_reply* reply, qix_protocol_handler* handler, const char* request,
                                qix* index, qix_query_context* state, uint32_t squery_variant);
