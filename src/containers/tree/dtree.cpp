/*
 * Links nodes through first-child and next-sibling pointers, replaces their data blocks and frees
 * whole trees. A free follows child links only from its start node, so that node's siblings and
 * parent are left alone.
 */
#include "containers/tree/dtree.h"

#include <string.h>

#include "containers/stack/stack.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"

dtree* add_child_dtree(dtree* parent, dtree* child) {
  if (!child) {
    report_error_text(ERR_ERROR, "pass in NULL pointer");
    return nullptr;
  }
  child->parent = parent;
  if (parent) {
    child->next_sibling = parent->first_child;
    parent->first_child = child;
  }
  return child;
}

void set_data_dtree(dtree* node, const void* bytes, uint32_t size) {
  // The old block goes first, so bytes must not point into it.
  free_mem(node->data);
  node->data = nullptr;
  if (size == 0) return;
  node->data = alloc_mem(size);
  if (node->data && bytes) memcpy(node->data, bytes, size);
}

void free_dtree(dtree* node) {
  if (!node) return;
  // Deep trees would exhaust the call stack; walk with an explicit one.
  ptr_stack* pending = new_ptr_stack(100);
  if (!pending) return;
  push_ptr_stack(pending, node);
  while (dtree* n = (dtree*)pop_ptr_stack(pending)) {
    // Done before n is freed, since n holds the head of the child list.
    for (dtree* c = n->first_child; c; c = c->next_sibling) push_ptr_stack(pending, c);
    free_mem(n->data);
    free_mem(n);
  }
  free_stack(pending);
}
