// Slots of the lazy objects that are answered by their output.
#include "automata/fso_lazy/fso_lazy_output.h"

#include "automata/fso_props/fso_props.h"

namespace {

// Forwards reading calls on a lazy object to the editable output that holds what has been computed
// so far. fill_output_slots_lazy installs the forwarding functions and leaves other slots, such as
// firstTransX and stateType, as they are. Nothing here computes a state, so a state has to be
// expanded before its transitions are asked for. The output is looked up again at each call
// through fso->inner, which must start with a lazy_head.
uint32_t lz_sizeTransX(fsobject* fso) {
  fsobject* out = lazy_output(fso);
  return out->sizeTransX(out);
}
fso_iter* lz_getTransX(fsobject* fso) {
  fsobject* out = lazy_output(fso);
  return out->getTransX(out);
}
fso_iter* lz_nextTransX(fsobject* fso, fso_iter* it) {
  fsobject* out = lazy_output(fso);
  return out->nextTransX(out, it);
}
fso_iter* lz_nextTransLetX(fsobject* fso, fso_iter* it, uint32_t label, uint32_t band) {
  fsobject* out = lazy_output(fso);
  if (out->nextTransLetX) return out->nextTransLetX(out, it, label, band);
  // The scan starts behind the given transition, so repeated calls move on instead of returning
  // the same match again.
  for (fso_iter* t = out->nextTransX(out, it); t; t = out->nextTransX(out, t))
    if (out->labelX(out, t, band) == label) return t;
  return nullptr;
}
uint32_t lz_labelsX(fsobject* fso, uint32_t* labels, fso_iter* it) {
  fsobject* out = lazy_output(fso);
  return out->labelsX(out, labels, it);
}
uint32_t lz_labelX(fsobject* fso, fso_iter* it, uint32_t band) {
  fsobject* out = lazy_output(fso);
  return out->labelX(out, it, band);
}
uint32_t lz_arrStateX(fsobject* fso, fso_iter* it) {
  fsobject* out = lazy_output(fso);
  return out->arrStateX(out, it);
}
alph_o* lz_getAlph(fsobject* fso, uint32_t band) {
  fsobject* out = lazy_output(fso);
  return out->getAlph(out, band);
}
fso_props* lz_props(fsobject* fso) {
  fsobject* out = lazy_output(fso);
  return out->props(out);
}

}  // namespace

fso_iter* first_trans_let_lazy(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band) {
  fsobject* out = lazy_output(fso);
  if (out->firstTransLetX) return out->firstTransLetX(out, it, state, label, band);
  fso_iter* t = out->firstTransX(out, it, state);
  // The first transition is tested here because the search below begins after it; a null t means
  // there is nothing to search.
  if (!t || out->labelX(out, t, band) == label) return t;
  return lz_nextTransLetX(fso, t, label, band);
}

void fill_output_slots_lazy(fsobject* fso) {
  fso->sizeTransX = lz_sizeTransX;
  fso->getTransX = lz_getTransX;
  fso->nextTransX = lz_nextTransX;
  fso->nextTransLetX = lz_nextTransLetX;
  fso->labelsX = lz_labelsX;
  fso->labelX = lz_labelX;
  fso->arrStateX = lz_arrStateX;
  fso->getAlph = lz_getAlph;
  fso->props = lz_props;
}

void release_lazy(fsobject* fso, int32_t owner, void (*free_inner)(void* inner), void (*free_record)(fsobject* fso)) {
  if (fso->refcount >= 2) {
    if (owner == fso->owner) fso->refcount--;
    return;
  }
  // Other records may still share the inner record: with a head count of 2 and the matching owner,
  // the head drops to 1 and only fso itself is freed.
  lazy_head* head = (lazy_head*)fso->inner;
  if (head) {
    if (head->refcount >= 2) {
      if (owner == head->owner) head->refcount--;
    } else {
      free_inner(head);
    }
  }
  free_record(fso);
}

uint8_t both_deterministic(fsobject* a, fsobject* b) {
  return a->props(a)->deterministic == FSO_YES && b->props(b)->deterministic == FSO_YES ? FSO_YES : FSO_UNKNOWN;
}

void set_product_flags_lazy(fso_props* p, fsobject* a, fsobject* b) {
  p->deterministic = both_deterministic(a, b);
  // Only band 0 is written; the other bands keep what they had.
  if (p->dimension && p->subsequential)
    p->subsequential[0] = p->dimension == 1 ? p->deterministic : (uint8_t)FSO_UNKNOWN;
}
