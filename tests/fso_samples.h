// Small objects the fuzz targets and the allocation sweeps build their inputs
// from: a byte automaton of a few words and string alphabets for tuple views.
#pragma once
#include <stdint.h>

#include <initializer_list>

#include "at_l13_words.h"
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"

// A new at_l13 holding the words, valued 1, 2, ... in order.
inline at_l13* words_at_l13(std::initializer_list<const char*> words) {
  at_l13* a = init_at_l13(16);
  uint32_t v = 1;
  for (const char* w : words) add_word_at_l13(a, w, v++);
  return a;
}

// A new string-table alphabet holding the texts, ids 0, 1, ... in order.
inline alph_o* string_alphabet(std::initializer_list<const char*> texts) {
  hash_string* t = new_hash_string(7, 0);
  enable_ids_hash_string(t);
  for (const char* s : texts) find_or_add_hash_string(s, t);
  return new_alph_o_hash_string(t);
}
