// dtree: a general tree whose nodes each carry an owned byte block; the
// dictionary builders keep their working trees in it. Nodes are created by
// their users as zeroed records; a new child becomes its parent's first child.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct dtree {
  void* data;  // owned byte block, or null
  dtree* first_child;
  dtree* next_sibling;
  dtree* parent;
};
static_assert(sizeof(dtree) == 32);
static_assert(offsetof(dtree, first_child) == 8);
static_assert(offsetof(dtree, next_sibling) == 16);
static_assert(offsetof(dtree, parent) == 24);

// Links child in front of parent's children (a null parent makes it a root) and
// returns it. A null child is reported "pass in NULL pointer" (code 0) and gives null.
dtree* add_child_dtree(dtree* parent, dtree* child);
// Frees the node's data and stores a copy of the size bytes (none for size 0).
void set_data_dtree(dtree* node, const void* bytes, uint32_t size);
// Frees the node and all its descendants with their data, without recursion;
// nothing for null. The node is not unlinked from its parent.
void free_dtree(dtree* node);
