// Reply texts of executed index requests: the ping, stored-document,
// term-information, statistics and search forms, and the question-answering
// reply. Lines end with a line feed.
//
// Stored documents are served only from the process's document root, set by
// the host that serves requests: a URL (absolute, or relative to the root)
// must resolve, links followed, to a regular file inside it, of at most
// 256 MiB; anything else, and every URL while no root is set, gives
// "_END_DOC" alone.
#pragma once
#include <stdint.h>

struct annotation_state;
struct d_string;
struct path_table;
struct qa_result;
struct qix;
struct qix_protocol_handler;
struct qix_protocol_parser;
struct qix_query_context;
struct qix_request;
struct qix_search_query;
struct qix_search_result;

// Writes the reply of an executed request into out: the search forms for an
// index search, the question-answering reply for a question search. 1 when a
// reply form was chosen (also when the result's failure flag leaves it
// empty); 0 for any other mode.
uint32_t run_request_qix(d_string* out, qix_search_result* result, qix* index, qix_request* request,
                         qix_protocol_parser* set, qix_query_context* context);
uint32_t write_reply_protocol_handler_qix(d_string* out, qix_search_result* result, qix* index, qix_request* request,
                                          qix_protocol_handler* handler, qix_query_context* context);
// The reply to a request that could not be served (it did not parse, was
// refused or could not be prepared), replacing out: an empty search reply
// carrying the reason as its one error alert, "NB_DOC=0\nALERT=ERROR\n",
// the reason with its line ends made blanks, "\nEND_ALERT\nOK\n". A client
// waiting for a search reply reads it as one, never as silence.
void write_error_reply_qix(d_string* out, const char* reason);
// The reasons the error reply gives.
constexpr const char* QIX_UNSERVED_UNPARSED = "request does not parse";
constexpr const char* QIX_UNSERVED_REFUSED = "request refused";
constexpr const char* QIX_UNSERVED_NOT_READY = "index not ready";
constexpr const char* QIX_UNSERVED_UNPREPARED = "request could not be prepared";
// The search reply forms; nothing at all when the result's failure flag is set.
void write_reply_qix(d_string* out, qix_search_result* result, qix* index, qix_search_query* query,
                     qix_query_context* context);

// The question-answering reply of the answers r holds, replacing out:
//   "NB_ANSWERS <shown> <merged>\n"; per answer i "ANSWER i\nANS=<text>\n
//   REL=<class>\nNB_DOCS <shown> <found>", per document j "\nDOC j\nID=j\n
//   DOC_REL=<score>\nURL=<first URL line>\n<stored text>CONTEXT=<context>\n
//   END_DOC", then "\nEND_ANSWER\n".
// ANS= carries the answer as it is written in its first context (the first
// occurrence ignoring ASCII case), else the answer's own text. When the
// annotation state holds concepts: its result tree and concept tree (see
// write_debug_tree_qix), each and a line feed, "NB_CONTEXT=<n>\n" and up to 10
// blocks "URL=<url>\n<stored text>CONTEXT=<context>\n" of the distinct
// consecutive contexts logged for selected sequences. Debug text in r frames
// the whole: "__START_DEBUG_INFO\n\n", the text, "\n\n__END_DEBUG_INFO\n".
// index gives URLs, stored texts and contexts of the annotations and the
// texts of their sequences (none: left empty); context its context decoder.
// 1, or 0 with out empty when r is none or no memory.
uint32_t write_qa_reply_qix(d_string* out, const qa_result* r, qix* index, qix_query_context* context);
// Appends node of tree: "(", the last "/" part of its path, "," and each
// child's text, then per sequence that the ranking stored under the node's
// concept in s, a comma, the sequence's text in double quotes, "/" and its
// occurrences; then ")". Nothing for a node not in the tree.
void write_debug_tree_qix(d_string* out, const path_table* tree, uint32_t node, const annotation_state* s,
                          qix* index);
// The relevance class of an answer's score against the highest score: 5 from
// 1000000 on, else by score / (highest / 36): 4 from 16, 3 from 9, 2 from 4,
// 1 from 1, else 0.
int32_t answer_class_qix(int32_t score, int32_t highest);

// Sets the directory stored documents are served from (resolved now); none
// or "" serves none. 1, or 0 (no root kept) when it does not resolve.
int32_t set_document_root_qix(const char* root);

// The date value of time-sampling bucket b under mode (3 years, 2 months, else days).
int32_t decode_time_bucket_qix(int32_t bucket, int32_t mode);
