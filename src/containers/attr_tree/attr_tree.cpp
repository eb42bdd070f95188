// attr_tree: nodes in a region, two path indexes, marks and dense numbering.
#include "containers/attr_tree/attr_tree.h"

#include <stdio.h>
#include <string.h>

#include "containers/hash/hash_string.h"
#include "containers/stack/stack.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/ptr_array_ops.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t PATH_HINT = 47431;
constexpr uint32_t ROOM = 100;
constexpr uint32_t REGION_BLOCK = 100;
// Children arrays start small and double in the region: most nodes have few.
constexpr uint32_t CHILD_ROOM = 4;
constexpr const char* ROOT_NAME = "Top";
constexpr size_t SMALL_TEXT = 256;
// A lookup reads the waiting paths one by one until it has read this many
// times their number; then they enter the indexes.
constexpr uint32_t SCANS_PER_FLUSH = 4;

constexpr uint8_t fold_byte(uint32_t c) {
  return (uint8_t)((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDF) ? c + 0x20 : c);
}
struct fold_table_t {
  uint8_t map[256];
  constexpr fold_table_t() : map() {
    for (uint32_t c = 0; c < 256; c++) map[c] = fold_byte(c);
  }
};
constexpr fold_table_t FOLD;

// The tree as allocated: the public record, then what only this file sees.
struct tree_parts {
  attr_tree pub;
  // With unique paths off no attachment looks a path up, and a request tree
  // is looked up by little more than its root and its top: each node's path
  // waits here (ids in the order the paths would have entered) until a
  // lookup, a removal or a re-path needs the indexes as they would be.
  int_array* pending;
  uint32_t pending_count;
  uint32_t scanned;  // waiting entries read by lookups since the last flush
};

inline tree_parts* parts_of(attr_tree* t) { return (tree_parts*)t; }

inline bool same_folded(const char* a, const char* b) {
  for (;; a++, b++) {
    if (FOLD.map[(uint8_t)*a] != FOLD.map[(uint8_t)*b]) return false;
    if (!*a) return true;
  }
}

// The folded form of text in small when it fits, else in a block of the memory
// layer that the caller frees (release_text). Null only when no memory.
char* fold_text(const char* text, char* small) {
  size_t n = strlen(text);
  char* out = n < SMALL_TEXT ? small : (char*)alloc_mem(n + 1);
  if (!out) return nullptr;
  for (size_t i = 0; i < n; i++) out[i] = (char)FOLD.map[(uint8_t)text[i]];
  out[n] = 0;
  return out;
}

// parent_path + "/" + name in small when it fits, else in a block the caller frees.
char* join_path(const char* parent_path, const char* name, char* small) {
  size_t a = strlen(parent_path), b = strlen(name);
  char* out = a + b + 2 <= SMALL_TEXT ? small : (char*)alloc_mem(a + b + 2);
  if (!out) return nullptr;
  memcpy(out, parent_path, a);
  out[a] = '/';
  memcpy(out + a + 1, name, b + 1);
  return out;
}

inline void release_text(char* text, char* small) {
  if (text && text != small) free_mem(text);
}

// The node, its three strings and its children array as the region's own
// strings and arrays, in one piece of the region: a request tree makes tens
// of nodes per line. Every node is made in one (new_node_attr_tree).
struct node_block {
  attr_node node;
  // 1 once the node has been put in a children array, by an attachment or
  // by hand: a node never put in one is no other node's descendant.
  uint32_t placed;
  uint32_t pad;
  d_string strings[3];
  ptr_array children;
  char parent_path[16];
  char name[16];
  char path[32];
  void* items[CHILD_ROOM];
};
static_assert(sizeof(node_block) % 8 == 0);
static_assert(offsetof(node_block, node) == 0);

inline void set_placed(attr_node* n) { ((node_block*)n)->placed = 1; }
inline bool was_placed(const attr_node* n) { return ((const node_block*)n)->placed != 0; }

// Entry i of a, null past its size (get_ptr_array's answer, read in place:
// walks and lookups read them for every node).
inline void* item_at(const ptr_array* a, uint32_t i) { return i < a->size ? a->items[i] : nullptr; }

