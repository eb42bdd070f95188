#include "qbfs/fsobject/fso_determinize.h"
#include "qbfs/fsobject/fso_minimize.h"
#include "qbfs/fsobject/fso_union.h"
#include "qbfs/fsobject/fsobject.h"
#include "qbltk/fpat/fpat.h"
#include "qbltk/fpat/fpat_build.h"
#include "qbltk/fpat/fpat_strings.h"
#include "qbmemd/mem/mem.h"
#include "qbtkzo/case/case_semantic.h"
#include "qbuni/u_tokenizer_o/tokenizer_o.h"

namespace {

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

// Deterministic, minimal automaton of what a or b accepts; null when they cannot be united.
fsobject* united(fsobject* a, fsobject* b) {
  if (!a || !b) return nullptr;
  fsobject* u = union_fso(a, b);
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
    // The reverse automata, values and all, from fresh loads (uniting changes its operands).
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
