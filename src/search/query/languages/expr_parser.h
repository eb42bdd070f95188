// expr_parser: a query language's parser, built once from its lexer table and
// grammar and then shared read-only by any number of threads; the caller's
// parse-context handle and node pool are all a parse touches.
//
// The tree parsers (bsearch, picoquery) take their nodes from the caller's
// node_pool. A text that does not parse gives no root and every node taken
// for it goes back to the pool. The failure is not reported: its text stays
// in the handle's run context (format_parse_error_qy).
//
// A node_pool holds released nodes only; the nodes of the caller's trees
// belong to the caller. Nesting depth is bounded by the memory the parse
// stack may take, never by the C stack: every walk of a tree here is
// iterative.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "parsekit/lr_parser/qy.h"

struct ptr_array;

struct expr_parser {
  qy* parser;
};
static_assert(sizeof(expr_parser) == 8);

// The caller's reusable parse state.
struct expr_parse_context {
  qlex_run_context* run;
};
static_assert(sizeof(expr_parse_context) == 8);

// Free list of one kind of node. While a tree parse runs, taken counts the
// nodes its actions took, listed in taken_nodes.
struct node_pool {
  uint32_t count;       // free nodes
  ptr_array* nodes;     // the free nodes, the last one taken first
  uint32_t taken;
  ptr_array* taken_nodes;
};
static_assert(sizeof(node_pool) == 32);
static_assert(offsetof(node_pool, nodes) == 8);
static_assert(offsetof(node_pool, taken) == 16);
static_assert(offsetof(node_pool, taken_nodes) == 24);

// A handle with a new run context; null when no memory.
expr_parse_context* new_expr_parse_context(void);
// Frees the handle and its run context; nothing for null.
void free_expr_parse_context(expr_parse_context* handle);
// Releases the parser's tables and the record; nothing for null.
void free_expr_parser(expr_parser* parser);
// An empty pool (free lists of 32); null when no memory.
node_pool* new_node_pool(void);

// The root of the tree that text parses into, nodes from pool; null when the
// text does not parse (every node taken for it back in the pool) or a node
// cannot be had.
void* parse_tree_expr_parser(const char* text, node_pool* pool, expr_parser* parser, expr_parse_context* handle);

// ---- for the languages' own code

// The action context of a tree parse: the handle, the pool, the root.
// release gives one node back, taken alone; it is the language's own.
struct tree_parse_record {
  expr_parse_context* handle;
  node_pool* pool;
  void* root;
  void (*release)(node_pool* pool, void* node);
};

// An expr_parser over lexer table and grammar, the accept action storing the
// root in the record, each of the n named actions bound; null when the texts
// do not build or no memory.
struct named_action_qy {
  const char* name;
  qy_action_fn fn;
};
expr_parser* build_expr_parser(const char* lexer_table, const char* grammar, const named_action_qy* actions,
                               uint32_t n, qy_action_fn accept);
// Stores the root symbol's value in the tree_parse_record.
void* accept_root_expr_parser(void* user, ptr_array* values);
// Notes node as taken by the running parse; false (node given back to the pool
// by the caller) when the list cannot grow.
bool note_taken_node_pool(node_pool* pool, void* node);
// The text of the token at right-side position i ("" when none).
const char* token_text_expr_parser(ptr_array* values, uint32_t i);
// Pops the last free node of pool, or null when there is none.
void* pop_free_node_pool(node_pool* pool);
// Pushes node on pool's free list; false when the list cannot grow.
bool push_free_node_pool(node_pool* pool, void* node);