inline attr_node* node_at(attr_tree* t, uint32_t id) {
  return id < t->node_count ? (attr_node*)item_at(t->nodes, id) : nullptr;
}

inline attr_node* child_at(attr_node* n, uint32_t i) {
  return i < n->child_count ? (attr_node*)item_at(n->children, i) : nullptr;
}

inline bool is_marked(attr_tree* t, uint32_t id) { return get_char_d_string(t->marks, id) == 1; }

void mark(attr_tree* t, attr_node* n) {
  if (is_marked(t, n->id)) return;
  put_char_d_string(t->marks, n->id, 1);
  t->marked_count++;
  t->dense_valid = 0;
}

// Lowers the marked count only for a node that was marked.
void unmark(attr_tree* t, attr_node* n) {
  if (!is_marked(t, n->id)) return;
  put_char_d_string(t->marks, n->id, 0);
  t->marked_count--;
  t->dense_valid = 0;
}

// Enters path (and its folded form) to id.
void index_text(attr_tree* t, const char* path, uint32_t id) {
  if (!*path) return;
  set_hash_string(t->exact, path, id);
  char small[SMALL_TEXT];
  char* folded = fold_text(path, small);
  if (folded) set_hash_string(t->folded, folded, id);
  release_text(folded, small);
}

// Enters every waiting path, oldest first. A waiting node's path is not
// changed before this: whatever re-paths a node that has a path flushes first.
void flush_pending(attr_tree* t) {
  tree_parts* x = parts_of(t);
  uint32_t count = x->pending_count;
  x->pending_count = 0;
  x->scanned = 0;
  for (uint32_t i = 0; i < count; i++) {
    attr_node* n = node_at(t, (uint32_t)get_int_array(x->pending, i));
    if (n) index_text(t, n->path->buf, n->id);
  }
}

// True when the waiting paths are read rather than entered for one lookup.
inline bool scan_pending(attr_tree* t) {
  tree_parts* x = parts_of(t);
  if (!x->pending_count) return false;
  x->scanned += x->pending_count;
  if (x->scanned <= SCANS_PER_FLUSH * x->pending_count) return true;
  flush_pending(t);
  return false;
}

// The id the exact index gives path, the waiting paths counted: the latest
// waiting node of that path, else the index's entry.
// (A path the tree built has its length in len: the lengths sort most nodes out.)
uint32_t lookup_exact(attr_tree* t, const char* path) {
  if (scan_pending(t)) {
    tree_parts* x = parts_of(t);
    size_t len = strlen(path);
    for (uint32_t i = x->pending_count; i-- > 0;) {
      attr_node* n = node_at(t, (uint32_t)x->pending->items[i]);
      if (n && n->path->len == len && memcmp(n->path->buf, path, len + 1) == 0) return n->id;
    }
  }
  return find_hash_string(path, t->exact);
}

// The same for the folded index and the folded form of path.
uint32_t lookup_folded(attr_tree* t, const char* path) {
  if (scan_pending(t)) {
    tree_parts* x = parts_of(t);
    size_t len = strlen(path);
    for (uint32_t i = x->pending_count; i-- > 0;) {
      attr_node* n = node_at(t, (uint32_t)x->pending->items[i]);
      if (n && n->path->len == len && same_folded(n->path->buf, path)) return n->id;
    }
  }
  char small[SMALL_TEXT];
  char* folded = fold_text(path, small);
  uint32_t id = folded ? find_hash_string(folded, t->folded) : ABSENT;
  release_text(folded, small);
  return id;
}

// Removes path and its folded form, each only while it still leads to id: with
// unique paths off another node may hold the entry now.
void unindex_text(attr_tree* t, const char* path, uint32_t id) {
  if (!*path) return;
  flush_pending(t);
  if (find_hash_string(path, t->exact) == id) remove_hash_string(t->exact, path);
  char small[SMALL_TEXT];
  char* folded = fold_text(path, small);
  if (folded && find_hash_string(folded, t->folded) == id) remove_hash_string(t->folded, folded);
  release_text(folded, small);
}

