// The tag lattice of a weighted word automaton read through a tagging
// automaton: the product of the two on band 0, whose weights add up.
//
// The word automaton carries labels on band 0 and, when it has a second band,
// signed 32-bit weights there; so may the tagging automaton. A lattice state
// stands for a pair (word state, tagger state), numbered in order of discovery
// from (0, 0). A transition of the word state labelled l with weight x and a
// transition of the tagger state labelled l with weight y (0 without a weight
// band) give the lattice transition (l, x + y) (wrapping). A tagger whose props
// record names band 0 as its default band follows its default transitions for
// a label its state does not list. A pair of terminal states is terminal with
// the word automaton's value.
//
// Labels are compared as ids when the two band-0 alphabets are one, or one is
// a writable copy of the other (whose ids it keeps); otherwise through their
// texts. Neither input is changed: the tagging automaton may be shared.
#pragma once
#include <stdint.h>

struct fsobject;
struct hash_lpair;

// Fills lattice (an editable FSO of one or two bands, cleared first) with the
// product; the lattice takes the word automaton's band-0 alphabet when its own
// differs. Returns lattice, or null when no memory or an input is missing (the
// lattice then holds what was built).
fsobject* build_lattice_fsobject(fsobject* lattice, fsobject* words, fsobject* tagger);
// The same with the caller's pair table (emptied before and after), so that a
// tagger's workspace serves every sentence; null pairs: a table of the call.
fsobject* build_lattice_fsobject_buff(fsobject* lattice, fsobject* words, fsobject* tagger, hash_lpair* pairs);
