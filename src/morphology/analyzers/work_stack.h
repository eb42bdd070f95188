// A last-in-first-out stack of fixed-size work items over a do_tab: items are
// copied in and out by value, so a search allocates nothing per item.
#pragma once
#include <stdint.h>

#include "base/array/fixed_tab.h"

struct work_stack {
  do_tab* items;  // capacity in items->count
  uint32_t top;   // items on the stack
};

// An empty stack with room for capacity items of size bytes; false when no memory.
inline bool init_work_stack(work_stack* s, uint32_t capacity, uint32_t size) {
  s->top = 0;
  s->items = new_do_tab(capacity, size);
  return s->items != nullptr;
}
// Copies the item onto the stack; false when no memory.
inline bool push_work_stack(work_stack* s, const void* item) {
  if (!set_do_tab(s->items, s->top, item, s->items->elem_size)) return false;
  s->top++;
  return true;
}
// Copies the top item into out and removes it; false when the stack is empty.
template <typename T>
inline bool pop_work_stack(work_stack* s, T* out) {
  if (!s->top) return false;
  *out = *(const T*)get_do_tab(s->items, --s->top);
  return true;
}
// Item i from the bottom.
template <typename T>
inline const T* at_work_stack(const work_stack* s, uint32_t i) {
  return (const T*)get_do_tab(s->items, i);
}
inline void free_work_stack(work_stack* s) {
  free_do_tab(s->items);
  s->items = nullptr;
  s->top = 0;
}
