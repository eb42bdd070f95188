// float_array: growable heap array of f32. Entries beyond the size read as
// 0.0; a store beyond the size grows to max(index + 1, 2 x size); a frozen
// array (may_grow 0) refuses every store. Freed with free_array.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct plmr;

// The common array header without the region: 24 bytes.
struct float_array {
  int32_t may_grow;
  float* items;
  uint32_t size;
};
static_assert(sizeof(float_array) == 24);
static_assert(offsetof(float_array, may_grow) == 0);
static_assert(offsetof(float_array, items) == 8);
static_assert(offsetof(float_array, size) == 16);

// A new growable array of n float entries, all 0 (n may be 0); free it with free_array.
// Null when no memory.
float_array* new_float_array(uint32_t n);
// A new float array holding a copy of a's entries (free it with free_array);
// null when no memory.
float_array* clone_float_array(const float_array* a);
// Entry index into *out (0.0 beyond the size); returns *out.
float get_float_array(const float_array* a, uint32_t index, float* out);
// The address of entry index (from 0) of array a, through which the caller may
// read or write it; valid until a grows or is freed. Null when index is not
// less than a's size. a must not be null.
float* get_ptr_float_array(float_array* a, uint32_t index);
// Stores value at index of array a, growing the array (to at least index + 1, new entries
// 0) when index is past its size. Returns the entry's address; null, with nothing stored,
// when the array is frozen (may not grow) or no memory is left.
float* set_float_array(float_array* a, uint32_t index, float value);
// Makes sure the float array a has at least n entries: when its size is smaller, grows it to
// exactly n, keeping the entries and making the new ones 0. Returns 1 (also when nothing was
// needed), or 0 when a is frozen (read-only) or memory runs out (a unchanged). a must not be
// null.
int32_t reserve_float_array(float_array* a, uint32_t n);
// Sets every entry of array a to 0.0; its size and memory stay. a must not be null.
void clear_float_array(float_array* a);
// Moves the float entries from index on by k places (k > 0 opens k zero entries
// at index, k < 0 drops -k entries there), growing to exactly size + k. 1, or 0
// when frozen or no memory.
int32_t shift_float_array(float_array* a, uint32_t index, int32_t k);

// Binary form: u32 size, then size f32 in one block (the bytes of an int_array of their bits).
uint32_t write_float_array(FILE* f, const float_array* a);
// New array from the binary form; null ("Incorrect file type") when the stream cannot hold it.
float_array* read_float_array(FILE* f);

// Image record: the 24-byte header, then the entries rounded up to 8 bytes.
uint64_t get_serialized_size_float_array(const float_array* a);
uint64_t serialize_float_array(void* dest, const float_array* a);
// New record (region or heap) with the items pointer relocated; the copy is frozen.
float_array* copy_float_array_with_plmr(const void* image, uint64_t magnitude, int32_t direction, plmr* region);
// The same, checking record and entries against range; null ("Incorrect file type") outside.
float_array* copy_float_array_in_range(const void* image, image_move move, plmr* region, image_range range);
