// Integer, pointer and 64-bit stacks.
#include "qbdt/stack/stack.h"

#include <string.h>

#include "qbmemd/mem/mem.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"
#include "qbstd/array/ptr_array_ops.h"
#include "qbstd/array/u64_array.h"

namespace {
// Entries added when a push finds the array full.
constexpr uint32_t STACK_GROWTH = 100;

// Reads the count without knowing which stack type it was given. This relies on the record
// starting with the array pointer and the 32-bit count following it directly, so moving either
// field breaks is_empty_stack and get_count_stack.
uint32_t load_count(const void* stack) {
  uint32_t count;
  memcpy(&count, (const char*)stack + sizeof(void*), sizeof count);
  return count;
}
}  // namespace

// Takes the array pointer from the first bytes of the record, so any stack passed here must keep
// that pointer as its first field. The array is freed before the record that holds its address. A
// u64 stack has its own free_u64_stack, which uses the matching array function.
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
  int_stack* s = (int_stack*)alloc_mem(sizeof(int_stack));
  if (!s) return nullptr;
  s->items = new_int_array(capacity);
  // Without its array the record is useless, so it is given back and the caller sees a single null
  // result.
  if (!s->items) {
    free_mem(s);
    return nullptr;
  }
  s->count = 0;
  return s;
}

// A full array grows to count + 100 entries, so a stack full at 100 asks for 200. If that fails,
// the value is not pushed and the stack stays as it was; the caller gets no signal.
void push_int_stack(int_stack* s, int32_t value) {
  if (s->count >= s->items->size && !reserve_exact_int_array(s->items, s->count + STACK_GROWTH)) return;
  s->items->items[s->count++] = value;
}

// An empty stack gives EMPTY_INT_STACK, which looks the same as a pushed entry of that value;
// is_empty_stack tells the two apart.
int32_t pop_int_stack(int_stack* s) {
  if (!s->count) return EMPTY_INT_STACK;
  return s->items->items[--s->count];
}

int32_t top_int_stack(const int_stack* s) { return s->count ? s->items->items[s->count - 1] : EMPTY_INT_STACK; }

void set_top_int_stack(int_stack* s, int32_t value) {
  if (s->count) s->items->items[s->count - 1] = value;
}

// Depth 0 is the top. With 3 entries, depth 2 reads index 0 and depth 3 gives the empty value; the
// test also keeps the unsigned subtraction from wrapping.
int32_t peek_int_stack(const int_stack* s, uint32_t depth) {
  return depth < s->count ? s->items->items[s->count - 1 - depth] : EMPTY_INT_STACK;
}

// ---- ptr_stack

ptr_stack* new_ptr_stack(uint32_t capacity) {
  ptr_stack* s = (ptr_stack*)alloc_mem(sizeof(ptr_stack));
  if (!s) return nullptr;
  s->items = new_ptr_array(capacity);
  if (!s->items) {
    free_mem(s);
    return nullptr;
  }
  s->count = 0;
  return s;
}

void push_ptr_stack(ptr_stack* s, void* p) {
  if (s->count >= s->items->size && !reserve_ptr_array(s->items, s->count + STACK_GROWTH)) return;
  s->items->items[s->count++] = p;
}

void* pop_ptr_stack(ptr_stack* s) {
  if (!s->count) return nullptr;
  return s->items->items[--s->count];
}

void* top_ptr_stack(const ptr_stack* s) { return s->count ? s->items->items[s->count - 1] : nullptr; }

void* peek_ptr_stack(const ptr_stack* s, uint32_t depth) {
  return depth < s->count ? s->items->items[s->count - 1 - depth] : nullptr;
}

// Returns the index of the replaced entry. A result of 0 means either an empty stack or a stack of
// one entry.
uint32_t set_top_ptr_stack(ptr_stack* s, void* p) {
  if (!s->count) return 0;
  s->items->items[s->count - 1] = p;
  return s->count - 1;
}

// ---- u64_stack

u64_stack* new_u64_stack(void) {
  u64_stack* s = (u64_stack*)alloc_mem(sizeof(u64_stack));
  if (!s) return nullptr;
  s->items = new_u64_array(20);
  if (!s->items) {
    free_mem(s);
    return nullptr;
  }
  s->count = 0;
  return s;
}

void push_u64_stack(u64_stack* s, uint64_t value) {
  if (s->count >= s->items->size && !reserve_u64_array(s->items, s->count + STACK_GROWTH)) return;
  s->items->items[s->count++] = value;
}

uint64_t pop_u64_stack(u64_stack* s) {
  if (!s->count) return EMPTY_U64_STACK;
  return s->items->items[--s->count];
}

uint64_t top_u64_stack(const u64_stack* s) { return s->count ? s->items->items[s->count - 1] : EMPTY_U64_STACK; }

// Keeps the array, so later pushes reuse its space.
void clear_u64_stack(u64_stack* s) { s->count = 0; }

void free_u64_stack(u64_stack* s) {
  if (!s) return;
  free_u64_array(s->items);
  free_mem(s);
}
