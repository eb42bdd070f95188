/*
 * Keeps a list of strings for each integer key in three growing arrays. A key indexes heads, which
 * gives the number of its newest entry; each entry holds the offset of its string in the text
 * buffer and the number of the next older entry. Because links are numbers and offsets, not
 * pointers, the arrays can move when they grow without any link being rewritten.
 */
#include "containers/list/string_list_table.h"

#include <string.h>

#include "memory/mem/mem.h"

namespace {

constexpr uint64_t INITIAL_SIZE = 1024;

// A fresh zero-filled block of new_bytes holding the first used_bytes of old;
// old is freed. Null (old kept) when no memory.
void* grow_zeroed(void* old, uint64_t used_bytes, uint64_t new_bytes) {
  // The zero fill matters for heads: a key added by growth must read as 0, which means it has no
  // strings.
  void* fresh = alloc_zeroed_mem(new_bytes);
  if (!fresh) return nullptr;
  if (used_bytes) memcpy(fresh, old, used_bytes);
  free_mem(old);
  return fresh;
}

// Twice n, or need when that is still not enough.
uint64_t grown(uint64_t n, uint64_t need) { return 2 * n >= need ? 2 * n : need; }

const char* read_entry(const string_list_table* t, uint64_t entry, uint64_t* cursor) {
  if (entry == 0 || entry >= t->entry_count) {
    *cursor = 0;
    return nullptr;
  }
  *cursor = t->entries[entry].next;
  return t->text + t->entries[entry].offset;
}

}  // namespace

string_list_table* new_string_list_table(void) {
  string_list_table* t = (string_list_table*)alloc_zeroed_mem(sizeof(string_list_table));
  if (!t) return nullptr;
  t->heads = (uint64_t*)alloc_zeroed_mem(INITIAL_SIZE * sizeof(uint64_t));
  t->entries = (string_list_entry*)alloc_zeroed_mem(INITIAL_SIZE * sizeof(string_list_entry));
  t->text = (char*)alloc_zeroed_mem(INITIAL_SIZE);
  if (!t->heads || !t->entries || !t->text) {
    free_string_list_table(t);
    return nullptr;
  }
  t->head_count = INITIAL_SIZE;
  t->entry_capacity = INITIAL_SIZE;
  // Entry 0 is reserved as the end mark, so the first string gets entry 1.
  t->entry_count = 1;
  t->text_capacity = INITIAL_SIZE;
  return t;
}

int32_t add_string_list_table(string_list_table* t, uint64_t key, const char* text) {
  if (key >= t->head_count) {
    // key + 1 heads cannot be counted for the largest key.
    if (key >= UINT64_MAX / sizeof(uint64_t)) return 0;
    // For key 5000 and 1024 heads, doubling gives only 2048, so the size becomes 5001.
    uint64_t n = grown(t->head_count, key + 1);
    void* heads = grow_zeroed(t->heads, t->head_count * sizeof(uint64_t), n * sizeof(uint64_t));
    if (!heads) return 0;
    t->heads = (uint64_t*)heads;
    t->head_count = n;
  }
  if (t->entry_count >= t->entry_capacity) {
    uint64_t n = 2 * t->entry_capacity;
    void* entries = grow_zeroed(t->entries, t->entry_count * sizeof(string_list_entry),
                                n * sizeof(string_list_entry));
    if (!entries) return 0;
    t->entries = (string_list_entry*)entries;
    t->entry_capacity = n;
  }
  // The count includes the closing NUL, so the strings in the buffer stay separate.
  uint64_t length = strlen(text) + 1;
  if (t->text_used + length >= t->text_capacity) {
    uint64_t n = grown(t->text_capacity, t->text_used + length);
    void* bytes = grow_zeroed(t->text, t->text_used, n);
    // Arrays grown earlier in this call stay larger, but no entry was added and the lists read as
    // before.
    if (!bytes) return 0;
    t->text = (char*)bytes;
    t->text_capacity = n;
  }
  memcpy(t->text + t->text_used, text, length);
  string_list_entry* e = &t->entries[t->entry_count];
  e->offset = t->text_used;
  // The old head has to be saved before it is overwritten. The first string for key 7 is entry 1
  // with next 0; the second is entry 2 with next 1, and heads[7] becomes 2.
  e->next = t->heads[key];
  t->heads[key] = t->entry_count;
  t->entry_count++;
  t->text_used += length;
  return 1;
}

const char* first_string_list_table(const string_list_table* t, uint64_t key, uint64_t* cursor) {
  if (key >= t->head_count) {
    *cursor = 0;
    return nullptr;
  }
  return read_entry(t, t->heads[key], cursor);
}

const char* next_string_list_table(const string_list_table* t, uint64_t* cursor) {
  // The entry number is passed by value, so read_entry can overwrite the cursor with the next
  // older entry. At the end it stays 0 and further calls keep returning null.
  return read_entry(t, *cursor, cursor);
}

void free_string_list_table(string_list_table* t) {
  if (!t) return;
  free_mem(t->heads);
  free_mem(t->entries);
  free_mem(t->text);
  free_mem(t);
}
