// Copying a one-band byte automaton into at_lt12, state numbers kept. Each
// state's transitions are added together so that every state has one run.
#include "automata/at_lt12/at_lt12.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"

namespace {

// Transitions of state s, or UINT32_MAX when one has a label the format cannot hold.
uint64_t count_state(fsobject* f, fso_iter* it, uint32_t s, uint8_t marker, uint32_t* widest) {
  uint64_t n = 0;
  for (fso_iter* x = f->firstTransX(f, it, s); x; x = f->nextTransX(f, x)) {
    uint32_t label = f->labelX(f, x, 0);
    if (label == 0 || label >= 256 || label == marker) return UINT32_MAX;
    n++;
  }
  uint32_t v = f->stateType ? f->stateType(f, s) : 0;
  if (v > *widest) *widest = v;
  return n;
}

}  // namespace

at_lt12* convert_fso_at_lt12(fsobject* f) {
  if (!f || !f->spaceDim || f->spaceDim(f) != 1 || !f->getTransX || !f->firstTransX) return nullptr;
  uint32_t n = f->nb_states;
  if (n > AT_LT12_LIMIT) return nullptr;
  fso_iter* it = f->getTransX(f);
  if (!it) return nullptr;
  // Entry 0 is unused; each state with transitions takes them and a marker.
  uint64_t entries = 1, valued = 0;
  uint32_t widest = 0;
  bool fits = true;
  for (uint32_t s = 0; s < n && fits; s++) {
    uint32_t before = widest;
    uint64_t k = count_state(f, it, s, 0, &widest);
    if (k == UINT32_MAX) fits = false;
    else if (k) entries += k + 1;
    if (widest != before || (f->stateType && f->stateType(f, s))) valued++;
  }
  uint32_t kind = widest <= 255 ? AT_LT12_BYTES : AT_LT12_INTS;
  if (entries > AT_LT12_LIMIT || (kind == AT_LT12_INTS && valued >= AT_LT12_LIMIT)) fits = false;
  at_lt12* a = fits ? init_at_lt12(kind) : nullptr;
  bool ok = a != nullptr;
  for (uint32_t s = 0; ok && s < n; s++) ok = add_state_at_lt12(a) != 0;
  for (uint32_t s = 0; ok && s < n; s++) {
    for (fso_iter* x = f->firstTransX(f, it, s); ok && x; x = f->nextTransX(f, x))
      ok = add_trans_at_lt12(a, s, f->labelX(f, x, 0), f->arrStateX(f, x)) != 0;
    uint32_t v = f->stateType ? f->stateType(f, s) : 0;
    if (ok && v) {
      if (kind == AT_LT12_BYTES) a->state_bytes[s] = (uint8_t)v;
      else ok = set_int_value_at_lt12(a, s, (int32_t)v) != 0;
    }
  }
  f->freeTransX(f, it);
  if (!ok) {
    if (a) release_at_lt12(a, 0);
    return nullptr;
  }
  fso_props* from = f->props ? f->props(f) : nullptr;
  if (from) {
    a->props->deterministic = from->deterministic;
    a->props->acyclic = from->acyclic;
    if (from->dimension && from->defaults && a->props->defaults) a->props->defaults[0] = from->defaults[0];
    if (from->dimension && from->epsilon && a->props->epsilon) a->props->epsilon[0] = from->epsilon[0];
  }
  return a;
}
