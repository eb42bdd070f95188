// name_tree: dense ids, unique paths, a string_map per node, bracket printing.
#include "containers/name_tree/name_tree.h"

#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/stack/stack.h"
#include "containers/string_map/string_map.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t PATH_HINT = 14057;
constexpr uint32_t ROOM = 100;
constexpr const char* ROOT_NAME = "Top";

inline name_tree_node* node_at(name_tree* t, uint32_t id) {
  return id < t->count ? (name_tree_node*)get_ptr_array(t->nodes, id) : nullptr;
}

inline uint32_t child_count(name_tree* t, uint32_t id) { return (uint32_t)get_int_array(t->child_counts, id); }

inline uint32_t child_at(name_tree* t, uint32_t id, uint32_t position) {
  return (uint32_t)get_int_array_2d(t->children, id, position);
}

// The id the path index gives for path, or 100000000 unless the entry names a
// live node that really has that path. A clear only resets the count and a
// detach or move leaves old entries behind, so an entry may name an id past
// the count, an emptied id, or an id a different node has taken since.
uint32_t indexed_id(name_tree* t, const char* path) {
  uint32_t id = find_hash_string(path, t->paths);
  name_tree_node* n = id == ABSENT ? nullptr : node_at(t, id);
  return n && strcmp(n->path->buf, path) == 0 ? id : ABSENT;
}

// Releases the tree's reference held by one node-table entry.
inline void release_entry(name_tree_node* n) { release_node_name_tree(n, n->owner); }

// Stores n as the entry of id; an entry left there from before a clear gives
// back its reference first.
void place(name_tree* t, uint32_t id, name_tree_node* n) {
  name_tree_node* old = (name_tree_node*)get_ptr_array(t->nodes, id);
  if (old && old != n) release_entry(old);
  set_ptr_array(t->nodes, id, n);
}

// n's parent path := parent's path; path := that + "/" + n's name.
void build_path(name_tree_node* n, name_tree_node* parent) {
  set_d_string(n->parent_path, parent->path->buf);
  set_d_string(n->path, parent->path->buf);
  append_fast_d_string(n->path, "/");
  append_fast_d_string(n->path, n->name->buf);
}

// Gives n a new id under parent q (its path already built and free).
uint32_t enter_child(name_tree* t, uint32_t q, name_tree_node* n) {
  uint32_t id = t->count++;
  n->parent = q;
  set_int_array(t->child_counts, id, 0);
  set_hash_string(t->paths, n->path->buf, id);
  place(t, id, n);
  n->refcount++;
  uint32_t position = child_count(t, q);
  set_int_array_2d(t->children, q, position, (int32_t)id);
  set_int_array(t->child_counts, q, (int32_t)(position + 1));
  n->id = id;
  return id;
}

// Takes position out of parent's list: later children move down by one.
void take_out(name_tree* t, uint32_t parent, uint32_t position) {
  shift_row_int_array_2d(t->children, parent, position + 1, -1);
  set_int_array(t->child_counts, parent, (int32_t)(child_count(t, parent) - 1));
}

// Position of child among parent's children, or 100000000.
uint32_t position_of(name_tree* t, uint32_t parent, uint32_t child) {
  uint32_t n = child_count(t, parent);
  if (n == ABSENT) return ABSENT;
  for (uint32_t i = 0; i < n; i++)
    if (child_at(t, parent, i) == child) return i;
  return ABSENT;
}

// Deletes n, whose children are gone, from parent's list. The node with the
// highest id takes n's id after n has left the list, so a parent or child that
// holds the highest id is found where it is at that moment.
void delete_leaf(name_tree* t, name_tree_node* parent, name_tree_node* n) {
  uint32_t p = parent->id;
  uint32_t k = n->id;
  uint32_t last = t->count - 1;
  uint32_t position = position_of(t, p, k);
  if (position != ABSENT) take_out(t, p, position);
  name_tree_node* moved = nullptr;
  if (k != last) {
    moved = (name_tree_node*)get_ptr_array(t->nodes, last);
    set_ptr_array(t->nodes, k, moved);
    if (moved) {
      moved->id = k;
      if (moved->parent < t->count) {
        uint32_t slot = position_of(t, moved->parent, last);
        if (slot != ABSENT) set_int_array_2d(t->children, moved->parent, slot, (int32_t)k);
      }
      if (find_hash_string(moved->path->buf, t->paths) == last) set_hash_string(t->paths, moved->path->buf, k);
    }
    uint32_t n_children = child_count(t, last);
    set_int_array(t->child_counts, k, (int32_t)n_children);
    for (uint32_t j = 0; j < n_children && n_children != ABSENT; j++) {
      uint32_t c = child_at(t, last, j);
      set_int_array_2d(t->children, k, j, (int32_t)c);
      name_tree_node* cn = node_at(t, c);
      if (cn) cn->parent = k;
    }
  }
  set_ptr_array(t->nodes, last, nullptr);
  set_int_array(t->child_counts, last, (int32_t)ABSENT);
  int_array* row = (int_array*)get_ptr_array(t->children->rows, last);
  if (row)
    for (uint32_t j = 0; j < row->size; j++) row->items[j] = (int32_t)ABSENT;
  bool same_path = moved && strcmp(moved->path->buf, n->path->buf) == 0;
  if (!same_path && find_hash_string(n->path->buf, t->paths) == k) remove_hash_string(t->paths, n->path->buf);
  t->count--;
  release_entry(n);
}

