// label_tree: a tree of named nodes addressed by paths such as /root/a/b; the
// rule project workspace keeps its folder structure in one.
//
// A new child is always linked as the first child of its parent. Names are
// NUL-terminated byte strings and may hold "/" and "\": the escaped name puts
// a "\" before each of them. The path of a node is, for each node from the
// root down to it, "/" followed by its escaped name (the root included).
//
// Paths are read back the same way: a leading "/" is skipped, components end
// at each "/" that is not escaped ("\/" and "\\" stand for "/" and "\"; a "\"
// before any other byte stays as it is), and an empty last component after a
// "/" is dropped. Every path get_path_label_tree writes finds its node.
//
// Post-order walks keep their position in the node itself plus a state word
// held by the caller: 1 starts a walk, the walk sets it to 0.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;

struct label_tree {
  d_string* name;
  label_tree* first_child;
  label_tree* next_sibling;
  label_tree* parent;
};
static_assert(sizeof(label_tree) == 32);
static_assert(offsetof(label_tree, first_child) == 8);
static_assert(offsetof(label_tree, next_sibling) == 16);
static_assert(offsetof(label_tree, parent) == 24);

// A root node with an empty name; null when no memory.
label_tree* new_label_tree(void);
// Writes name escaped into out (reset first); returns out's text.
const char* escape_label_tree(d_string* out, const char* name);
// The first child of node, in child order, named name; null when none.
label_tree* find_child_label_tree(label_tree* node, const char* name);
// That child, or a new child named name linked first; with a null node a new unlinked node.
label_tree* get_or_add_child_label_tree(label_tree* node, const char* name);
// Adds the nodes of path that are missing: with an empty tree the first component
// names a new root stored in *root; otherwise the first component stands for the
// root and is not compared. Returns the node of the last component.
label_tree* add_path_label_tree(label_tree** root, const char* path);
// The node of path: the first component must be the root's name and each next one
// a child's name. Null for a null root, an empty path or a component not found.
label_tree* find_path_label_tree(label_tree* root, const char* path);
// Finds prefix + "/" + the escaped name and frees that node with its subtree.
// Returns root, or null when the root itself was removed.
label_tree* remove_path_label_tree(label_tree* root, const char* prefix, const char* name);
// Removes, one after another in post-order, every node named name with its
// subtree. Returns root, or null when the root was removed.
label_tree* remove_named_label_tree(label_tree* root, const char* name);
// Post-order step. With *state 1 (set to 0): the leftmost leaf below node (below
// root when node is null). Otherwise: null after root; else the leftmost leaf below
// node's next sibling, or without one node's parent.
label_tree* next_postorder_label_tree(label_tree* root, label_tree* node, int32_t* state);
// The next node after node (with *state 1: from the start below node) in post-order
// named name; null when the walk ends.
label_tree* find_next_named_label_tree(label_tree* root, label_tree* node, const char* name,
                                       int32_t* state);
// Frees node's subtree (children first), unlinks node from its parent's children,
// frees its name and the node; nothing for null.
void free_subtree_label_tree(label_tree* node);
// Writes node's path into out (reset first); returns out's text.
const char* get_path_label_tree(d_string* out, label_tree* node);
// Writes the path of every node in post-order, each followed by "\n", into out
// (reset first); returns out's text.
const char* list_paths_label_tree(d_string* out, label_tree* root);
