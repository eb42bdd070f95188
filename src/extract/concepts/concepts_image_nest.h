// The concept sets one image rebuild has met. Sets and categorizers lead to
// one another in an image (a rule set's concept link names a set, a set holds
// categorizers whose rule sets have concept links, and a relation categorizer's
// links name the very set that holds it), so every rebuild that can reach a set
// carries one of these from its outermost call: a set is rebuilt once, every
// later reference takes that copy (even while the copy's own members are still
// being rebuilt), and a chain of sets ends at a fixed count instead of the stack.
#pragma once
#include <stdint.h>

struct concepts;

// Distinct sets one image may hold; a genuine model holds one or two.
constexpr uint32_t CONCEPTS_IMAGE_NEST_SETS = 32;

struct concepts_image_nest {
  uint32_t count;
  const concepts* images[CONCEPTS_IMAGE_NEST_SETS];  // each set's record in the mapping
  concepts* copies[CONCEPTS_IMAGE_NEST_SETS];        // its copy
};

// The copy already made of the set whose record is at image; null when none.
inline concepts* find_concepts_image_nest(const concepts_image_nest* nest, const concepts* image) {
  for (uint32_t i = 0; nest && i < nest->count; i++)
    if (nest->images[i] == image) return nest->copies[i];
  return nullptr;
}

// Records copy as the set at image; false when the nest is full.
inline bool add_concepts_image_nest(concepts_image_nest* nest, const concepts* image, concepts* copy) {
  if (!nest || nest->count >= CONCEPTS_IMAGE_NEST_SETS) return false;
  nest->images[nest->count] = image;
  nest->copies[nest->count] = copy;
  nest->count++;
  return true;
}
