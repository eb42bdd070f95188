// Last-in first-out stack of texts kept in a d_strings list: entry i of the
// list is stack entry i, the top is entry count - 1. Popped texts stay in the
// list until a later push overwrites them.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_strings;

struct string_stack {
  uint32_t count;
  d_strings* list;
};
static_assert(sizeof(string_stack) == 16);
static_assert(offsetof(string_stack, count) == 0);
static_assert(offsetof(string_stack, list) == 8);

// A new empty stack of texts over a list with room for capacity texts (it
// grows on push); freed with free_string_stack, texts included. Null when no
// memory.
string_stack* new_string_stack(uint32_t capacity);
// Empties text stack s: every text in its list goes and the count becomes 0;
// the list stays for reuse. Texts returned earlier become invalid. s must not
// be null.
void clear_string_stack(string_stack* s);
// The number of texts on stack s (pushed and not popped); the top is entry
// count - 1. s must not be null.
uint32_t get_count_string_stack(const string_stack* s);
// Frees text stack s: its list with every text in it, then the record. Texts
// returned earlier become invalid. Nothing for null.
void free_string_stack(string_stack* s);
// Null when empty; else count - 1 and the text at the new count (a pointer into the
// list, valid until the next push).
const char* pop_string_stack(string_stack* s);
// The text on top of stack s (the last pushed and not popped), left on the
// stack: a pointer into its list, valid until that entry is overwritten or the
// stack is cleared or freed. Null when the stack is empty. s must not be null.
const char* top_string_stack(const string_stack* s);
// Reads without popping: the text depth entries under the top (depth 0 is the
// top itself), a pointer into the stack's list valid until that entry is
// overwritten; null when depth is not less than the count.
const char* peek_string_stack(const string_stack* s, uint32_t depth);
// Stores a copy of text at the count, count + 1 (the count stays when the list cannot grow).
void push_string_stack(string_stack* s, const char* text);
// 1 when stack s holds no text (a pop would give null), else 0. s must not
// be null.
int32_t is_empty_string_stack(const string_stack* s);
