// static_d_strings: a read-only table of texts packed into one byte array with
// an offset per text. Text i is the NUL-terminated text at bytes + offsets[i].
//
// File form: u32 tag 9234323, u32 version 1, u32 count n, n u32 offsets,
// u32 byte count m, m bytes (each text followed by its NUL).
// Image: this 40-byte record, then the offsets, then the bytes, each part at
// the next multiple of 8; pointers hold the addresses in the built image.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct d_strings;
struct plmr;
struct image_move;
struct image_range;

constexpr uint32_t STATIC_D_STRINGS_TYPE = 9234323;
constexpr uint32_t STATIC_D_STRINGS_VERSION = 1;
constexpr uint32_t STATIC_D_STRINGS_HEAP_RECORD = 1;

struct static_d_strings {
  uint32_t refcount;
  uint32_t owner;
  uint32_t count;       // texts
  uint32_t pad0;        // a rebuilt record taken from the heap holds STATIC_D_STRINGS_HEAP_RECORD
  uint32_t* offsets;    // count entries
  uint32_t byte_count;  // bytes used by the texts and their NULs
  uint32_t pad1;
  char* bytes;
};
static_assert(sizeof(static_d_strings) == 40);
static_assert(offsetof(static_d_strings, refcount) == 0);
static_assert(offsetof(static_d_strings, owner) == 4);
static_assert(offsetof(static_d_strings, count) == 8);
static_assert(offsetof(static_d_strings, offsets) == 16);
static_assert(offsetof(static_d_strings, byte_count) == 24);
static_assert(offsetof(static_d_strings, bytes) == 32);

// New table of the first n texts of list (a text the list lacks is stored empty);
// null when n is 0 or no memory.
static_d_strings* new_static_d_strings(uint32_t n, const d_strings* list);
// New table with no texts; null when no memory.
static_d_strings* new_empty_static_d_strings(void);
// Text index, or null when index is not below the count.
const char* get_static_d_strings(uint32_t index, const static_d_strings* t);
// Nothing for another owner; at a count below 2 frees the arrays and the record, else
// lowers the count.
void free_static_d_strings(static_d_strings* t, int32_t owner);
// Writes the file form; returns the result of the last block write.
uint64_t write_static_d_strings(FILE* f, const static_d_strings* t);
// New table from the file form. Null after "Incorrect file type (%u)\n" (tag read) for a
// wrong tag or a form whose counts, offsets or bytes do not fit, or after
// "Unknown version (%u)\n".
static_d_strings* read_static_d_strings(FILE* f);
// Bytes of the table's image.
uint64_t get_serialized_size_static_d_strings(const static_d_strings* t);
// Writes the image at dest (8-aligned, get_serialized_size bytes); returns the bytes used.
uint64_t serialize_static_d_strings(void* dest, const static_d_strings* t);
// Rebuilds a table from its image moved by (distance, direction): record in
// region (else the heap), owner -1, offsets and bytes left in the image.
static_d_strings* offset_pointers_static_d_strings_with_plmr(static_d_strings* image, uint64_t distance,
                                                             int32_t direction, plmr* region);
// The same, checking the record, both arrays and every offset against range
// (each text must end with a NUL inside the bytes); null after "Incorrect file
// type" when one falls outside.
static_d_strings* offset_pointers_in_range_static_d_strings(const static_d_strings* image, image_move move,
                                                           plmr* region, image_range range);
