// fso_set: an FSO with a value and a list of numbers (the taggers' grammar words).
//
// Stream: u32 2389343, u32 version 1, u32 value, u32 count, count u32 values
// (one block), then the FSO stream of the set's FSO (no container header).
// Release rule: below a count of 2 everything is freed whatever the key;
// otherwise the count drops for the set's own key only. A set rebuilt over a
// mapped image carries owner key -1 and points into the image.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct fsobject;
struct plmr;

struct fso_set {
  uint32_t refcount;
  int32_t owner;
  uint32_t value;
  uint32_t count;
  uint32_t* values;  // count entries
  fsobject* fso;
};
static_assert(sizeof(fso_set) == 32);
static_assert(offsetof(fso_set, value) == 8);
static_assert(offsetof(fso_set, count) == 12);
static_assert(offsetof(fso_set, values) == 16);
static_assert(offsetof(fso_set, fso) == 24);

constexpr uint32_t FSO_SET_TAG = 2389343;
constexpr uint32_t FSO_SET_VERSION = 1;

// A new set; null after the located "Unknown version.\n" report, when the stored
// count is more than the stream holds, or when the FSO cannot be read.
fso_set* read_fso_set(FILE* stream);
// Writes the stream form.
void write_fso_set(FILE* stream, fso_set* set);
// Reference-counted release; the FSO gets its releaseFSO with owner key 0.
void free_fso_set(fso_set* set, int32_t owner);
// A copy (from region, else the heap) of a set lying in a mapped image, owner key -1,
// its values pointer and FSO relocated; null when the FSO cannot be rebuilt.
fso_set* offset_pointers_fso_set_with_plmr(fso_set* set, uint64_t delta, int32_t direction, plmr* region);
// The same for a mapping the caller did not write: the record and its values
// must lie in range ("Incorrect file type" otherwise), the FSO is rebuilt by
// offset_pointers_in_range_fsobject.
fso_set* offset_pointers_in_range_fso_set(const fso_set* image, image_move move, plmr* region, image_range range);
