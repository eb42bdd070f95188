// Pieces the term hashes share when they rebuild a record over a flat image:
// moving a recorded pointer and checking what it covers against the mapping,
// copying a record into a region or the heap, and rebuilding a bit vector.
#pragma once
#include <stdint.h>

#include "base/stream/stream.h"

struct plmr;
struct bit_vector;

namespace term_image {

// One rebuild's move, checked range and destination region; ok drops to false
// at the first pointer that falls outside the range or off its alignment.
struct mover {
  image_move move;
  image_range range;
  plmr* region;
  bool ok;
};

// Recorded pointer p moved; null for null. With a checked range the n bytes
// it covers must lie inside and start on align, else ok becomes false.
void* moved(mover& m, const void* p, uint64_t n, uint64_t align);
// A copy of n bytes of src from the region (or the heap without one); null when no memory.
void* copy_record(plmr* region, const void* src, uint64_t n);
// Frees a record a rebuild copied, unless it came from a region.
void free_copied_record(void* record, bool in_region);
// A bit vector record copied over the image's (its buffer left in place);
// null (ok false) when the record or its buffer lies outside the range.
bit_vector* rebuild_bit_vector(mover& m, const bit_vector* recorded);

}  // namespace term_image
