// What the categorizer's sources share among themselves.
#pragma once
#include <stdint.h>

struct mcatobj;

namespace mcatobj_internal {
// Releases a copy rebuilt over an image (owner -1): its private region, if
// it made one; a copy in the caller's region goes with that region.
void free_rebuilt(mcatobj* m);
}  // namespace mcatobj_internal

// A score and the entry it belongs to (carried as a float), as the ranking sorts them.
struct mcatobj_score_pair {
  float score;
  float entry;
};
static_assert(sizeof(mcatobj_score_pair) == 8);
// Sorts n pairs by score, highest first, with the ranking's heap; heap holds n + 1 pairs.
void rank_score_pairs_mcatobj(mcatobj_score_pair* pairs, mcatobj_score_pair* heap, uint32_t n);
