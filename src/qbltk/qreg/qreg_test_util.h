// Walking compiled expressions in the qreg and repository tests.
#pragma once
#include <stdint.h>

#include <string>

#include "qbfs/at_l13/at_l13.h"
#include "qbfs/fsobject/fsobject.h"

namespace qreg_test {

// The state a deterministic at_l13 reaches from state 0 over bytes, or
// UINT32_MAX when a byte has no transition.
inline uint32_t walk(at_l13* a, const std::string& bytes) {
  uint32_t s = 0;
  if (!a->nb_states) return UINT32_MAX;
  for (unsigned char c : bytes) {
    uint32_t next = UINT32_MAX;
    for (at_l13_trans* t = first_trans_at_l13(a, s); t; t = t->next)
      if (label_of_trans_at_l13(t->word) == c) {
        next = arr_state_of_trans_at_l13(t->word);
        break;
      }
    if (next == UINT32_MAX) return next;
    s = next;
  }
  return s;
}

// True when the compiled expression accepts exactly bytes.
inline bool accepts(fsobject* fso, const std::string& bytes) {
  at_l13* a = (at_l13*)fso->inner;
  uint32_t s = walk(a, bytes);
  return s != UINT32_MAX && a->states[s].value != 0;
}

}  // namespace qreg_test
