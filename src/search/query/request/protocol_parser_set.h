// qix_protocol_parser: the parsers of the request language and of the
// languages embedded in requests, built once and shared read-only by every
// request run with them.

#pragma once
#include <stddef.h>
#include <stdint.h>

struct expr_parser;
struct qix;
struct qix_query_context;
struct qix_request;
struct qy;

struct qix_protocol_parser {
  qy* request;                   // request lines
  expr_parser* bsearch;          // BSEARCH QUERY texts
  expr_parser* squery;           // FSEARCH SQUERY texts with embedded bsearch queries
  expr_parser* boolean_constraints;  // BLNCONSTR texts
  expr_parser* int_constraints;  // INTCONSTR texts
  expr_parser* sortexpr;         // SORTEXPR texts
};
static_assert(sizeof(qix_protocol_parser) == 48);
static_assert(offsetof(qix_protocol_parser, bsearch) == 8);
static_assert(offsetof(qix_protocol_parser, squery) == 16);
static_assert(offsetof(qix_protocol_parser, boolean_constraints) == 24);
static_assert(offsetof(qix_protocol_parser, int_constraints) == 32);
static_assert(offsetof(qix_protocol_parser, sortexpr) == 40);

// A new set of the index protocol's parsers: the request parser and the bsearch, simple
// query, boolean constraint, integer constraint and sort expression parsers. Free it with
// free_protocol_parser_qix (owner 0), or hand it to new_protocol_handler_from_parser_qix.
// Null, nothing kept, when one of them cannot be built.
qix_protocol_parser* new_protocol_parser_qix(void);
// Frees the protocol parser set: the request parser is released under owner, the other
// parsers and the record are freed. Nothing for null.
void free_protocol_parser_qix(qix_protocol_parser* set, int32_t owner);
// Empties request and the context's parsed request, parses text into it and
// prepares request from it (parts: the index parts holder, or none); 1 when
// both succeed.
uint32_t run_request_text_qix(qix_request* request, qix_protocol_parser* set, void* parts, qix_query_context* context,
                              const char* text, qix* index);
