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

// New empty heap; null when no memory.
ptr_heap* new_ptr_heap(ptr_heap_compare_fn compare);
// Adds item, or when size is not 0 a new copy of its first size bytes (which the pop
// hands to the caller). The storage is resized to exactly count + 1 items. 0, or -1
// (nothing stored) when no memory.
int32_t push_ptr_heap(ptr_heap* h, void* item, uint64_t size);
// Null when empty; else removes and returns the lowest item.
void* pop_ptr_heap(ptr_heap* h);
// Pops every item in order, calling visit on each; returns 0.
int32_t drain_ptr_heap(ptr_heap* h, ptr_heap_visit_fn visit);
// Installs compare (null: all equal) and restores the order of the items held.
void set_compare_ptr_heap(ptr_heap* h, ptr_heap_compare_fn compare);
// 1 when the heap holds no item, else 0.
int32_t is_empty_ptr_heap(const ptr_heap* h);
// Writes "priority queue:", then " %d" with the first 32-bit integer of each item in
// storage order, then "\n", on standard output.
void print_ptr_heap(const ptr_heap* h);
// Frees the storage and the heap record (not the items); nothing for null.
void free_ptr_heap(ptr_heap* h);

// ---- elt_vector

// Empty vector of elem_size-byte elements, no storage; null when no memory.
elt_vector* new_elt_vector(uint64_t elem_size);
// Resizes the storage to n elements: capacity n, count min(count, n); 0, or -1 (vector
// unchanged) when no memory.
int32_t reserve_elt_vector(elt_vector* v, uint64_t n);
// New vector of v's element size holding a byte copy of v's elements, its
// capacity equal to their count; the caller frees it with free_byte_item.
// Null when no memory.
elt_vector* copy_elt_vector(const elt_vector* v);
// Frees the storage: no items, capacity 0, count 0.
void clear_elt_vector(elt_vector* v);
