// attr_tree: a tree of named nodes addressed by id and by full path.
//
// A node's full path is its parent's path, "/" and its name; the root is
// "Top". Two path indexes find nodes: the exact one and a folded one (A-Z and
// the bytes 0xC0-0xDF folded down by 0x20). A mark per node tells which nodes
// are part of the tree; the marked nodes get a dense numbering, rebuilt on
// demand. Every node keeps its string attributes and pair values in the
// tree's one attribute store.
//
// Nodes are never freed one by one: a removed node stays in the node table,
// unmarked. Nodes, their texts and their children arrays come from the tree's
// region, so clear, reset and release drop them all at once. Ids are never
// reused until then.
//
// With keep-paths off (the setting for trees nobody looks up by path) no path
// is built or indexed; with unique-paths on (the default) an attachment whose
// path is already indexed fails. With unique-paths off a node's path enters
// the indexes when a lookup, removal or re-path first needs it; every lookup
// answers as though it had entered on attachment. 100000000 stands for no node.
//
// Not locked; one holder at a time, lookups included (a lookup may enter
// waiting paths).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "containers/attr_tree/attr_store.h"

struct d_string;
struct hash_string;
struct int_array;
struct int_stack;
struct plmr;
struct ptr_array;

struct attr_node {
  uint32_t refcount;
  int32_t owner;
  uint32_t parent;          // parent id, 100000000 when none
  uint32_t id;
  uint32_t value;           // the caller's value
  uint32_t kind;            // the caller's kind or operator code; copies carry it
  d_string* parent_path;    // empty for the root
  d_string* name;
  d_string* path;           // parent path + "/" + name; "Top" for the root
  attr_store* store;        // the tree's store
  uint32_t child_count;
  ptr_array* children;      // child nodes in attachment order
};
static_assert(sizeof(attr_node) == 72);
static_assert(offsetof(attr_node, refcount) == 0);
static_assert(offsetof(attr_node, owner) == 4);
static_assert(offsetof(attr_node, parent) == 8);
static_assert(offsetof(attr_node, id) == 12);
static_assert(offsetof(attr_node, value) == 16);
static_assert(offsetof(attr_node, kind) == 20);
static_assert(offsetof(attr_node, parent_path) == 24);
static_assert(offsetof(attr_node, name) == 32);
static_assert(offsetof(attr_node, path) == 40);
static_assert(offsetof(attr_node, store) == 48);
static_assert(offsetof(attr_node, child_count) == 56);
static_assert(offsetof(attr_node, children) == 64);

struct attr_tree {
  uint32_t refcount;
  int32_t owner;
  uint32_t marked_count;
  ptr_array* nodes;          // id -> node
  d_string* marks;           // id -> 1 when marked
  attr_store* store;
  uint32_t node_count;       // ids 0 to node_count - 1
  uint32_t keep_paths;       // 1 at creation
  hash_string* exact;        // full path -> id
  hash_string* folded;       // folded full path -> id
  uint32_t unique_paths;     // 1 at creation
  uint32_t dense_valid;      // 1 while the dense maps hold the current marks
  int_stack* walk;           // subtree walks
  int_stack* walk_parents;   // subtree walks that carry a second id (copies)
  plmr* region;              // nodes, their texts and children arrays
  int_array* dense_to_id;
  int_array* id_to_dense;
};
static_assert(sizeof(attr_tree) == 112);
static_assert(offsetof(attr_tree, refcount) == 0);
static_assert(offsetof(attr_tree, owner) == 4);
static_assert(offsetof(attr_tree, marked_count) == 8);
static_assert(offsetof(attr_tree, nodes) == 16);
static_assert(offsetof(attr_tree, marks) == 24);
static_assert(offsetof(attr_tree, store) == 32);
static_assert(offsetof(attr_tree, node_count) == 40);
static_assert(offsetof(attr_tree, keep_paths) == 44);
static_assert(offsetof(attr_tree, exact) == 48);
static_assert(offsetof(attr_tree, folded) == 56);
static_assert(offsetof(attr_tree, unique_paths) == 64);
static_assert(offsetof(attr_tree, dense_valid) == 68);
static_assert(offsetof(attr_tree, walk) == 72);
static_assert(offsetof(attr_tree, walk_parents) == 80);
static_assert(offsetof(attr_tree, region) == 88);
static_assert(offsetof(attr_tree, dense_to_id) == 96);
static_assert(offsetof(attr_tree, id_to_dense) == 104);

