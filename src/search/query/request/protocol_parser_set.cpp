/*
 * Builds and frees the one set of parsers that index requests run through. The request parser
 * comes first, over its own lexer and context; the parsers for the texts embedded in requests
 * follow in a chain where each is built only if the one before it exists. A break anywhere in the
 * chain leaves the later slots null, and the builder hands the partial set to the same free
 * function that callers use.
 */
#include "search/query/request/protocol_parser_set.h"

#include "search/query/request/request_language.h"
#include "search/query/languages/boolean_constraints.h"
#include "search/query/languages/bsearch_query.h"
#include "search/query/languages/expr_parser.h"
#include "search/query/languages/int_constraints.h"
#include "search/query/languages/squery_clause.h"
#include "search/query/sort_expr/sortexpr.h"
#include "parsekit/regex/qreg.h"
#include "parsekit/lr_parser/qy.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"

qix_protocol_parser* new_protocol_parser_qix(void) {
  qix_protocol_parser* set = (qix_protocol_parser*)alloc_zeroed_mem(sizeof(qix_protocol_parser));
  if (!set) return nullptr;
  qy_context* c = new_qy_context();
  // Lexer and parser must share this one context. A null lexer needs no check here, since
  // new_request_parser_qix returns null for it.
  if (c) set->request = new_request_parser_qix(new_protocol_lexer_qix(c), c);
  // Released whether or not the request parser was built; the five builders below take no context.
  free_qy_context(c, 0);
  if (set->request) set->bsearch = new_bsearch_query_expr_parser();
  if (set->bsearch) set->squery = new_embedded_bsearch_squery_parser();
  if (set->squery) set->boolean_constraints = new_boolean_constraints_expr_parser();
  if (set->boolean_constraints) set->int_constraints = new_int_constraints_expr_parser();
  if (set->int_constraints) set->sortexpr = new_sortexpr_parser();
  // The last slot stands for all six: sortexpr is tried only when every earlier parser exists, so
  // a null anywhere ends up here.
  if (!set->sortexpr) {
    free_protocol_parser_qix(set, 0);
    return nullptr;
  }
  return set;
}

void free_protocol_parser_qix(qix_protocol_parser* set, int32_t owner) {
  if (!set) return;
  // A set that was only partly built comes through here too, with its unbuilt slots still null
  // from the zeroed allocation. Only the request parser takes owner.
  if (set->request) free_qy(set->request, owner);
  if (set->bsearch) free_expr_parser(set->bsearch);
  if (set->squery) free_expr_parser(set->squery);
  if (set->boolean_constraints) free_expr_parser(set->boolean_constraints);
  if (set->int_constraints) free_expr_parser(set->int_constraints);
  if (set->sortexpr) free_sortexpr_parser_qix(set->sortexpr);
  free_mem(set);
}
