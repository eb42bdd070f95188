// uni_punc_mapping: one 32-bit value and a table indexed by 16-bit code point,
// stored with categorizers. The engine creates, loads, stores, copies and
// releases it; nothing here interprets the value or the table.
//
// Stored body: u32 5136678, u32 value, the table (u32 count, then the entries;
// at most 70000, a table cut short by the stream keeps zeros). A file is a
// two-word header whose second word is 5136678, then the body.
//
// One holder: a release naming the stored owner frees the mapping at once; any
// other owner does nothing. A copy rebuilt over a memory image has owner -1.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct int_array;
struct plmr;

constexpr uint32_t UNI_PUNC_MAPPING_TAG = 5136678;

struct uni_punc_mapping {
  uint32_t owner;
  uint32_t value;
  int_array* table;
};
static_assert(sizeof(uni_punc_mapping) == 16);
static_assert(offsetof(uni_punc_mapping, owner) == 0);
static_assert(offsetof(uni_punc_mapping, value) == 4);
static_assert(offsetof(uni_punc_mapping, table) == 8);

// Value 0, owner 0, a table of 70000 zero entries.
uni_punc_mapping* new_uni_punc_mapping(void);
// Opens and reads a mapping file; null after "Unable to open %s.",
// "Incorrect file type in %s." or "Incorrect file type.".
uni_punc_mapping* load_unicode_db(const char* path);
// Reads a body; null after "Incorrect file type." (wrong tag, table too long).
uni_punc_mapping* read_uni_punc_mapping(FILE* stream);
// Writes the body.
void write_uni_punc_mapping(FILE* stream, uni_punc_mapping* m);
// Frees the table and the record when owner is the stored one; else nothing.
void release_uni_punc_mapping(uni_punc_mapping* m, uint32_t owner);
// The code point the mapping gives point, 0 when it gives none (a point beyond
// the table included, and for a null mapping).
uint32_t lookup_uni_punc_mapping(const uni_punc_mapping* m, uint32_t point);
// Rebuilds a mapping from its image (table pointer moved by delta in direction)
// into region (or the heap), owner -1.
uni_punc_mapping* clone_uni_punc_mapping(uni_punc_mapping* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking the record and the table against the mapped range; null
// ("Incorrect file type") when one falls outside.
uni_punc_mapping* clone_uni_punc_mapping_in_range(uni_punc_mapping* image, image_move move, plmr* region,
                                                  image_range range);
