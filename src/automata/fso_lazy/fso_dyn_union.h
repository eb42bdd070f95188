// The lazy union object (type code 623490): an FSO accepting what either of
// two FSOs of one dimension accepts. Its states are pairs (state of the first
// operand or 100000001, state of the second or 100000001), numbered in order
// of discovery; a pair's transitions merge the two states' transition lists,
// label vectors compared band by band as unsigned numbers, so equal labels
// are paired when both operands list their transitions in that order. A
// terminal pair takes the first operand's value when it has one.
//
// Stored form after the code: the two operands' FSO streams, u32 reset type,
// u32 bound, then one byte (nonzero: unify the second operand's alphabets with
// the first's; a missing byte counts as nonzero). Without unification, labels
// of the second operand whose alphabet differs are translated by their text.
//
// One thread per object: even stateType and firstTransX may change it.
#pragma once
#include <stdio.h>
#include <stdint.h>

#include "automata/fso_lazy/fso_lazy_reset.h"

struct fsobject;

// A lazy union of first and second (a reference taken on each), full reset,
// no bound; null after a report when the dimensions differ.
fsobject* new_dyn_union_fso(fsobject* first, fsobject* second, uint32_t unify);
// Fills the blank lazy union fso over first and second (a reference taken on
// each): 1, or 0 (nothing taken) when the dimensions differ or memory fails.
int32_t init_dyn_union_fso(fsobject* fso, fsobject* first, fsobject* second, uint32_t unify, uint32_t reset_type,
                           uint32_t bound);
// A blank lazy union object (no inner object, slots filled); null when no memory.
fsobject* blank_dyn_union_fso(void);
// The read slot: 100000000, or 0 (nothing held) when an operand cannot be
// read, the form is cut before the unify byte or the dimensions differ.
int32_t read_dyn_union_fso(fsobject* fso, FILE* stream);
