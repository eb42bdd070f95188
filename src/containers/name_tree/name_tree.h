// name_tree: a tree of named nodes with dense ids and unique paths.
//
// The root is "Top"; a node's path is its parent's path, "/" and its name, and
// no two attached nodes share a path. Ids run from 0 to the node count - 1:
// deleting a node moves the node with the highest id into the freed id, so
// callers never keep ids across a deletion. Each node keeps its attributes in
// a string_map of its own. The tree prints in bracket notation through a
// caller's node printer.
//
// A node is entered in the node table once per id it holds, and each entry
// counts one reference: a moved node keeps its old id beside its new one until
// the tree is released. 100000000 stands for no node.
//
// Not locked; one holder at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/array/array_2d.h"

struct d_string;
struct hash_string;
struct int_array;
struct ptr_array;
struct string_map;

struct name_tree_node {
  uint32_t refcount;       // 0 after creation; one per node-table entry
  int32_t owner;
  uint32_t id;
  d_string* parent_path;
  d_string* name;
  d_string* path;
  uint32_t parent;         // parent id, 100000000 for the root
  string_map* attributes;
};
static_assert(sizeof(name_tree_node) == 56);
static_assert(offsetof(name_tree_node, refcount) == 0);
static_assert(offsetof(name_tree_node, owner) == 4);
static_assert(offsetof(name_tree_node, id) == 8);
static_assert(offsetof(name_tree_node, parent_path) == 16);
static_assert(offsetof(name_tree_node, name) == 24);
static_assert(offsetof(name_tree_node, path) == 32);
static_assert(offsetof(name_tree_node, parent) == 40);
static_assert(offsetof(name_tree_node, attributes) == 48);

struct name_tree {
  uint32_t refcount;
  int32_t owner;
  uint32_t count;              // ids 0 to count - 1
  ptr_array* nodes;            // id -> node
  hash_string* paths;          // path -> id
  int_array_2d* children;      // row parent id, column position -> child id
  int_array* child_counts;     // id -> child count; 100000000 for a freed id
};
static_assert(sizeof(name_tree) == 48);
static_assert(offsetof(name_tree, refcount) == 0);
static_assert(offsetof(name_tree, owner) == 4);
static_assert(offsetof(name_tree, count) == 8);
static_assert(offsetof(name_tree, nodes) == 16);
static_assert(offsetof(name_tree, paths) == 24);
static_assert(offsetof(name_tree, children) == 32);
static_assert(offsetof(name_tree, child_counts) == 40);

// Writes one node on the stream (the caller's printer).
typedef void (*name_tree_printer_fn)(FILE* stream, name_tree_node* node);

// ---- the tree

// A new empty name tree (no node, not even the root: make_root_name_tree adds
// it), count 0, owner key 0. Released with release_name_tree, which frees its
// nodes. Null when no memory.
name_tree* new_name_tree(void);
// In an empty tree, the root (id 0, "Top"); 0, or 100000000 when the tree has nodes.
uint32_t make_root_name_tree(name_tree* t);
// Empties tree t: its node count drops to 0, so no id or path is found until
// make_root_name_tree starts it again. The earlier nodes stay referenced until
// new nodes take their ids or the tree is released. t must not be null.
void clear_name_tree(name_tree* t);
// Nothing for null or another owner; the last reference releases every node
// (owner 0) and frees the tree.
void release_name_tree(name_tree* t, int32_t owner);

// ---- nodes

// A new detached node with an empty name and paths, no id or parent
// (100000000) and no attributes, to attach with add_child_name_tree; count 0,
// released with release_node_name_tree. Null when no memory.
name_tree_node* new_node_name_tree(void);
// Gives back owner's reference to node: nothing for null or when owner is not
// the node's key; with a count of 2 or more the count drops by one; otherwise
// the node, its name, paths and attributes are freed. A tree holds one
// reference per id it gives the node.
void release_node_name_tree(name_tree_node* node, int32_t owner);
// Replaces node's name with a copy of name (null counts as ""). Only the name
// changes: the node's path and the tree's path index keep the old name until
// the node is attached again. node must not be null.
void set_name_node_name_tree(name_tree_node* node, const char* name);

// ---- building

