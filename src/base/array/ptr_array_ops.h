// ptr_array beyond its core (base/array/ptr_array.h): reserving, clearing,
// replacing, removing and shifting entries, and arrays in a region.
#pragma once
#include <stdint.h>

#include "base/array/ptr_array.h"

// n null entries from region (without a region as new_ptr_array); null when no memory.
ptr_array* new_pool_ptr_array(uint32_t n, plmr* region);
// Size at least n, growing to exactly n. 1, or 0 when frozen or no memory.
int32_t reserve_ptr_array(ptr_array* a, uint32_t n);
// The same as reserve_ptr_array, for the engine's own callers.
int32_t ensure_size_ptr_array(ptr_array* a, uint32_t n);
// Sets every entry of pointer array a to null, without freeing what they
// pointed to; its size and memory stay. a must not be null.
void clear_ptr_array(ptr_array* a);
// Replaces up to n entries (all when n is 0) equal to old_p by new_p, first to last;
// returns the number replaced.
uint32_t replace_ptr_array(ptr_array* a, void* old_p, void* new_p, uint32_t n);
// Removes up to n occurrences of p (all when n is 0), compacting in order and nulling
// the tail; returns the number removed.
uint32_t remove_ptr_array(ptr_array* a, void* p, uint32_t n);
// Moves the pointers from index on by k places (k > 0 opens k null entries at
// index, k < 0 drops -k entries there), growing to exactly size + k. 1, or 0
// when frozen or no memory.
int32_t shift_ptr_array(ptr_array* a, uint32_t index, int32_t k);
