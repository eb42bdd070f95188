/*
 * Makes, empties and releases the query record of a question request. Creation is all or nothing:
 * the caller gets a record with its four texts and field list, or null. The record is meant to be
 * emptied and used again between requests.
 */
#include "deda/query_engine/question_query.h"

#include "qbmemd/mem/mem.h"
#include "qbstd/dstring/d_string.h"
#include "qbstd/dstrings/d_strings.h"
#include "qbstd/error/error.h"

qix_question_query* new_qix_question_query(void) {
  // Zeroed memory starts the ranges at 0 and the question at null, and leaves a member whose
  // creation fails null for the check below.
  qix_question_query* q = (qix_question_query*)alloc_zeroed_mem(sizeof(qix_question_query));
  if (!q) return nullptr;
  q->request_text = new_d_string(64);
  q->fields = new_d_strings(16);
  q->question_text = new_d_string(64);
  q->data_source = new_d_string(16);
  q->bsearch_and = new_d_string(16);
  if (!q->request_text || !q->fields || !q->question_text || !q->data_source || !q->bsearch_and) {
    free_qix_question_query(q, 0);
    return nullptr;
  }
  return q;
}

void free_qix_question_query(qix_question_query* q, int32_t owner) {
  if (!q) return;
  free_d_string(q->request_text);
  if (q->fields) free_d_strings(q->fields, owner);
  free_d_string(q->question_text);
  free_d_string(q->data_source);
  free_d_string(q->bsearch_and);
  free_mem(q);
}

// Needs a fully made q, since neither it nor its members are tested for null. The strings and the
// list are emptied but kept for the next request.
void reset_qix_question_query(qix_question_query* q) {
  clear_d_string(q->request_text);
  clear_d_strings(q->fields);
  q->field_count = 0;
  clear_d_string(q->question_text);
  clear_d_string(q->data_source);
  clear_d_string(q->bsearch_and);
}

uint32_t set_question_query_from_parse_tree_qix(qix_question_query*, uint32_t, attr_tree*, qix_field_names*,
                                                qix_protocol_parser*, qix_query_context*, qix*) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}