// Enters the node's path, or puts it among the waiting ones (unique paths off).
void index_node(attr_tree* t, attr_node* n) {
  if (!*n->path->buf) return;
  tree_parts* x = parts_of(t);
  if (!t->unique_paths && x->pending_count < x->pending->size) {
    // In place while the array holds it: every node of a request tree waits here.
    x->pending->items[x->pending_count++] = (int32_t)n->id;
    return;
  }
  if (!t->unique_paths && set_int_array(x->pending, x->pending_count, (int32_t)n->id)) {
    x->pending_count++;
    return;
  }
  // Entered now, after every path waiting before it.
  flush_pending(t);
  index_text(t, n->path->buf, n->id);
}
inline void unindex_node(attr_tree* t, attr_node* n) { unindex_text(t, n->path->buf, n->id); }

// n's parent path := parent's path; path := that + "/" + name. Each string
// grows at most once, to its exact need: a request tree re-paths every node
// when its top is attached. Without memory both are left as they were.
void build_path(attr_node* n, attr_node* parent) {
  const char* from = parent->path->buf;
  const char* name = n->name->buf;
  // A path's length is kept exact (the waiting-path lookups compare it).
  size_t a = parent->path->len, b = strlen(name);
  d_string* up = n->parent_path;
  d_string* path = n->path;
  if ((up->capacity < a + 1 && !reserve_d_string(up, a + 1)) ||
      (path->capacity < a + b + 2 && !reserve_d_string(path, a + b + 2)))
    return;
  memcpy(up->buf, from, a + 1);
  up->len = a;
  memcpy(path->buf, from, a);
  path->buf[a] = '/';
  memcpy(path->buf + a + 1, name, b + 1);
  path->len = a + 1 + b;
}

// Visits top and its descendants depth first, each parent before its children,
// children in order. Nested walks are safe: each one works above the stack
// count it found. A walk visits at most node count nodes, so a cycle a caller
// built by appending children by hand cannot make it run forever.
template <class F>
void walk_subtree(attr_tree* t, attr_node* top, F&& visit) {
  int_stack* s = t->walk;
  uint32_t base = s->count;
  push_int_stack(s, (int32_t)top->id);
  uint32_t visits = 0;
  while (s->count > base) {
    attr_node* n = node_at(t, (uint32_t)pop_int_stack(s));
    if (!n) continue;
    if (++visits > t->node_count) {
      s->count = base;
      break;
    }
    visit(n);
    for (uint32_t i = n->child_count; i-- > 0;) {
      attr_node* c = child_at(n, i);
      if (c) push_int_stack(s, (int32_t)c->id);
    }
  }
}

// True when id is top or one of its descendants.
bool in_subtree(attr_tree* t, attr_node* top, uint32_t id) {
  if (id != top->id) {
    // A request tree is built from its leaves up: the parent is mostly a
    // node no children array holds yet, which no walk could reach.
    attr_node* n = node_at(t, id);
    if (!n || !was_placed(n)) return false;
  }
  bool found = false;
  walk_subtree(t, top, [&](attr_node* n) {
    if (n->id == id) found = true;
  });
  return found;
}

// Gives every descendant of top the path below top's current path.
void repath_descendants(attr_tree* t, attr_node* top) {
  walk_subtree(t, top, [&](attr_node* n) {
    for (uint32_t i = 0; i < n->child_count; i++) {
      attr_node* c = child_at(n, i);
      if (!c) continue;
      unindex_node(t, c);
      build_path(c, n);
      index_node(t, c);
    }
  });
}

// Leaves top's subtree as a removal does: unmarked and out of both indexes.
void drop_subtree(attr_tree* t, attr_node* top) {
  walk_subtree(t, top, [&](attr_node* n) {
    unmark(t, n);
    unindex_node(t, n);
  });
}

