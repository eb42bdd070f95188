// qix_question_query: what a QASEARCH or CSEARCH request asks for, prepared
// from the request and read by question and concept search. It belongs to its
// request and is reset, not recreated, before every request. Its question
// record (ranges, token ids, kind, concept pattern and sets) is filled here
// and read by the router and the concept search.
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
struct qa_result;
struct question_record;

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
  question_record* question;  // owned
  d_string* data_source;      // index prefix of DATA_SOURCE
  d_string* bsearch_and;      // BSEARCH_AND text
  qa_result* answers;         // owned: the answers of the request's concept search
};
static_assert(sizeof(qix_question_query) == 80);
static_assert(offsetof(qix_question_query, from_a) == 8);
static_assert(offsetof(qix_question_query, fields) == 24);
static_assert(offsetof(qix_question_query, field_count) == 32);
static_assert(offsetof(qix_question_query, question_text) == 40);
static_assert(offsetof(qix_question_query, question) == 48);
static_assert(offsetof(qix_question_query, data_source) == 56);
static_assert(offsetof(qix_question_query, bsearch_and) == 64);
static_assert(offsetof(qix_question_query, answers) == 72);

// Texts and the field list empty, ranges 0, a question record with its own
// defaults and an empty QA result; null (nothing kept) when no memory.
qix_question_query* new_qix_question_query(void);
// Releases the texts, the field list (with owner), the question record, the
// QA result and the record. Nothing for null.
void free_qix_question_query(qix_question_query* q, int32_t owner);
// Texts emptied, field list emptied, field count 0, question record reset,
// its automaton marked for building anew.
void reset_qix_question_query(qix_question_query* q);
// Fills q from the request tree under node (the "query" node): ranges and
// question text from its attributes, fields and options from its children.
// Without an index, or with the reload switch on, the index named by
// DATA_SOURCE is loaded and becomes the context's current one; when it cannot
// be, "can't load index for this query\n" goes to standard error and 0 comes
// back. 1 otherwise; 0 also when a text cannot be kept.
uint32_t set_question_query_from_parse_tree_qix(qix_question_query* q, uint32_t node, attr_tree* tree,
                                                qix_field_names* fields, qix_protocol_parser* parsers,
                                                qix_query_context* context, qix* index);
// Appends node's FIELD attribute, then those of every nested "field" node,
// depth first, to q's field list.
void add_question_fields_qix(qix_question_query* q, uint32_t node, attr_tree* tree, qix_field_names* fields,
                             qix_query_context* context);
// Readies q's question record for a concept search over index: ranges and
// question text copied (kind 3 unless fixed), the question's tokens as
// case-folded index term ids looked up without adding (100000000 when
// absent) ended by 100000001, and the BSEARCH_AND text. 0 when no memory.
uint32_t prepare_question_query_qix(qix_question_query* q, qix* index, qix_query_context* context);
