// The wamerican word list (value 1 + line mod 7) dealt into 64 tries that
// state 0 reaches by epsilon transitions (byte 1, which no word uses), and the
// same automaton for OpenFst with each value as an arc into one final state.
#pragma once
#include <fst/fstlib.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "automata/at_l13/at_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fsobject.h"

namespace word_tries {

constexpr const char* WORD_LIST = "/usr/share/dict/american-english";
constexpr uint32_t TRIES = 64;
constexpr uint32_t EPSILON = 1;  // a byte no word uses
constexpr int VALUE_LABEL = 1000;

// The state reached from s on c, made when missing.
inline uint32_t child(at_l13* a, uint32_t s, unsigned char c) {
  for (at_l13_trans* t = a->states[s].first; t; t = t->next)
    if (label_of_trans_at_l13(t->word) == c) return arr_state_of_trans_at_l13(t->word);
  uint32_t next = add_state_atl13(a) - 1;
  add_trans_at_l13(a, s, c, next);
  return next;
}

// Declares byte 1 the epsilon symbol of f.
inline void set_epsilon(fsobject* f) {
  fso_props* p = f->props(f);
  p->epsilon[0] = EPSILON;
  p->epsilon_trans = FSO_YES;
}

// The tries; words, when given, receives the words in list order.
inline at_l13* build(std::vector<std::string>* words = nullptr) {
  at_l13* a = init_at_l13(1000);
  add_state_atl13(a);
  for (uint32_t k = 0; k < TRIES; k++) add_trans_at_l13(a, 0, EPSILON, add_state_atl13(a) - 1);
  FILE* f = fopen(WORD_LIST, "rb");
  char line[512];
  uint32_t n = 0;
  while (f && fgets(line, sizeof line, f)) {
    size_t len = strcspn(line, "\r\n");
    if (!len) continue;
    uint32_t s = 1 + n % TRIES;
    for (size_t i = 0; i < len; i++) s = child(a, s, (unsigned char)line[i]);
    a->states[s].value = 1 + n % 7;
    if (words) words->emplace_back(line, len);
    n++;
  }
  if (f) fclose(f);
  return a;
}

// The same automaton for OpenFst: one more state, the final one.
inline void to_fst(const at_l13* a, fst::StdVectorFst& g) {
  for (uint32_t s = 0; s <= a->nb_states; s++) g.AddState();
  g.SetStart(0);
  uint32_t final_state = a->nb_states;
  g.SetFinal(final_state, fst::TropicalWeight::One());
  for (uint32_t s = 0; s < a->nb_states; s++) {
    for (at_l13_trans* t = a->states[s].first; t; t = t->next) {
      int label = label_of_trans_at_l13(t->word);
      if (label == (int)EPSILON) label = 0;
      g.AddArc(s, fst::StdArc(label, label, fst::TropicalWeight::One(), arr_state_of_trans_at_l13(t->word)));
    }
    if (uint32_t v = a->states[s].value)
      g.AddArc(s, fst::StdArc(VALUE_LABEL + v, VALUE_LABEL + v, fst::TropicalWeight::One(), final_state));
  }
}

}  // namespace word_tries
