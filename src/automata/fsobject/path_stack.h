// path_stack: the current path of a depth-first walk over a finite-state
// object: its states, and per step a copy of the transition iterator
// positioned on the transition taken (cell i leads from states[i] to
// states[i + 1]). Copies are made with the object the stack was created for,
// so a stack serves that object only. One walk uses a stack at a time.
//
// Release: a count of 1 or less frees the stack whatever the owner key given;
// otherwise the count drops when the key is the stack's, and nothing happens
// for another key.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct fsobject;

struct path_stack {
  uint32_t refcount;   // 0 after creation
  int32_t owner;       // 0 after creation
  uint32_t* states;    // capacity + 1 entries; states[0] is the start
  uint8_t* iterators;  // capacity + 1 cells of iter_size bytes
  uint32_t iter_size;
  uint32_t length;     // steps of the current path
  uint32_t capacity;   // steps that fit
  uint32_t pad;
};
static_assert(sizeof(path_stack) == 40);
static_assert(offsetof(path_stack, states) == 8);
static_assert(offsetof(path_stack, iterators) == 16);
static_assert(offsetof(path_stack, iter_size) == 24);
static_assert(offsetof(path_stack, length) == 28);
static_assert(offsetof(path_stack, capacity) == 32);

// An empty stack with room for depth steps over fso's iterators; null when no memory.
path_stack* new_path_stack_fso(uint32_t depth, fsobject* fso);
void release_path_stack_fso(path_stack* stack, int32_t owner);
// Room for at least n steps: below it both buffers grow to n + 30 steps, new
// entries zero. 1, or 0 (nothing changed) when no memory.
uint32_t grow_path_stack_fso(path_stack* stack, uint32_t n);
// The iterator cell of step i.
inline void* iterator_path_stack(path_stack* stack, uint32_t i) {
  return stack->iterators + (uint64_t)i * stack->iter_size;
}
// Starts a path at state and follows first transitions until it reaches a
// state of nonzero type, whose type it returns, the path left in the stack.
// The start's own type is not tested: at least one transition is taken.
// 100000000 when a state without transitions comes first, or when the path
// goes round a cycle of states of type 0.
uint32_t descend_path_stack_fso(path_stack* stack, fsobject* fso, uint32_t state);
// Replaces out's text by the labels of the current path: for one band over
// letters (or no alphabet) the label bytes without the band's epsilon symbol;
// for one band over integers the labels' sum in decimal; otherwise each
// band's label text (through scratch) followed by sep, the last band's by end.
// Returns out's text.
const char* sprint_path_stack_fso(d_string* out, d_string* scratch, path_stack* stack, fsobject* fso,
                                  const char* sep, const char* end);
