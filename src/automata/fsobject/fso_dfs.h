// Resumable depth-first walks over a finite-state object, held in a
// path_stack: the walk goes down first transitions to a leaf, and each
// resumption finishes states from the deepest up until one has a further
// transition to a state never met, then goes down from there again.
//
// Walk state, all the caller's:
//   colours  one byte per state: 0 never met, 1 on the current path, 2 finished;
//   pre/post discovery and finish numbers per state (either may be null);
//   clock    every discovery and every finish takes ++clock;
//   acyclic  set to 0 when a transition to a state on the current path is met,
//            whether on the way down or while a scan is resumed;
//   on_discover, on_finish  optional callbacks (state, number, user);
//   count    number of finished states.
//
// Arrays are indexed by state number and sized by the caller to the object's
// nb_states: a transition towards a state number at or above nb_states is
// passed over, so objects whose state numbers are not dense walk only their
// low-numbered states, never out of bounds.
//
// Each transition is scanned once on the way down or on resumption; the path
// holds one iterator copy per step, so deep objects need no recursion.
#pragma once
#include <stdint.h>

#include "automata/fsobject/path_stack.h"

struct fsobject;

// Called at a state's discovery or finish with its number.
typedef void (*dfs_visit_fn)(uint32_t state, uint32_t number, void* user);

// Starts a walk at start (colour 0, below nb_states): goes down to the first
// state without a transition to a state of colour 0, finishes it and stops
// there, the path from start to it left in stack. 1 when the walk went at
// least one step below start, else 100000000 (start itself finished, or start
// not a state).
uint32_t dfs_descend_fso(path_stack* stack, fsobject* fso, uint32_t start, uint8_t* colours, uint32_t* pre,
                         uint32_t* post, uint32_t* clock, uint32_t* acyclic, dfs_visit_fn on_discover,
                         dfs_visit_fn on_finish, void* user, uint32_t* count);
// Resumes the walk from start held in stack: finishes states from the
// deepest step up until one has a further transition to a state of colour 0,
// goes down from it and finishes the new leaf; 1. 100000000 once start, at
// the bottom of the path, has finished (the path is then empty).
uint32_t dfs_next_fso(path_stack* stack, fsobject* fso, uint32_t start, uint8_t* colours, uint32_t* pre,
                      uint32_t* post, uint32_t* clock, uint32_t* acyclic, dfs_visit_fn on_discover,
                      dfs_visit_fn on_finish, void* user, uint32_t* count);

// Walks from state 0 and, when all is nonzero, from every later state still
// unmet, in increasing order, with colours (nb_states bytes, zero) and
// on_finish (may be null); resetDyn is called first when filled. count gets
// the number of states finished. Returns the acyclic flag, or 100000000 when
// no path stack can be made.
uint32_t dfs_walk_fso(fsobject* fso, uint8_t* colours, uint32_t all, dfs_visit_fn on_finish, void* user,
                      uint32_t* count);

// The names the rule compiler's dependency graphs use.
inline uint32_t begin_dfs_path_fso(path_stack* stack, fsobject* fso, uint32_t start, uint8_t* colours,
                                   uint32_t* pre, uint32_t* post, uint32_t* clock, uint32_t* acyclic,
                                   dfs_visit_fn on_discover, dfs_visit_fn on_finish, void* user, uint32_t* count) {
  return dfs_descend_fso(stack, fso, start, colours, pre, post, clock, acyclic, on_discover, on_finish, user, count);
}
inline uint32_t next_dfs_path_fso(path_stack* stack, fsobject* fso, uint8_t* colours, uint32_t* pre,
                                  uint32_t* post, uint32_t* clock, uint32_t* acyclic, dfs_visit_fn on_discover,
                                  dfs_visit_fn on_finish, void* user, uint32_t* count) {
  return dfs_next_fso(stack, fso, stack->states[0], colours, pre, post, clock, acyclic, on_discover, on_finish, user,
                      count);
}
