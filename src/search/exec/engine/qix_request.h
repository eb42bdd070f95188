// qix_request: the executable form of one index request, one per query
// execution context and reused from request to request. Mode 0 runs the
// search query, mode 1 the question query (QASEARCH, CSEARCH).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/postings/filter/qix_term_filter.h"

struct qix;
struct qix_question_query;
struct qix_search_query;

enum : uint32_t { QIX_REQUEST_SEARCH = 0, QIX_REQUEST_QUESTION = 1 };

struct qix_request {
  qix_question_query* question;
  qix_search_query* search;
  uint32_t mode;              // QIX_REQUEST_...
  uint32_t pad20;
  qix_word_pair pair;         // first 0, second 9 after a reset
  uint32_t more;              // the parsed MORE flag
  uint32_t pad44;
};
static_assert(sizeof(qix_request) == 48);
static_assert(offsetof(qix_request, search) == 8);
static_assert(offsetof(qix_request, mode) == 16);
static_assert(offsetof(qix_request, pair) == 24);
static_assert(offsetof(qix_request, more) == 40);

// Both queries made, mode 0, word pair (0, 0, 9); null (nothing kept) when no memory.
qix_request* new_qix_request(void);
// Frees the parsed index request r: its question query and search query are released
// under owner (0 for a request from new_qix_request), then r itself whatever the owner.
// Nothing for null.
void free_qix_request(qix_request* r, int32_t owner);
// Back to a fresh request before the next parse: both queries and the word
// pair reset, mode 0 (a question request must not leave its mode behind),
// more flag 0. Returns 0.
int32_t reset_qix_request(qix_request* r);
// 1 when the request's hits must be filtered by the user's authorizations on
// index: never in question mode, else as the search query says.
uint32_t needs_authorization_qix_request(qix_request* r, qix* index);