// ---- the tree

// A new empty attribute tree: no node (reset_attr_tree gives it its root
// "Top"), keep-paths and unique-paths on, path indexes of 47431 buckets; count
// 0, owner key 0, released with release_attr_tree. Null when no memory.
attr_tree* new_attr_tree(void);
// The same with path indexes of about path_hint buckets (new_attr_tree's are
// 47431): a small tree rebuilt often keeps its indexes in cache.
attr_tree* new_sized_attr_tree(uint32_t path_hint);
// Empties tree t (every node, attribute and index goes), then gives it its
// root: id 0, marked, named "Top" with path "Top". Without memory for the root
// the tree stays empty. t must not be null.
void reset_attr_tree(attr_tree* t);
// No node, no root, no attribute, both path indexes empty.
void clear_attr_tree(attr_tree* t);
// Gives back owner's reference to tree t: nothing for null or when owner is
// not the tree's key; with a count of 2 or more the count drops by one;
// otherwise every node, path index and attribute store reference goes with the
// tree, and nodes taken from it become invalid.
void release_attr_tree(attr_tree* t, int32_t owner);
// With value 0, two nodes of t may share a path (the path index then finds
// the later one); non-zero (the default) refuses an attachment whose path is
// taken. t must not be null.
void set_unique_paths_attr_tree(attr_tree* t, uint32_t value);
// With value 0, nodes attached to t from now on get no path and are not
// indexed (for trees nobody looks up by path); non-zero (the default) builds
// and indexes them. t must not be null.
void set_keep_paths_attr_tree(attr_tree* t, uint32_t value);

// ---- building

// A new node of tree t with the next id (the node count before the call),
// unmarked and attached nowhere, its texts and storage in the tree's region
// (freed with the tree, never alone); attach it with add_child_attr_tree. Null
// when no memory. t must not be null.
attr_node* new_node_attr_tree(attr_tree* t);
// Attaches node (a new one when null) under parent with the given name; its id, or
// 100000000 when the parent is not a node, the path is taken (unique paths), or the
// node is the parent or one of its ancestors. A refused node is left unmarked.
uint32_t add_child_attr_tree(attr_tree* t, uint32_t parent, const char* name, attr_node* node);
// Attaches node (a new one when null) under parent with the given name, the
// path counted as taken when its case-folded form is indexed; its id, or
// 100000000 when the parent is not a node, the path is taken, or the node is
// the parent or one of its ancestors.
uint32_t add_child_folded_attr_tree(attr_tree* t, uint32_t parent, const char* name, attr_node* node);
// Moves child (and its subtree) from old_parent to new_parent. With old_parent
// 100000000 the child is attached as new. When the new path is taken the child's
// subtree is left detached, unmarked and unindexed. Nothing when new_parent lies in
// the child's subtree.
void move_child_attr_tree(attr_tree* t, uint32_t new_parent, uint32_t old_parent, uint32_t child);
// Detaches child from parent, unmarking and unindexing its subtree; 1, or 0 when the
// child is not among the parent's children.
int32_t remove_child_attr_tree(attr_tree* t, uint32_t parent, uint32_t child);
// Renames node id and re-paths its subtree (no uniqueness test); 1, or 0 after
// printing "Node Not Found: ID=%d\n" on standard output.
int32_t rename_node_attr_tree(uint32_t id, const char* name, attr_tree* t);
// Marks node and every node under it (reached through the children arrays)
// as part of tree t, so they count among the marked nodes and get dense
// numbers; already marked nodes stay marked. t and node must not be null.
void mark_subtree_attr_tree(attr_tree* t, attr_node* node);
// Unmarks node alone (its children keep their marks): it no longer counts
// among t's marked nodes or gets a dense number; nothing changes for a node
// that was not marked. The node stays in the node table and its indexes.
// t and node must not be null.
void unmark_node_attr_tree(attr_tree* t, attr_node* node);
// Appends child at the end of node's children array as a raw link: child's
// parent, path, mark and the path indexes are left as they are (use the
// tree's attach operations for that). Nothing changes when the array cannot
// grow (no memory). node and child must not be null.
void append_child_node_attr_tree(attr_node* node, attr_node* child);

// ---- copying (nothing, 100000000, when new_parent lies in the source's subtree)

