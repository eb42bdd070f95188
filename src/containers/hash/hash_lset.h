// hash_lset and hash_lpair: interning tables that give dense ids, in insertion
// order, to lists of u32 values (hash_lset) and to pairs of u32 values
// (hash_lpair).
//
// Both are open-addressing tables of C = M x 1.4 cells (M the capacity),
// screened by a C-bit filter probed at two positions before the table is
// touched (bit k is bit k mod 16 of filter word k / 16). When the count
// reaches M - 1 the table doubles by adding every key again in id order, so
// ids never change and the caller's record stays where it is. The cells and
// filter words touched since the last clear are listed, so clearing costs only
// what was used: these are scratch tables, cleared and reused per run.
//
// A value list is a sequence of u32 values ended by 100000001 (the marker is
// not a value); the empty list is a valid set. 100000000 is the absent id.
// Not locked: a table belongs to one thread at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct int_array;
struct plmr;
struct object_pool;
struct image_move;
struct image_range;

// Open-addressing table: 24 bytes.
struct hash_lset_table {
  uint32_t size;     // C cells
  uint32_t heap_block;  // 1 in a table rebuilt over an image on the heap: its record owns the rebuild
  uint32_t* cells;   // an id, or the empty mark (100000000 for sets, -1 for pairs)
  uint32_t* filter;  // filter words; low 16 bits used
};
static_assert(sizeof(hash_lset_table) == 24);
static_assert(offsetof(hash_lset_table, size) == 0);
static_assert(offsetof(hash_lset_table, cells) == 8);
static_assert(offsetof(hash_lset_table, filter) == 16);

// Interning table of value lists: 72 bytes.
struct hash_lset {
  uint32_t refcount;
  int32_t owner;           // 0 normally; -1 when rebuilt over an image
  uint32_t max_sets;       // M
  uint32_t set_count;      // ids 0 to set_count - 1
  uint32_t capacity;       // E: cells of the element store
  uint32_t elements_used;  // cells of the element store in use
  uint32_t** sets;         // M pointers: set id's values in the store; sets[0] owns the store
  hash_lset_table* table;
  uint32_t* used_cells;    // cells filled since the last clear, then 100000001 (M + 1 cells)
  uint32_t* used_cells_end;
  uint32_t* used_words;    // filter words touched since the last clear, then 100000001 (2M + 1)
  uint32_t* used_words_end;
};
static_assert(sizeof(hash_lset) == 72);
static_assert(offsetof(hash_lset, max_sets) == 8);
static_assert(offsetof(hash_lset, set_count) == 12);
static_assert(offsetof(hash_lset, capacity) == 16);
static_assert(offsetof(hash_lset, elements_used) == 20);
static_assert(offsetof(hash_lset, sets) == 24);
static_assert(offsetof(hash_lset, table) == 32);
static_assert(offsetof(hash_lset, used_cells) == 40);
static_assert(offsetof(hash_lset, used_cells_end) == 48);
static_assert(offsetof(hash_lset, used_words) == 56);
static_assert(offsetof(hash_lset, used_words_end) == 64);

// Interning table of pairs: 72 bytes.
struct hash_lpair {
  uint32_t refcount;
  int32_t owner;           // 0 normally; -1 when rebuilt over an image
  uint32_t max_pairs;      // M
  uint32_t pair_count;     // ids 0 to pair_count - 1
  uint32_t* first;         // M first values by id
  uint32_t* second;        // M second values by id
  hash_lset_table* table;  // cells hold an id or -1
  uint32_t* used_cells;
  uint32_t* used_cells_end;
  uint32_t* used_words;
  uint32_t* used_words_end;
};
static_assert(sizeof(hash_lpair) == 72);
static_assert(offsetof(hash_lpair, max_pairs) == 8);
static_assert(offsetof(hash_lpair, pair_count) == 12);
static_assert(offsetof(hash_lpair, first) == 16);
static_assert(offsetof(hash_lpair, second) == 24);
static_assert(offsetof(hash_lpair, table) == 32);
static_assert(offsetof(hash_lpair, used_cells) == 40);
static_assert(offsetof(hash_lpair, used_cells_end) == 48);
static_assert(offsetof(hash_lpair, used_words) == 56);
static_assert(offsetof(hash_lpair, used_words_end) == 64);

// Type tag of the file form (after the object word 106).
constexpr uint32_t HASH_LSET_TYPE = 9002;

// ---- hashes of a value list (ended by 100000001) into c positions, c > 0

// h = 27; h = v + 3h per value; h mod c.
uint32_t hash_filter1_hash_lset(const uint32_t* list, uint32_t c);
// h = 53; h = v + 5h per value; h mod c.
uint32_t hash_filter2_hash_lset(const uint32_t* list, uint32_t c);
// h = 5; h = v + 62342347h per value; h mod c. Probing steps to (h + 1) mod c.
uint32_t hash_probe_hash_lset(const uint32_t* list, uint32_t c);