// Takes the child of that id out of parent's list; false when it is not there.
bool take_out_child(attr_node* parent, uint32_t child) {
  for (uint32_t i = 0; i < parent->child_count; i++) {
    attr_node* c = child_at(parent, i);
    if (!c || c->id != child) continue;
    for (uint32_t j = i; j + 1 < parent->child_count; j++)
      set_ptr_array(parent->children, j, get_ptr_array(parent->children, j + 1));
    set_ptr_array(parent->children, parent->child_count - 1, nullptr);
    parent->child_count--;
    return true;
  }
  return false;
}

// Attaching with node given (not null) and known not to contain the parent.
// name null keeps the node's own name. made: the node was made (and marked) for
// this call.
uint32_t attach(attr_tree* t, uint32_t parent, const char* name, attr_node* node, bool folded, bool made) {
  attr_node* p = node_at(t, parent);
  if (!p) {
    // A node made for this call does not stay counted as part of the tree.
    if (made) unmark(t, node);
    return ABSENT;
  }
  if (name && name != node->name->buf) set_d_string(node->name, name);
  char* old_path = nullptr;
  if (t->keep_paths) {
    if (node->path->len) {
      // The node's path may be waiting; it must enter before it changes.
      flush_pending(t);
      old_path = strdup_mem(node->path->buf);
      if (!old_path) return ABSENT;
    }
    build_path(node, p);
    if (t->unique_paths) {
      bool taken = (folded ? lookup_folded(t, node->path->buf) : lookup_exact(t, node->path->buf)) != ABSENT;
      if (taken) {
        unmark(t, node);
        free_mem(old_path);
        return ABSENT;
      }
    }
  }
  mark(t, node);
  set_ptr_array(p->children, p->child_count, node);
  set_placed(node);
  p->child_count++;
  node->parent = parent;
  if (t->keep_paths) {
    if (old_path) unindex_text(t, old_path, node->id);
    index_node(t, node);
    if (node->child_count) repath_descendants(t, node);
  }
  free_mem(old_path);
  t->dense_valid = 0;
  return node->id;
}

uint32_t add_child(attr_tree* t, uint32_t parent, const char* name, attr_node* node, bool folded) {
  bool made = false;
  if (!node) {
    node = new_node_attr_tree(t);
    if (!node) return ABSENT;
    mark(t, node);
    made = true;
  } else {
    attr_node* p = node_at(t, parent);
    // Attaching a node under itself or its own subtree would make a cycle.
    if (p && (p == node || (node->child_count && in_subtree(t, node, parent)))) return ABSENT;
  }
  return attach(t, parent, name, node, folded, made);
}

void rebuild_dense_maps(attr_tree* t) {
  clear_int_array(t->dense_to_id);
  clear_int_array(t->id_to_dense);
  uint32_t n = 0;
  for (uint32_t id = 0; id < t->node_count; id++) {
    if (!is_marked(t, id)) continue;
    set_int_array(t->dense_to_id, n, (int32_t)id);
    set_int_array(t->id_to_dense, id, (int32_t)n);
    n++;
  }
  t->dense_valid = 1;
}

// How a copy is named: as its source, "Copy of " + the source's name, the first
// free "Copy of" name, or the name the caller gave.
enum class copy_name { same, prefixed, numbered, given };

// Sets out to the copy's name; true when the name goes into the name index.
bool name_copy(d_string* out, copy_name rule, attr_node* source, hash_string* names, const char* given) {
  const char* base = source->name->buf;
  switch (rule) {
    case copy_name::same:
      set_d_string(out, base);
      return false;
    case copy_name::prefixed:
      set_printf_d_string(out, "Copy of %s", base);
      return true;
    case copy_name::numbered:
      set_printf_d_string(out, "Copy of %s", base);
      for (int32_t k = 2; names && find_hash_string(out->buf, names) != ABSENT; k++)
        set_printf_d_string(out, "Copy of (%d) %s", k, base);
      return true;
    case copy_name::given:
      set_d_string(out, given ? given : base);
      return true;
  }
  return false;
}

