// Last-in first-out stacks of 32-bit integers, pointers and 64-bit values.
//
// Each stack is a growable array plus a count; the top is entry count - 1.
// Entries at and above the count stay in place until a later push overwrites
// them. Popping or peeking an empty stack gives the kind's empty value
// (100000000, null, or all 64 bits set) and reports nothing. A stack has one
// holder; stack pools (stack_pool.h) keep stacks for reuse.
//
// The int and pointer stacks share their release and count accessors:
// free_stack, get_count_stack, is_empty_stack and clear_stack read the record
// by position ({array; u32 count}). A u64_stack is freed with free_u64_stack:
// its array keeps its items as the first member, which the common array
// release does not expect.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/shared/shared_bodies.h"

struct int_array;
struct ptr_array;
struct u64_array;

struct int_stack {
  int_array* items;  // grows to count + 100 entries when a push finds it full
  uint32_t count;
};
static_assert(sizeof(int_stack) == 16);
static_assert(offsetof(int_stack, count) == 8);

struct ptr_stack {
  ptr_array* items;  // grows to count + 100 entries when a push finds it full
  uint32_t count;
};
static_assert(sizeof(ptr_stack) == 16);
static_assert(offsetof(ptr_stack, count) == 8);

struct u64_stack {
  u64_array* items;  // 20 entries at creation; grows to exactly count + 100
  uint64_t count;
};
static_assert(sizeof(u64_stack) == 16);
static_assert(offsetof(u64_stack, count) == 8);

// Value popped from an empty int_stack.
constexpr int32_t EMPTY_INT_STACK = 100000000;
// Value popped from an empty u64_stack.
constexpr uint64_t EMPTY_U64_STACK = ~(uint64_t)0;

// ---- common to int_stack and ptr_stack (and tab_stack, record_stack.h)

// Frees an int or pointer stack: its array and the record (a pointer stack's
// items are the caller's and stay). Never for a u64_stack, which has its own
// release. Nothing for null.
void free_stack(void* stack);
// 1 when an int or pointer stack holds no entry (its 32-bit count after the
// record's first pointer is 0; any record so laid out, a byte ring's included,
// is read alike), else 0. stack must not be null.
int32_t is_empty_stack(const void* stack);
// The number of entries on an int or pointer stack (read from the 32-bit
// count after the record's first pointer); the top is entry count - 1. stack
// must not be null.
uint32_t get_count_stack(const void* stack);
// Empties an int or pointer stack by setting its count to 0; its array and
// capacity stay for reuse (old entries are overwritten by later pushes).
// stack must not be null.
inline void clear_stack(void* stack) { reset_count_object(stack); }

// ---- int_stack

// Empty stack over an array of capacity entries (0 taken as 1); null when no memory.
int_stack* new_int_stack(uint32_t capacity);
// Stores value at the count, count + 1 (the count stays when the array cannot grow).
void push_int_stack(int_stack* s, int32_t value);
// Removes and returns the value on top of int stack s (the last pushed); 100000000
// when the stack is empty, which a pushed 100000000 cannot be told from. s must
// not be null.
int32_t pop_int_stack(int_stack* s);
// The top value, or 100000000.
int32_t top_int_stack(const int_stack* s);
// Replaces the top value; nothing when empty.
void set_top_int_stack(int_stack* s, int32_t value);
// The value depth entries below the top, or 100000000 when depth >= count.
int32_t peek_int_stack(const int_stack* s, uint32_t depth);

// ---- ptr_stack

// A new empty stack of pointers over an array with room for capacity entries
// (it grows on push); freed with free_stack, which never frees the pointed-to
// items. Null when no memory.
ptr_stack* new_ptr_stack(uint32_t capacity);
// Stores p at the count, count + 1 (the count stays when the array cannot grow).
void push_ptr_stack(ptr_stack* s, void* p);
// Null when empty; else count - 1 and the pointer at the new count.
void* pop_ptr_stack(ptr_stack* s);
// The pointer on top of stack s (the last pushed and not popped), left on the
// stack; null when the stack is empty (or when null was pushed). s must not be
// null.
void* top_ptr_stack(const ptr_stack* s);
// Reads without popping: the pointer depth entries under the top (depth 0 is
// the top itself), or null when depth is not less than the count.
void* peek_ptr_stack(const ptr_stack* s, uint32_t depth);
// When not empty replaces the top and returns its index count - 1; when empty returns 0
// and stores nothing.
uint32_t set_top_ptr_stack(ptr_stack* s, void* p);

// ---- u64_stack

// Empty stack over an array of 20 entries; null when no memory.
u64_stack* new_u64_stack(void);
// Stores value at the count, count + 1 (the count stays when the array cannot grow).
void push_u64_stack(u64_stack* s, uint64_t value);
// All 64 bits set when empty; else count - 1 and the value at the new count.
uint64_t pop_u64_stack(u64_stack* s);
// The top value, or all 64 bits set.
uint64_t top_u64_stack(const u64_stack* s);
// Count 0.
void clear_u64_stack(u64_stack* s);
// Frees the array and the record; nothing for null.
void free_u64_stack(u64_stack* s);
