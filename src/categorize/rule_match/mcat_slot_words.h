// The occurrence store's per-slot term words, shared by the store, which writes them,
// and the evaluation, which reads a slot's terms from them without a call.
//
// Per slot, four words of scratch in eval_floats (raw bits, never read as floats): the
// lowest and highest rule term stored under the slot and a 64-bit mask with bit t % 64
// set for each term t stored. While the terms stored span fewer than 64 ids, the mask
// tells exactly which are there, and the evaluation needs not walk the slot's records.
//
// The slots' words follow four words of the store's own: the first holds how many slots
// every per-slot array of the store has room for (see mcat_occurrences.cpp), so that
// opening a slot needs one bound instead of one per array.
#pragma once
#include <stdint.h>
#include <string.h>

#include "base/array/float_array.h"
#include "categorize/rule_match/mcat_occurrences.h"

constexpr uint32_t MCAT_SLOT_WORDS = 4;

// Words of the store before the first slot's.
constexpr uint32_t MCAT_SLOT_WORDS_HEAD = 4;

inline uint32_t* mcat_slot_words(const mcat_occurrences* s, uint32_t slot) {
  return (uint32_t*)s->eval_floats->items + MCAT_SLOT_WORDS_HEAD + (uint64_t)slot * MCAT_SLOT_WORDS;
}

// The rule terms lo .. lo + 63 stored under slot, as bits (bit i for term lo + i) into
// mask, read from the slot's words; false (mask untouched) when the words cannot tell:
// slot is no candidate of this document or its terms span 64 ids or more.
inline bool quick_terms_mask_mcat_occurrences(const mcat_occurrences* s, uint32_t slot, uint32_t lo,
                                              uint64_t* mask) {
  if (slot >= s->candidate_count) return false;
  const uint32_t* w = mcat_slot_words(s, slot);
  if (w[0] < lo || w[1] - lo >= 64) return false;
  // Every term stored lies in lo .. lo + 63: bit t % 64 stands for t alone. A slot
  // whose records could not be stored has no bit set.
  uint64_t bits;
  memcpy(&bits, w + 2, 8);
  uint32_t r = lo & 63;
  *mask = r ? (bits >> r) | (bits << (64 - r)) : bits;
  return true;
}