// Copies node source of tree t and all the nodes under it, each copy keeping its source's name,
// kind and attributes, as a new child of node new_parent, depth first in child order. Returns
// the id of the top copy; 100000000 when source or new_parent is not a node, new_parent lies
// under source, no memory, or the top copy's path is already taken in a tree with unique paths
// (it then stays unattached, though the nodes under it are still copied). t must not be null.
uint32_t copy_subtree_attr_tree(attr_tree* t, uint32_t new_parent, uint32_t source);
// Copies node source of tree t and all the nodes under it, with their kinds and attributes, as
// a new child of node new_parent, depth first in child order. Every copy under the top one is
// named "Copy of " + its source's name and entered in names (a text-key table, may be null)
// with its id; the top copy gets that name too, and is entered, only when rename is not 0, else
// it keeps its source's name. Returns the id of the top copy; 100000000 when source or
// new_parent is not a node, new_parent lies under source, no memory, or the top copy's path is
// already taken. t must not be null.
uint32_t copy_prefixed_attr_tree(attr_tree* t, uint32_t new_parent, uint32_t source, hash_string* names,
                                 int32_t rename);
// Deep copy of source under new_parent, attributes copied; the top copy's id
// (100000000 when its path was taken). The top copy is named, with rename set, by the first of "Copy of " +
// source name, "Copy of (2) " + source name, ... that names does not hold, else by
// name; every copy under it is named by that rule. Chosen names are entered in names.
uint32_t copy_named_attr_tree(attr_tree* t, uint32_t new_parent, uint32_t source, hash_string* names,
                              int32_t rename, const char* name);
// Sets on destination every string attribute (name and value) of source,
// replacing destination's values of those names and keeping its others;
// pair values are not copied. Returns 1, also when no memory stopped the
// copy part way. destination and source must not be null.
int32_t copy_attributes_attr_tree(attr_node* destination, attr_node* source);

// ---- dense numbering of the marked nodes

// The number of marked nodes of the tree t (the nodes that are part of the tree, not
// removed ones); t must not be null. Served by the shared body get_count_list.
uint32_t get_marked_count_attr_tree(attr_tree* t);
// Returns the id of the marked node at position index (from 0) of tree t, the marked nodes
// taken in ascending id order (the numbering rebuilt first when nodes were marked or unmarked
// since). Returns 0 when index is not less than the number of marked nodes. t must not be null.
uint32_t get_marked_id_attr_tree(uint32_t index, attr_tree* t);
// Returns the position (from 0) of node id among the marked nodes of tree t in ascending id
// order, the numbering rebuilt first when nodes were marked or unmarked since. Returns 0 also
// for an unmarked (removed) node or an id at or past the node count, so a 0 is the first marked
// node only when id is marked. t must not be null.
uint32_t get_dense_index_attr_tree(uint32_t id, attr_tree* t);

// ---- finding nodes

// The root node of tree t, the node whose exact path is "Top" (id 0 after a
// reset); null when the tree has no such node (a cleared tree). The node
// belongs to the tree. t must not be null.
attr_node* get_root_attr_tree(attr_tree* t);
// The node with id in tree t (removed nodes included: they stay in the node
// table, unmarked), owned by the tree; null for an id not less than the node
// count. t must not be null.
attr_node* get_node_attr_tree(uint32_t id, attr_tree* t);
// The id of node id's parent in tree t; 100000000 for the root, a detached
// node, or an id not less than the node count. t must not be null.
uint32_t get_parent_id_attr_tree(uint32_t id, attr_tree* t);
// The parent node of node in tree t, owned by the tree; null for the root or a
// detached node. t and node must not be null.
attr_node* get_parent_node_attr_tree(attr_tree* t, attr_node* node);
// How many children are attached under node id of tree t; 0 for a leaf or an
// id not less than the node count. t must not be null.
uint32_t get_nb_children_attr_tree(uint32_t id, attr_tree* t);
// The id of the i-th child (from 0, in attachment order) of node id of tree
// t; 100000000 when id is not a node or i is not less than its child count.
// t must not be null.
uint32_t get_child_id_attr_tree(uint32_t id, uint32_t i, attr_tree* t);
// The name of node id of tree t, the last step of its path ("Top" for the
// root); the text belongs to the tree and changes on a rename. Null for an id
// not less than the node count. t must not be null.
const char* get_name_attr_tree(uint32_t id, attr_tree* t);
// The full path of node id of tree t (its parent's path, "/" and its name;
// "Top" for the root, "" in a tree that keeps no paths); the text belongs to
// the tree. Null for an id not less than the node count. t must not be null.
const char* get_path_attr_tree(uint32_t id, attr_tree* t);
// The id of the node whose full path is exactly path (byte for byte, case
// counts), for example "Top/Sports/Golf"; 100000000 for a null path or when
// no node has it. t must not be null.
uint32_t find_path_id_attr_tree(const char* path, attr_tree* t);
// The node whose full path is exactly path (byte for byte, case counts), for
// example "Top/Sports/Golf"; null for a null path or when no node has it. The
// node belongs to the tree. t must not be null.
attr_node* find_path_node_attr_tree(const char* path, attr_tree* t);
// The node whose full path equals path without regard to case (A-Z and the
// bytes 0xC0-0xDF folded down by 0x20 on both sides); null for a null path or
// when no node has it. t must not be null.
attr_node* find_path_folded_attr_tree(const char* path, attr_tree* t);
// Returns the node of tree t whose full path is exactly the path of node parent, "/" and name
// (bytes compared as they are), or null when no node has that path, parent is not a node of t
// or name is null. The node belongs to the tree. t must not be null.
attr_node* find_child_attr_tree(uint32_t parent, const char* name, attr_tree* t);