// Attaches the detached node (from new_node_name_tree) under node parent of tree t, renamed to
// name when name is not null, and gives it the next id; the tree then holds a reference to it.
// Returns its new id; 100000000 when parent is not a node of t, node is null or is parent, or a
// node already has the resulting path (node's name and paths then keep their new values, but it
// stays detached). t must not be null.
uint32_t add_child_name_tree(name_tree* t, uint32_t parent, const char* name, name_tree_node* node);
// Takes the child at position out of parent's list and releases it; its id is left
// empty. 1, or 0 (nothing changed) for a bad parent or position.
int32_t detach_child_name_tree(name_tree* t, uint32_t parent, uint32_t position);
// Deletes child and its subtree, keeping ids dense; 1, or 0 when child is not
// among parent's children.
int32_t delete_child_name_tree(name_tree* t, uint32_t parent, uint32_t child);
// Moves the child at position (0-based) of old_parent's list under new_parent:
// the child's path becomes new_parent's path, "/" and its name, and when that
// path is free the child is attached as new_parent's last child under a new id
// (its old id stays in the node table); in either case it is taken out of
// old_parent's list, so a child whose new path is taken is left attached
// nowhere. The paths of the child's own children are not rebuilt. Nothing when
// either id is not less than the node count, the ids are equal, or position is
// not less than old_parent's child count.
void move_child_name_tree(name_tree* t, uint32_t new_parent, uint32_t old_parent, uint32_t position);

// ---- finding

// The number of children of node id; 0 for an id not less than the node count.
uint32_t get_nb_children_name_tree(uint32_t id, name_tree* t);
// The id of the child of node id at position (from 0, in attachment order);
// 100000000 when id is not less than the node count or position not less than
// its child count. t must not be null.
uint32_t get_child_id_name_tree(uint32_t id, uint32_t position, name_tree* t);
// The id of node id's parent in tree t; 100000000 for the root or for an id
// not less than the node count. t must not be null.
uint32_t get_parent_id_name_tree(uint32_t id, name_tree* t);
// The node record of id (owned by the tree; an id can name another node after
// a deletion); null for an id not less than the node count.
name_tree_node* get_node_name_tree(uint32_t id, name_tree* t);
// The id of the node that has path, 100000000 when none (index entries left by a
// clear, detach or move that no longer lead to a node with that path count as absent).
uint32_t find_path_name_tree(const char* path, name_tree* t);
// The name of node id (its last path step; "Top" for the root), a text owned
// by the tree; null when no node has that id.
const char* get_name_name_tree(uint32_t id, name_tree* t);
// The full path of node id ("Top/..." from the root, steps joined by "/"), a
// text owned by the tree; null when no node has that id.
const char* get_path_name_tree(uint32_t id, name_tree* t);

// ---- attributes

// Copies the value of node's attribute name into out (replacing it; out may
// be null to test only) and returns 1; 0 with out untouched when the node has
// no such attribute or name is null. node must not be null.
int32_t get_attribute_name_tree(d_string* out, const char* name, name_tree_node* node);
// Sets the node's attribute name to a copy of value (null counts as ""),
// adding it when absent; 1, or 0 for a null name.
int32_t set_attribute_name_tree(name_tree_node* node, const char* name, const char* value);
// Removes node's attribute name, so lookups no longer find it; 1, or 0 when
// the node has no such attribute or name is null. node must not be null.
int32_t remove_attribute_name_tree(name_tree_node* node, const char* name);
// Empties destination's attributes, then copies every attribute (name and
// value) of source into them. Both nodes must not be null.
void copy_attributes_name_tree(name_tree_node* destination, name_tree_node* source);

// ---- bracket notation: "(" node "," child "," ... ")" for a node with children,
// the root's children directly after it, a childless node alone; then "\n"

// Prints tree t on standard output in bracket notation: the root through
// printer, its children directly after it, each node with children as "("
// node "," child "," ... ")", a childless node by printer alone. printer writes
// one node; nothing for a tree with no node. t and printer must not be null.
void print_name_tree(name_tree* t, name_tree_printer_fn printer);
// Writes tree t on stream in bracket notation: the root through printer, its
// children directly after it, each node with children as "(" node "," child
// "," ... ")", a childless node by printer alone. printer writes one node;
// nothing for a tree with no node. stream, t and printer must not be null.
void write_name_tree(FILE* stream, name_tree* t, name_tree_printer_fn printer);
// Writes the subtree of node id on stream in bracket notation, each node
// written by printer: "(" node "," child "," ... ")" for a node with children
// (the root's children directly after it, without brackets), a childless node
// alone, then a line feed. Nothing for an id not less than the node count;
// nothing either when there is no memory for the walk.
void write_subtree_name_tree(FILE* stream, uint32_t id, name_tree* t, name_tree_printer_fn printer);
