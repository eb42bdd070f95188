// static_int_lists: a read-only table of lists of 32-bit values packed into one
// value array. Value j of list i is values[offsets[i] + j] for j < lengths[i].
//
// Made either from an int_array_2d (new_static_int_lists: each list keeps its
// 100000001 end marker in the values) or incrementally (new_builder_, add_list_,
// finish_: no markers). While building, the four builder members are in use
// and the three plain arrays are null.
//
// File form: u32 tag 9238746, u32 version 1, u32 list count n, u32 value count m,
// n lengths, n offsets, m values.
// Image: this 80-byte record, then lengths, offsets and values (each present one
// at the next multiple of 8), then the image of each present builder int_array.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct int_array;
struct array_2d;
struct plmr;

constexpr uint32_t STATIC_INT_LISTS_TYPE = 9238746;
constexpr uint32_t STATIC_INT_LISTS_VERSION = 1;

struct static_int_lists {
  uint32_t refcount;
  uint32_t owner;           // -1 for a table rebuilt over an image
  uint32_t list_count;
  uint32_t from_region;     // image padding; 1 in a rebuilt table whose records are in a region
  uint32_t* lengths;        // list_count entries
  uint32_t* offsets;        // list_count entries
  uint32_t value_count;
  uint32_t pad0;
  uint32_t* values;         // value_count entries
  int_array* build_lengths; // building state only
  uint32_t running_total;   // values added while building
  uint32_t pad1;
  int_array* build_offsets; // building state only
  int_array* build_values;  // building state only
};
static_assert(sizeof(static_int_lists) == 80);
static_assert(offsetof(static_int_lists, list_count) == 8);
static_assert(offsetof(static_int_lists, lengths) == 16);
static_assert(offsetof(static_int_lists, offsets) == 24);
static_assert(offsetof(static_int_lists, value_count) == 32);
static_assert(offsetof(static_int_lists, values) == 40);
static_assert(offsetof(static_int_lists, build_lengths) == 48);
static_assert(offsetof(static_int_lists, running_total) == 56);
static_assert(offsetof(static_int_lists, build_offsets) == 64);
static_assert(offsetof(static_int_lists, build_values) == 72);

// New table of rows 0 to row_count - 1 of rows: each row is copied up to and including
// its first 100000001; a missing row, or one that ends without the marker, ends where
// its entries end and still gets a marker. Null when no memory.
static_int_lists* new_static_int_lists(const array_2d* rows, uint32_t row_count);
// New table in building state with room for n lists; null when no memory.
static_int_lists* new_builder_static_int_lists(uint32_t n);
// Appends one list of count values; 1, or 0 (table unchanged) when no memory or the
// table is not building.
int32_t add_list_static_int_lists(static_int_lists* t, const uint32_t* values, uint32_t count);
// Turns a table in building state into a plain table; 1, or 0 when no memory.
int32_t finish_static_int_lists(static_int_lists* t);
// Value j of list i; 100000000 when either index is out of range.
uint32_t get_static_int_lists(const static_int_lists* t, uint32_t i, uint32_t j);
// Length of list i; 0 when i is not below the list count.
uint32_t get_length_static_int_lists(const static_int_lists* t, uint32_t i);
// Nothing for another owner; at a count below 2 frees the table, else lowers the count.
// A rebuilt table (owner -1) frees only the records its rebuild took from the heap.
void free_static_int_lists(static_int_lists* t, int32_t owner);
// Writes the file form (a table in building state as if finished); returns the result
// of the last block write.
uint64_t write_static_int_lists(FILE* f, const static_int_lists* t);
// New table from the file form; null, without a report, for a wrong tag or version or
// a form whose counts or lists do not fit.
static_int_lists* read_static_int_lists(FILE* f);
// Bytes of the table's image.
uint64_t get_serialized_size_static_int_lists(const static_int_lists* t);
// Writes the image at dest (8-aligned); returns the bytes used.
uint64_t serialize_static_int_lists(void* dest, const static_int_lists* t);
// Rebuilds a table from an image moved by (magnitude, direction): record in region (else
// the heap), owner -1, arrays pointing into the image, builder arrays rebuilt.
static_int_lists* copy_static_int_lists_with_plmr(const void* image, uint64_t magnitude, int32_t direction,
                                                  plmr* region);
// The same, checking the record, each relocated array and every list against range;
// null ("Incorrect file type") when one falls outside.
static_int_lists* copy_static_int_lists_in_range(const void* image, image_move move, plmr* region,
                                                 image_range range);
