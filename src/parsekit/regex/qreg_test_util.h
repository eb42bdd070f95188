// Walking compiled expressions in the qreg and repository tests.
#pragma once
#include <stdint.h>

#include <random>
#include <string>

#include "automata/at_l13/at_l13.h"
#include "automata/fsobject/fsobject.h"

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

// Random expressions in the part of the syntax PCRE2 reads the same way
// (letters, digits, "_", blank, ".", \d \w \s \D \W, \xhh, sets and negated
// sets with ranges, (?:...), "|", *, +, ?, {m}, {m,}, {m,n} with n at most 3),
// and random subjects over a, b, c, 0, 9, _, blank, tab and bytes 0x80-0xFC.
struct generator {
  std::mt19937 rng{20261214};
  uint32_t pick(uint32_t n) { return rng() % n; }

  // Inside sets hexadecimal escapes take every hex digit that follows (PCRE2
  // two at most): one comes last.
  std::string set_body() {
    static const char* const items[] = {"a", "b", "c", "a-c", "0-9", "_", " ", "b-c"};
    std::string s;
    for (uint32_t i = 0, n = 1 + pick(3); i < n; i++) s += items[pick(8)];
    return pick(4) == 0 ? s + "\\x61" : s;
  }
  std::string atom() {
    static const char* const atoms[] = {"a", "b", "c", "0", "9", "_", " ", ".", "\\d", "\\w",
                                        "\\s", "\\D", "\\W", "\\x61", "\\x62"};
    switch (pick(5)) {
      case 0: return "[" + set_body() + "]";
      case 1: return "[^" + set_body() + "]";
      default: return atoms[pick(15)];
    }
  }
  std::string quantifier() {
    switch (pick(7)) {
      case 0: return "*";
      case 1: return "+";
      case 2: return "?";
      case 3: return "{" + std::to_string(pick(4)) + "}";
      case 4: return "{" + std::to_string(pick(3)) + ",}";
      default: {
        uint32_t m = pick(4), n = m + pick(4 - m);
        return "{" + std::to_string(m) + "," + std::to_string(n) + "}";
      }
    }
  }
  std::string piece(int depth) {
    std::string q = depth > 0 && pick(4) == 0 ? "(?:" + expression(depth - 1) + ")" : atom();
    return pick(3) == 0 ? q + quantifier() : q;
  }
  std::string sequence(int depth) {
    std::string s;
    for (uint32_t i = 0, n = 1 + pick(3); i < n; i++) s += piece(depth);
    return s;
  }
  std::string expression(int depth) {
    std::string s = sequence(depth);
    for (uint32_t i = 0, n = pick(3) == 0 ? 1 + pick(2) : 0; i < n; i++) s += "|" + sequence(depth);
    return s;
  }
  std::string subject() {
    static const char letters[] = {'a', 'b', 'c', '0', '9', '_', ' ', '\t', '\x80', '\x9f', '\xc3', '\xfc'};
    std::string s;
    for (uint32_t i = 0, n = pick(7); i < n; i++) s += letters[pick(sizeof letters)];
    return s;
  }
};

}  // namespace qreg_test