// Copies one node under parent (the copy stays unattached when its path is
// taken); returns the copy, null when no memory.
attr_node* copy_one(attr_tree* t, uint32_t parent, attr_node* source, copy_name rule, hash_string* names,
                    const char* given, d_string* work) {
  attr_node* copy = new_node_attr_tree(t);
  if (!copy) return nullptr;
  bool enter = name_copy(work, rule, source, names, given);
  uint32_t id = attach(t, parent, work->buf, copy, false, false);
  copy_attributes_attr_tree(copy, source);
  copy->kind = source->kind;
  // A refused copy is not entered: its name stays free for the next copy.
  if (enter && names && id != ABSENT) set_hash_string(names, copy->name->buf, id);
  return copy;
}

// Deep copy of source under new_parent: the top copy named by top_rule, every
// copy below by child_rule. Returns the top copy's id or 100000000.
uint32_t copy_tree(attr_tree* t, uint32_t new_parent, uint32_t source, hash_string* names, copy_name top_rule,
                   const char* given, copy_name child_rule) {
  attr_node* src = node_at(t, source);
  attr_node* p = node_at(t, new_parent);
  if (!src || !p) return ABSENT;
  // A parent inside the source would be copied into itself without end.
  if (in_subtree(t, src, new_parent)) return ABSENT;
  d_string* work = new_d_string(64);
  if (!work) return ABSENT;
  attr_node* top = copy_one(t, new_parent, src, top_rule, names, given, work);
  if (!top) {
    free_d_string(work);
    return ABSENT;
  }
  uint32_t result = is_marked(t, top->id) ? top->id : ABSENT;
  // Pending (source child, copy parent) pairs, children pushed last first so
  // that copies are made depth first in child order.
  int_stack* sources = t->walk;
  int_stack* parents = t->walk_parents;
  uint32_t base = sources->count;
  uint32_t parents_base = parents->count;
  for (uint32_t i = src->child_count; i-- > 0;) {
    attr_node* c = child_at(src, i);
    if (!c) continue;
    push_int_stack(sources, (int32_t)c->id);
    push_int_stack(parents, (int32_t)top->id);
  }
  uint32_t budget = t->node_count;
  while (sources->count > base && parents->count > parents_base) {
    attr_node* s = node_at(t, (uint32_t)pop_int_stack(sources));
    uint32_t parent = (uint32_t)pop_int_stack(parents);
    if (!s || budget-- == 0) continue;
    attr_node* copy = copy_one(t, parent, s, child_rule, names, nullptr, work);
    if (!copy) break;
    for (uint32_t i = s->child_count; i-- > 0;) {
      attr_node* c = child_at(s, i);
      if (!c) continue;
      push_int_stack(sources, (int32_t)c->id);
      push_int_stack(parents, (int32_t)copy->id);
    }
  }
  sources->count = base;
  parents->count = parents_base;
  free_d_string(work);
  return result;
}

void free_parts(attr_tree* t) {
  free_array(t->nodes);
  free_d_string(t->marks);
  if (t->store) release_attr_store(t->store, t->store->owner);
  free_hash_string(t->exact);
  free_hash_string(t->folded);
  free_stack(t->walk);
  free_stack(t->walk_parents);
  free_plmr(t->region);
  free_array(t->dense_to_id);
  free_array(t->id_to_dense);
  free_array(parts_of(t)->pending);
  free_mem(t);
}

}  // namespace

// ---- the tree

attr_tree* new_attr_tree(void) { return new_sized_attr_tree(PATH_HINT); }

attr_tree* new_sized_attr_tree(uint32_t path_hint) {
  tree_parts* x = (tree_parts*)alloc_zeroed_mem(sizeof(tree_parts));
  if (!x) return nullptr;
  attr_tree* t = &x->pub;
  t->keep_paths = 1;
  t->unique_paths = 1;
  t->nodes = new_ptr_array(ROOM);
  t->marks = new_d_string(ROOM);
  t->store = new_attr_store();
  t->exact = new_hash_string(path_hint, 0);
  t->folded = new_hash_string(path_hint, 0);
  t->walk = new_int_stack(ROOM);
  t->walk_parents = new_int_stack(ROOM);
  t->region = new_plmr(REGION_BLOCK);
  t->dense_to_id = new_int_array(ROOM);
  t->id_to_dense = new_int_array(ROOM);
  x->pending = new_int_array(ROOM);
  if (!x->pending || !t->nodes || !t->marks || !t->store || !t->exact || !t->folded || !t->walk || !t->walk_parents ||
      !t->region || !t->dense_to_id || !t->id_to_dense) {
    free_parts(t);
    return nullptr;
  }
  return t;
}

