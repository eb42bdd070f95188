// Integer, pointer and 64-bit stacks.
#include "containers/stack/stack.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/array/ptr_array_ops.h"
#include "base/array/u64_array.h"

namespace {
// Entries added when a push finds the array full.
constexpr uint32_t STACK_GROWTH = 100;

uint32_t load_count(const void* stack) {
  uint32_t count;
  memcpy(&count, (const char*)stack + sizeof(void*), sizeof count);
  return count;
}

// The three kinds share one algorithm over their record {items; count}: items is
// a growable array whose entries and size the stack reads directly.

// A new empty stack over the array make() returns; null when no memory.
template <typename S, typename Make>
S* new_stack(Make make) {
  S* s = (S*)alloc_mem(sizeof(S));
  if (!s) return nullptr;
  s->items = make();
  if (!s->items) {
    free_mem(s);
    return nullptr;
  }
  s->count = 0;
  return s;
}

// Stores v at the count, count + 1; a full array first grows through reserve to
// count + STACK_GROWTH entries (the count stays when it cannot).
template <typename S, typename V, typename Reserve>
void push(S* s, V v, Reserve reserve) {
  if (s->count >= s->items->size && !reserve(s->items, s->count + STACK_GROWTH)) return;
  s->items->items[s->count++] = v;
}

// empty when the stack is empty; else count - 1 and the value at the new count.
template <typename S, typename V>
V pop(S* s, V empty) {
  if (!s->count) return empty;
  return s->items->items[--s->count];
}

// The top value, or empty.
template <typename S, typename V>
V top(const S* s, V empty) {
  return s->count ? s->items->items[s->count - 1] : empty;
}

// The value depth entries below the top, or empty when depth >= count.
template <typename S, typename V>
V peek(const S* s, uint32_t depth, V empty) {
  return depth < s->count ? s->items->items[s->count - 1 - depth] : empty;
}
}  // namespace

void free_stack(void* stack) {
  if (!stack) return;
  void* array;
  memcpy(&array, stack, sizeof array);
  free_array(array);
  free_mem(stack);
}

int32_t is_empty_stack(const void* stack) { return load_count(stack) == 0; }

uint32_t get_count_stack(const void* stack) { return load_count(stack); }

// ---- int_stack

int_stack* new_int_stack(uint32_t capacity) {
  return new_stack<int_stack>([capacity] { return new_int_array(capacity); });
}

void push_int_stack(int_stack* s, int32_t value) { push(s, value, reserve_exact_int_array); }

int32_t pop_int_stack(int_stack* s) { return pop(s, EMPTY_INT_STACK); }

int32_t top_int_stack(const int_stack* s) { return top(s, EMPTY_INT_STACK); }

void set_top_int_stack(int_stack* s, int32_t value) {
  if (s->count) s->items->items[s->count - 1] = value;
}

int32_t peek_int_stack(const int_stack* s, uint32_t depth) { return peek(s, depth, EMPTY_INT_STACK); }

// ---- ptr_stack

ptr_stack* new_ptr_stack(uint32_t capacity) {
  return new_stack<ptr_stack>([capacity] { return new_ptr_array(capacity); });
}

void push_ptr_stack(ptr_stack* s, void* p) { push(s, p, reserve_ptr_array); }

void* pop_ptr_stack(ptr_stack* s) { return pop(s, (void*)nullptr); }

void* top_ptr_stack(const ptr_stack* s) { return top(s, (void*)nullptr); }

void* peek_ptr_stack(const ptr_stack* s, uint32_t depth) { return peek(s, depth, (void*)nullptr); }

uint32_t set_top_ptr_stack(ptr_stack* s, void* p) {
  if (!s->count) return 0;
  s->items->items[s->count - 1] = p;
  return s->count - 1;
}

// ---- u64_stack

u64_stack* new_u64_stack(void) {
  return new_stack<u64_stack>([] { return new_u64_array(20); });
}

void push_u64_stack(u64_stack* s, uint64_t value) { push(s, value, reserve_u64_array); }

uint64_t pop_u64_stack(u64_stack* s) { return pop(s, EMPTY_U64_STACK); }

uint64_t top_u64_stack(const u64_stack* s) { return top(s, EMPTY_U64_STACK); }

void clear_u64_stack(u64_stack* s) { s->count = 0; }

void free_u64_stack(u64_stack* s) {
  if (!s) return;
  free_u64_array(s->items);
  free_mem(s);
}
