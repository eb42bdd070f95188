// Reading a remote index server's reply into a search result: a search reply
// (documents, boolean alerts, other alert lines kept as info text), a
// statistics reply or a ping reply. Every line waits at most the holder's
// read time-out (30000 ms without one) and may be at most 64 MiB long.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct qix_protocol_handler;
struct qix_protocol_holder;
struct qix_query_context;
struct qix_search_result;

// The connection a remote execution leaves for its gathering: the socket first.
// Resets result, then reads the reply waiting on connection into it; 1 when
// read to its end, else 0 with the result's failure flag set.
int32_t read_reply_socket_protocol_handler_qix(qix_search_result* result, qix_protocol_handler* handler,
                                               void* connection, qix_protocol_holder* holder,
                                               qix_query_context* context, FILE* log);
// The same over a socket.
int32_t read_reply_qix(qix_search_result* result, int32_t sock, qix_protocol_holder* holder, FILE* log);
// As read_reply_qix; taken = the bytes of the socket the reader saw (0: the
// connection gave none before it failed or timed out).
int32_t read_reply_counted_qix(qix_search_result* result, int32_t sock, qix_protocol_holder* holder, FILE* log,
                               uint64_t* taken);
