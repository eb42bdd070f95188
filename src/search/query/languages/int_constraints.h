// The integer constraints of a request (INTCONSTR): AND, OR and NOT over
// range tests of integer fields, parsed into a tree of qix_filter_node taken
// from the query execution context's node pool. Term forms: _f:n (exactly n),
// _f:[n:] (at least n), _f:[:n] (at most n), _f:[a:b]; numbers stop at
// 2147483647. A field that is not an integer field of the index gets field
// 100000000 and does not fail the parse.
//
// A text that does not parse gives no tree, and every node it took is back
// in the pool.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct expr_parser;
struct ptr_array;
struct qix_field_names;
struct qix_filter_node;
struct qix_filter_node_pool;
struct qlex_run_context;

struct int_constraints_context {
  qix_filter_node_pool* pool;   // the query execution context's
  qlex_run_context* run;
  uint32_t taken_count;
  uint32_t pad20;
  ptr_array* taken;             // nodes of the running parse (16 at creation)
  qix_filter_node* result;
  qix_field_names* fields;
};
static_assert(sizeof(int_constraints_context) == 48);
static_assert(offsetof(int_constraints_context, taken_count) == 16);
static_assert(offsetof(int_constraints_context, taken) == 24);
static_assert(offsetof(int_constraints_context, result) == 32);
static_assert(offsetof(int_constraints_context, fields) == 40);

// The parser; null when it cannot be built. Released with free_expr_parser.
expr_parser* new_int_constraints_expr_parser(void);
// A new parse context over pool; null when no memory.
int_constraints_context* new_int_constraints_context(qix_filter_node_pool* pool);
// Frees the context (the pool stays its holder's). Nothing for null.
void free_int_constraints_context(int_constraints_context* c);

// The root of text's tree, integer fields named in fields (may be null: no
// field is known); null when the text does not parse or no memory.
qix_filter_node* parse_int_constraints(expr_parser* parser, int_constraints_context* c, const char* text,
                                       qix_field_names* fields);
