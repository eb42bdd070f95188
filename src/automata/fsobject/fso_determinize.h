// Determinization by subset construction over whole label tuples: in an
// object of d bands two transitions carry the same letter only when all d
// labels are equal, so a transducer is determinized as an automaton over
// label tuples.
//
// Output state q stands for a set of input states: {0} is state 0, and new
// sets are numbered in order of discovery, breadth-first: members in
// ascending order, each member's transitions in its own order, tuples in
// order of first occurrence. Each output state lists its transitions in that
// order too. States the input cannot reach from state 0 have no set.
//
// An input whose props record says epsilon transitions exist or may exist
// (flag 1 or 3) first loses them in place (fso_epsilon.h); with the flag 0 a
// transition carrying the epsilon symbols is an ordinary letter.
//
// Terminal values of a set: by default each member's value in ascending order
// replaces the one before, and a change between two nonzero values is
// reported ("Two different terminal states with different values cannot be
// merged during determinization\n", error) before the construction goes on.
// With the keep-first flag the first terminal member's value stays, unreported.
//
// Default transitions (a props record naming a default band X, fso_default_labels.h)
// keep their meaning: an output state's band-X label Y goes to every member's
// Y transitions, and members without Y contribute their defaults; the default
// symbol itself goes to the members' defaults. A trash state T of the input
// (no word accepted from it) becomes output state 1, without transitions or
// value; every other set drops T, so a transition reaches state 1 only when
// all its arrivals are T. Value conflicts there are reported as "Merging
// states with different terminal types\n" (error; a warning naming
// det_default_fsobject_buff from the byte-label operation).
//
// Nothing survives a call but the output and the changes to the input (its
// epsilon transitions and props record), so calls on different objects may
// run at the same time.
#pragma once
#include <stdint.h>

struct fsobject;
struct hash_long;
struct hash_lset;
struct int_array;
struct plmr;
struct tuple_heap;

// Determinizes in into out, or into a new editable object like in (alphabets
// shared) when out is null, and returns it. An input without states leaves
// out as it was. Inputs with a default band go to det_default_fsobject_buff.
// The output's props record is in's (after the epsilon removal) with the
// deterministic flag 1 and, for one band, band 0 subsequential.
fsobject* det_simple_fsobject_buff(fsobject* out, fsobject* in, uint32_t keep_first);
// The plain construction with the caller's work objects: label buffers from
// region (else the heap), subsets interned in table (emptied at the end),
// arrivals gathered in heap (width 1) and sorted into target. Ignores any
// default band; out is required.
void det_simple_worker_fsobject_buff(fsobject* out, fsobject* in, plmr* region, hash_lset* table,
                                     tuple_heap* heap, int_array* target, uint32_t keep_first);
// The construction with default transitions; inputs whose band-X alphabet is a
// letter alphabet go to det_default_ascii_fsobject_buff, inputs without a
// default band to det_simple_worker_fsobject_buff (keep-first 0). labels is a
// work set the call needs; bytes (the byte-label operation's list region) is
// not used here. The output's props record: in's, deterministic, band 0
// subsequential for one band, and the trash state 1 or none.
void det_default_fsobject_buff(fsobject* out, fsobject* in, plmr* region, hash_lset* table, tuple_heap* heap,
                               int_array* target, hash_long* labels, plmr* bytes);
// The same result with per-member tables of 256 entries per band-X byte,
// built for each output state; the lists' nodes come from bytes (else a
// region made for the call). Inputs whose default symbol or band-X labels
// are not bytes, or that offer no transition handles, go to
// det_default_fsobject_buff; the epsilon removal is remove_epsilon_default_fso.
void det_default_ascii_fsobject_buff(fsobject* out, fsobject* in, plmr* region, hash_lset* table,
                                     tuple_heap* heap, int_array* target, hash_long* labels, plmr* bytes);
