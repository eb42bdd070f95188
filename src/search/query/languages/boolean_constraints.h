// The boolean constraints of a request (BLNCONSTR): a two-level expression
// over boolean-field values, an AND of terms, NOTs of one term and ORs of
// terms, or an OR, a NOT or a single term alone. The parse fills the
// boolean-term part of the request's term filter: each term the index's
// "xybt-" field term looked up in its alphabet (100000000 when absent or the
// value is blank), with the number of its AND group; NOTs give excluded terms.
//
// Nodes are the parse context's: taken from its free list and all given back
// after every parse, so once warm a parse allocates nothing.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct expr_parser;
struct ptr_array;
struct qix_query_context;
struct qix_search_query;
struct qix_vocabulary;
struct qlex_run_context;

enum : int32_t {
  BOOLEAN_CONSTRAINT_LIST = 0,
  BOOLEAN_CONSTRAINT_TERM = 1,
  BOOLEAN_CONSTRAINT_NOT = 2,
  BOOLEAN_CONSTRAINT_OR = 3,
  BOOLEAN_CONSTRAINT_AND = 4,
};

struct boolean_constraint_node {
  int32_t kind;
  int32_t term_id;       // 100000000 when absent
  int32_t child_count;
  uint32_t pad12;
  ptr_array* children;   // 8 at creation
};
static_assert(sizeof(boolean_constraint_node) == 24);
static_assert(offsetof(boolean_constraint_node, child_count) == 8);
static_assert(offsetof(boolean_constraint_node, children) == 16);

struct boolean_constraints_context {
  qlex_run_context* run;
  uint32_t used_count;
  uint32_t pad12;
  ptr_array* used;       // nodes of the running parse (64 at creation)
  uint32_t free_count;
  uint32_t pad28;
  ptr_array* spare;      // free nodes, the last one taken first (64 at creation)
  d_string* unescaped;   // capacity 128
  d_string* encoded;     // capacity 128
};
static_assert(sizeof(boolean_constraints_context) == 56);
static_assert(offsetof(boolean_constraints_context, used) == 16);
static_assert(offsetof(boolean_constraints_context, free_count) == 24);
static_assert(offsetof(boolean_constraints_context, spare) == 32);
static_assert(offsetof(boolean_constraints_context, encoded) == 48);

// The parser; null when it cannot be built. Released with free_expr_parser.
expr_parser* new_boolean_constraints_expr_parser(void);
// A new parse context; null when no memory.
boolean_constraints_context* new_boolean_constraints_context(void);
// Frees every node, the lists, the strings and the context. Nothing for null.
void free_boolean_constraints_context(boolean_constraints_context* c);

// Empties the boolean terms, groups and excluded terms of query's term filter and fills
// them from text; lookup's first member is the alphabet, context lends its
// scratch strings to the lookup (may be null). Non-zero on success; 0 when
// the text does not parse (the three counts stay 0).
uint32_t parse_boolean_constraints(expr_parser* parser, boolean_constraints_context* c, const char* text,
                                   qix_search_query* query, qix_vocabulary* lookup, qix_query_context* context);
