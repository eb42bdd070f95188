// ptr_array: growable array of pointers. Entries beyond the size read as
// null; a store beyond the size grows the array to max(index + 1, 2 x size).
// A frozen array (may_grow 0) refuses every store. The array owns its item
// buffer, never the objects pointed to.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct plmr;

// Common header of the growable arrays (int_array, ptr_array, double_array).
struct ptr_array {
  int32_t may_grow;  // 1 after creation; 0 when frozen
  void** items;
  uint32_t size;     // entries, all valid; 0 when never written
  plmr* region;      // when set, item buffers come from it and are never freed one by one
};
static_assert(sizeof(ptr_array) == 32);
static_assert(offsetof(ptr_array, may_grow) == 0);
static_assert(offsetof(ptr_array, items) == 8);
static_assert(offsetof(ptr_array, size) == 16);
static_assert(offsetof(ptr_array, region) == 24);

// A new growable array of n pointer entries, all null (n may be 0); free it with
// free_array (the pointed-to objects are the caller's). Null when no memory.
ptr_array* new_ptr_array(uint32_t n);
// Returns entry index (from 0) of the pointer array a (the array does not own
// what it points at), or null for an index at or past its size. a must not be
// null.
void* get_ptr_array(ptr_array* a, uint32_t index);
// Stores p at index, growing when needed; returns p, or null (nothing stored) when
// the array is frozen or no memory.
void* set_ptr_array(ptr_array* a, uint32_t index, void* p);

// Frees the record's second pointer-sized member (an array's item buffer), then the
// record; nothing for null. Serves every array record and any record whose only
// owned member sits there.
void free_array(void* array);
