// int_array: growable array of 32-bit integers.
//
// Entries beyond the size read as 0; a store beyond the size grows the array
// (each operation has its own growth target, part of its contract). The item
// buffer may come from a region (plmr): then it is never freed one by one. A
// frozen array (may_grow 0) never reallocates: it still accepts stores below
// its size, and refuses the rest. A heap array is freed with free_array
// (base/array/ptr_array.h); a region array with release_pool_int_array.
//
// get_count_array (base/shared/shared_bodies.h) reads the size of every
// array with this header.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct plmr;
struct d_string;

// Common header of int_array, ptr_array and double_array: 32 bytes.
struct int_array {
  int32_t may_grow;  // 1 after creation; 0 when frozen
  int32_t* items;
  uint32_t size;     // entries, all valid; 0 when never written
  plmr* region;      // when set, item buffers come from it
};
static_assert(sizeof(int_array) == 32);
static_assert(offsetof(int_array, may_grow) == 0);
static_assert(offsetof(int_array, items) == 8);
static_assert(offsetof(int_array, size) == 16);
static_assert(offsetof(int_array, region) == 24);

// Type tag-free binary form: u32 size, then size entries in one block.

// New heap array of n zero entries (n = 0 taken as 1); null when no memory.
int_array* new_int_array(uint32_t n);
// n zero entries from region (n = 0 stays 0); without a region as new_int_array.
int_array* new_pool_int_array(uint32_t n, plmr* region);
// A new heap int array holding a copy of a's entries (size 0 taken as 1; free it
// with free_array); null when no memory.
int_array* clone_int_array(const int_array* a);
// Frees nothing (the region owns the array); returns 1.
int32_t release_pool_int_array(int_array* a);

// Returns entry index (from 0) of the integer array a, or 0 for an index at or
// past its size. a must not be null.
inline int32_t get_int_array(const int_array* a, uint32_t index) {
  return index < a->size ? a->items[index] : 0;
}
// Stores value at index, growing to max(index + 1, 2 x size) when needed; returns the
// entry's address, or null (nothing stored) when a frozen array or no memory stops it.
int32_t* set_int_array(int_array* a, uint32_t index, int32_t value);
// Size at least n, growing to max(n, 1.3 x size). 1, or 0 when frozen or no memory.
int32_t reserve_int_array(int_array* a, uint32_t n);
// The same as reserve_int_array, for the engine's own callers.
int32_t ensure_size_int_array(int_array* a, uint32_t n);
// Size at least n, growing to max(n, 2 x size). 1 or 0.
int32_t reserve_doubling_int_array(int_array* a, uint32_t n);
// Size at least n, growing to exactly n. 1 or 0.
int32_t reserve_exact_int_array(int_array* a, uint32_t n);
// Copies n values to entries index.. (grows to max(index + n, 1.3 x size)); 1, or 0
// (nothing copied) when the array cannot hold them.
int32_t set_range_int_array(int_array* a, uint32_t index, uint32_t n, const int32_t* values);
// Copies a 100000001-ended list, terminator included, to entries from index; returns the
// list's length without the terminator (100000000 when the array cannot hold it).
uint32_t set_list_int_array(int_array* a, uint32_t index, const int32_t* list);
// Copies the list (entries ending with 100000001, the terminator included)
// into array a from entry 0 on, growing a when needed. Returns the list's
// length without the terminator, or 100000000 when a cannot grow (frozen or
// no memory; a unchanged). a and list must not be null.
uint32_t copy_list_int_array(int_array* a, const int32_t* list);
// Removes every occurrence of value from the 100000001-ended list held in the entries,
// keeping the order; returns the new length.
uint32_t remove_from_list_int_array(int_array* a, int32_t value);
// Removes up to n occurrences of value (all when n is 0), moving later entries forward
// and zeroing the tail; the size stays. Returns the number removed.
uint32_t remove_int_array(int_array* a, int32_t value, uint32_t n);
// k > 0: opens k zero entries at index (size grows to max(size + k, 1.3 x size));
// k < 0: removes the -k entries before index (size stays). 1, or 0 when frozen/no memory.
int32_t shift_int_array(int_array* a, uint32_t index, int32_t k);
// Sets every entry of a to 0, keeping its size. A growable array (not over a mapped image) of
// more than 1,000,000 entries is instead given back to memory and shrinks to one entry holding
// 0. a must not be null. Returns nothing.
void clear_int_array(int_array* a);
// may_grow 0; returns the item buffer. Works on every array with the common header.
void* freeze_int_array(void* array);
// may_grow 1. Works on every array with the common header.
void unfreeze_int_array(void* array);

// Writes the binary form (an array of no entries as one 0 entry, the way the reader
// takes a stored size of 0); returns the entries written.
uint32_t write_int_array(FILE* f, const int_array* a);
// New heap array from the binary form; null ("Incorrect file type") when the stream
// cannot hold the stored size.
int_array* read_int_array(FILE* f);
// Appends the first count entries as unsigned decimals, each followed by separator when
// not null; returns out's buffer.
char* join_int_array(d_string* out, const int_array* a, uint32_t count, const char* separator);

// ---- memory images: the 32-byte header, then the entries rounded up to 8 bytes

// 32 plus the rounded entries (32 alone without items).
uint64_t get_serialized_size_int_array(const int_array* a);
// Writes the image at dest (items pointer = the copy's address in dest); returns bytes used.
uint64_t serialize_int_array(void* dest, const int_array* a);
// New record (from region, else the heap) copying the image's header with the items
// pointer relocated; owner of the items is the image: the copy is frozen.
int_array* copy_int_array_with_plmr(const void* image, uint64_t magnitude, int32_t direction, plmr* region);
// The same, checking the record and the relocated items against range; null
// ("Incorrect file type") when one falls outside.
int_array* copy_int_array_in_range(const void* image, image_move move, plmr* region, image_range range);
