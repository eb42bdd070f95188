// Reply texts of executed index requests: the ping, stored-document,
// term-information, statistics and search forms. Lines end with a line feed.
//
// Stored documents are served only from the process's document root, set by
// the host that serves requests: a URL (absolute, or relative to the root)
// must resolve, links followed, to a regular file inside it, of at most
// 256 MiB; anything else, and every URL while no root is set, gives
// "_END_DOC" alone.
#pragma once
#include <stdint.h>

struct d_string;
struct qix;
struct qix_protocol_handler;
struct qix_protocol_parser;
struct qix_query_context;
struct qix_request;
struct qix_search_query;
struct qix_search_result;

// Writes the reply of an executed request into out. 1 when a reply form was
// chosen (also when the result's failure flag leaves it empty); 0 for a mode
// other than index search (the question-answering reply is not written here).
uint32_t run_request_qix(d_string* out, qix_search_result* result, qix* index, qix_request* request,
                         qix_protocol_parser* set, qix_query_context* context);
uint32_t write_reply_protocol_handler_qix(d_string* out, qix_search_result* result, qix* index, qix_request* request,
                                          qix_protocol_handler* handler, qix_query_context* context);
// The search reply forms; nothing at all when the result's failure flag is set.
void write_reply_qix(d_string* out, qix_search_result* result, qix* index, qix_search_query* query,
                     qix_query_context* context);

// Sets the directory stored documents are served from (resolved now); none
// or "" serves none. 1, or 0 (no root kept) when it does not resolve.
int32_t set_document_root_qix(const char* root);

// The date value of time-sampling bucket b under mode (3 years, 2 months, else days).
int32_t decode_time_bucket_qix(int32_t bucket, int32_t mode);
