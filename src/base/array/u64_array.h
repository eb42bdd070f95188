// u64_array: growable heap array of 64-bit values; entries beyond the size
// read as 0. No freezing, no region.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct u64_array {
  uint64_t* items;
  uint64_t size;
};
static_assert(sizeof(u64_array) == 16);
static_assert(offsetof(u64_array, items) == 0);
static_assert(offsetof(u64_array, size) == 8);

// New array of n zero entries; null when no memory.
u64_array* new_u64_array(uint64_t n);
// Entry index, 0 beyond the size.
inline uint64_t get_u64_array(const u64_array* a, uint64_t index) { return index < a->size ? a->items[index] : 0; }
// Stores value, growing to max(index + 1, 2 x size); the entry's address, null when no memory.
uint64_t* set_u64_array(u64_array* a, uint64_t index, uint64_t value);
// Grows to exactly n when smaller; 1, or 0 when no memory.
int32_t reserve_u64_array(u64_array* a, uint64_t n);
// All entries 0; more than 1,000,000 entries first shrink to 1.
void clear_u64_array(u64_array* a);
// Frees the items and the record; nothing for null.
void free_u64_array(u64_array* a);
