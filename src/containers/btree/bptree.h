// bptree: a disk-backed ordered multimap from unsigned 64-bit keys to sorted
// lists of unsigned 64-bit values (the crawler's URL queue: insert (priority,
// ids), then repeatedly take the first value of the smallest key).
//
// "<name>.keys" (u64 little-endian words): pages in use P, root page (0:
// empty), head of the free-page list, keys in the tree, next value-list id;
// then from byte 40 the pages, page n at 40 + 4096(n - 1), 512 words each:
//   word 0      leaf: 1 (on the free list: next free page); internal: 0
//   word 1      key count (at most 254)
//   2 to 255    keys ascending (internal: separators)
//   256         leaf: previous leaf (0 none)
//   257 to 510  leaf: value-list id of each key; internal: k + 1 children
//   511         leaf: next leaf (0 none); internal: last child slot
// A key equal to a separator lies in the separator's right subtree. The file
// grows by doubling its pages; a new file is 4136 bytes.
// "<name>.values" (mmap_record_array): record i is the sorted value list of
// the key whose value-list id is i.
//
// Modifying calls take a bptree_work created once by the caller. One handle,
// one thread: the crawler locks around every call.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "containers/mmap_store/mmap_record_array.h"

struct u64_array;
struct u64_stack;

// -1, 0 or 1 as a sorts before, with or after b.
typedef int32_t (*bptree_compare_fn)(uint64_t a, uint64_t b, void* user);

struct bptree {
  mmap_record_array values;  // the value lists
  int32_t keys_fd;           // -1 while closed
  uint8_t* keys;             // the keys file mapping; null while closed or after a failed remap
  uint64_t keys_size;        // bytes
  uint64_t capacity;         // pages the file holds
  bptree_compare_fn compare_keys;
  void* compare_keys_user;
  bptree_compare_fn compare_values;
  void* compare_values_user;
};
static_assert(offsetof(bptree, keys_fd) == 40);
static_assert(offsetof(bptree, keys) == 48);
static_assert(offsetof(bptree, keys_size) == 56);
static_assert(offsetof(bptree, capacity) == 64);
static_assert(offsetof(bptree, compare_keys) == 72);
static_assert(offsetof(bptree, compare_values) == 88);
static_assert(sizeof(bptree) == 104);

struct bptree_cursor {
  uint64_t leaf;   // page number
  uint64_t index;  // key position in the leaf
};
static_assert(sizeof(bptree_cursor) == 16);

struct bptree_work {
  u64_array* values;   // a value list being edited
  u64_stack* pages;    // pages of the last descent, root first
  u64_stack* indexes;  // child index taken at each page of the descent
  bptree_cursor cursor;
};
static_assert(sizeof(bptree_work) == 40);
static_assert(offsetof(bptree_work, cursor) == 24);

constexpr uint64_t BPTREE_HEADER_BYTES = 40;
constexpr uint64_t BPTREE_PAGE_BYTES = 4096;
constexpr uint32_t BPTREE_MAX_KEYS = 254;
constexpr uint64_t BPTREE_EMPTY = ~(uint64_t)0;

// -1 when a < b, 0 when equal, 1 when a > b (unsigned); user is not used.
int32_t compare_u64(uint64_t a, uint64_t b, void* user);

// New closed handle comparing keys and values with compare_u64; null when no memory.
bptree* new_bptree(void);
// Closes (when open) and frees the handle. Nothing for null.
void free_bptree(bptree* t);
// Opens "<name>.keys" (created 0600, emptied when truncate is set; an empty
// file becomes an empty tree of one page), then the value store
// "<name>.values". An existing keys file must hold together (P, root and
// free-list head within its pages). 0 when both are open, -1 otherwise (then
// nothing stays open); "can't mmap file\n" when a file cannot be mapped.
int32_t open_bptree(bptree* t, const char* name, int32_t truncate);
// 1 when the open tree holds together under its current key order: every
// page reached once from the root, keys ascending within their separators'
// bounds, non-root pages at least half full, leaves at one depth and chained
// both ways in key order, the header's page and key counts and free-page list
// agreeing with the pages, every value-list id below the header's next id and
// used once, every value list ascending without repeats, and no two blocks of
// the value store overlapping. 0 otherwise; -1 when memory is short.
int32_t check_bptree(bptree* t);
// Closes the value store, unmaps and closes the keys file. Nothing for null.
void close_bptree(bptree* t);
// Empties the tree: the value store is cleared, the header and every page zeroed.
void reset_bptree(bptree* t);
// Orders keys with compare (null: compare_u64) and its user data.
void set_compare_bptree(bptree* t, bptree_compare_fn compare, void* user);
// Adds each of the n values to the key's list (a value already there is kept
// once), creating the key when absent. The number of values the list gained
// (0 when all were there or the file could not grow).
uint64_t insert_bptree(bptree* t, uint64_t key, const uint64_t* values, uint64_t n, bptree_work* w);
// The number of values under all keys, by a walk of the leaves; 0 when closed.
uint64_t count_values_bptree(bptree* t);
// The smallest key, the cursor set to its leaf and index 0; all ones when empty.
uint64_t first_bptree(bptree* t, bptree_cursor* cursor);
// Takes the first value of the smallest key into *key and *value (the key goes
// with its last value): 1, or 0 with *key all ones when the tree is empty.
int32_t pop_first_bptree(bptree* t, uint64_t* key, uint64_t* value, bptree_work* w);
// Removes the key and rebalances; nothing when absent. A tree that does not
// hold together is reported "it's not a b plus tree" (code 0) and left as it is.
void delete_bptree(bptree* t, uint64_t key, bptree_work* w);

// New scratch for the modifying calls; null when no memory.
bptree_work* new_bptree_work(void);
// Frees the scratch. Nothing for null.
void free_bptree_work(bptree_work* w);
// Empties the value list and both path stacks.
void reset_bptree_work(bptree_work* w);
