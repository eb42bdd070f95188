// Builds small byte automata for tests and benchmarks: each word becomes a
// path from state 0 (a trie), its last state carrying the word's value.
#pragma once
#include <stdint.h>

#include <string>

#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"

// Adds word with value to a (state 0 and the states of the path created as needed).
inline void add_word_at_l13(at_l13* a, const std::string& word, uint32_t value) {
  if (a->nb_states == 0) add_state_atl13(a);
  uint32_t s = 0;
  for (unsigned char c : word) {
    uint32_t next = UINT32_MAX;
    for (at_l13_trans* t = a->states[s].first; t; t = t->next)
      if (label_of_trans_at_l13(t->word) == c) next = arr_state_of_trans_at_l13(t->word);
    if (next == UINT32_MAX) {
      next = add_state_atl13(a) - 1;
      add_trans_at_l13(a, s, c, next);
    }
    s = next;
  }
  a->states[s].value = value;
}
