/*
 * Stores a tree as tables indexed by node id, with a hash from full path to id that keeps paths
 * unique. Roots and children both go through enter_node, which takes the next id from node_count,
 * fills the tables and takes one reference on the record, so the release loops drop one reference
 * per id. The root has to be entered before a child can be, since a parent id must be below
 * node_count. Readers check ids against node_count too, so table slots past it count as empty
 * whatever they hold.
 */
#include "containers/path_tree/dt_tree.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/array/array_2d.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t PATH_HINT = 14057;

// Ignores the owner and the count, so callers settle both first. It also runs on a half-built
// node, where some members may still be null.
void free_node_members(dt_tree_node* n) {
  free_d_string(n->parent_path);
  free_d_string(n->name);
  free_d_string(n->path);
  release_string_map(n->attributes, 0);
  free_mem(n);
}

}  // namespace

dt_tree_node* new_node_dt_tree(void) {
  dt_tree_node* n = (dt_tree_node*)alloc_zeroed_mem(sizeof(dt_tree_node));
  if (!n) return nullptr;
  n->id = QB_ABSENT;
  n->parent = QB_ABSENT;
  n->parent_path = new_d_string(16);
  n->name = new_d_string(16);
  n->path = new_d_string(32);
  n->attributes = new_string_map();
  if (!n->parent_path || !n->name || !n->path || !n->attributes) {
    free_node_members(n);
    return nullptr;
  }
  return n;
}

void free_node_dt_tree(dt_tree_node* node, int32_t owner) {
  if (!node || node->owner != owner) return;
  // Counts 0 and 1 both free the record: a node that was never entered has 0, a node entered once
  // has 1. A record entered twice drops from 2 to 1 on the first call and goes on the second.
  if (node->ref_count >= 2) {
    node->ref_count--;
    return;
  }
  free_node_members(node);
}

dt_tree* new_dt_tree(void) {
  dt_tree* t = (dt_tree*)alloc_zeroed_mem(sizeof(dt_tree));
  if (!t) return nullptr;
  t->nodes = new_ptr_array(100);
  t->paths = new_hash_string(PATH_HINT, 0);
  t->children = new_array_2d(100);
  t->child_counts = new_int_array(100);
  if (!t->nodes || !t->paths || !t->children || !t->child_counts) {
    free_array(t->nodes);
    free_hash_string(t->paths);
    free_int_array_2d(t->children);
    free_array(t->child_counts);
    free_mem(t);
    return nullptr;
  }
  return t;
}

namespace {

// Records node as the next id; the tables grow first so that a failure leaves the tree as it was.
uint32_t enter_node(dt_tree* t, dt_tree_node* node, uint32_t parent) {
  uint32_t id = t->node_count;
  if (!set_ptr_array(t->nodes, id, node) || !set_int_array(t->child_counts, id, 0)) return QB_ABSENT;
  if (parent != QB_ABSENT) {
    // The current count is the index of the first unused child slot. The id written there stays
    // invisible until the count is raised, so a failure further down needs no undo.
    uint32_t k = (uint32_t)get_int_array(t->child_counts, parent);
    if (!set_int_array_2d(t->children, parent, k, (int32_t)id)) return QB_ABSENT;
  }
  uint32_t before = t->paths->count;
  // A result equal to the earlier count means the path was not added.
  if (set_hash_string(t->paths, node->path->buf, id) == before) return QB_ABSENT;
  // From here on nothing can refuse the entry, so the counts, the record and its reference change
  // together.
  if (parent != QB_ABSENT) set_int_array(t->child_counts, parent, get_int_array(t->child_counts, parent) + 1);
  t->node_count++;
  node->id = id;
  node->parent = parent;
  node->ref_count++;
  return id;
}

}  // namespace

uint32_t add_root_dt_tree(dt_tree* tree) {
  if (!tree || tree->node_count != 0) return QB_ABSENT;
  dt_tree_node* root = new_node_dt_tree();
  if (!root) return QB_ABSENT;
  set_d_string(root->name, "Top");
  set_d_string(root->path, "Top");
  uint32_t id = enter_node(tree, root, QB_ABSENT);
  // A failed entry takes no reference, so the count is still 0 and this call frees the record.
  // Passing the node's own owner satisfies the key check.
  if (id == QB_ABSENT) free_node_dt_tree(root, root->owner);
  return id;
}

uint32_t add_child_dt_tree(dt_tree* tree, uint32_t parent, const char* name, dt_tree_node* node) {
  if (!tree || !node || !name || parent >= tree->node_count) return QB_ABSENT;
  dt_tree_node* p = (dt_tree_node*)get_ptr_array(tree->nodes, parent);
  if (!p) return QB_ABSENT;
  // The full path is built aside: a refused entry must leave a node that is
  // already in the tree (entered under another parent) as it was.
  d_string* path = new_d_string(p->path->len + strlen(name) + 2);
  if (!path) return QB_ABSENT;
  set_n_d_string(path, p->path->buf, p->path->len);
  append_d_string(path, "/");
  append_d_string(path, name);
  // Duplicates are refused before the node or the tables are touched. With "Top/a/b" present,
  // adding "b" under "Top/a" stops here.
  if (find_hash_string(path->buf, tree->paths) != QB_ABSENT) {
    free_d_string(path);
    return QB_ABSENT;
  }
  d_string* old_path = node->path;
  // enter_node takes the key from node->path, so the new path is lent to the node for that call
  // and the old string is put back whatever the result.
  node->path = path;
  uint32_t id = enter_node(tree, node, parent);
  node->path = old_path;
  if (id != QB_ABSENT) {
    // The text is copied into the node's own string, which leaves the temporary path to be freed
    // on success and failure alike.
    set_n_d_string(node->path, path->buf, path->len);
    set_n_d_string(node->parent_path, p->path->buf, p->path->len);
    set_d_string(node->name, name);
  }
  free_d_string(path);
  return id;
}

