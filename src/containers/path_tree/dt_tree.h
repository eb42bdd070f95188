// dt_tree: a tree of named nodes addressed by id. Node 0 is the root "Top".
// A node's full path is its parent's path, "/" and its name; a full path can
// be entered only once. Children are listed in the order they were entered.
//
// One node record may be entered several times, under different parents: each
// entry gets a new id (the record's id becomes the latest), a child list of
// its own and one more reference on the record. The tree holds one reference
// per entry, so releasing the tree frees every record exactly once.
//
// Release (tree and node): nothing for another owner key; at a count of 2 or
// more the count drops; otherwise everything goes.
//
// Not locked; one holder at a time. 100000000 stands for no node.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct array_2d;
struct d_string;
struct hash_string;
struct int_array;
struct ptr_array;
struct string_map;

struct dt_tree_node {
  uint32_t ref_count;
  int32_t owner;
  uint32_t id;              // of the latest entry
  uint32_t pad;
  d_string* parent_path;    // empty for the root
  d_string* name;
  d_string* path;           // parent path + "/" + name; "Top" for the root
  uint32_t parent;          // parent id of the latest entry, 100000000 for the root
  uint32_t pad1;
  string_map* attributes;
};
static_assert(sizeof(dt_tree_node) == 56);
static_assert(offsetof(dt_tree_node, ref_count) == 0);
static_assert(offsetof(dt_tree_node, owner) == 4);
static_assert(offsetof(dt_tree_node, id) == 8);
static_assert(offsetof(dt_tree_node, parent_path) == 16);
static_assert(offsetof(dt_tree_node, name) == 24);
static_assert(offsetof(dt_tree_node, path) == 32);
static_assert(offsetof(dt_tree_node, parent) == 40);
static_assert(offsetof(dt_tree_node, attributes) == 48);

struct dt_tree {
  uint32_t ref_count;
  int32_t owner;
  uint32_t node_count;      // ids 0 to node_count - 1
  uint32_t pad;
  ptr_array* nodes;         // id -> dt_tree_node*
  hash_string* paths;       // full path -> id
  array_2d* children;       // id -> child ids in entry order
  int_array* child_counts;  // id -> number of children
};
static_assert(sizeof(dt_tree) == 48);
static_assert(offsetof(dt_tree, node_count) == 8);
static_assert(offsetof(dt_tree, nodes) == 16);
static_assert(offsetof(dt_tree, paths) == 24);
static_assert(offsetof(dt_tree, children) == 32);
static_assert(offsetof(dt_tree, child_counts) == 40);

// Writes one node; used by print_subtree_dt_tree.
typedef void (*dt_tree_node_printer)(FILE* stream, dt_tree_node* node);

// An empty tree without root (path table hint 14057); null when no memory.
dt_tree* new_dt_tree(void);
// Enters the root "Top" as id 0; returns 0, or 100000000 when the tree already has nodes or no memory.
uint32_t add_root_dt_tree(dt_tree* tree);
// Releases every entered node record once per entry, then the tables and the tree.
void free_dt_tree(dt_tree* tree, int32_t owner);
// Releases every entered node record once per entry and leaves the tree as a
// new one with its root (the tables keep their room): what add_root_dt_tree
// returns for it. When the new root cannot be made the tree is left as it was
// and QB_ABSENT comes back.
uint32_t clear_dt_tree(dt_tree* tree);

// A node with three empty strings and an empty attribute map; null when no memory.
dt_tree_node* new_node_dt_tree(void);
void free_node_dt_tree(dt_tree_node* node, int32_t owner);

// Enters node under parent as name; the new id, or 100000000 (node untouched)
// when the parent id is not below the node count or the full path exists.
uint32_t add_child_dt_tree(dt_tree* tree, uint32_t parent, const char* name, dt_tree_node* node);
// The node entered as id; null when the id is not below the node count.
dt_tree_node* get_node_dt_tree(uint32_t id, dt_tree* tree);
// Children of id (0 for an unknown id) and the id of child k (100000000 out of range).
uint32_t get_nb_children_dt_tree(uint32_t id, dt_tree* tree);
uint32_t get_child_dt_tree(uint32_t id, uint32_t k, dt_tree* tree);

// Copies the attribute's value into out; 1 when set, else 0 (out untouched).
int32_t get_attribute_node_dt_tree(d_string* out, const char* name, dt_tree_node* node);
void set_attribute_node_dt_tree(dt_tree_node* node, const char* name, const char* value);
// Replaces target's attributes by a copy of source's.
void copy_attributes_node_dt_tree(dt_tree_node* target, dt_tree_node* source);

// Depth first from id: "(" before a non-root node with children, the printer's
// output, "," before each child of a non-root node, ")" after its last child;
// then "\n". Nothing at all for an unknown id.
void print_subtree_dt_tree(FILE* stream, uint32_t id, dt_tree* tree, dt_tree_node_printer printer);
