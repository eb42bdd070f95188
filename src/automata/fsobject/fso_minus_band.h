// Taking words out of a finite-state object: the paths whose word on one band
// a deterministic filter automaton accepts are left out.
//
// The output is built over pairs (state of the object, state of the filter or
// 100000000 once the filter has stopped matching), numbered in order of
// discovery from (0, 0). A pair is terminal with the object's value when the
// object's state is terminal and the filter's is absent or not terminal; once
// a word leaves the filter every continuation of it is kept.
#pragma once
#include <stdint.h>

struct fsobject;

// Room of the pair table.
constexpr uint32_t FSO_MINUS_PAIR_ROOM = 10000;

// Builds into out (empty, of fso's dimension) the paths of fso whose labels
// on band the filter does not accept on filter_band. Band 0 of the filter is
// first made to use the alphabet of fso's band 0. Returns 0.
uint32_t minus_band_fso(fsobject* out, fsobject* fso, fsobject* filter, uint32_t band, uint32_t filter_band);