// Writes the bracket notation of the subtree of start, then "\n".
void write_from(FILE* stream, uint32_t start, name_tree* t, name_tree_printer_fn printer) {
  int_stack* ids = new_int_stack(ROOM);
  int_stack* next = new_int_stack(ROOM);  // -1: the node itself not written yet
  if (!ids || !next) {
    free_stack(ids);
    free_stack(next);
    return;
  }
  push_int_stack(ids, (int32_t)start);
  push_int_stack(next, -1);
  // Each id is written once in a tree; the bound only stops a damaged one.
  uint32_t budget = t->count;
  while (ids->count) {
    uint32_t id = (uint32_t)top_int_stack(ids);
    int32_t i = top_int_stack(next);
    uint32_t n = child_count(t, id);
    if (n == ABSENT) n = 0;
    bool bracket = id != 0 && n > 0;
    if (i < 0) {
      if (bracket) fputc('(', stream);
      name_tree_node* node = node_at(t, id);
      if (node) printer(stream, node);
      set_top_int_stack(next, 0);
      continue;
    }
    if ((uint32_t)i < n) {
      set_top_int_stack(next, i + 1);
      uint32_t child = child_at(t, id, (uint32_t)i);
      if (child >= t->count || budget == 0) continue;
      budget--;
      if (id != 0) fputc(',', stream);
      push_int_stack(ids, (int32_t)child);
      push_int_stack(next, -1);
      continue;
    }
    if (bracket) fputc(')', stream);
    pop_int_stack(ids);
    pop_int_stack(next);
  }
  fputc('\n', stream);
  free_stack(ids);
  free_stack(next);
}

}  // namespace

// ---- the tree

