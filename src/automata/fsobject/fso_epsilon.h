// Epsilon removal in place. A transition is an epsilon transition when its
// label on every band is that band's epsilon symbol in the props record; a
// band without one (100000000) makes every transition an ordinary one.
//
// Each state s takes the non-epsilon transitions of every state its epsilon
// paths reach (its closure), and the terminal value of the closure state met
// first by the depth-first walk along epsilon transitions (s's own value is
// replaced when one is met). A closure holds each state once, so epsilon
// cycles end the walk. The epsilon transitions are then deleted. Closures do
// not depend on the order in which states are treated: copied transitions are
// never epsilon transitions and the epsilon ones stay until the end.
//
// Afterwards the props record says: no epsilon transitions, not deterministic,
// no band subsequential; also when no removal could run.
#pragma once
#include <stdint.h>

struct fsobject;
struct hash_long;
struct plmr;

// Removes the epsilon transitions of fso whatever its props record says. The
// closure lists come from region (reset and kept) or, without one, from a
// region of 2n bytes made and freed here (n the number of states).
void remove_epsilon_fso(fsobject* fso, plmr* region);
// The same keeping default transitions meaningful when the props record names
// a default band X with default symbol N (a band-X label N stands for every
// label the state does not list on band X); without a default band it is
// remove_epsilon_fso. A state's own defaults also cover the band-X labels it
// gains from its closure, and a closure state's defaults cover the band-X
// labels the state lists that the closure state lacks. labels is the set of a
// state's band-X labels: given ones are emptied and kept, a missing region or
// table is made for the call (2n bytes, 1000 entries) and freed.
void remove_epsilon_default_fso(fsobject* fso, plmr* region, hash_long* labels);