void clear_attr_tree(attr_tree* t) {
  t->marked_count = 0;
  reset_plmr(t->region);
  t->node_count = 0;
  clear_ptr_array(t->nodes);
  clear_d_string(t->marks);
  clear_attr_store(t->store);
  clear_hash_string(t->exact);
  clear_hash_string(t->folded);
  parts_of(t)->pending_count = 0;
  parts_of(t)->scanned = 0;
  t->walk->count = 0;
  t->walk_parents->count = 0;
  t->dense_valid = 0;
}

void reset_attr_tree(attr_tree* t) {
  clear_attr_tree(t);
  attr_node* root = new_node_attr_tree(t);
  if (!root) return;
  set_d_string(root->name, ROOT_NAME);
  set_d_string(root->path, ROOT_NAME);
  mark(t, root);
  index_node(t, root);
  t->dense_valid = 0;
}

void release_attr_tree(attr_tree* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->refcount < 2)
    free_parts(t);
  else
    t->refcount--;
}

void set_unique_paths_attr_tree(attr_tree* t, uint32_t value) { t->unique_paths = value; }

void set_keep_paths_attr_tree(attr_tree* t, uint32_t value) { t->keep_paths = value; }

// ---- building

attr_node* new_node_attr_tree(attr_tree* t) {
  node_block* b = (node_block*)plmr_alloc(t->region, sizeof(node_block));
  if (!b) return nullptr;
  memset(b, 0, sizeof *b);
  attr_node* n = &b->node;
  n->parent = ABSENT;
  n->id = t->node_count;
  n->store = t->store;
  char* buffers[3] = {b->parent_path, b->name, b->path};
  const uint64_t capacities[3] = {sizeof b->parent_path, sizeof b->name, sizeof b->path};
  for (uint32_t i = 0; i < 3; i++) {
    d_string* s = &b->strings[i];
    s->may_grow = 1;
    s->buf = buffers[i];
    s->capacity = capacities[i];
    s->region = t->region;
  }
  n->parent_path = &b->strings[0];
  n->name = &b->strings[1];
  n->path = &b->strings[2];
  b->children.may_grow = 1;
  b->children.items = b->items;
  b->children.size = CHILD_ROOM;
  b->children.region = t->region;
  n->children = &b->children;
  if (!set_ptr_array(t->nodes, n->id, n)) return nullptr;
  // Ids are reused after a clear: the mark of an earlier node must not stick.
  put_char_d_string(t->marks, n->id, 0);
  t->node_count++;
  return n;
}

uint32_t add_child_attr_tree(attr_tree* t, uint32_t parent, const char* name, attr_node* node) {
  return add_child(t, parent, name, node, false);
}

uint32_t add_child_folded_attr_tree(attr_tree* t, uint32_t parent, const char* name, attr_node* node) {
  return add_child(t, parent, name, node, true);
}

void move_child_attr_tree(attr_tree* t, uint32_t new_parent, uint32_t old_parent, uint32_t child) {
  attr_node* d = node_at(t, child);
  attr_node* a = node_at(t, new_parent);
  if (!d || !a) return;
  // Under itself or its own subtree the node would leave the tree in a cycle.
  if (in_subtree(t, d, new_parent)) return;
  if (old_parent == ABSENT) {
    attach(t, new_parent, nullptr, d, false, false);
    return;
  }
  attr_node* b = node_at(t, old_parent);
  if (!b || new_parent == old_parent) return;
  uint32_t dense_valid = t->dense_valid;
  uint32_t marked = t->marked_count;
  unindex_node(t, d);
  if (attach(t, new_parent, nullptr, d, false, false) == ABSENT) {
    // Left detached: nothing below it may stay marked or findable.
    drop_subtree(t, d);
  }
  take_out_child(b, child);
  if (t->marked_count == marked) t->dense_valid = dense_valid;
}

