// Reading a remote index server's reply into a search result. Until the
// reply readers are built here it reports "operation not available" (code 0)
// and reads nothing.
#pragma once
#include <stdint.h>

struct qix_protocol_handler;
struct qix_protocol_holder;
struct qix_query_context;
struct qix_search_result;

// Reads the reply waiting on connection into result; 1 when read, else 0.
int32_t read_reply_socket_protocol_handler_qix(qix_search_result* result, qix_protocol_handler* handler,
                                               void* connection, qix_protocol_holder* holder,
                                               qix_query_context* context, uint32_t flag);
