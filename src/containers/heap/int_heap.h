// int_heap and double_heap: binary min- or max-heaps of (key, u32 value)
// pairs, keys unsigned 32-bit or double. Both are reference counted with an
// owner key and released with release_int_heap.
//
// int_heap layout: entries at positions 0..count-1, the parent of p >= 1 is
// p / 2 and the children of p are 2p and 2p + 1 (so the root at 0 has the
// single child 1). double_heap uses the usual 0-based layout (children 2i + 1
// and 2i + 2). Equal keys never move past each other; a NaN double key never
// compares greater or smaller.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;
struct double_array;

struct int_heap {
  uint32_t refcount;
  int32_t owner;
  uint32_t count;
  int_array* keys;    // compared as u32
  int_array* values;
  int32_t max;        // 0 min-heap, 1 max-heap
};
static_assert(sizeof(int_heap) == 40);
static_assert(offsetof(int_heap, count) == 8);
static_assert(offsetof(int_heap, keys) == 16);
static_assert(offsetof(int_heap, values) == 24);
static_assert(offsetof(int_heap, max) == 32);

struct double_heap {
  uint32_t refcount;
  int32_t owner;
  uint32_t count;
  double_array* keys;
  int_array* values;
  int32_t max;
};
static_assert(sizeof(double_heap) == 40);
static_assert(offsetof(double_heap, count) == 8);
static_assert(offsetof(double_heap, keys) == 16);
static_assert(offsetof(double_heap, values) == 24);
static_assert(offsetof(double_heap, max) == 32);

// Key popped from an empty int_heap.
constexpr uint32_t EMPTY_INT_HEAP = 100000000;
// Key popped from an empty double_heap.
constexpr double EMPTY_DOUBLE_HEAP = 100000000.0;

// ---- int_heap

// New min-heap (smallest key first) with arrays of hint entries; null when no memory.
int_heap* new_min_int_heap(uint32_t hint);
// New max-heap (largest key first).
int_heap* new_max_int_heap(uint32_t hint);
// Adds the pair (key, value) to double heap h in its place by key; returns the
// heap's new count, or the old one (nothing added) when its arrays cannot grow.
// h must not be null.
uint32_t push_int_heap(int_heap* h, uint32_t key, uint32_t value);
// 100000000 when empty (value untouched); else removes the root, writes its value to
// *value (when given) and returns its key.
uint32_t pop_int_heap(int_heap* h, uint32_t* value);
// Moves the entry at position down to its place.
void sift_down_int_heap(int_heap* h, uint32_t position);
// Gives the first entry holding exactly (key, value) the key new_key and moves it to its
// place; 1, or 0 when no entry holds the pair.
int32_t change_key_int_heap(int_heap* h, uint32_t key, uint32_t value, uint32_t new_key);
// Nothing for another owner; at a count of 1 or less frees both arrays and the record,
// else lowers the count. Serves int_heap and double_heap.
void release_int_heap(void* heap, int32_t owner);

// ---- double_heap

// A new empty min-heap of (double key, u32 value) pairs: pops give the lowest
// key first. hint is the starting capacity of its arrays, which grow as needed.
// Count 0, owner key 0; released with release_int_heap. Null when no memory.
double_heap* new_min_double_heap(uint32_t hint);
// A new empty max-heap of (double key, u32 value) pairs: pops give the highest
// key first. hint is the starting capacity of its arrays, which grow as needed.
// Count 0, owner key 0; released with release_int_heap. Null when no memory.
double_heap* new_max_double_heap(uint32_t hint);
// Adds the pair (key, value) to double heap h in its place by key; returns the
// heap's new count, or the old one (nothing added) when its arrays cannot grow.
// h must not be null.
uint32_t push_double_heap(double_heap* h, double key, uint32_t value);
// 100000000.0 when empty; else writes the root's value to *value (when given) and
// returns its key.
double top_double_heap(const double_heap* h, uint32_t* value);
// Removes the root entry (the lowest key of a min-heap, the highest of a
// max-heap) and returns its key, writing its value to *value when value is not
// null; 100000000.0 with nothing written when the heap is empty.
double pop_double_heap(double_heap* h, uint32_t* value);
// 1 when double heap h holds no entry (a pop would give 100000000.0), else
// 0. h must not be null.
int32_t is_empty_double_heap(const double_heap* h);
