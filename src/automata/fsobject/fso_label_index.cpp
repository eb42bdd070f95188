/*
 * Flattens a list automaton's transitions into parallel arrays, one run per state from first[s] up
 * to first[s + 1], so that a lookup can bisect a run. The build is a single pass over the states
 * with one iterator, and a failure at any step ends in a null result. The index owns its arrays
 * but keeps only the automaton's address, to compare later.
 */
#include "automata/fsobject/fso_label_index.h"

#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"

fso_label_index* new_fso_label_index(fsobject* fso) {
  if (!fso || (fso->fso_type_code != FSO_AT_L13 && fso->fso_type_code != FSO_AT_L44) || fso->spaceDim(fso) != 1)
    return nullptr;
  const uint32_t n = fso->nb_states, m = fso->nb_transitions;
  fso_label_index* x = (fso_label_index*)alloc_zeroed_mem(sizeof(fso_label_index));
  if (!x) return nullptr;
  x->source = fso;
  x->nb_states = n;
  x->nb_transitions = m;
  x->values = (uint32_t*)alloc_mem(4 * (uint64_t)(n ? n : 1));
  x->first = (uint32_t*)alloc_mem(4 * ((uint64_t)n + 1));
  x->labels = (uint16_t*)alloc_mem(2 * (uint64_t)(m ? m : 1));
  x->arrivals = (uint32_t*)alloc_mem(4 * (uint64_t)(m ? m : 1));
  fso_iter* it = fso->getTransX(fso);
  bool ok = x->values && x->first && x->labels && x->arrivals && it;
  uint32_t at = 0;
  for (uint32_t s = 0; ok && s < n; s++) {
    x->values[s] = fso->stateType ? fso->stateType(fso, s) : 0;
    x->first[s] = at;
    for (fso_iter* t = fso->firstTransX(fso, it, s); ok && t; t = fso->nextTransX(fso, t)) {
      const uint32_t label = fso->labelX(fso, t, 0);
      // Testing at against m before the store keeps a list longer than the recorded count from
      // running past the arrays.
      ok = at < m && label <= 0xFFFF;
      if (!ok) break;
      // Lists come in label order as a rule: insertion from the back keeps
      // the rare one that does not sorted, equal labels in list order.
      uint32_t k = at++;
      const uint32_t arrival = fso->arrStateX(fso, t);
      // With 5, 9 stored and another 5 arriving, 9 moves up and the strict comparison stops behind
      // the first 5, giving 5, 5, 9.
      for (; k > x->first[s] && x->labels[k - 1] > label; k--) {
        x->labels[k] = x->labels[k - 1];
        x->arrivals[k] = x->arrivals[k - 1];
      }
      x->labels[k] = (uint16_t)label;
      x->arrivals[k] = arrival;
    }
  }
  if (it) fso->freeTransX(fso, it);
  // Closes the last state's run, so that first[s + 1] can be read for every state.
  if (ok) x->first[n] = at;
  // A count that disagrees with the lists leaves the index unusable.
  if (!ok || at != m) {
    free_fso_label_index(x);
    return nullptr;
  }
  return x;
}

void free_fso_label_index(fso_label_index* x) {
  if (!x) return;
  free_mem(x->values);
  free_mem(x->first);
  free_mem(x->labels);
  free_mem(x->arrivals);
  free_mem(x);
}

bool fits_fso_label_index(const fso_label_index* x, const fsobject* fso) {
  return x && fso && x->source == fso && x->nb_states == fso->nb_states && x->nb_transitions == fso->nb_transitions;
}
