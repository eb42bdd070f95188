// Reversal of a finite-state object: a new object accepting the reversed
// paths, its default transitions kept in meaning.
//
// R keeps the state numbers of the input A except that state 0 and the state
// d chosen to start R swap: d is A's first terminal state without
// transitions or, when every terminal state has transitions, a new state n
// (R's state 0 must not be entered by any reversed transition). The old
// state 0 becomes R's only terminal state, with type 5, and R's state 0 steps
// by epsilon transitions to every other terminal state of A; epsilon symbols
// are given to every band of R (A's own kept) when that takes any. Every
// transition u -L-> a of A becomes new(a) -L-> new(u). Without terminal
// states R holds the reversed transitions alone, every state keeping its
// number, and no terminal state.
//
// Defaults: when A names a default band b with default symbol z, R names the
// same, with A's trash state (renumbered) or a new state of type 0 after the
// others as its trash state. A label read at new(a) is answered by the
// states of A that reach a on it: a label v listed at new(a) (a band-b label
// of a transition into a, or listed by a state whose default leads to a)
// goes to the v-sources of a and to the default sources of a that list no v,
// or to the trash when none remains; any other label goes to the default
// sources of a.
//
// R's deterministic, minimal, tree and subsequential flags become unknown.
#pragma once

struct fsobject;

// The reversal of fso in a new editable object like it (alphabets shared);
// an object without states gives R empty. Null when R cannot be made.
fsobject* reverse_fso(fsobject* fso);