// ---- hash_lset

// New empty table for max_sets sets and capacity store cells; null when either is 0.
hash_lset* new_hash_lset(uint32_t max_sets, uint32_t capacity);
// Id of the list, adding it with id = set count when new.
uint32_t add_set_hash_lset(hash_lset* t, const uint32_t* list);
// Id of the list, or 100000000.
uint32_t find_set_hash_lset(hash_lset* t, const uint32_t* list);
// Stores set id's values and 100000001 at indexes 0... of a; returns a's item
// buffer, or null for id >= set count.
uint32_t* get_set_hash_lset(int_array* a, hash_lset* t, uint32_t id);
// Set id's values in the element store (id not checked).
uint32_t* get_set_pointer_hash_lset(hash_lset* t, uint32_t id);
// Empties the table at the cost of what was used since the last clear.
void clear_hash_lset(hash_lset* t);
// Frees the table; nothing for null.
void free_hash_lset(hash_lset* t);
// Frees at refcount below 2; otherwise lowers it when the table's owner is 0. owner is not used.
void release_hash_lset(hash_lset* t, int32_t owner);
// Writes the file form: 106, 9002, M, E, set count, then per set n and its n values.
void write_hash_lset(FILE* stream, hash_lset* t);
// New table read from the stream, ids in file order; null after "The file is
// of incorrect type." (code 0) on a wrong, truncated or corrupt form, or when M or E is 0.
hash_lset* read_hash_lset(FILE* stream);

// Bytes of the memory-block form (each part rounded up to 8).
uint64_t size_serialized_hash_lset(hash_lset* t);
// Copies the table's parts into block (size_serialized_hash_lset bytes, 8-aligned),
// pointers aimed at the copies; returns the size.
uint64_t serialize_hash_lset(hash_lset* t, void* block);
// Rebuilds a lookup-only table (owner -1) over a memory-block form written at
// another address; pointers move by delta (added when direction > 0). Pieces
// from region when given, else one heap block freed with the table.
hash_lset* offset_pointers_hash_lset_with_plmr(hash_lset* image, uint64_t delta, int32_t direction,
                                               plmr* region);
// The same, checking every relocated pointer and the bytes it covers against
// [begin, end); "Incorrect file type" (code 0) and null when one falls outside.
hash_lset* offset_pointers_in_range_hash_lset(const hash_lset* image, image_move move,
                                              plmr* region, image_range range);

// ---- hash_lpair

// New empty table for max_pairs pairs (raised to 2 when below).
hash_lpair* new_hash_lpair(uint32_t max_pairs);
// Id of (a, b), adding it with id = pair count when new; 100000000 when a
// new pair finds no room (no memory to grow the table).
uint32_t add_pair_hash_lpair(hash_lpair* t, uint32_t a, uint32_t b);
// Id of (a, b), or 100000000.
uint32_t find_pair_hash_lpair(hash_lpair* t, uint32_t a, uint32_t b);
// The two values of pair id (id not checked).
void get_pair_hash_lpair(uint32_t* a, uint32_t* b, uint32_t id, hash_lpair* t);
// Empties the table at the cost of what was used; zeroes the pair values below the old count.
void clear_hash_lpair(hash_lpair* t);
// Frees the table; nothing for null.
void free_hash_lpair(hash_lpair* t);
// Frees at refcount below 2 whatever owner; otherwise lowers it when owner matches.
void release_hash_lpair(hash_lpair* t, int32_t owner);
// Rebuilds a lookup-only table over an image of the record, pair arrays, table,
// cells, filter and lists laid out like serialize_hash_lset lays a hash_lset.
hash_lpair* offset_pointers_hash_lpair_with_plmr(hash_lpair* image, uint64_t delta,
                                                 int32_t direction, plmr* region);
// The same with the range check of offset_pointers_in_range_hash_lset.
hash_lpair* offset_pointers_in_range_hash_lpair(const hash_lpair* image, image_move move,
                                                plmr* region, image_range range);

// ---- pools of tables (object_pool, base/pool/pool.h)

// First free table, cleared and marked taken; else new_hash_lset(100, 100) appended as taken.
hash_lset* take_hash_lset_pool(object_pool* pool);
// Count 1 or less: frees every table and the pool, whatever owner; else lowers the count
// when owner matches.
void release_pool_hash_lset(object_pool* pool, int32_t owner);
// First free table as it was left, marked taken; else new_hash_lpair(100) appended as taken.
hash_lpair* take_hash_lpair_pool(object_pool* pool);
// As release_pool_hash_lset, for pair tables.
void release_pool_hash_lpair(object_pool* pool, int32_t owner);
