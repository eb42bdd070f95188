// The protocol handler record: a request parser set with the operations that
// serve requests through it, filled by the serving layer
// (serve/protocol/protocol_handler.h). Request execution reads the parser set
// from it, and remote replies are read under the protocol's line cap.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct qix;
struct qix_protocol_holder;
struct qix_protocol_parser;
struct qix_query_context;
struct qix_request;
struct qix_search_result;

struct qix_protocol_handler;
typedef void (*qix_handler_free_fn)(qix_protocol_handler* handler, int32_t owner);
typedef uint32_t (*qix_handler_stream_fn)(qix_request* request, qix_protocol_handler* handler, void* parts,
                                          qix_query_context* context, FILE* stream, qix* index);
typedef uint32_t (*qix_handler_one_fn)(qix_request* request, qix_protocol_handler* handler, void* parts,
                                       qix_query_context* context, void* request_record, const char* text,
                                       qix* index);
typedef uint32_t (*qix_handler_socket_fn)(qix_request* request, qix_protocol_handler* handler, int32_t sock,
                                          qix_protocol_holder* holder, qix_query_context* context, FILE* log);
typedef int32_t (*qix_handler_read_reply_fn)(qix_search_result* result, qix_protocol_handler* handler,
                                             void* connection, qix_protocol_holder* holder,
                                             qix_query_context* context, FILE* log);
typedef uint32_t (*qix_handler_write_fn)(d_string* out, qix_search_result* result, qix* index, qix_request* request,
                                         qix_protocol_handler* handler, qix_query_context* context);

// Nine pointer-sized slots over the zeroed record of new_qix_protocol_handler.
struct qix_protocol_handler {
  void* empty0;
  void* empty1;
  qix_protocol_parser* parsers;
  qix_handler_free_fn free_handler;
  qix_handler_stream_fn run_stream;
  qix_handler_one_fn run_one;
  qix_handler_socket_fn run_socket;
  qix_handler_read_reply_fn read_reply;
  qix_handler_write_fn write_reply;
};
static_assert(sizeof(qix_protocol_handler) == 72);
static_assert(offsetof(qix_protocol_handler, parsers) == 16);
static_assert(offsetof(qix_protocol_handler, free_handler) == 24);
static_assert(offsetof(qix_protocol_handler, run_stream) == 32);
static_assert(offsetof(qix_protocol_handler, run_one) == 40);
static_assert(offsetof(qix_protocol_handler, run_socket) == 48);
static_assert(offsetof(qix_protocol_handler, read_reply) == 56);
static_assert(offsetof(qix_protocol_handler, write_reply) == 64);

// Longest request line read from a socket, and longest reply line read back.
constexpr uint64_t QIX_MAX_LINE = 64ull << 20;
