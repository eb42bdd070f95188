// ptr_heap: min-heap of item pointers under a compare callback, kept in an
// embedded elt_vector (0-based: the children of i are 2i + 1 and 2i + 2).
// Without a compare every pair compares equal. A push may store a copy of
// the item instead of the item (see push_ptr_heap); items are never freed
// by the heap.
//
// elt_vector: a vector of fixed-size elements whose storage is resized with
// realloc_mem. A vector from new_elt_vector or copy_elt_vector is freed with
// free_record_with_buffer (base/shared/shared_bodies.h): its storage is the
// first member.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct elt_vector {
  void* items;
  uint64_t elem_size;  // bytes
  uint64_t capacity;   // elements
  uint64_t count;      // elements
};
static_assert(sizeof(elt_vector) == 32);
static_assert(offsetof(elt_vector, items) == 0);
static_assert(offsetof(elt_vector, elem_size) == 8);
static_assert(offsetof(elt_vector, capacity) == 16);
static_assert(offsetof(elt_vector, count) == 24);

// Negative, 0 or positive as item a compares below, equal to or above item b.
typedef int32_t (*ptr_heap_compare_fn)(const void* a, const void* b);
// Called on each item by drain_ptr_heap.
typedef void (*ptr_heap_visit_fn)(void* item);

struct ptr_heap {
  elt_vector items;  // elements of 8 bytes: the item pointers
  ptr_heap_compare_fn compare;
};
static_assert(sizeof(ptr_heap) == 40);
static_assert(offsetof(ptr_heap, compare) == 32);

// ---- ptr_heap

// A new empty min-heap of item pointers ordered by compare (negative when its
// first item goes first); with a null compare every pair compares equal. No
// storage until the first push. Released with free_ptr_heap, which never
// frees the items. Null when no memory.
ptr_heap* new_ptr_heap(ptr_heap_compare_fn compare);
// Adds item, or when size is not 0 a new copy of its first size bytes (which the pop
// hands to the caller). The storage is resized to exactly count + 1 items. 0, or -1
// (nothing stored) when no memory.
int32_t push_ptr_heap(ptr_heap* h, void* item, uint64_t size);
// Removes the item that compare puts first (the lowest) from heap h and
// returns it; the caller owns it again (a copy made by the push included).
// Null when the heap is empty. h must not be null.
void* pop_ptr_heap(ptr_heap* h);
// Empties heap h by popping every item lowest first and calling visit on each
// as it comes out (visit may free the item); returns 0. h and visit must not be
// null.
int32_t drain_ptr_heap(ptr_heap* h, ptr_heap_visit_fn visit);
// Makes compare heap h's order (null: every pair compares equal) and reorders
// the items it holds by it, so the next pop gives the lowest under compare. h
// must not be null.
void set_compare_ptr_heap(ptr_heap* h, ptr_heap_compare_fn compare);
// 1 when heap h holds no item (a pop would give null), else 0. h must not
// be null.
int32_t is_empty_ptr_heap(const ptr_heap* h);
// Writes "priority queue:", then " %d" with the first 32-bit integer of each item in
// storage order, then "\n", on standard output.
void print_ptr_heap(const ptr_heap* h);
// Frees heap h's storage and record; the items still in it are the caller's
// and are not freed (drain the heap first to release them). Nothing for null.
void free_ptr_heap(ptr_heap* h);

// ---- elt_vector

// A new empty vector for elements of elem_size bytes, with no storage yet
// (capacity 0, count 0); the storage grows with reserve_elt_vector. The caller
// frees the vector and its storage with free_byte_item. Null when no memory.
elt_vector* new_elt_vector(uint64_t elem_size);
// Resizes the storage to n elements: capacity n, count min(count, n); 0, or -1 (vector
// unchanged) when no memory.
int32_t reserve_elt_vector(elt_vector* v, uint64_t n);
// New vector of v's element size holding a byte copy of v's elements, its
// capacity equal to their count; the caller frees it with free_byte_item.
// Null when no memory.
elt_vector* copy_elt_vector(const elt_vector* v);
// Frees vector v's storage and leaves it empty (no storage, capacity 0, count
// 0) for reuse; the record itself stays. Pointers into the old storage become
// invalid. v must not be null.
void clear_elt_vector(elt_vector* v);
