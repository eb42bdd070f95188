// tr_lt114: a read-only letter transducer over per-state arrays.
//
// States are numbered 0 to n - 1; each has a value and the index of its first
// pair. Pair i is bytes 2i (input) and 2i + 1 (output) with arrival
// arrivals[i]; a state's transitions run from its first pair up to the first
// pair whose input byte is 0.
//
// Stream form (u32 unless said): 2308039, 1 (version); the props record; n;
// the number of transitions; n values; n first pair indices; the pair-byte
// count and the bytes; m and m arrivals.
//
// Memory image: this 72-byte record, then at each next multiple of 8 the
// props image, the values, the first pair indices, the pair bytes and the
// arrivals.
//
// Release: nothing for another owner key; at a count of at most 1 the record
// goes, else the count drops.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct fso_props;
struct fsobject;
struct plmr;

constexpr uint32_t TR_LT114_TAG = 2308039;
constexpr uint32_t TR_LT114_VERSION = 1;

struct tr_lt114 {
  uint32_t refcount;
  int32_t owner;  // -1 when rebuilt over an image
  fso_props* props;  // owned, two bands
  uint32_t nb_states;
  uint32_t nb_transitions;
  uint32_t* values;  // n
  uint32_t* first;   // n first pair indices
  uint32_t pair_bytes;
  uint32_t in_region;  // 1 in a rebuild made in a region (which owns the record)
  uint8_t* pairs;  // pair_bytes bytes
  uint32_t nb_arrivals;
  uint32_t pad;
  uint32_t* arrivals;  // nb_arrivals
};
static_assert(sizeof(tr_lt114) == 72);
static_assert(offsetof(tr_lt114, props) == 8);
static_assert(offsetof(tr_lt114, nb_states) == 16);
static_assert(offsetof(tr_lt114, nb_transitions) == 20);
static_assert(offsetof(tr_lt114, values) == 24);
static_assert(offsetof(tr_lt114, first) == 32);
static_assert(offsetof(tr_lt114, pair_bytes) == 40);
static_assert(offsetof(tr_lt114, pairs) == 48);
static_assert(offsetof(tr_lt114, nb_arrivals) == 56);
static_assert(offsetof(tr_lt114, arrivals) == 64);

void write_tr_lt114(FILE* stream, const tr_lt114* t);
// A new record (count 0); null after "Incorrect object type (%u)\n" or "Unknown
// version (%u)\n", or after "Incorrect object type (%u)\n" (the first word) for a
// body whose counts pass the stream, whose lists run past the pairs or whose
// arrivals are not states.
tr_lt114* read_tr_lt114(FILE* stream);
void release_tr_lt114(tr_lt114* t, int32_t owner);

uint64_t image_size_tr_lt114(const tr_lt114* t);
uint64_t serialize_tr_lt114(void* block, const tr_lt114* t);
// A usable record (from region, else the heap) over an image: owner -1, props
// rebuilt, arrays left in the image; null after "Incorrect object type (%u)\n"
// when a block is not where the record's counts put it or the tables do not
// hold together (checked against range when given).
tr_lt114* offset_pointers_tr_lt114_with_plmr(void* image, uint64_t delta, int32_t direction, plmr* region);
tr_lt114* offset_pointers_in_range_tr_lt114(void* image, image_move move, plmr* region, image_range range);

// ---- FSO binding (type code 2308039): iterators hold pair index + 1 (0 when
// exhausted); old-protocol handles are pair indices.

fsobject* fso_from_tr_lt114(tr_lt114* t);
fsobject* blank_fso_tr_lt114(void);
fsobject* fso_from_image_tr_lt114(fsobject* image, uint64_t delta, int32_t direction, plmr* region);
fsobject* fso_from_image_in_range_tr_lt114(fsobject* image, image_move move, plmr* region, image_range range);
