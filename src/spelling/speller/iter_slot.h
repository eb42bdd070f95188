// iter_slot: room on the caller's frame for one transition iterator, so that a
// walk run once per word or per search takes nothing from the memory layer.
// An iterator is sizeTransX plain bytes that firstTransX positions, so zeroed
// caller-held bytes of that size serve as well as a new one.
#pragma once
#include <stdint.h>
#include <string.h>

#include "automata/fsobject/fsobject.h"

struct iter_slot {
  alignas(16) uint8_t bytes[64];
};

// An iterator on fso held in slot when fso's iterators fit in it, else a new
// one from getTransX; null when that cannot be had.
inline fso_iter* take_iter_slot(fsobject* fso, iter_slot* slot) {
  uint32_t n = fso->sizeTransX(fso);
  if (n <= sizeof slot->bytes) {
    memset(slot->bytes, 0, sizeof slot->bytes);
    return (fso_iter*)slot->bytes;
  }
  return fso->getTransX(fso);
}

// Gives back what take_iter_slot answered (nothing for null or the slot's own).
inline void give_iter_slot(fsobject* fso, iter_slot* slot, fso_iter* it) {
  if (it && (uint8_t*)it != slot->bytes) fso->freeTransX(fso, it);
}
