// Pieces shared by the two compact letter transducers (tr_lt113, tr_lt114):
// the letter alphabets an FSO caches per band (attach0 for band 0, attach1
// for band 1) and the band-0 symbols of their props record.
#pragma once
#include <stdint.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"

namespace letter_transducer {

constexpr uint32_t EPSILON_LETTER = '0';

inline void** cache_of(fsobject* fso, uint32_t band) { return band == 0 ? &fso->attach0 : &fso->attach1; }

// Bands 0 and 1: a letter alphabet made on first use and kept with a reference; else none.
inline alph_o* get_alph(fsobject* fso, uint32_t band) {
  if (band > 1) return nullptr;
  void** cache = cache_of(fso, band);
  if (!*cache) {
    alph_o* a = new_alph_o_ascii(EPSILON_LETTER);
    if (a && a->owner == 0) add_ref_alph_o(a);
    *cache = a;
  }
  return (alph_o*)*cache;
}

// Band 0 replaces the band-0 cache, any other band the band-1 cache.
inline void set_alph(fsobject* fso, uint32_t band, alph_o* a) {
  void** cache = cache_of(fso, band == 0 ? 0 : 1);
  alph_o* old = (alph_o*)*cache;
  if (old == a) return;
  if (a && a->owner == 0) add_ref_alph_o(a);
  *cache = a;
  release_alph_o(old, 0);
}

// Releases both cached alphabets under owner.
inline void release_alphs(fsobject* fso, int32_t owner) {
  release_alph_o((alph_o*)fso->attach0, owner);
  release_alph_o((alph_o*)fso->attach1, owner);
  fso->attach0 = fso->attach1 = nullptr;
}

inline uint32_t epsilon_of(const fso_props* p) { return p && p->epsilon ? p->epsilon[0] : 100000000; }
inline uint32_t default_of(const fso_props* p) { return p && p->defaults ? p->defaults[0] : 100000000; }

}  // namespace letter_transducer
