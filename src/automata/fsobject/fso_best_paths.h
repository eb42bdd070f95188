// Best-weight paths of a weighted finite-state object: the labels of one band
// are signed 32-bit weights, added along a path with wrap-around, and the
// best paths are those from state 0 to a terminal state whose total is the
// least (mode 0) or the greatest (mode 1).
//
// Weights are relaxed in topological order from state 0, which is exact for
// acyclic objects; on an object with cycles each state is relaxed once in
// the walk's finishing order.
#pragma once
#include <stdint.h>

struct fsobject;

// The best total over the terminal states reached from state 0 (mode 1 the
// greatest, any other mode the least), as the u32 of its bits; 100000000 when
// no terminal state is reached or weight_band is not a band of src. When dst
// is given it is emptied and receives, over src's alphabets (unified where
// both have the band) and props record, the reached states in topological
// order (state 0 first) with every transition that lies on a best path and
// the state types of the terminal states that end one, and is then pruned in
// place; an unreached terminal leaves it without terminal state.
uint32_t best_paths_fso(fsobject* dst, fsobject* src, uint32_t weight_band, uint32_t mode);
// The taggers' name for it (maximize 1 keeps the greatest totals).
inline uint32_t best_paths_fsobject(fsobject* dst, fsobject* src, uint32_t weight_band, uint32_t maximize) {
  return best_paths_fso(dst, src, weight_band, maximize);
}
