// query_tree: a parsed query as a tree of words, wildcard patterns, phrases,
// alternatives, sequences and proximity groups, which the query-term
// constructors turn into vterms. A node owns its text and its children.
// The query-term layer parses them from simple-query text
// (parse_query_tree); trees are also made with the constructors below.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct ptr_array;
struct scratch_pool;

enum : uint32_t {
  QUERY_TREE_WORD = 1,          // text: the word
  QUERY_TREE_WILDCARD = 2,      // text: the pattern
  QUERY_TREE_PHRASE = 3,        // children: its words
  QUERY_TREE_ALTERNATIVES = 4,  // children: the alternatives
  QUERY_TREE_SEQUENCE = 5,      // children in order
  QUERY_TREE_PROXIMITY = 6,     // children within the query's proximity window
};

struct query_tree {
  uint32_t type;         // QUERY_TREE_WORD ...
  uint32_t count;        // children
  d_string* text;        // empty for types 3-6
  ptr_array* children;   // query_tree*, owned
};
static_assert(sizeof(query_tree) == 24);
static_assert(offsetof(query_tree, count) == 4);
static_assert(offsetof(query_tree, text) == 8);
static_assert(offsetof(query_tree, children) == 16);

// A node of type with a copy of text (null: empty) and no children; null when no memory.
query_tree* new_query_tree(uint32_t type, const char* text);
// Appends child (which the node then owns); 1, or 0 when no memory (child stays the caller's).
uint32_t add_child_query_tree(query_tree* node, query_tree* child);
// The child at i, or null beyond the count.
query_tree* get_child_query_tree(const query_tree* node, uint32_t i);
// Frees the node and every descendant; nothing for null. The pool is the parser's and may be null.
void free_query_tree(scratch_pool* pool, query_tree* tree);
