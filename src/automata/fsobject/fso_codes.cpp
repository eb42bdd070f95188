// Codes for the compact stored forms: state types and arrival offsets of any FSO.
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "bitcodes/code/code_o.h"
#include "bitcodes/code/hf_ascii.h"
#include "bitcodes/code/int_codes.h"

namespace {
// Integer code levels: with the alpha_n codes, and without.
constexpr uint32_t WITH_ALPHA_N = 2;
constexpr uint32_t WITHOUT_ALPHA_N = 0;
}  // namespace

code_o* build_hf_ascii_stype_fso(fsobject* fso) {
  uint32_t n = fso->nb_states;
  int32_t* types = (int32_t*)alloc_mem((uint64_t)(n ? n : 1) * 4);
  if (!types) return nullptr;
  bool bytes = true;
  for (uint32_t s = 0; s < n; s++) {
    types[s] = (int32_t)fso->stateType(fso, s);
    if ((uint32_t)types[s] >= 256) bytes = false;
  }
  code_o* code = nullptr;
  if (bytes) {
    int32_t frequencies[256] = {};
    for (uint32_t s = 0; s < n; s++) frequencies[types[s]]++;
    hf_ascii* h = build_hf_ascii(frequencies);
    if (h) code = new_code_o_hf_ascii(h);
  } else {
    code = build_best_code_o(types, n, WITH_ALPHA_N);
  }
  free_mem(types);
  return code;
}

code_o* build_arrival_code_fso(fsobject* fso) {
  uint32_t room = 16, n = 0;
  int32_t* offsets = (int32_t*)alloc_mem(room * 4);
  fso_iter* it = fso->getTransX(fso);
  if (!offsets || !it) {
    free_mem(offsets);
    if (it) fso->freeTransX(fso, it);
    return nullptr;
  }
  for (uint32_t s = 0; s < fso->nb_states; s++) {
    for (fso_iter* t = fso->firstTransX(fso, it, s); t; t = fso->nextTransX(fso, t)) {
      if (n == room) {
        int32_t* more = (int32_t*)realloc_mem(offsets, (uint64_t)room * 8);
        if (!more) break;
        offsets = more;
        room *= 2;
      }
      offsets[n++] = (int32_t)(fso->arrStateX(fso, t) - s);
    }
  }
  fso->freeTransX(fso, it);
  code_o* code = build_best_code_o(offsets, n, WITHOUT_ALPHA_N);
  free_mem(offsets);
  return code;
}
