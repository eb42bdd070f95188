// Shared between the at_lt44 files.
#pragma once
#include <stdint.h>

#include "automata/at_lt44/at_lt44.h"

// Reports "Incorrect object type\n" (code 0), releases a (may be null); null.
at_lt44* incorrect_object_at_lt44(at_lt44* a);
// The number of pairs in state s's list.
uint32_t pairs_of_state_at_lt44(const at_lt44* a, uint32_t s);
// True when n lists chain in words[0 .. end]: starts[0] = 0, each start rising and
// at most end, each list closed right before the next start (the last at end),
// every arrival below n. With no state, end must be 0.
bool lists_chain_at_lt44(const uint32_t* starts, const uint32_t* words, uint32_t n, uint32_t end);
