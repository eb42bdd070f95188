// Small helpers shared by the generic operations over an fsobject: one walk
// over a state's transitions that serves objects with and without the
// iterator slots, and label and alphabet buffers that need no allocation for
// the usual band counts.
#pragma once
#include <stdint.h>
#include <string.h>

#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"

// Bands a label buffer holds without an allocation.
constexpr uint32_t FSO_LOCAL_BANDS = 16;

// A tuple buffer of n labels: local storage when n fits, else a block (null
// when no memory). Give it back with free_labels_fso.
inline uint32_t* labels_fso(uint32_t* local, uint32_t n) {
  return n <= FSO_LOCAL_BANDS ? local : (uint32_t*)alloc_mem((uint64_t)n * sizeof(uint32_t));
}
inline void free_labels_fso(uint32_t* labels, const uint32_t* local) {
  if (labels != local) free_mem(labels);
}

// The alphabets of fso's spaceDim bands: in local when they fit (FSO_LOCAL_BANDS
// entries), else in a block (null when no memory). Give it back with free_band_alphs_fso.
inline alph_o** band_alphs_fso(fsobject* fso, alph_o** local) {
  uint32_t dim = fso->spaceDim(fso);
  alph_o** alphs = dim <= FSO_LOCAL_BANDS ? local : (alph_o**)alloc_mem((uint64_t)dim * sizeof(alph_o*));
  for (uint32_t b = 0; alphs && b < dim; b++) alphs[b] = fso->getAlph(fso, b);
  return alphs;
}
inline void free_band_alphs_fso(alph_o** alphs, alph_o** local) {
  if (alphs != local) free_mem(alphs);
}

// Calls visit(labels, arrival) for every transition of state, in the object's
// order: through the iterator protocol when the object has firstTransX (it is
// then the caller's iterator), else through the handle slots, whose first use
// in the process issues the deprecation warning at file and line. labels holds
// spaceDim labels. Visit returns nothing. False, nothing visited, when the
// object walks by iterators and it is null (its allocation was refused): the
// caller's walk then fails rather than seeing a state without transitions.
template <typename Visit>
[[nodiscard]] bool each_trans_fso(fsobject* fso, fso_iter* it, uint32_t* labels, uint32_t state, const char* file,
                                  int32_t line, Visit visit) {
  if (fso->firstTransX) {
    if (!it) return false;
    for (fso_iter* t = fso->firstTransX(fso, it, state); t; t = fso->nextTransX(fso, t)) {
      fso->labelsX(fso, labels, t);
      visit(labels, fso->arrStateX(fso, t));
    }
    return true;
  }
  if (!fso->firstTrans || !fso->nextTrans || !fso->labels || !fso->arrState) return true;
  for (uint32_t h = FSO_firstTrans(fso, state, file, line); h; h = FSO_nextTrans(fso, h, file, line)) {
    fso->labels(fso, labels, h);
    visit(labels, fso->arrState(fso, h));
  }
  return true;
}

// Iterator bytes a walk keeps on its own frame: objects whose iterators fit
// are walked without an allocation.
constexpr uint32_t FSO_FRAME_ITER_BYTES = 64;
struct fso_frame_iter {
  alignas(8) uint8_t bytes[FSO_FRAME_ITER_BYTES];
};
// An iterator of fso: frame's bytes, zeroed, when they are enough, else one
// from getTransX (null when no memory). Give it back with free_frame_iter_fso.
inline fso_iter* frame_iter_fso(fsobject* fso, fso_frame_iter* frame) {
  uint32_t size = fso->sizeTransX(fso);
  if (size > FSO_FRAME_ITER_BYTES) return fso->getTransX(fso);
  memset(frame->bytes, 0, size);
  return (fso_iter*)frame->bytes;
}
inline void free_frame_iter_fso(fsobject* fso, fso_iter* it, fso_frame_iter* frame) {
  if (it && (void*)it != (void*)frame->bytes) fso->freeTransX(fso, it);
}

// An iterator of the object when it walks by iterators, else null (the handle
// walk needs none). Null also when no memory: walk_iter_ok_fso tells them apart.
inline fso_iter* walk_iter_fso(fsobject* fso) { return fso->firstTransX ? fso->getTransX(fso) : nullptr; }
inline bool walk_iter_ok_fso(fsobject* fso, const fso_iter* it) { return it || !fso->firstTransX; }
inline void free_walk_iter_fso(fsobject* fso, fso_iter* it) {
  if (it) fso->freeTransX(fso, it);
}