name_tree* new_name_tree(void) {
  name_tree* t = (name_tree*)alloc_zeroed_mem(sizeof(name_tree));
  if (!t) return nullptr;
  t->nodes = new_ptr_array(ROOM);
  t->paths = new_hash_string(PATH_HINT, 0);
  t->children = new_array_2d(ROOM);
  t->child_counts = new_int_array(ROOM);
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

void clear_name_tree(name_tree* t) { t->count = 0; }

uint32_t make_root_name_tree(name_tree* t) {
  if (t->count) return ABSENT;
  name_tree_node* root = new_node_name_tree();
  if (!root) return ABSENT;
  set_d_string(root->name, ROOT_NAME);
  set_d_string(root->path, ROOT_NAME);
  root->parent = ABSENT;
  root->id = 0;
  set_int_array(t->child_counts, 0, 0);
  set_hash_string(t->paths, ROOT_NAME, 0);
  place(t, 0, root);
  root->refcount++;
  t->count = 1;
  return 0;
}

void release_name_tree(name_tree* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  // Every entry, also those a clear left above the count, holds one reference.
  for (uint32_t i = 0; i < t->nodes->size; i++) {
    name_tree_node* n = (name_tree_node*)get_ptr_array(t->nodes, i);
    if (n) release_entry(n);
  }
  free_array(t->nodes);
  free_hash_string(t->paths);
  free_int_array_2d(t->children);
  free_array(t->child_counts);
  free_mem(t);
}

// ---- nodes

name_tree_node* new_node_name_tree(void) {
  name_tree_node* n = (name_tree_node*)alloc_zeroed_mem(sizeof(name_tree_node));
  if (!n) return nullptr;
  n->id = ABSENT;
  n->parent = ABSENT;
  n->parent_path = new_d_string(16);
  n->name = new_d_string(16);
  n->path = new_d_string(32);
  n->attributes = new_string_map();
  if (!n->parent_path || !n->name || !n->path || !n->attributes) {
    free_d_string(n->parent_path);
    free_d_string(n->name);
    free_d_string(n->path);
    if (n->attributes) release_string_map(n->attributes, n->attributes->owner);
    free_mem(n);
    return nullptr;
  }
  return n;
}

void release_node_name_tree(name_tree_node* node, int32_t owner) {
  if (!node || owner != node->owner) return;
  if (node->refcount >= 2) {
    node->refcount--;
    return;
  }
  release_string_map(node->attributes, node->attributes->owner);
  free_d_string(node->parent_path);
  free_d_string(node->name);
  free_d_string(node->path);
  free_mem(node);
}

void set_name_node_name_tree(name_tree_node* node, const char* name) { set_d_string(node->name, name ? name : ""); }

// ---- building

uint32_t add_child_name_tree(name_tree* t, uint32_t parent, const char* name, name_tree_node* node) {
  name_tree_node* p = node_at(t, parent);
  // A node cannot be its own child.
  if (!p || !node || node == p) return ABSENT;
  if (name && name != node->name->buf) set_d_string(node->name, name);
  build_path(node, p);
  // A stale entry for the path does not refuse; entering the node replaces it.
  if (indexed_id(t, node->path->buf) != ABSENT) return ABSENT;
  return enter_child(t, parent, node);
}

int32_t detach_child_name_tree(name_tree* t, uint32_t parent, uint32_t position) {
  if (parent >= t->count || position >= child_count(t, parent)) return 0;
  uint32_t k = child_at(t, parent, position);
  take_out(t, parent, position);
  name_tree_node* n = (name_tree_node*)get_ptr_array(t->nodes, k);
  if (n) {
    set_ptr_array(t->nodes, k, nullptr);
    release_node_name_tree(n, 0);
  }
  return 1;
}

int32_t delete_child_name_tree(name_tree* t, uint32_t parent, uint32_t child) {
  if (parent >= t->count || child >= t->count || position_of(t, parent, child) == ABSENT) return 0;
  name_tree_node* p = node_at(t, parent);
  name_tree_node* k = node_at(t, child);
  if (!p || !k) return 0;
  // Children go first, last position first, deepest first; nodes are followed
  // by record because every deletion may give another node a new id.
  ptr_stack* path = new_ptr_stack(ROOM);
  if (!path) return 0;
  push_ptr_stack(path, k);
  while (path->count) {
    name_tree_node* n = (name_tree_node*)top_ptr_stack(path);
    uint32_t n_children = child_count(t, n->id);
    if (n_children && n_children != ABSENT) {
      name_tree_node* c = node_at(t, child_at(t, n->id, n_children - 1));
      if (!c || c == n || path->count > t->count) {
        // A cell that leads nowhere (or back up) is dropped so the walk ends.
        take_out(t, n->id, n_children - 1);
        continue;
      }
      push_ptr_stack(path, c);
      continue;
    }
    pop_ptr_stack(path);
    name_tree_node* above = path->count ? (name_tree_node*)top_ptr_stack(path) : p;
    delete_leaf(t, above, n);
  }
  free_stack(path);
  return 1;
}

void move_child_name_tree(name_tree* t, uint32_t new_parent, uint32_t old_parent, uint32_t position) {
  if (new_parent >= t->count || old_parent >= t->count || new_parent == old_parent) return;
  if (position >= child_count(t, old_parent)) return;
  name_tree_node* n = node_at(t, child_at(t, old_parent, position));
  name_tree_node* q = node_at(t, new_parent);
  if (!n || !q || n == q) return;
  build_path(n, q);
  // The node keeps its old entry (and reference) beside the new one.
  if (indexed_id(t, n->path->buf) == ABSENT) enter_child(t, new_parent, n);
  take_out(t, old_parent, position);
}

// ---- finding

uint32_t get_nb_children_name_tree(uint32_t id, name_tree* t) { return id < t->count ? child_count(t, id) : 0; }

uint32_t get_child_id_name_tree(uint32_t id, uint32_t position, name_tree* t) {
  if (id >= t->count || position >= child_count(t, id)) return ABSENT;
  return child_at(t, id, position);
}

uint32_t get_parent_id_name_tree(uint32_t id, name_tree* t) {
  name_tree_node* n = node_at(t, id);
  return n ? n->parent : ABSENT;
}

name_tree_node* get_node_name_tree(uint32_t id, name_tree* t) { return node_at(t, id); }

uint32_t find_path_name_tree(const char* path, name_tree* t) {
  return path ? indexed_id(t, path) : ABSENT;
}

const char* get_name_name_tree(uint32_t id, name_tree* t) {
  name_tree_node* n = node_at(t, id);
  return n ? n->name->buf : nullptr;
}

const char* get_path_name_tree(uint32_t id, name_tree* t) {
  name_tree_node* n = node_at(t, id);
  return n ? n->path->buf : nullptr;
}

// ---- attributes

int32_t get_attribute_name_tree(d_string* out, const char* name, name_tree_node* node) {
  return name ? get_value_string_map(out, name, node->attributes) : 0;
}

int32_t set_attribute_name_tree(name_tree_node* node, const char* name, const char* value) {
  if (!name) return 0;
  return set_value_string_map(node->attributes, name, value ? value : "");
}

int32_t remove_attribute_name_tree(name_tree_node* node, const char* name) {
  return name ? remove_string_map(node->attributes, name) : 0;
}

void copy_attributes_name_tree(name_tree_node* destination, name_tree_node* source) {
  assign_string_map(source->attributes, destination->attributes);
}

// ---- bracket notation

void print_name_tree(name_tree* t, name_tree_printer_fn printer) {
  if (t->count) write_from(stdout, 0, t, printer);
}

void write_name_tree(FILE* stream, name_tree* t, name_tree_printer_fn printer) {
  if (t->count) write_from(stream, 0, t, printer);
}

void write_subtree_name_tree(FILE* stream, uint32_t id, name_tree* t, name_tree_printer_fn printer) {
  if (id < t->count) write_from(stream, id, t, printer);
}
