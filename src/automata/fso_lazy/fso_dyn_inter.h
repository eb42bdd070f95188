// The lazy intersection object (type code 623491): an FSO that behaves as the
// matching product of two FSOs, band d of the first against band e of the
// second, computed on demand. Its states are pairs (state of the first, state
// of the second) numbered in order of discovery from (0, 0); the object's own
// bands each show one band of either operand, as its band map says.
//
// From a pair (p1, p2): a transition of p1 whose label on d is the first's
// epsilon symbol moves the first alone (the second's bands show their epsilon
// symbols); a transition of p1 and one of p2 with equal labels on d and e move
// both; a transition of p2 with the second's epsilon symbol on e moves the
// second alone. When either matched band carries a default symbol, a default
// transition also stands for every label the other side lists and its own
// state does not, and an arrival at an operand's trash state goes to the trash
// pair, state 1. A pair of terminal states takes the first operand's value;
// with subsequential operands it has instead a transition to one final state
// (value 5) carrying the first of its final outputs.
//
// Stored form after the code: the two operands' FSO streams, u32 reset type,
// u32 bound, u32 unify flag (nonzero: the second operand's alphabets are made
// the first's), u32 d, u32 e, u32 2n + 1, then the band map: n pairs (operand
// 0 or 1, band) ended by 100000001.
//
// Iterators are 4-byte transition handles of the output when its format
// numbers transitions by handle (the one-band editable formats), else the
// output's own iterators. One thread per object: even stateType and
// firstTransX may change it.
#pragma once
#include <stdio.h>
#include <stdint.h>

#include "automata/fso_lazy/fso_lazy_reset.h"

struct fsobject;

// A blank lazy intersection object (no inner object, slots filled); null when no memory.
fsobject* blank_dyn_inter_fso(void);
// Reads the stored form into a blank object: 100000000, or 0 (inner left none,
// nothing held) when the form is cut, an operand cannot be read, or d, e or
// the band map name a band the operands do not have.
int32_t init_dyn_inter_fso(fsobject* fso, FILE* stream);
