// Bimachines: a transducer A (band 0 input, band 1 output) split into a
// deterministic right-to-left automaton E over the input and a left-to-right
// transducer T that reads E's context names and writes A's outputs.
//
// E's states are sets of A-states, state 0 being A's terminal states: the
// set of A-states from which the input still to the right leads to a
// terminal state. E reads the input from its end; a transition leaving set r
// on input v carries, on band 1, the context name of the pair (v, r), a
// dense id. A set holding A's state 0 has type 5: the whole input is
// accepted when E ends there.
//
// T's states are the sets of A-states reached from 0 by the input to the
// left. On the context name of position i it moves on the input of that
// position and writes the band-1 label of the A transition that reaches the
// right context; a terminal set carries the type of its last terminal member.
// A second way out of one set under one context name is reported ("the
// grammar is abiguous", error) and left out of T, even when it would write
// the same output: the first one stays. Two outputs on the way into one
// state count as two ways out. So a transducer whose output is not a
// function of its input gives a pair after the report, T writing the first
// candidate at each position.
//
// A source that is not a two-band transducer is refused with a report and
// gives no pair.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct fsobject;

// The two halves of a bimachine: 24 bytes.
struct fso_pair {
  uint32_t refcount;  // 0 at creation
  int32_t owner;      // 0
  fsobject* first;    // E, one reference held by the pair
  fsobject* second;   // T, one reference held by the pair
};
static_assert(sizeof(fso_pair) == 24);
static_assert(offsetof(fso_pair, refcount) == 0);
static_assert(offsetof(fso_pair, owner) == 4);
static_assert(offsetof(fso_pair, first) == 8);
static_assert(offsetof(fso_pair, second) == 16);

// The bimachine {E, T} of the transducer a; null after a report when a is
// not a two-band transducer, null when memory runs out.
fso_pair* bimachine_fso(fsobject* a);

// Nothing for another owner key or null; for the owner, a count of 1 or less
// gives back the pair's references on E and T (owner key 0) and frees the
// record, a higher count drops by one.
void free_fso_pair(fso_pair* pair, int32_t owner);
