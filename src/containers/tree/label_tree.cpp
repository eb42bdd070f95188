/*
 * Builds, searches, walks and frees a tree of named nodes addressed by paths. Names are stored raw
 * and escaped as text is written; path_reader undoes the escapes one component at a time for
 * adding and finding. Post-order stepping needs no stack, as it goes by child, sibling and parent
 * links, and both the listing and the search by name run on it. Both removals look a node up first
 * and then hand it to free_subtree_label_tree.
 */
#include "containers/tree/label_tree.h"

#include <string.h>

#include "containers/stack/stack.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

namespace {

const char* name_of(const label_tree* n) { return n->name->buf; }

label_tree* new_node(const char* name) {
  label_tree* n = (label_tree*)alloc_zeroed_mem(sizeof(label_tree));
  if (!n) return nullptr;
  n->name = new_d_string(20);
  if (!n->name) {
    free_mem(n);
    return nullptr;
  }
  set_d_string(n->name, name);
  return n;
}

void append_escaped(d_string* out, const char* name) {
  for (const char* p = name; *p; p++) {
    if (*p == '/' || *p == '\\') append_char_d_string(out, '\\');
    append_char_d_string(out, *p);
  }
}

// Appends "/" + escaped name for every node from the root down to node.
void append_path(d_string* out, label_tree* node) {
  uint32_t depth = 0;
  for (label_tree* n = node; n; n = n->parent) depth++;
  ptr_stack* chain = new_ptr_stack(depth ? depth : 1);
  if (!chain) return;
  for (label_tree* n = node; n; n = n->parent) push_ptr_stack(chain, n);
  while (label_tree* n = (label_tree*)pop_ptr_stack(chain)) {
    append_char_d_string(out, '/');
    append_escaped(out, name_of(n));
  }
  free_stack(chain);
}

// Path components, read one at a time with their escapes undone.
struct path_reader {
  const char* p;
  bool first = true;
  bool done = false;

  explicit path_reader(const char* path) : p(path) {
    // Only one slash is skipped: "//c" gives an empty component and then "c", which is how a child
    // of an empty-named root is reached.
    if (*p == '/') p++;
  }
  // Reads the next component into out; false when there is none left.
  bool next(d_string* out) {
    if (done) return false;
    reset_d_string(out);
    while (*p) {
      // At a final "\" p[1] is the NUL, so that "\" is kept as a plain byte.
      if (*p == '\\' && (p[1] == '/' || p[1] == '\\')) {
        append_char_d_string(out, p[1]);
        p += 2;
      } else if (*p == '/') {
        p++;
        first = false;
        return true;
      } else {
        append_char_d_string(out, *p++);
      }
    }
    // For "root" first is still true here, so without done a second call would return an empty
    // component instead of ending.
    done = true;
    // An empty last component after a "/" is a trailing separator.
    return !(out->len == 0 && !first);
  }
};

label_tree* leftmost_leaf(label_tree* n) {
  while (n->first_child) n = n->first_child;
  return n;
}

}  // namespace

label_tree* new_label_tree(void) { return new_node(""); }

const char* escape_label_tree(d_string* out, const char* name) {
  reset_d_string(out);
  append_escaped(out, name);
  return out->buf;
}

label_tree* find_child_label_tree(label_tree* node, const char* name) {
  for (label_tree* c = node->first_child; c; c = c->next_sibling) {
    // Compares raw names: an escaped name such as a\/b does not match the child a/b.
    if (strcmp(name_of(c), name) == 0) return c;
  }
  return nullptr;
}

label_tree* get_or_add_child_label_tree(label_tree* node, const char* name) {
  if (node) {
    label_tree* found = find_child_label_tree(node, name);
    if (found) return found;
  }
  label_tree* child = new_node(name);
  if (child && node) {
    child->parent = node;
    child->next_sibling = node->first_child;
    node->first_child = child;
  }
  return child;
}

