// Request preparation: a parsed index request becomes the executable
// qix_request. PING, GETDOC and ISEARCH set flags of the search query; a
// CSEARCH or QASEARCH goes to the question query; RELDOC becomes a nested
// BSEARCH for the key document; FSEARCH and BSEARCH trees are converted clause
// by clause into the search query (ranges, sort, boolean display, options,
// field weights and the query terms of their query languages).
//
// An index "at hand" for a clause: the given one, or, when there is none or
// the reload switch is on, the one named by INDEX_PREFIX, loaded then (and
// made the context's current index). A request whose index cannot be loaded
// while a clause needs it fails: searching it unfiltered would answer a
// different question.
#pragma once
#include <stdint.h>

struct attr_tree;
struct qix;
struct qix_field_names;
struct qix_protocol_parsed_obj;
struct qix_protocol_parser;
struct qix_query_context;
struct qix_request;
struct qix_search_query;

// Prepares request from parsed; fields is the index's field table or none.
// 1 on success, 0 when the conversion of the request tree fails.
uint32_t prepare_request_qix(qix_request* request, qix_protocol_parsed_obj* parsed, qix_field_names* fields,
                             qix_protocol_parser* parsers, qix_query_context* context, qix* index);
// Converts the clauses under node ("Top/query") into q; 1, or 0 when a clause
// or a final check fails (q then holds what was converted so far).
uint32_t set_search_query_from_parse_tree_qix(qix_search_query* q, uint32_t node, attr_tree* tree,
                                              qix_field_names* fields, qix_protocol_parser* parsers,
                                              qix_query_context* context, qix* index);