int32_t remove_child_attr_tree(attr_tree* t, uint32_t parent, uint32_t child) {
  attr_node* p = node_at(t, parent);
  attr_node* c = node_at(t, child);
  if (!p || !c || !take_out_child(p, child)) return 0;
  drop_subtree(t, c);
  t->dense_valid = 0;
  return 1;
}

int32_t rename_node_attr_tree(uint32_t id, const char* name, attr_tree* t) {
  attr_node* n = node_at(t, id);
  if (!n) {
    printf("Node Not Found: ID=%d\n", (int32_t)id);
    return 0;
  }
  if (!name) name = "";
  if (!t->keep_paths) {
    set_d_string(n->name, name);
    return 1;
  }
  unindex_node(t, n);
  set_d_string(n->name, name);
  // A node without a parent path (the root) is addressed by its name alone.
  set_d_string(n->path, n->parent_path->buf);
  if (n->parent_path->len) append_fast_d_string(n->path, "/");
  append_fast_d_string(n->path, n->name->buf);
  index_node(t, n);
  if (n->child_count) repath_descendants(t, n);
  return 1;
}

void mark_subtree_attr_tree(attr_tree* t, attr_node* node) {
  walk_subtree(t, node, [&](attr_node* n) { mark(t, n); });
  t->dense_valid = 0;
}

void unmark_node_attr_tree(attr_tree* t, attr_node* node) {
  unmark(t, node);
  t->dense_valid = 0;
}

void append_child_node_attr_tree(attr_node* node, attr_node* child) {
  if (set_ptr_array(node->children, node->child_count, child)) {
    set_placed(child);
    node->child_count++;
  }
}

// ---- copying

uint32_t copy_subtree_attr_tree(attr_tree* t, uint32_t new_parent, uint32_t source) {
  return copy_tree(t, new_parent, source, nullptr, copy_name::same, nullptr, copy_name::same);
}

uint32_t copy_prefixed_attr_tree(attr_tree* t, uint32_t new_parent, uint32_t source, hash_string* names,
                                 int32_t rename) {
  return copy_tree(t, new_parent, source, names, rename ? copy_name::prefixed : copy_name::same, nullptr,
                   copy_name::prefixed);
}

uint32_t copy_named_attr_tree(attr_tree* t, uint32_t new_parent, uint32_t source, hash_string* names,
                              int32_t rename, const char* name) {
  return copy_tree(t, new_parent, source, names, rename ? copy_name::numbered : copy_name::given, name,
                   copy_name::numbered);
}

int32_t copy_attributes_attr_tree(attr_node* destination, attr_node* source) {
  uint32_t n = count_names_attr_store(source->id, source->store);
  if (n == 0) return 1;
  d_string* name = new_d_string(32);
  d_string* value = new_d_string(64);
  int32_t copied = name && value ? 1 : 0;
  for (uint32_t i = 0; copied && i < n; i++) {
    if (!get_name_attr_store(name, source->id, i, source->store)) continue;
    if (get_attribute_attr_store(value, source->id, name->buf, source->store))
      copied = set_attribute_attr_store(destination->store, destination->id, name->buf, value->buf);
  }
  free_d_string(name);
  free_d_string(value);
  return copied;
}

// ---- dense numbering

uint32_t get_marked_id_attr_tree(uint32_t index, attr_tree* t) {
  if (!t->dense_valid) rebuild_dense_maps(t);
  return index < t->marked_count ? (uint32_t)get_int_array(t->dense_to_id, index) : 0;
}

uint32_t get_dense_index_attr_tree(uint32_t id, attr_tree* t) {
  if (!t->dense_valid) rebuild_dense_maps(t);
  return id < t->node_count && is_marked(t, id) ? (uint32_t)get_int_array(t->id_to_dense, id) : 0;
}

// ---- finding nodes

attr_node* get_root_attr_tree(attr_tree* t) { return node_at(t, lookup_exact(t, ROOT_NAME)); }

attr_node* get_node_attr_tree(uint32_t id, attr_tree* t) { return node_at(t, id); }

