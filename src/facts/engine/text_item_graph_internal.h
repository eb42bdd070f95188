// What the graph's files share: the transition store, the view binding and the
// token items the fillers make.
#pragma once
#include <stdint.h>

#include "facts/engine/text_item_graph.h"

struct sentence_tkzo;

// Appends a state (final value 0, no transitions); its number, or 100000000 when no memory.
uint32_t add_state_text_item_fst(text_item_fst* f);
// States up to and including state exist; 0 when no memory.
uint32_t ensure_states_text_item_fst(text_item_fst* f, uint32_t state);
// A transition from -> to; its id, or 100000000.
uint32_t add_transition_text_item_fst(text_item_fst* f, uint32_t from, uint32_t to, uint32_t label0,
                                      uint32_t label1);
// Releases the alphabets and frees everything; nothing for null.
void free_text_item_fst(text_item_fst* f);
// No states, no transitions; alphabets stay.
void clear_text_item_fst(text_item_fst* f);

// The view over f (owner key 0, one reference, owning f); null when no memory.
fsobject* new_fso_text_item_fst(text_item_fst* f);
// Copies the graph's counts into the view record.
void sync_fso_text_item_fst(fsobject* fso);

// The engine's sentence tokenizer; null for null.
sentence_tkzo* sentence_tokenizer_of_engine(lei_d* engine);

// Token i of the span as a word item labelled text; its id, or 100000000.
uint32_t add_token_item_text_item_graph(text_item_graph* graph, uint32_t i, const char* text);
// The item of local token i, or 100000000.
uint32_t token_item_text_item_graph(text_item_graph* graph, uint32_t i);
