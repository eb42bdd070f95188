// li_rule_tree: a node of a parsed operator expression, or a whole flattened
// rule: a sequence of rule-node codes (li_top.h), ids and numbers in which the
// k-th code 100000001 stands for the k-th child. Reading a tree splices each
// child's codes in place of its marker.
//
// Trees made during a parse come from the parse context's pool and are
// reused rule after rule without being cleared.
//
// Release (free_li_rule_tree): reference count first; nothing for another
// owner key; below a count of 2 the two arrays and the record go (children
// are not released: they belong to their pool); otherwise the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct ptr_array;
struct li_rule_parse_context;

// The child marker among a tree's codes.
constexpr uint32_t LI_RULE_TREE_CHILD = 100000001;

struct li_rule_tree {
  uint32_t ref_count;
  uint32_t owner;
  uint32_t nb_codes;
  int_array* codes;       // room for 100 at creation
  uint32_t nb_children;
  ptr_array* children;    // li_rule_tree, room for 100 at creation
};
static_assert(offsetof(li_rule_tree, ref_count) == 0);
static_assert(offsetof(li_rule_tree, owner) == 4);
static_assert(offsetof(li_rule_tree, nb_codes) == 8);
static_assert(offsetof(li_rule_tree, codes) == 16);
static_assert(offsetof(li_rule_tree, nb_children) == 24);
static_assert(offsetof(li_rule_tree, children) == 32);
static_assert(sizeof(li_rule_tree) == 40);

// The pool of trees a parse context hands to the operator actions.
struct li_rule_tree_pool {
  uint32_t owner;
  uint32_t ref_count;
  uint32_t nb_used;
  uint32_t nb_allocated;
  ptr_array* trees;       // room for 100 at creation
};
static_assert(offsetof(li_rule_tree_pool, owner) == 0);
static_assert(offsetof(li_rule_tree_pool, ref_count) == 4);
static_assert(offsetof(li_rule_tree_pool, nb_used) == 8);
static_assert(offsetof(li_rule_tree_pool, nb_allocated) == 12);
static_assert(offsetof(li_rule_tree_pool, trees) == 16);
static_assert(sizeof(li_rule_tree_pool) == 24);

// An empty tree (counts 0); null when no memory.
li_rule_tree* new_li_rule_tree(void);
void free_li_rule_tree(li_rule_tree* tree, uint32_t owner);
// Code and child counts to 0; 1.
uint32_t clear_li_rule_tree(li_rule_tree* tree);
// Appends one code; 1 (0 when no memory).
uint32_t add_code_li_rule_tree(li_rule_tree* tree, int32_t code);
// Appends the child marker and the child; 1 (0 when no memory).
uint32_t add_child_li_rule_tree(li_rule_tree* tree, li_rule_tree* child);
// Code i, 0 beyond the count.
int32_t get_code_li_rule_tree(const li_rule_tree* tree, uint32_t i);
// Child i, null beyond the count.
li_rule_tree* get_child_li_rule_tree(const li_rule_tree* tree, uint32_t i);

// An empty pool (count 1); null when no memory.
li_rule_tree_pool* new_li_rule_tree_pool(void);
// Releases every pooled tree and sets both counts to 0.
void reset_li_rule_tree_pool(li_rule_tree_pool* pool);
// Nothing for another owner; at the last reference every pooled tree and the pool.
void free_li_rule_tree_pool(li_rule_tree_pool* pool, uint32_t owner);
// The next tree of the pool, a new one when all are in use (not cleared
// when reused); null when no memory.
li_rule_tree* take_li_rule_tree(li_rule_tree_pool* pool);

// 1 for the codes that open an operator node, else 0.
uint32_t is_open_code_li_top(int32_t code);

// Flattens tree into out (cleared first) without child markers. offset is
// added to the sub-network number after each LI_TOP_START_RTN. alternative is
// 100000000 for one plain sequence; else the OR list's number minus 1, and
// out gets one child per alternative, framed by LI_TOP_CF_RTN_HEAD, n ...
// LI_TOP_CF_RTN_TAIL, n (n = alternative + 1). Work trees come from ctx's
// pool and the walk uses ctx's stacks. 1 (0 when no memory).
uint32_t flatten_li_rule_tree(li_rule_tree* out, li_rule_tree* tree, li_rule_parse_context* ctx, uint32_t offset,
                              uint32_t alternative);