// An empty path counts as one empty component, so it gives the root, creating an empty-named one
// if there is none. If memory runs out midway the result is null, but nodes already added stay in
// the tree.
label_tree* add_path_label_tree(label_tree** root, const char* path) {
  d_string* component = new_d_string(20);
  if (!component) return nullptr;
  path_reader reader(path);
  label_tree* node = nullptr;
  if (reader.next(component)) {
    if (!*root) *root = new_node(component->buf);
    node = *root;
    while (node && reader.next(component)) node = get_or_add_child_label_tree(node, component->buf);
  }
  free_d_string(component);
  return node;
}

label_tree* find_path_label_tree(label_tree* root, const char* path) {
  if (!root || !path || !*path) return nullptr;
  d_string* component = new_d_string(20);
  if (!component) return nullptr;
  path_reader reader(path);
  label_tree* node = nullptr;
  if (reader.next(component) && strcmp(component->buf, name_of(root)) == 0) {
    node = root;
    while (node && reader.next(component)) node = find_child_label_tree(node, component->buf);
  }
  free_d_string(component);
  return node;
}

label_tree* remove_path_label_tree(label_tree* root, const char* prefix, const char* name) {
  d_string* path = new_d_string(100);
  if (!path) return root;
  // prefix is taken as an already escaped path, while name is raw and gets escaped here.
  set_d_string(path, prefix);
  append_char_d_string(path, '/');
  append_escaped(path, name);
  label_tree* node = find_path_label_tree(root, path->buf);
  free_d_string(path);
  if (!node) return root;
  free_subtree_label_tree(node);
  return node == root ? nullptr : root;
}

label_tree* remove_named_label_tree(label_tree* root, const char* name) {
  if (!root) return nullptr;
  for (;;) {
    // Each round starts the walk afresh, because the node just freed can no longer be stepped
    // from. Each round also removes a node, so the loop ends.
    int32_t state = 1;
    label_tree* node = find_next_named_label_tree(root, nullptr, name, &state);
    if (!node) return root;
    free_subtree_label_tree(node);
    if (node == root) return nullptr;
  }
}

// Reads node's own links, so node must still exist when the next step is taken. For r with
// childless children y and x, in that order, the steps give y, x, then r as x's parent, then null.
label_tree* next_postorder_label_tree(label_tree* root, label_tree* node, int32_t* state) {
  if (*state == 1) {
    *state = 0;
    label_tree* start = node ? node : root;
    return start ? leftmost_leaf(start) : nullptr;
  }
  // Testing for root before the sibling keeps the walk inside root's subtree even when root has
  // siblings of its own.
  if (!node || node == root) return nullptr;
  if (node->next_sibling) return leftmost_leaf(node->next_sibling);
  return node->parent;
}

label_tree* find_next_named_label_tree(label_tree* root, label_tree* node, const char* name,
                                       int32_t* state) {
  label_tree* n = next_postorder_label_tree(root, node, state);
  while (n && strcmp(name_of(n), name) != 0) n = next_postorder_label_tree(root, n, state);
  return n;
}

void free_subtree_label_tree(label_tree* node) {
  if (!node) return;
  if (label_tree* parent = node->parent) {
    // link is the pointer that leads to the current child, so a first child and a later one are
    // unlinked the same way.
    label_tree** link = &parent->first_child;
    while (*link && *link != node) link = &(*link)->next_sibling;
    if (*link) *link = node->next_sibling;
  }
  // Children first, without recursion: always free the current first child's
  // leftmost leaf, unlinking it from its parent.
  label_tree* n = node;
  while (n) {
    if (n->first_child) {
      n = n->first_child;
      continue;
    }
    // Null for node itself, which ends the loop there instead of climbing into the surrounding
    // tree.
    label_tree* up = n == node ? nullptr : n->parent;
    if (up) up->first_child = n->next_sibling;
    free_d_string(n->name);
    free_mem(n);
    n = up;
  }
}

const char* get_path_label_tree(d_string* out, label_tree* node) {
  reset_d_string(out);
  append_path(out, node);
  return out->buf;
}

const char* list_paths_label_tree(d_string* out, label_tree* root) {
  reset_d_string(out);
  int32_t state = 1;
  for (label_tree* n = next_postorder_label_tree(root, nullptr, &state); n;
       n = next_postorder_label_tree(root, n, &state)) {
    append_path(out, n);
    append_char_d_string(out, '\n');
  }
  return out->buf;
}
