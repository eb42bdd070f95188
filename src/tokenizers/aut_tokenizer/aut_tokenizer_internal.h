// Pieces the automaton tokenizer's files share: the tokenizer slots and the
// state's search work.
#pragma once
#include <stdint.h>

#include "tokenizers/aut_tokenizer/aut_tokenizer.h"

struct d_string;
struct int_array;
struct tkzo_state;
struct tokenizer_o;

// Working memory of a state (its kind_work): the trail scan's stack of
// (position, state, trail end) items and its capture starts, the normalizer's
// scratch, the known-token walk's buffer and its copy of the first base token.
struct aut_search_work {
  int_array* items;
  uint32_t item_count;
  uint32_t capture_count;
  int_array* captures;
  d_string* scratch;
  d_string* known_buffer;
  tkzo_state* saved;
};

// The slot record of kind 23987483.
const tokenizer_o* aut_tokenizer_slots(void);
// The state slot's release of a state made by new_state_aut_tokenizer.
void free_state_aut_tokenizer(tkzo_state* state, uint32_t owner);
