// double_array: growable heap array of f64 with the common array header.
// Entries beyond the size read as 0.0; a frozen array refuses every store.
// Freed with free_array.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct plmr;

struct double_array {
  int32_t may_grow;
  double* items;
  uint32_t size;
  plmr* region;
};
static_assert(sizeof(double_array) == 32);
static_assert(offsetof(double_array, may_grow) == 0);
static_assert(offsetof(double_array, items) == 8);
static_assert(offsetof(double_array, size) == 16);
static_assert(offsetof(double_array, region) == 24);

// A new growable array of n doubles, all 0.0 (n may be 0), its items on the
// heap; free it with free_array. Null when no memory.
double_array* new_double_array(uint32_t n);
// Entry index (from 0) of array a; 0.0 when index is not less than its size.
// a must not be null.
inline double get_double_array(const double_array* a, uint32_t index) {
  return index < a->size ? a->items[index] : 0.0;
}
// Stores value, growing to max(index + 1, 2 x size); the entry's address, or null when frozen.
double* set_double_array(double_array* a, uint32_t index, double value);
// Grows to exactly n when smaller. 1 (also when nothing was needed), or 0 when frozen or no memory.
int32_t reserve_double_array(double_array* a, uint32_t n);
// Grows the double array to exactly n entries when it has fewer. 1 (also when
// nothing was needed), or 0 when the array is frozen or no memory.
int32_t ensure_size_double_array(double_array* a, uint32_t n);
// Makes room for at least n entries in the double array: when its size is less than
// n, grows it to n + 1000 entries. Returns 1, or 0 when it is frozen or no memory.
int32_t reserve_spare_double_array(double_array* a, uint32_t n);
// Adds k entries of 0.0 to the end of the double array a (its size becomes size + k); k = 0
// changes nothing. Returns 1, or 0 when a is frozen (read-only), the size would pass 4294967295
// or memory runs out (a unchanged). a must not be null.
int32_t grow_by_double_array(double_array* a, uint32_t k);
