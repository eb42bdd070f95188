// Union of two at_l13 automata with label-ordered transition lists.
//
// The result's states are the pairs (state of a or absent, state of b or
// absent) reachable from (0, 0), numbered by their ids in the pair table in
// order of discovery; 100000001 marks an absent side. A pair's value is a's
// when nonzero, else b's; its transitions merge the two label-ordered lists.
// Deterministic inputs give a deterministic result.
#pragma once
#include <stdint.h>

struct at_l13;
struct hash_lpair;

// A new at_l13 accepting what a or b accepts (room for 2 x their states); null
// when no memory.
at_l13* union_l13(at_l13* a, at_l13* b);
// The union into out (emptied first) through pairs (emptied first). An input
// whose lists are not in label order is reported ("<aut1> should have
// lexicographically ordered transitions\n" or "<aut2> ...", error), out is
// left as it stands and the answer is -1. Otherwise 1, or 0 when memory ran
// out (out then holds part of the union).
int32_t union_l13_buff(at_l13* out, at_l13* a, at_l13* b, hash_lpair* pairs);
