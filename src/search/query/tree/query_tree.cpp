/*
 * Makes, links and frees query tree nodes; a node's count marks the children it owns, so
 * free_query_tree descends that far and a caller can detach children by setting the count to 0.
 */
#include "search/query/tree/query_tree.h"

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

query_tree* new_query_tree(uint32_t type, const char* text) {
  query_tree* t = (query_tree*)alloc_zeroed_mem(sizeof(query_tree));
  if (!t) return nullptr;
  t->type = type;
  t->text = new_copy_d_string(text ? text : "");
  t->children = new_ptr_array(4);
  if (!t->text || !t->children) {
    // A half-built node can be freed: zeroed memory leaves the count 0, and a member that failed
    // is null and skipped.
    free_query_tree(nullptr, t);
    return nullptr;
  }
  return t;
}

uint32_t add_child_query_tree(query_tree* node, query_tree* child) {
  if (!node || !child || !set_ptr_array(node->children, node->count, child)) return 0;
  node->count++;
  return 1;
}

query_tree* get_child_query_tree(const query_tree* node, uint32_t i) {
  if (!node || i >= node->count) return nullptr;
  return (query_tree*)get_ptr_array(node->children, i);
}

void free_query_tree(scratch_pool* pool, query_tree* tree) {
  if (!tree) return;
  for (uint32_t i = 0; i < tree->count; i++) free_query_tree(pool, get_child_query_tree(tree, i));
  if (tree->children) free_array(tree->children);
  if (tree->text) free_d_string(tree->text);
  free_mem(tree);
}
