// int_lists_map: 32-bit values stored per integer key, chained as (next, value)
// pairs inside one int_array. Newest first by default; in append order the
// chains run oldest first (cell 0 is then unused, so a head of 0 means "none").
//
// File form (no tag, no version): u32 append flag, u32 key count n, u32 cells
// used u, n heads, n counts, n tails, u cells.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct int_array;

struct int_lists_map {
  uint32_t key_count;   // highest key stored + 1
  int_array* heads;     // cell of each key's first pair in chain order
  int_array* counts;    // values per key
  int_array* values;    // (next, value) pairs
  uint32_t used;        // cells of values in use
  int32_t append_order; // 1: oldest first
  int_array* tails;     // cell of each key's last pair (append order only)
};
static_assert(sizeof(int_lists_map) == 48);
static_assert(offsetof(int_lists_map, heads) == 8);
static_assert(offsetof(int_lists_map, counts) == 16);
static_assert(offsetof(int_lists_map, values) == 24);
static_assert(offsetof(int_lists_map, used) == 32);
static_assert(offsetof(int_lists_map, append_order) == 36);
static_assert(offsetof(int_lists_map, tails) == 40);

// New empty map with room for n keys; append order when append_order is not 0. Null when no memory.
int_lists_map* new_int_lists_map(uint32_t n, int32_t append_order);
// Stores value under key; 1, or 0 (map unchanged) when no memory or the map is full.
int32_t add_int_lists_map(int_lists_map* m, uint32_t key, int32_t value);
// Copies the key's values in chain order into out from index 0; returns their number,
// 0 for an unknown key.
uint32_t get_values_int_lists_map(int_array* out, uint32_t key, const int_lists_map* m);
// Writes the file form; 1, or 0 when a write failed.
int32_t write_int_lists_map(FILE* f, const int_lists_map* m);
// New map from the file form (each array twice the stored size); null ("Incorrect file
// type") when the stream cannot hold the stored counts or a stored cell points outside.
int_lists_map* read_int_lists_map(FILE* f);
// Frees the arrays and the record; nothing for null.
void free_int_lists_map(int_lists_map* m);
