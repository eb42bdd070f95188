// Band matching: one band of a first object A matched against one band of a
// second object B (a composition of transducers on those bands), the output
// showing, band by band, a band of either input.
//
// The output's states stand for pairs (state of A, state of B) numbered in
// order of discovery from (0, 0). From a pair (s, t):
// - A transition of s whose label on band i1 is A's epsilon symbol moves A
//   alone; B's bands show their epsilon symbols.
// - A transition of s and one of t whose labels on i1 and i2 are equal move
//   both.
// - A transition of t whose label on i2 is B's epsilon symbol moves B alone;
//   A's bands show their epsilon symbols.
// A pair of terminal states is terminal with A's value; when the inputs are
// subsequential transducers (a P value in their props records, B's first),
// it has instead one transition per combination of the final outputs
// (firstRho, nextRho) of its states, band 0 varying fastest, towards a final
// pair made of the two state counts, which is terminal with value 5.
//
// Inputs whose matched bands carry default symbols (a default band in their
// props records) take inter_match_1_fso_with_defaults, which also pairs a
// default transition of one side with every label of the other that its own
// state does not list, and the defaults of both sides with each other; the
// output then keeps the default symbols of the bands it shows and, when an
// input has a trash state, a trash state 1 (the pair of the trash states) to
// which every transition towards an input's trash state goes.
//
// Band 0 of B is first made to use the alphabet of A's band 0; B is otherwise
// left unchanged, and so is A.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct fsobject;
struct hash_lpair;
struct plmr;

// What an output band shows: band `band` of the first object (source 0) or
// of the second (source 1).
struct fso_projection {
  uint32_t source;
  uint32_t band;
};
static_assert(sizeof(fso_projection) == 8);
static_assert(offsetof(fso_projection, band) == 4);

// Builds into out (cleared first; one projection entry per output band) the
// match of a's band i1 with b's band i2. Returns A's value at the last
// terminal pair processed, 100000000 when none is reachable (or after a
// warning when a band or projection entry does not exist). pairs, when given,
// is emptied before and after; region, when given, gives the label buffers
// and is reset at the end.
uint32_t trace_inter_match_1_fso(fsobject* out, fsobject* a, fsobject* b, uint32_t i1, uint32_t i2,
                                 const fso_projection* projection, hash_lpair* pairs, plmr* region);
// The same for inputs with default symbols on their matched bands; inputs
// without them go to trace_inter_match_1_fso. Sets the output's tree and
// trimmed flags to unknown.
uint32_t inter_match_1_fso_with_defaults(fsobject* out, fsobject* a, fsobject* b, uint32_t i1, uint32_t i2,
                                         const fso_projection* projection, hash_lpair* pairs, plmr* region);
