// Pruning: keeping only the useful states of a finite-state object, those
// reachable from state 0 from which a terminal state (or the props record's
// trash state) can be reached.
//
// Marks, one per state in the caller's int_array while they are computed:
//   0 undecided, 1 coaccessible, 2 dead (every path from it ends without
//   reaching a coaccessible state), 3 useful and not yet visited, 4 useful.
// A state that only cycles among states that reach nothing stays undecided.
// The trash state is useful whether reached or not; state 0 is useful unless
// it is dead, so an object whose state 0 only cycles keeps state 0 alone.
// Afterwards the marks hold the new numbers: useful states 0, 1, 2... in the
// order of their old numbers, every other state 100000000.
//
// Transitions are walked by iterators, or by the transition handles when the
// object has no firstTransX (with the deprecation warning).
#pragma once
#include <stdint.h>

struct fsobject;
struct int_array;

// Work memory of a prune: arrival and source lists, their offsets, a queue
// and counters, each made on first use and grown to the largest object seen.
// A zeroed record is an empty one; a caller that prunes often keeps one and
// then takes no memory once it has met its largest object. Give the arrays
// back with free_fso_prune_work.
struct fso_prune_work {
  int_array* arrivals;
  int_array* out_first;
  int_array* in_first;
  int_array* sources;
  int_array* queue;
  int_array* left;
};

// Mode 0: a new editable object like fso (alphabets shared) holding fso's
// useful part (its accessible and coaccessible states), fso unchanged; null
// when it cannot be made or memory runs out on the way. Mode 1: fso itself,
// every transition from a useful state into a useless one cut (cleared when
// state 0 is dead); other modes only mark. fso is returned unchanged when
// memory runs out.
fsobject* prune_fso(fsobject* fso, uint32_t mode);
// Marks the states of in (marks resized to its states). Mode 0 then copies the
// useful states into out (cleared first; in's props record, the trimmed flag
// set, the trash state renumbered); mode 1 cuts every transition of a useful
// state into a useless one, leaving the useless states in place, or clears in
// when state 0 is dead; any other mode only marks. Returns 1 when some state
// is coaccessible and state 0 is not dead, else 0; 0 as well when memory runs
// out (in then unchanged, out holding part of the useful states, the trimmed
// flag not set).
uint32_t prune_fso_buff(fsobject* out, fsobject* in, int_array* marks, uint32_t mode);
// prune_fso_buff with its work memory from work (kept, grown when needed);
// the same results and the same failures.
uint32_t prune_fso_buff_work(fsobject* out, fsobject* in, int_array* marks, uint32_t mode, fso_prune_work* work);
// Frees work's arrays and zeroes it (not the record itself).
void free_fso_prune_work(fso_prune_work* work);
