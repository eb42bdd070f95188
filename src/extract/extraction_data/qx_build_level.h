// Level automata: the pattern automata of one level joined into one
// deterministic, minimal automaton in the compressed multi-band direct
// format, whose final value names the set of patterns that end there.
#pragma once
#include <stdint.h>

struct fsobject;
struct int_array;

// Joins count pattern automata (the first must be present, a later null one
// is skipped) into the level automaton. Final value v (v >= 1) names set v - 1.
// patterns receives each set's local indexes (positions in automata) in
// increasing order, each set ended by 100000001; *pattern_len its length.
// value_index[v] is where set v - 1 starts in patterns (entry 0 is 0);
// *value_len is the number of sets + 1. Null when a step runs out of memory
// or the alphabets clash. Marker labels never collide with symbol ids, so a
// real arc leaving a pattern's final state is kept.
fsobject* build_level_fso_qx_data(int_array* patterns, uint32_t* pattern_len, int_array* value_index,
                                  uint32_t* value_len, fsobject** automata, uint32_t count);
