// Deleting the transitions of one state that a test picks, through the
// iterator protocol: leading ones with deleteFirstTransX, later ones with
// deleteTransX given the transition before them. Used by the epsilon removal
// and the pruning.
#pragma once
#include <stdint.h>
#include <string.h>

#include "automata/fsobject/fsobject.h"

// Deletes every transition of state for which doomed(current iterator) is
// true. previous and current are two iterators of fso of size bytes.
template <class Doomed>
void delete_trans_if_fso(fsobject* fso, uint32_t state, fso_iter* previous, fso_iter* current, uint32_t size,
                         Doomed doomed) {
  fso_iter* t;
  while ((t = fso->firstTransX(fso, previous, state)) != nullptr && doomed(t)) fso->deleteFirstTransX(fso, state);
  if (!t) return;
  memcpy(current, previous, size);
  t = fso->nextTransX(fso, current);
  while (t) {
    if (doomed(t)) {
      t = fso->deleteTransX(fso, state, previous, current);
    } else {
      memcpy(previous, current, size);
      t = fso->nextTransX(fso, current);
    }
  }
}
