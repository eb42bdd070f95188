// Stack of texts over a d_strings list.
#include "containers/stack/string_stack.h"

#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"

string_stack* new_string_stack(uint32_t capacity) {
  string_stack* s = (string_stack*)alloc_mem(sizeof(string_stack));
  if (!s) return nullptr;
  s->list = new_d_strings(capacity);
  // Without its list the record is useless, so it is freed here and the caller sees either a
  // complete stack or null.
  if (!s->list) {
    free_mem(s);
    return nullptr;
  }
  s->count = 0;
  return s;
}

void clear_string_stack(string_stack* s) {
  clear_d_strings(s->list);
  s->count = 0;
}

uint32_t get_count_string_stack(const string_stack* s) { return s->count; }

void free_string_stack(string_stack* s) {
  if (!s) return;
  free_d_strings(s->list, s->list->owner);
  free_mem(s);
}

const char* pop_string_stack(string_stack* s) {
  if (!s->count) return nullptr;
  // The count drops first and then serves as the index: from count 3, entry 2 is returned.
  return get_d_strings(nullptr, s->list, --s->count);
}

const char* top_string_stack(const string_stack* s) {
  return s->count ? get_d_strings(nullptr, s->list, s->count - 1) : nullptr;
}

const char* peek_string_stack(const string_stack* s, uint32_t depth) {
  // Testing depth first keeps the unsigned subtraction from wrapping.
  return depth < s->count ? get_d_strings(nullptr, s->list, s->count - 1 - depth) : nullptr;
}

void push_string_stack(string_stack* s, const char* text) {
  // The count rises only after the list has taken the text, so every entry below it was stored.
  if (set_d_strings(s->list, s->count, text)) s->count++;
}

int32_t is_empty_string_stack(const string_stack* s) { return s->count == 0; }
