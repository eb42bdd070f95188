// fso_label_index: a read-only copy of the transitions of a one-band automaton
// kept in one of the editable list formats (at_l13, at_l44), for lookups by
// label that do not walk a list node by node. Each state's transitions lie
// side by side, ordered by label (equal labels in list order); a state with
// few of them is scanned, one with many searched by halves.
//
// The index answers as the automaton's own firstTransLetX and stateType do
// for as long as the automaton is not edited. It notes the object and its
// state and transition counts; a holder that may see the automaton replaced
// or grown checks fits_fso_label_index before a walk and otherwise walks the
// automaton itself.
#pragma once
#include <stdint.h>

struct fsobject;

struct fso_label_index {
  const fsobject* source;
  uint32_t nb_states;
  uint32_t nb_transitions;
  uint32_t* values;    // state type of each state
  uint32_t* first;     // nb_states + 1 offsets into labels and arrivals
  uint16_t* labels;
  uint32_t* arrivals;
};

// The index of fso; null when fso is not a one-band at_l13 or at_l44, has a
// label above 65535, or memory runs out.
fso_label_index* new_fso_label_index(fsobject* fso);
// Frees the index; nothing for null.
void free_fso_label_index(fso_label_index* x);

// True when x was made from fso and fso still has as many states and transitions.
bool fits_fso_label_index(const fso_label_index* x, const fsobject* fso);

// The arrival of state's first transition labelled label, or 100000000 when there is none.
inline uint32_t arrival_fso_label_index(const fso_label_index* x, uint32_t state, uint32_t label) {
  if (state >= x->nb_states || label > 0xFFFF) return 100000000u;
  const uint16_t* labels = x->labels;
  uint32_t at = x->first[state];
  const uint32_t end = x->first[state + 1];
  // Halve towards the first entry not below label, then scan.
  uint32_t n = end - at;
  while (n > 8) {
    const uint32_t half = n / 2;
    if (labels[at + half] < label) {
      at += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  for (; at < end && labels[at] <= label; at++)
    if (labels[at] == label) return x->arrivals[at];
  return 100000000u;
}

// The state type of state (0 past the last state).
inline uint32_t value_fso_label_index(const fso_label_index* x, uint32_t state) {
  return state < x->nb_states ? x->values[state] : 0;
}
