// Minimization of an at_l13 in place, by partition refinement.
//
// States start in one class per value, numbered in order of first
// appearance over increasing states; member lists are built by pushing at
// the head, and the head of a list is its class's representative. A pass
// refines every class (those made during the pass included): each member is
// compared with the representative transition by transition, positionally,
// and moves to a new class keyed by the arrival class (for one transition),
// by its own label (for the whole class) or as exhausted (for one
// transition). Passes repeat until one moves nobody. For deterministic
// automata with label-ordered lists, as the builders make them, the classes
// are the equivalence classes.
//
// Rebuild: every class becomes one state (the class of state 0 swaps numbers
// with class 0), copying its representative's value and transitions.
// Redirect: states stay, every arrival becomes the representative of its
// class (0 for the class of state 0), and the accessible flag becomes 3.
//
// Every work table belongs to the call: minimizations of different automata
// may run on several threads at once.
#pragma once
#include <stdint.h>

struct at_l13;
struct plmr;

// Minimizes a (rebuild nonzero: renumbered; else redirected), then recounts its
// transitions and sets minimal 1, tree 3. Tables come from work (key lists from
// keys) when given, and both regions are reset at the end; else from the heap.
// Every arrival must be a state of a. Returns 1; 0 when memory ran out, a then
// accepting what it accepted before, its flags unchanged.
int32_t minimize_at_l13(at_l13* a, int32_t rebuild, plmr* work, plmr* keys);
