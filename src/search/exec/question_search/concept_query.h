// The query bundle of a query execution context, and the candidate query of
// a concept search: the documents where the question's words and one term of
// every concept share a sentence, AND(Q, SENT(OR(terms of C1), OR(terms of
// C2), ...)).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/bitset/d_strings_2d.h"

struct d_string;
struct fsobject;
struct int_array;
struct qix;
struct qix_alph;
struct qix_protocol_parser;
struct qix_query_context;
struct qix_term_filter;
struct vterm_set;

// Per query execution context: the nodes of the current concept query (the
// root is node 0) and the automaton of the current concept request.
struct qix_query_bundle {
  fsobject* automaton;       // one counted reference, none at first
  vterm_set* pool;
  qix_term_filter* filter;
};
static_assert(sizeof(qix_query_bundle) == 24);

// What a concept query is built from: the query text, the concepts (or the
// field groups, with the flag) as lists of term texts, and the automaton.
// Concept-set kinds 2 and 3 build no concept nodes.
struct qix_concept_request {
  d_string* query;
  int32_t set_kind;
  uint32_t concept_count;
  int_array* term_counts;        // per concept
  d_strings_2d* terms;           // (concept, i) -> term text
  int32_t use_field_groups;
  uint32_t group_count;
  int_array* group_term_counts;  // per group
  d_strings_2d* group_terms;     // (group, i) -> term text
  fsobject* automaton;
};
static_assert(sizeof(qix_concept_request) == 64);

// An empty bundle; null when no memory.
qix_query_bundle* new_qix_query_bundle(void);
// Releases the automaton, the node pool and the term filter. Nothing for null.
void free_qix_query_bundle(qix_query_bundle* b);
// Empties the node pool and resets the term filter.
void reset_qix_query_bundle(qix_query_bundle* b);
// Builds the concept query of r into b's node pool (root at node 0) and
// makes r's automaton b's; terms are looked up in a without adding, and a
// concept with no known term leaves an empty OR. Returns 1.
uint32_t build_concept_query_qix(qix_query_bundle* b, qix_concept_request* r, qix_alph* a,
                                 qix_protocol_parser* parsers, qix_query_context* context, qix* index);
