// Word counts of an acyclic finite-state object: for every state, the number
// of paths from it to a terminal state (the state itself counting once when
// terminal), one term per transition, so parallel transitions count apart.
// Counts are taken modulo 2^32.
#pragma once
#include <stdint.h>

struct fsobject;
struct int_array;

// Stores each state's count at its index in counts (sized to nb_states).
// States from which a cycle can be reached, or a state number at or above
// nb_states, get 0. Returns 1 when every state was counted, else 0; state 0's
// count is then the number of words of the object.
uint32_t count_words_per_state_fso(int_array* counts, fsobject* fso);
// The name the storage formats' converters use.
inline uint32_t count_words_fso(int_array* counts, fsobject* fso) { return count_words_per_state_fso(counts, fso); }
