// string_list_table: for every non-negative integer key, a list of strings,
// all copied into one growing text buffer. Adding appends a string to its
// key's list; reading walks a key's list from the newest string back to the
// first. Nothing is removed except by freeing the whole table.
//
// A cursor is an entry number the caller holds (0 = end). The strings
// returned point into the text buffer: they stay valid until the next add
// (which may move the buffer) or until the table is freed. Not locked.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct string_list_entry {
  uint64_t offset;  // of the string in the text buffer
  uint64_t next;    // entry of the next older string of the same key, 0 at the end
};
static_assert(sizeof(string_list_entry) == 16);

struct string_list_table {
  uint64_t* heads;  // per key: its newest entry, 0 when none
  uint64_t head_count;
  string_list_entry* entries;  // entry 0 stands for "none" and is never used
  uint64_t entry_capacity;
  uint64_t entry_count;
  char* text;  // the strings, each with its NUL, one after the other
  uint64_t text_capacity;
  uint64_t text_used;
};
static_assert(sizeof(string_list_table) == 64);

// New empty table: 1024 heads, 1024 entries, 1024 text bytes; null when no memory.
string_list_table* new_string_list_table(void);
// Adds a copy of text to the key's list; 1, or 0 (table unchanged) when no memory.
int32_t add_string_list_table(string_list_table* t, uint64_t key, const char* text);
// The key's newest string, with *cursor set to the next older entry; null when none.
const char* first_string_list_table(const string_list_table* t, uint64_t key, uint64_t* cursor);
// The string of the cursor's entry, advancing the cursor; null when the cursor is 0.
const char* next_string_list_table(const string_list_table* t, uint64_t* cursor);
// Frees the three arrays and the table; nothing for null.
void free_string_list_table(string_list_table* t);
