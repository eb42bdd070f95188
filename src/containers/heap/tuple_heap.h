// tuple_heap: min-heap of fixed-width tuples of u32, compared element by
// element as unsigned values, that is drained once into a sorted list
// without duplicates. Tuples are stored back to back; the heap is 1-based
// over tuple numbers (tuple t at index t - 1, its parent t / 2).
//
// Freed with free_array (base/array/ptr_array.h): the items, then the record.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct int_array;

struct tuple_heap {
  uint32_t width;     // integers per tuple
  uint32_t* items;    // capacity x width
  uint32_t count;     // tuples held
  uint32_t capacity;  // tuples
};
static_assert(sizeof(tuple_heap) == 24);
static_assert(offsetof(tuple_heap, items) == 8);
static_assert(offsetof(tuple_heap, count) == 16);
static_assert(offsetof(tuple_heap, capacity) == 20);

// Empty heap of capacity tuples of width integers (items not zeroed); null when no
// memory or width is 0.
tuple_heap* new_tuple_heap(uint32_t capacity, uint32_t width);
// Adds the width integers at tuple; when the count reaches the capacity the capacity
// doubles. 1, or 0 (nothing added) when no memory.
int32_t push_tuple_heap(tuple_heap* h, const uint32_t* tuple);
// Writes the tuples to out from index 0 in ascending order, each distinct tuple once,
// then 100000001; empties the heap. Returns the number of tuples written.
uint32_t sort_unique_tuple_heap(int_array* out, tuple_heap* h);
// Count 0.
void clear_tuple_heap(tuple_heap* h);
