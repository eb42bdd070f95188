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

// Count 0 over a new list of capacity entries; null when no memory.
string_stack* new_string_stack(uint32_t capacity);
// Empties the list; count 0.
void clear_string_stack(string_stack* s);
// The count.
uint32_t get_count_string_stack(const string_stack* s);
// Frees the list and the record; nothing for null.
void free_string_stack(string_stack* s);
// Null when empty; else count - 1 and the text at the new count (a pointer into the
// list, valid until the next push).
const char* pop_string_stack(string_stack* s);
// The top text, or null.
const char* top_string_stack(const string_stack* s);
// Reads without popping: the text depth entries under the top (depth 0 is the
// top itself), a pointer into the stack's list valid until that entry is
// overwritten; null when depth is not less than the count.
const char* peek_string_stack(const string_stack* s, uint32_t depth);
// Stores a copy of text at the count, count + 1 (the count stays when the list cannot grow).
void push_string_stack(string_stack* s, const char* text);
// 1 when the count is 0, else 0.
int32_t is_empty_string_stack(const string_stack* s);
