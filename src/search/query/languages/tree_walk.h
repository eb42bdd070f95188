// The explicit stack that the query trees' walks keep their pending nodes
// on, so that a tree's depth costs heap, not the C stack.
#pragma once
#include <stdint.h>

#include "containers/stack/record_stack.h"

namespace query_tree_walk {

struct frame {
  void* node;
  void* other;    // the walk's second node (a copy, a conversion), or null
  uint32_t next;  // the walk's position in node
  uint32_t pad;
};

inline byte_stack* new_walk(void) { return new_byte_stack(16 * sizeof(frame), sizeof(frame)); }

// false when the stack cannot grow.
inline bool push(byte_stack* s, void* node, void* other, uint32_t next) {
  frame f = {node, other, next, 0};
  uint32_t before = s->count;
  push_byte_stack(s, &f);
  return s->count > before;
}

inline bool pop(byte_stack* s, frame* f) { return pop_byte_stack(f, s) != nullptr; }

}  // namespace query_tree_walk
