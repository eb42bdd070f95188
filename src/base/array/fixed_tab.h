// Tables of fixed-size elements: do_tab (heap) and fixed_tab (may live in a
// region, may be frozen).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct plmr;

struct do_tab {
  uint8_t* data;
  uint32_t bytes;      // bytes allocated
  uint32_t count;      // elements
  uint32_t elem_size;  // bytes per element
};
static_assert(sizeof(do_tab) == 24);
static_assert(offsetof(do_tab, bytes) == 8);
static_assert(offsetof(do_tab, count) == 12);
static_assert(offsetof(do_tab, elem_size) == 16);

struct fixed_tab {
  int32_t may_grow;
  uint32_t elem_size;
  uint8_t* data;
  uint32_t bytes;
  uint32_t count;
  plmr* region;
};
static_assert(sizeof(fixed_tab) == 32);
static_assert(offsetof(fixed_tab, may_grow) == 0);
static_assert(offsetof(fixed_tab, elem_size) == 4);
static_assert(offsetof(fixed_tab, data) == 8);
static_assert(offsetof(fixed_tab, bytes) == 16);
static_assert(offsetof(fixed_tab, count) == 20);
static_assert(offsetof(fixed_tab, region) == 24);

// New table of n elements of size bytes (not zeroed); null when no memory.
do_tab* new_do_tab(uint32_t n, uint32_t size);
// Address of element i, null when i is not below the count.
void* get_do_tab(const do_tab* t, uint32_t i);
// Copies element in at i (grows to 2 x i + 1 elements, zero-filled); a size other than
// the table's is reported "wrong size for do_tab" and stores nothing. The element's address or null.
void* set_do_tab(do_tab* t, uint32_t i, const void* element, uint32_t size);
// Frees the data and the record; nothing for null.
void free_do_tab(do_tab* t);

// New heap table of n elements of size bytes (not zeroed), may_grow 1; null when no memory.
fixed_tab* new_fixed_tab(uint32_t size, uint32_t n);
// Copies one element to i (grows to max(i + 1, 2 x count), from the region when set);
// nothing when frozen. The element's address or null.
void* set_fixed_tab(fixed_tab* t, uint32_t i, const void* element);
// Frees the data (unless in a region) and the record; nothing for null.
void free_fixed_tab(fixed_tab* t);
