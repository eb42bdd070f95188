// Topological orders of a finite-state object from depth-first walks
// (fso_dfs.h), the acyclicity test, and the copy renumbered in that order.
//
// Positions are handed out from nb_states - 1 downward as states finish, so
// the k states a walk reaches occupy positions nb_states - k to nb_states - 1
// in reverse finishing order; the first start state, finishing last, gets the
// lowest of them. In an acyclic object every transition then leads to a
// higher position.
//
// Only cycles whose closing transition the walk meets are reported: every
// cycle reachable from a start state is, as its closing transition leads back
// onto the current path whether it is met going down or resuming a scan.
#pragma once
#include <stdint.h>

struct fsobject;
struct int_array;

// The context of set_order_position_fso: the next position to give, and the two arrays.
struct order_position_context {
  uint32_t next;
  int_array* order;     // by position, the state
  int_array* position;  // by state, its position or 100000000
};

// On-finish callback: order[next] = state, position[state] = next, next - 1.
void set_order_position_fso(uint32_t state, uint32_t number, void* context);
// Sizes position and order to nb_states, every entry 100000000, then walks
// from state 0 and, when all is nonzero, from every later state not yet met,
// filling both in finishing order. count gets the number of states reached.
// Returns 1 when no cycle was met, else 0.
uint32_t topological_order_fso(int_array* position, int_array* order, fsobject* fso, uint32_t* count,
                               uint32_t all);
// The rule compiler's form of it: the states reached and the acyclic flag swap places.
inline uint32_t order_states_fso(int_array* order, int_array* position, fsobject* fso, uint32_t* acyclic,
                                 uint32_t all) {
  uint32_t count = 0;
  *acyclic = topological_order_fso(position, order, fso, &count, all);
  return count;
}
// 1 when no cycle is reachable from state 0 (1 for an object without states), else 0.
uint32_t is_acyclic_fso(fsobject* fso);
// Copies the states src reaches from state 0 into dst (emptied first), or into
// a new object like src sharing its alphabets when dst is null, numbered by
// their topological positions: state 0 stays 0 and, when src is acyclic, every
// transition leads to a higher number. dst gets src's props record with the
// acyclic flag found, which *acyclic also receives (1 or 0). Returns dst, null
// when it cannot be made.
fsobject* topological_copy_fso(fsobject* dst, fsobject* src, uint8_t* acyclic);
// The pattern builder's name for the copy.
inline fsobject* order_depth_first_fso(fsobject* dst, fsobject* src, uint8_t* acyclic) {
  return topological_copy_fso(dst, src, acyclic);
}
