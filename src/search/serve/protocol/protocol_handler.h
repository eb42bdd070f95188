// qix_protocol_handler: the request parser set with the serving operations a
// host calls per request, and the serving policy a server applies to the
// requests it reads from sockets.
//
// Serving one request: a run operation empties the qix_request, clears the
// context's parsed request, parses the line, stores it as the request text
// and prepares it; the host executes and gathers (request execution), then
// writes the reply (reply_writer.h). The socket operation returns holding the
// protocol holder's readers-writer lock for reading, so that an index update
// taking the lock for writing waits until the caller has replied.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "search/query/request/protocol_handler_record.h"

struct d_string;
struct d_strings;
struct qix;
struct qix_protocol_holder;
struct qix_protocol_parser;
struct qix_query_context;
struct qix_request;
struct qix_search_result;

// What a server accepts from the peers it reads requests from. The host fills
// it; a holder without one applies the defaults: loopback peers trusted, no
// document root (GETDOC serves nothing), index prefixes only the served one.
struct qix_serving_policy {
  d_string* document_root;   // GETDOC files must resolve inside it; none or empty: none served
  d_strings* index_roots;    // INDEX_PREFIX and DATA_SOURCE values allowed under these
  d_strings* trusted_peers;  // numeric addresses allowed underscore requests; empty: loopback
  uint32_t peer_checked;     // 1: the socket operation checks the peer and the prefixes
  uint32_t pad28;
};
static_assert(sizeof(qix_serving_policy) == 32);
static_assert(offsetof(qix_serving_policy, index_roots) == 8);
static_assert(offsetof(qix_serving_policy, trusted_peers) == 16);
static_assert(offsetof(qix_serving_policy, peer_checked) == 24);

// Every list empty, document root empty, checks on; null when no memory.
qix_serving_policy* new_serving_policy_qix(void);
// Frees the lists, the root and the record. Nothing for null.
void free_serving_policy_qix(qix_serving_policy* p);

// A handler holding a new parser set and the six operations; null when either cannot be made.
qix_protocol_handler* new_protocol_handler_qix(void);
// A new protocol handler that parses requests with the parser set set and serves them from
// streams, sockets or single request texts. The handler takes set over and frees it with
// itself through the release function stored at byte offset 24 of the handler, called as
// (handler, 0); no other published operation frees it. On failure set stays the caller's.
// Null when no memory.
qix_protocol_handler* new_protocol_handler_from_parser_qix(qix_protocol_parser* set);
// Frees the parser set as free_protocol_parser_qix does, then the handler. Nothing for null.
void free_protocol_handler_qix(qix_protocol_handler* handler, int32_t owner);

// Reads lines of stream (CR and LF removed) until one parses and prepares; 1
// then. A failed preparation drops the context's current index and goes on. 0
// at the end of the stream. Lines that do not parse are skipped.
uint32_t run_requests_from_stream_qix(qix_request* request, qix_protocol_parser* set, void* parts,
                                      qix_query_context* context, FILE* stream, qix* index);
uint32_t run_stream_protocol_handler_qix(qix_request* request, qix_protocol_handler* handler, void* parts,
                                         qix_query_context* context, FILE* stream, qix* index);
// As run_request_text_qix; with a request record its text is written first
// (not available: reports and gives 0).
uint32_t run_one_protocol_handler_qix(qix_request* request, qix_protocol_handler* handler, void* parts,
                                      qix_query_context* context, void* request_record, const char* text,
                                      qix* index);
// Reads one request line from sock and prepares it under the holder's read
// lock. 1 with the read lock held (the caller releases it after replying); 0
// without it when reading, parsing, the policy, a 30000 ms wait or the
// preparation failed.
uint32_t run_socket_protocol_handler_qix(qix_request* request, qix_protocol_handler* handler, int32_t sock,
                                         qix_protocol_holder* holder, qix_query_context* context, FILE* log);
// The holder's serving policy, or none.
qix_serving_policy* get_serving_policy_qix(qix_protocol_holder* holder);

// Wait of the socket operation for the read lock and for readiness, in ms.
constexpr uint32_t QIX_SERVING_WAIT_MS = 30000;
