// qix_question_query: what a QASEARCH or CSEARCH request asks for, prepared
// from the request and read by question and concept search. It belongs to its
// request and is reset, not recreated, before every request.
//
// The question record itself (ranges, token ids, kind, concept pattern and
// sets) is the question-answering module's; until that module exists the
// query holds none, and preparing a question from a request tree reports
// "operation not available" (code 0) and fails.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct attr_tree;
struct d_string;
struct d_strings;
struct qix;
struct qix_field_names;
struct qix_protocol_parser;
struct qix_query_context;

struct qix_question_query {
  d_string* request_text;
  uint32_t from_a;            // answer range
  uint32_t to_a;
  uint32_t from_d;            // document range
  uint32_t to_d;
  d_strings* fields;
  uint32_t field_count;
  uint32_t pad36;
  d_string* question_text;    // the QUERY text
  void* question;             // the question record, its module's; none until it exists
  d_string* data_source;      // index prefix of DATA_SOURCE
  d_string* bsearch_and;      // BSEARCH_AND text
};
static_assert(sizeof(qix_question_query) == 72);
static_assert(offsetof(qix_question_query, from_a) == 8);
static_assert(offsetof(qix_question_query, fields) == 24);
static_assert(offsetof(qix_question_query, field_count) == 32);
static_assert(offsetof(qix_question_query, question_text) == 40);
static_assert(offsetof(qix_question_query, question) == 48);
static_assert(offsetof(qix_question_query, data_source) == 56);
static_assert(offsetof(qix_question_query, bsearch_and) == 64);

// Texts and the field list empty, ranges 0; null (nothing kept) when no memory.
qix_question_query* new_qix_question_query(void);
// Releases the texts, the field list (with owner) and the record. Nothing for null.
void free_qix_question_query(qix_question_query* q, int32_t owner);
// Texts emptied, field list emptied, field count 0.
void reset_qix_question_query(qix_question_query* q);
// Fills q from the request tree under node; 1 or 0. Not available yet: reports
// "operation not available" (code 0) and gives 0.
uint32_t set_question_query_from_parse_tree_qix(qix_question_query* q, uint32_t node, attr_tree* tree,
                                                qix_field_names* fields, qix_protocol_parser* parsers,
                                                qix_query_context* context, qix* index);
