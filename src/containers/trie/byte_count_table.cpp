#include "containers/trie/byte_count_table.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {

inline uint32_t next_state(const byte_count_table* t, uint32_t s, uint8_t b) {
  return (uint32_t)get_int_array(t->transitions, 256 * s + b);
}

inline uint32_t key_of(const byte_count_table* t, uint32_t s) { return (uint32_t)get_int_array(t->key_numbers, s); }

// Follows byte b from state s, adding a state when there is none; 0 when the table cannot grow.
uint32_t walk_adding(byte_count_table* t, uint32_t s, uint8_t b) {
  uint32_t to = next_state(t, s, b);
  if (to) return to;
  uint32_t fresh = t->state_count + 1;
  if (fresh >= (0xffffffffu - 512) / 256) return 0;
  if (!reserve_doubling_int_array(t->transitions, 256 * fresh + 513)) return 0;
  t->state_count = fresh;
  t->transitions->items[256 * s + b] = (int32_t)fresh;
  return fresh;
}

void add_bytes(byte_count_table* t, const uint8_t* bytes, uint64_t n) {
  uint32_t s = 0;
  for (uint64_t i = 0; i < n; i++) {
    s = walk_adding(t, s, bytes[i]);
    if (!s) return;
  }
  if (!set_int_array(t->key_numbers, s, (int32_t)(t->key_count + 1))) return;
  t->key_count++;
}

uint32_t segment(int_array* starts, int_array* ends, int_array* ids, byte_count_table* t, const uint32_t* units,
                 uint32_t n) {
  uint32_t i = 0, s = 0, j = 0;
  bool matching = false;
  set_int_array(starts, 0, 0);
  while (j < n) {
    uint8_t bytes[4];
    memcpy(bytes, &units[j], 4);
    uint32_t to = s;
    bool walked = true;
    for (int b = 0; b < 4; b++) {
      to = next_state(t, to, bytes[b]);
      if (!to) {
        walked = false;
        break;
      }
    }
    if (!walked) {
      // A match in progress ends. The failing unit is tried again from the
      // root whenever the walk had left it, so that a phrase starting on the
      // unit that broke a longer partial walk ("A B" in "A A B") is found;
      // a unit that fails from the root itself is skipped.
      uint32_t next = s ? j : j + 1;
      if (matching) i++;
      set_int_array(starts, i, (int32_t)next);
      matching = false;
      s = 0;
      j = next;
      continue;
    }
    uint32_t key = key_of(t, to);
    if (key) {
      set_int_array(ends, i, (int32_t)j);
      if (ids) set_int_array(ids, i, (int32_t)key);
      matching = true;
    }
    s = to;
    j++;
  }
  return i + (matching ? 1 : 0);
}

}  // namespace

byte_count_table* new_byte_count_table(uint32_t n) {
  byte_count_table* t = (byte_count_table*)alloc_zeroed_mem(sizeof(byte_count_table));
  if (!t) return nullptr;
  uint64_t cells = 256 * (uint64_t)n + 256;
  t->transitions = new_int_array(cells > 0xffffffffu ? 0xffffff00u : (uint32_t)cells);
  t->key_numbers = new_int_array(n);
  if (!t->transitions || !t->key_numbers) {
    free_array_pair(t);
    return nullptr;
  }
  return t;
}

void clear_byte_count_table(byte_count_table* t) {
  // Only states 0 to state_count ever get a cell or a key number written, so
  // the cells past them are zero already: a table cleared for every request
  // costs what the last request used, not the room it has grown to.
  uint64_t states = (uint64_t)t->state_count + 1;
  uint64_t cells = 256 * states < t->transitions->size ? 256 * states : t->transitions->size;
  uint64_t keys = states < t->key_numbers->size ? states : t->key_numbers->size;
  memset(t->transitions->items, 0, sizeof(int32_t) * cells);
  memset(t->key_numbers->items, 0, sizeof(int32_t) * keys);
  t->state_count = 0;
  t->key_count = 0;
}

void free_array_pair(byte_count_table* t) {
  if (!t) return;
  if (t->transitions) free_array(t->transitions);
  if (t->key_numbers) free_array(t->key_numbers);
  free_mem(t);
}

void add_text_byte_count_table(byte_count_table* t, const char* text) {
  if (text) add_bytes(t, (const uint8_t*)text, strlen(text));
}

void add_units_byte_count_table(byte_count_table* t, const uint32_t* units, uint32_t n) {
  if (units || n == 0) add_bytes(t, (const uint8_t*)units, 4 * (uint64_t)n);
}

uint32_t find_prefix_byte_count_table(byte_count_table* t, const char* text) {
  if (!text) return 0;
  uint32_t s = 0;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    uint32_t key = key_of(t, s);
    if (key) return key;
    s = next_state(t, s, *p);
    if (!s) return 0;
  }
  return key_of(t, s);
}

uint32_t segment_units_byte_count_table(int_array* starts, int_array* ends, byte_count_table* t,
                                        const uint32_t* units, uint32_t n) {
  return segment(starts, ends, nullptr, t, units, n);
}

uint32_t segment_units_ids_byte_count_table(int_array* starts, int_array* ends, int_array* ids,
                                            byte_count_table* t, const uint32_t* units, uint32_t n) {
  return segment(starts, ends, ids, t, units, n);
}
