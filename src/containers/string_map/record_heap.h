// record_heap: a bounded max-heap of fixed-size records copied into
// preallocated slots, with an in-place heap sort. Records never move in the
// storage; only the slot pointers are permuted. Slot pointer 0 addresses the
// record that ranks highest.
//
// Not locked; one holder at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

// > 0 when a ranks above b.
typedef int32_t (*record_heap_compare_fn)(const void* a, const void* b);

struct record_heap {
  uint32_t capacity;               // slots
  uint32_t size;                   // records in the heap
  uint8_t** slots;                 // one pointer per slot
  uint8_t* storage;                // capacity x record size bytes (or caller-owned)
  uint64_t record_size;
  record_heap_compare_fn compare;
};
static_assert(sizeof(record_heap) == 40);
static_assert(offsetof(record_heap, slots) == 8);
static_assert(offsetof(record_heap, record_size) == 24);

// Capacity 0, size 0, no storage.
void init_record_heap(record_heap* h, record_heap_compare_fn compare, uint64_t record_size);
// Slot pointers and storage for n records from the memory layer, size 0, in h,
// or in a new record when h is null. Returns the record; null when no memory.
record_heap* alloc_record_heap(record_heap* h, uint32_t n, record_heap_compare_fn compare, uint64_t record_size);
// When the capacity is below n: frees the old storage, takes room for n, size 0.
// 1, or 0 when no memory (the heap is then empty with capacity 0).
int32_t reserve_record_heap(record_heap* h, uint32_t n);
// Uses caller-owned storage of n records and a slot pointer array of n cells:
// capacity = size = n, slot i = storage + i x record size. Returns n.
uint32_t attach_record_heap(record_heap* h, uint32_t n, void* storage, uint8_t** slots);
// Forgets storage and slot pointers (capacity 0, size 0) without freeing them.
void detach_record_heap(record_heap* h);
// Size 0.
void clear_record_heap(record_heap* h);
// 0 when full; else copies the record in and returns 1.
int32_t push_record_heap(record_heap* h, const void* record);
// The highest-ranking record, removed (valid until the next push); null when empty.
void* pop_record_heap(record_heap* h);
// Permutes the slot pointers into ascending order of the records; size kept.
void sort_record_heap(record_heap* h);
// Frees slot pointers, storage and the record; nothing for null.
void free_record_heap(record_heap* h);
