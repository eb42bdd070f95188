// path_table: "/"-separated paths with dense ids, each id with the list of
// its child ids in order of addition; question answering stores one in its
// model files.
//
// A path's parent is the text before its last "/". Adding a path adds its
// missing ancestors first; a path without "/" (or whose ancestors run out of
// "/") gets an id with no parent. Child lists live in the table's region.
//
// File form: the index as write_hash_string writes it, the paths as
// write_d_strings writes them, u32 count, then per id in order: u32 n and its
// n child ids as u32.
//
// The paths are the fifth pointer-sized member: get_path_path_table reads
// them there in any record so shaped.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct plmr;
struct hash_string;
struct ptr_array;
struct int_array;
struct d_strings;
struct scratch_pool;

// One id's children, in the region.
struct path_children {
  uint32_t count;
  int_array* ids;  // created with 100 entries in the region
};
static_assert(sizeof(path_children) == 16);

struct path_table {
  plmr* region;        // blocks of 1000 bytes: the child lists
  hash_string* index;  // path -> id
  uint32_t count;      // ids 0 ... count - 1
  ptr_array* children;  // path_children by id
  d_strings* paths;     // path text by id
  scratch_pool* scratch;  // temporary strings
};
static_assert(sizeof(path_table) == 48);
static_assert(offsetof(path_table, index) == 8);
static_assert(offsetof(path_table, count) == 16);
static_assert(offsetof(path_table, children) == 24);
static_assert(offsetof(path_table, paths) == 32);
static_assert(offsetof(path_table, scratch) == 40);

// Empty table; null when no memory.
path_table* new_path_table(void);
// The path's id, adding it and its missing ancestors; 100000000 for a null or empty
// path or when no memory.
uint32_t add_path_path_table(path_table* t, const char* path);
// The id of parent's path + "/" + name, adding it as the parent's last child when
// new; 100000000 when parent is not an id.
uint32_t add_child_path_table(path_table* t, uint32_t parent, const char* name);
// Number of children of id (0 when id is not an id).
uint32_t get_child_count_path_table(const path_table* t, uint32_t id);
// The j-th child of id in order of addition; 100000000 when there is none.
uint32_t get_child_path_table(const path_table* t, uint32_t id, uint32_t j);
// The full "/"-separated path of id (ids are dense from 0 in order of
// addition), owned by the table and valid while it lives; "" for an id beyond
// the paths. Reads the fifth pointer-sized member of t, so any record shaped
// like a path table serves. t must not be null.
const char* get_path_path_table(const path_table* t, uint32_t id);
// The text after the last "/" of the id's path; null when it has none.
const char* get_basename_string_table(const path_table* t, uint32_t id);
// Count 0; the region reset (every child list dropped); index, child lists and paths emptied.
void clear_path_table(path_table* t);
// Frees the region, releases the index, the paths and the scratch pool under owner,
// frees the child-list array and the table; nothing for null.
void free_path_table(path_table* t, int32_t owner);
// Writes the file form.
void write_path_table(FILE* f, const path_table* t);
// New table read from the file form; null (nothing kept) when a part fails, the
// stream ends early, the count differs from the paths, or a child id is not below it.
path_table* read_path_table(FILE* f);
