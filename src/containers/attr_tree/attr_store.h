// attr_store: the attributes of many nodes kept in one store, each node known
// by a 32-bit id.
//
// String attributes: each (node id, name) has an attribute index; names and
// values are lists indexed by it. Each node also has a list of its attribute
// names in the id table under a name-list id, so a node's names come back in
// the order they were first set. Node ids below 65536 find their attribute
// indexes and list id through arrays of the store's own; larger ids through K1
// ((node id, name) to the attribute index) and K2 (the id's 4 bytes, low
// first, to the list id).
// Pair values: numbers (P1) and texts (P2) stored under a pair of 32-bit keys;
// both tables are created on first use.
//
// Not locked; one holder at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct d_strings;
struct hash_string;
struct hash_lpair;
struct int_array;
struct id_table;

struct attr_store {
  uint32_t refcount;        // 0 after creation
  int32_t owner;            // 0 after creation
  uint32_t name_count;      // N: attribute indexes handed out
  d_strings* names;         // attribute index -> name
  d_strings* values;        // attribute index -> value
  hash_string* k1;          // (node id, name) -> attribute index (ids the arrays do not hold)
  hash_lpair* p1;           // numeric pairs, or null before the first
  int_array* p1_keys;       // pair id -> second key
  int_array* p1_values;     // pair id -> value
  hash_lpair* p2;           // text pairs, or null before the first
  int_array* p2_keys;       // pair id -> second key
  d_strings* p2_texts;      // pair id -> text
  hash_string* k2;          // node id's 4 bytes -> name-list id (ids the arrays do not hold)
  int_array* scratch;       // room for callers of the store; cleared with it
  id_table* name_lists;     // name-list id -> the node's names, each with its NUL
};
static_assert(sizeof(attr_store) == 112);
static_assert(offsetof(attr_store, name_count) == 8);
static_assert(offsetof(attr_store, names) == 16);
static_assert(offsetof(attr_store, values) == 24);
static_assert(offsetof(attr_store, k1) == 32);
static_assert(offsetof(attr_store, p1) == 40);
static_assert(offsetof(attr_store, p1_keys) == 48);
static_assert(offsetof(attr_store, p1_values) == 56);
static_assert(offsetof(attr_store, p2) == 64);
static_assert(offsetof(attr_store, p2_keys) == 72);
static_assert(offsetof(attr_store, p2_texts) == 80);
static_assert(offsetof(attr_store, k2) == 88);
static_assert(offsetof(attr_store, scratch) == 96);
static_assert(offsetof(attr_store, name_lists) == 104);

// Empty store (pair tables not created yet); null when no memory.
attr_store* new_attr_store(void);
// Sets the node's attribute name to value (a new name joins the node's name list); 1.
// 0 for a null name, or when no memory kept the value from being stored (a new name
// is then not added).
int32_t set_attribute_attr_store(attr_store* s, uint32_t node, const char* name, const char* value);
// 1 with out = the value when the node has the attribute; 0 (out untouched) when not.
int32_t get_attribute_attr_store(d_string* out, uint32_t node, const char* name, attr_store* s);
// Stores c under the pair (a, b); 1, or 0 when no memory.
int32_t set_pair_attr_store(attr_store* s, uint32_t a, uint32_t b, uint32_t c);
// The value stored under (a, b), or 100000000.
uint32_t get_pair_attr_store(uint32_t a, uint32_t b, attr_store* s);
// Stores text under the pair (a, b); 1, or 0 when no memory.
int32_t set_string_pair_attr_store(attr_store* s, uint32_t a, uint32_t b, const char* text);
// 1 with out = the text stored under (a, b); 0 (out untouched) when none.
int32_t get_string_pair_attr_store(d_string* out, uint32_t a, uint32_t b, attr_store* s);
// The number of attribute names the node has.
uint32_t count_names_attr_store(uint32_t node, attr_store* s);
// out = the node's i-th attribute name (first set first); 1 when not empty. An index
// past the node's names gives an empty out and 0.
int32_t get_name_attr_store(d_string* out, uint32_t node, uint32_t i, attr_store* s);
// Forgets every attribute and pair; buffers are kept.
void clear_attr_store(attr_store* s);
// Nothing for null or another owner; at a count below 2 frees the store, else lowers it.
void release_attr_store(attr_store* s, int32_t owner);
