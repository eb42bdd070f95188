// Helpers of the letter transducer tests: tr_lt113 and tr_lt114 fixtures
// written from an at_l13, every transition writing its input byte.
#pragma once
#include <stdint.h>
#include <string.h>

#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_lt113/tr_lt113.h"
#include "automata/tr_lt114/tr_lt114.h"
#include "memory/mem/mem.h"

namespace letter_test {

// A tr_lt113 of a's states (terminal for a nonzero value), states laid out in
// order from position 0.
inline tr_lt113* tr_lt113_of(at_l13* a) {
  std::vector<uint32_t> at(a->nb_states);
  uint32_t size = 0;
  for (uint32_t s = 0; s < a->nb_states; s++) {
    at[s] = size;
    size += (a->states[s].value ? 1 : 0) + 1;
    for (at_l13_trans* t = a->states[s].first; t; t = t->next) size += TR_LT113_TRANSITION;
  }
  tr_lt113* r = new_tr_lt113(size);
  uint8_t* b = r->bytes;
  for (uint32_t s = 0; s < a->nb_states; s++) {
    if (a->states[s].value) *b++ = IS_TERMINAL_TR_LT113;
    for (at_l13_trans* t = a->states[s].first; t; t = t->next) {
      uint32_t to = at[arr_state_of_trans_at_l13(t->word)];
      b[0] = b[1] = (uint8_t)label_of_trans_at_l13(t->word);
      b[2] = (uint8_t)to;
      b[3] = (uint8_t)(to >> 8);
      b[4] = (uint8_t)(to >> 16);
      b += TR_LT113_TRANSITION;
      r->nb_transitions++;
    }
    *b++ = END_TRANSI_TR_LT113;
  }
  r->nb_states = a->nb_states;
  return r;
}

// A tr_lt114 of a's states with a's values; each list ends with a (0, 0) pair.
inline tr_lt114* tr_lt114_of(at_l13* a) {
  std::vector<uint8_t> pairs;
  std::vector<uint32_t> arrivals, values, first;
  for (uint32_t s = 0; s < a->nb_states; s++) {
    values.push_back(a->states[s].value);
    first.push_back((uint32_t)arrivals.size());
    for (at_l13_trans* t = a->states[s].first; t; t = t->next) {
      pairs.push_back((uint8_t)label_of_trans_at_l13(t->word));
      pairs.push_back((uint8_t)label_of_trans_at_l13(t->word));
      arrivals.push_back(arr_state_of_trans_at_l13(t->word));
    }
    pairs.push_back(0);
    pairs.push_back(0);
    arrivals.push_back(0);
  }
  tr_lt114* r = (tr_lt114*)alloc_zeroed_mem(sizeof(tr_lt114));
  r->props = new_props_fso(2);
  r->nb_states = a->nb_states;
  r->nb_transitions = a->nb_transitions;
  auto copy = [](const auto& v) {
    void* p = alloc_mem(v.size() * sizeof(v[0]) + 1);
    if (!v.empty()) memcpy(p, v.data(), v.size() * sizeof(v[0]));
    return p;
  };
  r->values = (uint32_t*)copy(values);
  r->first = (uint32_t*)copy(first);
  r->pairs = (uint8_t*)copy(pairs);
  r->pair_bytes = (uint32_t)pairs.size();
  r->arrivals = (uint32_t*)copy(arrivals);
  r->nb_arrivals = (uint32_t)arrivals.size();
  return r;
}

}  // namespace letter_test