dt_tree_node* get_node_dt_tree(uint32_t id, dt_tree* tree) {
  if (!tree || id >= tree->node_count) return nullptr;
  return (dt_tree_node*)get_ptr_array(tree->nodes, id);
}

uint32_t get_nb_children_dt_tree(uint32_t id, dt_tree* tree) {
  if (!tree || id >= tree->node_count) return 0;
  return (uint32_t)get_int_array(tree->child_counts, id);
}

uint32_t get_child_dt_tree(uint32_t id, uint32_t k, dt_tree* tree) {
  // Covers a null tree and an unknown id as well: both give a count of 0, which puts every k out
  // of range.
  if (k >= get_nb_children_dt_tree(id, tree)) return QB_ABSENT;
  return (uint32_t)get_int_array_2d(tree->children, id, k);
}

uint32_t clear_dt_tree(dt_tree* tree) {
  if (!tree) return QB_ABSENT;
  // The new root is made before anything is released, so that a failed
  // allocation leaves the tree as it was.
  dt_tree_node* root = new_node_dt_tree();
  if (!root) return QB_ABSENT;
  set_d_string(root->name, "Top");
  set_d_string(root->path, "Top");
  for (uint32_t id = 0; id < tree->node_count; id++) {
    dt_tree_node* n = (dt_tree_node*)get_ptr_array(tree->nodes, id);
    // A record entered under two ids is met twice here; the first visit lowers its count and the
    // second frees it, so n is still valid each time it is read.
    if (n) free_node_dt_tree(n, n->owner);
    set_ptr_array(tree->nodes, id, nullptr);
  }
  // Child lists and counts are rewritten as nodes are entered again; the path
  // index costs only the buckets it used and keeps its first block, so the
  // root enters without allocating.
  tree->node_count = 0;
  clear_hash_string(tree->paths);
  uint32_t id = enter_node(tree, root, QB_ABSENT);
  if (id == QB_ABSENT) free_node_dt_tree(root, root->owner);
  return id;
}

void free_dt_tree(dt_tree* tree, int32_t owner) {
  if (!tree || tree->owner != owner) return;
  if (tree->ref_count >= 2) {
    tree->ref_count--;
    return;
  }
  // Records go before the tables, because the nodes table is the way to reach them.
  for (uint32_t id = 0; id < tree->node_count; id++) {
    dt_tree_node* n = (dt_tree_node*)get_ptr_array(tree->nodes, id);
    if (n) free_node_dt_tree(n, n->owner);
  }
  free_array(tree->nodes);
  free_hash_string(tree->paths);
  free_int_array_2d(tree->children);
  free_array(tree->child_counts);
  free_mem(tree);
}

int32_t get_attribute_node_dt_tree(d_string* out, const char* name, dt_tree_node* node) {
  if (!node || !name) return 0;
  return get_value_string_map(out, name, node->attributes);
}

void set_attribute_node_dt_tree(dt_tree_node* node, const char* name, const char* value) {
  if (!node || !name) return;
  // A null value is stored as empty text; it does not remove the attribute.
  set_value_string_map(node->attributes, name, value ? value : "");
}

void copy_attributes_node_dt_tree(dt_tree_node* target, dt_tree_node* source) {
  if (!target || !source || target == source) return;
  assign_string_map(source->attributes, target->attributes);
}

void print_subtree_dt_tree(FILE* stream, uint32_t id, dt_tree* tree, dt_tree_node_printer printer) {
  if (!stream || !tree || id >= tree->node_count) return;
  // An explicit stack of (id, next child) keeps deep trees off the call stack.
  int_array* stack = new_int_array(64);
  if (!stack) return;
  uint32_t depth = 0;
  auto open = [&](uint32_t n) {
    dt_tree_node* node = get_node_dt_tree(n, tree);
    uint32_t children = get_nb_children_dt_tree(n, tree);
    if (n != 0 && children) fputc('(', stream);
    if (printer && node) printer(stream, node);
    // Each level takes two ints, the node id at 2 * depth and the index of its next child after
    // it.
    set_int_array(stack, 2 * depth, (int32_t)n);
    set_int_array(stack, 2 * depth + 1, 0);
    depth++;
  };
  open(id);
  while (depth) {
    uint32_t n = (uint32_t)get_int_array(stack, 2 * (depth - 1));
    uint32_t k = (uint32_t)get_int_array(stack, 2 * (depth - 1) + 1);
    uint32_t children = get_nb_children_dt_tree(n, tree);
    if (k < children) {
      // The index is advanced before open pushes the child, so that when the child is finished the
      // loop resumes here with the next one.
      set_int_array(stack, 2 * (depth - 1) + 1, (int32_t)(k + 1));
      // The test is for id 0, not for the node printing started from. X with children A and D
      // gives "(X,A,D)", while the same children under the root follow "Top" directly, with no
      // commas or brackets.
      if (n != 0) fputc(',', stream);
      open(get_child_dt_tree(n, k, tree));
      continue;
    }
    if (n != 0 && children) fputc(')', stream);
    depth--;
  }
  fputc('\n', stream);
  free_array(stack);
}
