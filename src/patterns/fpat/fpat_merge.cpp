#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_determinize.h"
#include "automata/fsobject/fso_minimize.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "patterns/fpat/fpat_strings.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"

namespace {

constexpr uint32_t NONE = 100000000;

inline void release(fsobject* f) {
  if (f) release_or_destroy_fso(f);
}

// One more holder of a shared object: a count of 0 already stands for its first one.
template <typename T>
T* hold(T* o) {
  if (o && o->owner == 0) o->ref_count = (o->ref_count ? o->ref_count : 1) + 1;
  return o;
}

uint32_t parts_of(fpat* d) { return d->nb_subdics ? d->nb_subdics : 1; }

// A container of a's parts followed by b's; a and b are released.
fpat* container_of(fpat* a, fpat* b) {
  fpat* c = new_fpat();
  uint32_t n = parts_of(a) + parts_of(b);
  fpat** subs = c ? (fpat**)alloc_zeroed_mem(sizeof(fpat*) * n) : nullptr;
  if (!subs) {
    free_mem(c);
    free_fpat(a, 0);
    free_fpat(b, 0);
    return nullptr;
  }
  uint32_t k = 0;
  fpat* both[2] = {a, b};
  for (fpat* d : both) {
    if (!d->nb_subdics) {
      subs[k++] = d;
      continue;
    }
    for (uint32_t i = 0; i < d->nb_subdics; i++) {
      hold(d->subdics[i]);
      subs[k++] = d->subdics[i];
    }
    free_fpat(d, 0);
  }
  c->subdics = subs;
  c->nb_subdics = n;
  return c;
}

// An editable byte automaton with the states reachable in f (renumbered
// breadth first), their transitions and state types: the stored forms are
// read-only and cannot take part in a union themselves.
fsobject* editable_copy(fsobject* f) {
  if (!f || !f->getTransX || !f->firstTransX || !f->labelX || !f->arrStateX || !f->stateType) return nullptr;
  uint32_t bound = state_bound_fpat(f);
  alph_o* ascii = new_alph_o_ascii(0);
  if (ascii) add_ref_alph_o(ascii);
  fsobject* out = ascii ? new_fso_from_alphs(1, &ascii, 1) : nullptr;
  if (ascii) release_alph_o(ascii, 0);
  int_array* map = out && bound ? new_int_array(bound) : nullptr;
  int_array* queue = map ? new_int_array(64) : nullptr;
  fso_iter* it = queue ? f->getTransX(f) : nullptr;
  bool ok = it != nullptr;
  for (uint32_t i = 0; ok && i < bound; i++) set_int_array(map, i, (int32_t)NONE);
  uint32_t head = 0, tail = 0;
  if (ok) {
    set_int_array(map, 0, (int32_t)(out->addState(out) - 1));
    set_int_array(queue, tail++, 0);
  }
  while (ok && head < tail) {
    uint32_t s = (uint32_t)get_int_array(queue, head++);
    uint32_t from = (uint32_t)get_int_array(map, s);
    out->setStateType(out, from, f->stateType(f, s));
    for (fso_iter* x = f->firstTransX(f, it, s); x; x = f->nextTransX(f, x)) {
      uint32_t label = f->labelX(f, x, 0);
      uint32_t t = f->arrStateX(f, x);
      if (t >= bound) continue;
      if ((uint32_t)get_int_array(map, t) == NONE) {
        set_int_array(map, t, (int32_t)(out->addState(out) - 1));
        set_int_array(queue, tail++, (int32_t)t);
      }
      out->addTrans(out, from, &label, (uint32_t)get_int_array(map, t));
    }
  }
  if (it) f->freeTransX(f, it);
  free_array(map);
  free_array(queue);
  if (!ok && out) {
    release(out);
    out = nullptr;
  }
  return out;
}

// Deterministic, minimal automaton of what a or b accepts; null when they cannot be united.
fsobject* united(fsobject* stored_a, fsobject* stored_b) {
  fsobject* a = editable_copy(stored_a);
  fsobject* b = a ? editable_copy(stored_b) : nullptr;
  fsobject* u = b ? union_fso(a, b) : nullptr;
  release(a);
  release(b);
  if (!u) return nullptr;
  fsobject* d = det_simple_fsobject_buff(nullptr, u, 0);
  release(u);
  if (d) gmnm_fso_buff(d, 0, nullptr, nullptr, nullptr);
  return d;
}

}  // namespace

fpat* merge_fpat(const char* first, const char* second, int32_t container) {
  fpat* a = first ? load_fpat(first) : nullptr;
  fpat* b = a && second ? load_fpat(second) : nullptr;
  if (!a || !b) {
    free_fpat(a, 0);
    return nullptr;
  }
  // Transducer dictionaries have no reverse automata to unite: they go side by side too.
  if (container || a->nb_subdics || b->nb_subdics || a->gram_fso || b->gram_fso ||
      a->transducer_mode != b->transducer_mode || a->transducer_mode)
    return container_of(a, b);
  fsobject* patterns = united(a->fso, b->fso);
  fpat* d = patterns ? new_from_fso_fpat(patterns) : nullptr;
  release(patterns);
  if (d) {
    // The reverse automata, with their values, from fresh loads.
    fpat* a2 = load_fpat(first);
    fpat* b2 = a2 ? load_fpat(second) : nullptr;
    fsobject* reverse = a2 && b2 ? united(a2->rev_fso, b2->rev_fso) : nullptr;
    if (reverse) {
      release(d->rev_fso);
      d->rev_fso = reverse;
    }
    free_fpat(a2, 0);
    free_fpat(b2, 0);
    convert_fsos_fpat(d);
    d->tokenizer = hold(a->tokenizer);
    d->case_semantic = hold(a->case_semantic);
  }
  free_fpat(a, 0);
  free_fpat(b, 0);
  return d;
}
