// Minimization in place by partition refinement. States of different types
// (terminal values) never merge; transitions are compared by their whole
// label tuple and the class of their arrival, so automata and transducers
// are both served.
//
// Transitions between useful states are all that is compared (useful: reached
// from state 0 and reaching a terminal state or the trash, as pruning marks
// them), so states that differ only by ways into dead ends merge; the useless
// states are left as they are, their types and arrivals unchanged.
//
// The final partition is stable: within a class every state has the same
// type and the same sequence of (label tuple, arrival class) in iteration
// order. For a deterministic input whose states list their transitions in one
// canonical order (the editable formats keep them by label) this is the
// minimal automaton over label tuples; on other input only states with
// identical transition sequences merge. The language, or relation, is kept.
//
// Classes are lists; the representative of a class is its front. Afterwards
// every transition goes to the representative of its arrival's class, or to
// state 0 when that is state 0's class; every state but state 0 that is not a
// representative gets type 0. The states made unreachable stay until the
// caller prunes. The props record's accessible and tree flags become unknown.
//
// Work tables belong to the call, so minimizations of different objects may
// run at the same time.
#pragma once
#include <stdint.h>

struct fsobject;
struct hash_lset;
struct plmr;

// Minimizes fso in place through its iterator slots (firstTransX ... and
// chgArrStateX) or, without firstTransX, its handle slots (with chgArrState).
// unused has no effect. The work tables come from work and the short-lived
// buffers from scratch when given (both emptied, not freed, at the end);
// label tuples are interned in tuples when given (emptied first, kept), else
// in a table of the call. An object without states or transitions only gets
// its tree flag unknown; one offering neither interface is left unchanged.
void gmnm_fso_buff(fsobject* fso, int32_t unused, plmr* work, plmr* scratch, hash_lset* tuples);
// gmnm_fso_buff with tables of the call, then prune_fso mode 0: returns the
// new pruned object (null when it cannot be made). fso stays the caller's,
// minimized in place and not pruned.
fsobject* gmnm_fso(fsobject* fso);