// ---- node accessors

// The id of the node's parent in its tree, 100000000 for the root or a node
// not attached yet (node not null).
uint32_t get_parent_id_node_attr_tree(attr_node* node);

// Returns the id of node: its index in its tree's node table, by which the tree's operations
// address it (100000000 for a node never attached). node must not be null.
uint32_t get_id_node_attr_tree(attr_node* node);
// Returns how many child nodes are attached directly under node (0 for a leaf; grandchildren
// not counted). node must not be null.
uint32_t get_nb_children_node_attr_tree(attr_node* node);
// The node's own name, the last step of its path ("Top" for the root); the
// text belongs to the tree and changes when the node is renamed (node not null).
const char* get_name_node_attr_tree(attr_node* node);
// The node's full path, its parent's path, "/" and its name ("Top" for the
// root; "" in a tree that keeps no paths); the text belongs to the tree (node
// not null).
const char* get_path_node_attr_tree(attr_node* node);
// The full path of the node's parent ("" for the root and in a tree that keeps
// no paths); the text belongs to the tree (node not null).
const char* get_parent_path_node_attr_tree(attr_node* node);
// How many string attribute names node has in its tree's store (names set
// with the attribute setter; pair values do not count). node must not be null.
uint32_t get_nb_attributes_node_attr_tree(attr_node* node);
// Stores the caller's value; 1.
int32_t set_value_node_attr_tree(attr_node* node, uint32_t value);
// The node's kind word (0 for a new node), beside the caller's value.
uint32_t get_kind_node_attr_tree(attr_node* node);
// Stores the kind word; 1.
int32_t set_kind_node_attr_tree(attr_node* node, uint32_t kind);

// ---- attributes of a node (in the tree's store, keyed by the node's id)

// Copies the value of node's string attribute name into out (replacing it)
// and returns 1; 0 with out untouched when the node has no such attribute.
// out, name and node must not be null.
int32_t get_attribute_attr_tree(d_string* out, const char* name, attr_node* node);
// Sets node's string attribute name to value (a copy; a new name joins the
// node's name list, an existing one is replaced). Returns 1, also when the
// store refused the name (null) or ran out of memory. node and value must not
// be null.
int32_t set_attribute_attr_tree(attr_node* node, const char* name, const char* value);
// Copies the name of node's attribute number i (from 0, first set first) into
// out and returns 1 when it is not empty; an index past the node's names
// gives an empty out and 0. out and node must not be null.
int32_t get_attribute_name_attr_tree(d_string* out, attr_node* node, uint32_t i);
// Stores the number value under the caller's key for node, replacing an
// earlier value of that key. Returns 1, also when no memory kept it from being
// stored. node must not be null.
int32_t set_pair_attr_tree(attr_node* node, uint32_t key, uint32_t value);
// The number stored under the caller's key for node; 100000000 when nothing
// is stored under that key. node must not be null.
uint32_t get_pair_attr_tree(uint32_t key, attr_node* node);
// Stores text under (node, key); 1.
int32_t set_string_pair_attr_tree(attr_node* node, uint32_t key, const char* text);
// 1 with out = the text under (node, key), 0 when none.
int32_t get_string_pair_attr_tree(d_string* out, uint32_t key, attr_node* node);
