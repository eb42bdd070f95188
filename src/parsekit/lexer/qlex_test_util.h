// Lexers the qlex and qy tests build by code.
#pragma once
#include <stdint.h>

#include "automata/at_l13/at_l13.h"
#include "parsekit/lexer/qlex.h"
#include "parsekit/lexer/qlex_builder.h"

namespace qlex_test {

// Adds [0-9]+ to lexer state s by at_l13 edits, accepting as a NUM token that
// stays in s.
inline void add_number_rule(qlex_builder* b, uint32_t s) {
  at_l13* a = state_automaton_qlex_builder(b, s);
  uint32_t action = add_action_qlex_builder(b, s, set_token_type_qlex_builder(b, "NUM", 3), nullptr);
  uint32_t digits = add_state_atl13(a) - 1;
  for (char c = '0'; c <= '9'; c++) {
    add_trans_at_l13(a, 0, (uint8_t)c, digits);
    add_trans_at_l13(a, digits, (uint8_t)c, digits);
  }
  a->states[digits].value = action;
}

// One lexer state: NUM, "+" as PLUS, "*" as TIMES, blanks ignored; the
// caller holds one reference.
inline qlex* arithmetic_lexer() {
  qlex_builder* b = new_qlex_builder();
  set_token_type_qlex_builder(b, "__ignore", 0);
  set_state_qlex_builder(b, 0, 0);
  add_number_rule(b, 0);
  add_text_rule_qlex_builder(b, 0, "+", 0, "PLUS", nullptr);
  add_text_rule_qlex_builder(b, 0, "*", 0, "TIMES", nullptr);
  uint8_t work[256];
  add_charset_rule_qlex_builder(b, 0, "[ ]", 0, "__ignore", work);
  qlex* x = finish_qlex_builder(b);
  free_qlex_builder(b, 0);
  if (x) x->refcount++;
  return x;
}

}  // namespace qlex_test
