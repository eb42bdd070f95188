/*
 * Makes, empties and frees a request together with the two queries it owns. Resetting works in
 * place, so the query pointers stay the same from one request to the next.
 */
#include "search/exec/engine/qix_request.h"

#include "search/exec/question_search/question_query.h"
#include "search/query/search_query/search_query.h"
#include "memory/mem/mem.h"

qix_request* new_qix_request(void) {
  qix_request* r = (qix_request*)alloc_zeroed_mem(sizeof(qix_request));
  if (!r) return nullptr;
  r->question = new_qix_question_query();
  r->search = new_qix_search_query();
  if (!r->question || !r->search) {
    // One of the two queries may exist without the other; releasing the whole request covers
    // either case.
    free_qix_request(r, 0);
    return nullptr;
  }
  init_qix_word_pair(&r->pair);
  return r;
}

void free_qix_request(qix_request* r, int32_t owner) {
  if (!r) return;
  free_qix_question_query(r->question, owner);
  free_qix_search_query(r->search, owner);
  free_mem(r);
}

int32_t reset_qix_request(qix_request* r) {
  if (!r) return 0;
  reset_qix_search_query(r->search);
  init_qix_word_pair(&r->pair);
  reset_qix_question_query(r->question);
  r->mode = QIX_REQUEST_SEARCH;
  r->more = 0;
  return 0;
}

uint32_t needs_authorization_qix_request(qix_request* r, qix* index) {
  // Question mode answers before the search query or index is looked at.
  if (!r || r->mode == QIX_REQUEST_QUESTION) return 0;
  return needs_authorization_qix_search_query(r->search, index);
}