uint32_t get_parent_id_attr_tree(uint32_t id, attr_tree* t) {
  attr_node* n = node_at(t, id);
  return n ? n->parent : ABSENT;
}

attr_node* get_parent_node_attr_tree(attr_tree* t, attr_node* node) { return node_at(t, node->parent); }

uint32_t get_nb_children_attr_tree(uint32_t id, attr_tree* t) {
  attr_node* n = node_at(t, id);
  return n ? n->child_count : 0;
}

uint32_t get_child_id_attr_tree(uint32_t id, uint32_t i, attr_tree* t) {
  attr_node* n = node_at(t, id);
  attr_node* c = n ? child_at(n, i) : nullptr;
  return c ? c->id : ABSENT;
}

const char* get_name_attr_tree(uint32_t id, attr_tree* t) {
  attr_node* n = node_at(t, id);
  return n ? n->name->buf : nullptr;
}

const char* get_path_attr_tree(uint32_t id, attr_tree* t) {
  attr_node* n = node_at(t, id);
  return n ? n->path->buf : nullptr;
}

uint32_t find_path_id_attr_tree(const char* path, attr_tree* t) {
  return path ? lookup_exact(t, path) : ABSENT;
}

attr_node* find_path_node_attr_tree(const char* path, attr_tree* t) {
  return node_at(t, find_path_id_attr_tree(path, t));
}

attr_node* find_path_folded_attr_tree(const char* path, attr_tree* t) {
  return path ? node_at(t, lookup_folded(t, path)) : nullptr;
}

attr_node* find_child_attr_tree(uint32_t parent, const char* name, attr_tree* t) {
  attr_node* p = node_at(t, parent);
  if (!p || !name) return nullptr;
  char small[SMALL_TEXT];
  char* path = join_path(p->path->buf, name, small);
  uint32_t id = path ? lookup_exact(t, path) : ABSENT;
  release_text(path, small);
  return node_at(t, id);
}

// ---- node accessors

uint32_t get_id_node_attr_tree(attr_node* node) { return node->id; }
uint32_t get_parent_id_node_attr_tree(attr_node* node) { return node->parent; }
uint32_t get_nb_children_node_attr_tree(attr_node* node) { return node->child_count; }
const char* get_name_node_attr_tree(attr_node* node) { return node->name->buf; }
const char* get_path_node_attr_tree(attr_node* node) { return node->path->buf; }
const char* get_parent_path_node_attr_tree(attr_node* node) { return node->parent_path->buf; }

uint32_t get_nb_attributes_node_attr_tree(attr_node* node) {
  return count_names_attr_store(node->id, node->store);
}

int32_t set_value_node_attr_tree(attr_node* node, uint32_t value) {
  node->value = value;
  return 1;
}

uint32_t get_kind_node_attr_tree(attr_node* node) { return node->kind; }

int32_t set_kind_node_attr_tree(attr_node* node, uint32_t kind) {
  node->kind = kind;
  return 1;
}

// ---- attributes of a node

int32_t get_attribute_attr_tree(d_string* out, const char* name, attr_node* node) {
  return get_attribute_attr_store(out, node->id, name, node->store);
}

int32_t set_attribute_attr_tree(attr_node* node, const char* name, const char* value) {
  return set_attribute_attr_store(node->store, node->id, name, value);
}

int32_t get_attribute_name_attr_tree(d_string* out, attr_node* node, uint32_t i) {
  return get_name_attr_store(out, node->id, i, node->store);
}

int32_t set_pair_attr_tree(attr_node* node, uint32_t key, uint32_t value) {
  return set_pair_attr_store(node->store, node->id, key, value);
}

uint32_t get_pair_attr_tree(uint32_t key, attr_node* node) { return get_pair_attr_store(node->id, key, node->store); }

int32_t set_string_pair_attr_tree(attr_node* node, uint32_t key, const char* text) {
  return set_string_pair_attr_store(node->store, node->id, key, text);
}

int32_t get_string_pair_attr_tree(d_string* out, uint32_t key, attr_node* node) {
  return get_string_pair_attr_store(out, node->id, key, node->store);
}
