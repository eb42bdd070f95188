// Stacks of fixed-size records, copied in and out by value so that callers
// need no allocation per entry.
//
//   byte_stack  records packed in a d_string buffer
//   elt_stack   records in a do_tab; the caller states the record size on
//               every push and pop, and a size other than the stack's ends the
//               process ("elt size mismatch"): it is a programming error
//   tab_stack   records in a fixed_tab; pops return a pointer into the table
//               instead of copying. Released with free_stack (stack.h).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct do_tab;
struct fixed_tab;

struct byte_stack {
  uint32_t elem_size;
  d_string* buffer;     // made to hold bytes used + elem_size before each push
  uint32_t count;
  uint32_t bytes_used;  // count x elem_size
};
static_assert(sizeof(byte_stack) == 24);
static_assert(offsetof(byte_stack, buffer) == 8);
static_assert(offsetof(byte_stack, count) == 16);
static_assert(offsetof(byte_stack, bytes_used) == 20);

struct elt_stack {
  do_tab* table;  // created for 10 elements
  uint32_t count;
  uint32_t elem_size;
};
static_assert(sizeof(elt_stack) == 16);
static_assert(offsetof(elt_stack, count) == 8);
static_assert(offsetof(elt_stack, elem_size) == 12);

struct tab_stack {
  fixed_tab* table;
  uint32_t capacity;  // initial capacity
  uint32_t count;
};
static_assert(sizeof(tab_stack) == 16);
static_assert(offsetof(tab_stack, capacity) == 8);
static_assert(offsetof(tab_stack, count) == 12);

// ---- byte_stack

// Empty stack with a buffer of capacity bytes; null when no memory.
byte_stack* new_byte_stack(uint32_t capacity, uint32_t elem_size);
// Copies elem_size bytes of record on top (nothing when the buffer cannot grow).
void push_byte_stack(byte_stack* s, const void* record);
// Null when empty; else removes the top record, copies it to dest and returns dest.
void* pop_byte_stack(void* dest, byte_stack* s);
// 1 when the count is 0, else 0.
int32_t is_empty_byte_stack(const byte_stack* s);
// Frees the buffer and the record; nothing for null.
void free_byte_stack(byte_stack* s);

// ---- elt_stack

// Empty stack over a table of 10 elements of elem_size bytes; null when no memory.
elt_stack* new_elt_stack(uint32_t elem_size);
// Stores record on top; size must be the stack's element size, else the process ends.
void push_elt_stack(elt_stack* s, const void* record, uint32_t size);
// size must be the element size, else the process ends. 100000000 when empty; else
// removes the top record, copies it to dest and returns the new count.
uint32_t pop_elt_stack(void* dest, uint32_t size, elt_stack* s);
// Frees the table and the record; nothing for null.
void free_elt_stack(elt_stack* s);

// ---- tab_stack

// Empty stack over a new table of capacity elements of elem_size bytes; null when no memory.
tab_stack* new_tab_stack(uint32_t capacity, uint32_t elem_size);
// Copies record into element count (the table grows when needed), count + 1.
void push_tab_stack(tab_stack* s, const void* record);
// Null when empty; else count - 1 and the element at the new count (valid until the next push).
void* pop_tab_stack(tab_stack* s);
// The top element, or null.
void* top_tab_stack(const tab_stack* s);
