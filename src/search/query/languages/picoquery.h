// Picoquery: the end-user query form of the search front-ends. Words and
// double-quoted phrases, "+" (required) and "-" or NOT (excluded) before a
// word, phrase or parenthesised group, infix AND / "&" and OR / "|" (words in
// any letter case), juxtaposition as a list. OR binds weakest, then AND, then
// the list, then the prefixes. Chains of one operator are flattened on their
// left operand.
//
// Node kinds: 0 reset, 1 term, 2 list, 3 required, 4 excluded, 5 AND, 6 OR.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "search/query/languages/bsearch_tree.h"
#include "search/query/languages/expr_parser.h"

struct d_string;
struct ptr_array;

enum : int32_t {
  PICOQUERY_RESET = 0,
  PICOQUERY_TERM = 1,
  PICOQUERY_LIST = 2,
  PICOQUERY_REQUIRED = 3,
  PICOQUERY_EXCLUDED = 4,
  PICOQUERY_AND = 5,
  PICOQUERY_OR = 6,
};

struct picoquery_node {
  int32_t kind;
  d_string* text;  // the word, or the phrase without its quotes; capacity 32
  uint32_t child_count;
  ptr_array* children;  // 32 at creation
};
static_assert(sizeof(picoquery_node) == 32);
static_assert(offsetof(picoquery_node, text) == 8);
static_assert(offsetof(picoquery_node, child_count) == 16);
static_assert(offsetof(picoquery_node, children) == 24);

// Builds the parser of the end-user picoquery form (words, "quoted phrases", +required,
// -excluded or NOT, AND / &, OR / |, parentheses), used with parse_tree_expr_parser and a
// node pool; build it once and share it, and free it with free_expr_parser. Null when
// it cannot be built (no memory).
expr_parser* new_picoquery_parser(void);

// ---- pool

// Frees a picoquery node pool: every node given back to it (its children array, text and
// record), then the pool itself. Nodes still taken (trees not given back) are not freed:
// give them back with release_picoquery_tree first. Nothing for null.
void free_picoquery_node_pool(node_pool* pool);
// A picoquery node in its reset state (kind 0, empty text, no children): the last one
// given back to pool, else a new one. Give it back with release_picoquery_tree. Null when
// no memory.
picoquery_node* take_picoquery_node(node_pool* pool);
// Resets the picoquery node alone (kind 0, empty text, children dropped but not
// released) and gives it back to pool for reuse; freed at once when the pool's
// free list cannot grow. Nothing for a null node.
void release_picoquery_node(node_pool* pool, picoquery_node* node);
// Gives back to pool the picoquery node and every node beneath it, whatever their kinds,
// each reset for reuse; a node the pool's free list cannot take is freed. None of them
// may be used afterwards. Nothing for a null node; pool must not be null.
void release_picoquery_tree(node_pool* pool, picoquery_node* node);
// Resets the picoquery node in place: kind 0, empty text and no children (the former
// children are dropped from the list, not given back). node must not be null.
void reset_picoquery_node(picoquery_node* node);
// A copy of the picoquery node taken from pool: kind and text. With deep
// non-zero every node beneath is copied too; with deep 0 the copy's children
// are node's own child nodes, shared and not copied (give the copy back with
// release_picoquery_node, not release_picoquery_tree). Null for a null node or
// when no memory, with nothing left taken.
picoquery_node* copy_picoquery_tree(picoquery_node* node, int32_t deep, node_pool* pool);

// ---- members

// The picoquery node's kind: 0 reset, 1 term, 2 list, 3 required, 4 excluded,
// 5 AND, 6 OR (PICOQUERY_*).
int32_t get_kind_picoquery_node(picoquery_node* node);
// Sets the picoquery node's kind (PICOQUERY_*, 0 to 6) to kind, unchecked; its
// text and children stay.
void set_kind_picoquery_node(picoquery_node* node, int32_t kind);
// The picoquery term's text: the word, or the phrase without its quotes. The
// node owns the text; it stays valid until the node changes or goes back to
// its pool.
const char* get_text_picoquery_node(picoquery_node* node);
// Sets the picoquery term's text (a word, or a phrase without quotes) to a copy
// of text, which must not be null. Unchanged when memory runs out.
void set_text_picoquery_node(picoquery_node* node, const char* text);
// The number of child nodes of the picoquery node (0 for a term). node must not be null.
uint32_t get_child_count_picoquery_node(picoquery_node* node);
// Appends child (nothing when the list cannot grow).
void add_child_picoquery_node(picoquery_node* node, picoquery_node* child);
// The picoquery node's child at index (from 0), still owned by the tree; null
// when index is not less than the child count.
picoquery_node* get_child_picoquery_node(picoquery_node* node, uint32_t index);

// ---- whole trees

// Empties out and writes node as picoquery text, every word as a phrase;
// returns out's text.
const char* write_picoquery_tree(picoquery_node* node, d_string* out);
// The bsearch tree of node, its nodes from pool: a required group stands for
// itself, an excluded one is a NOT, a list with required or excluded members
// an OR over each other member ANDed with them. A child that converts to
// nothing is left out of its parent. Null for a node of another kind, a
// required node without child, or no memory.
bsearch_node* picoquery_to_bsearch_tree(picoquery_node* node, node_pool* pool);
