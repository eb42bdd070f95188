// Stacks of fixed-size records.
#include "containers/stack/record_stack.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/fixed_tab.h"
#include "base/dstring/d_string.h"
#include "base/path/path.h"

// ---- byte_stack

byte_stack* new_byte_stack(uint32_t capacity, uint32_t elem_size) {
  byte_stack* s = (byte_stack*)alloc_mem(sizeof(byte_stack));
  if (!s) return nullptr;
  s->buffer = new_d_string(capacity);
  if (!s->buffer) {
    free_mem(s);
    return nullptr;
  }
  s->elem_size = elem_size;
  s->count = 0;
  s->bytes_used = 0;
  return s;
}

void push_byte_stack(byte_stack* s, const void* record) {
  // Summed in 64 bits so that a total past what bytes_used can hold is refused instead of wrapping
  // to a small size.
  uint64_t need = (uint64_t)s->bytes_used + s->elem_size;
  if (need > UINT32_MAX) return;
  // Doubling keeps a run of pushes linear.
  if (!reserve_factor_d_string(s->buffer, need, 2.0f)) return;
  // buf is read after the reserve, which may have moved it. The count and bytes used change only
  // after the copy, so a refused push leaves the stack as it was.
  memcpy(s->buffer->buf + s->bytes_used, record, s->elem_size);
  s->bytes_used = (uint32_t)need;
  s->count++;
}

void* pop_byte_stack(void* dest, byte_stack* s) {
  if (!s->count) return nullptr;
  s->count--;
  // Lowered before the copy, bytes_used is the offset of the top record: three records of 8 bytes
  // go from 24 to 16. dest must have room for elem_size bytes.
  s->bytes_used -= s->elem_size;
  memcpy(dest, s->buffer->buf + s->bytes_used, s->elem_size);
  return dest;
}

int32_t is_empty_byte_stack(const byte_stack* s) { return s->count == 0; }

void free_byte_stack(byte_stack* s) {
  if (!s) return;
  free_d_string(s->buffer);
  free_mem(s);
}

// ---- elt_stack

elt_stack* new_elt_stack(uint32_t elem_size) {
  elt_stack* s = (elt_stack*)alloc_mem(sizeof(elt_stack));
  if (!s) return nullptr;
  s->table = new_do_tab(10, elem_size);
  if (!s->table) {
    free_mem(s);
    return nullptr;
  }
  s->count = 0;
  s->elem_size = elem_size;
  return s;
}

void push_elt_stack(elt_stack* s, const void* record, uint32_t size) {
  if (size != s->elem_size) abort_message("elt size mismatch");
  // The count rises only if the table took the record, so a failed store leaves the old top in
  // place.
  if (set_do_tab(s->table, s->count, record, size)) s->count++;
}

uint32_t pop_elt_stack(void* dest, uint32_t size, elt_stack* s) {
  if (size != s->elem_size) abort_message("elt size mismatch");
  // 0 cannot mean empty here, since popping the last record returns a new count of 0.
  if (!s->count) return 100000000;
  s->count--;
  memcpy(dest, s->table->data + (uint64_t)s->count * s->elem_size, s->elem_size);
  return s->count;
}

void free_elt_stack(elt_stack* s) {
  if (!s) return;
  free_do_tab(s->table);
  free_mem(s);
}

// ---- tab_stack

tab_stack* new_tab_stack(uint32_t capacity, uint32_t elem_size) {
  tab_stack* s = (tab_stack*)alloc_mem(sizeof(tab_stack));
  if (!s) return nullptr;
  // The table takes the element size first and the capacity second, the reverse of this function's
  // parameters.
  s->table = new_fixed_tab(elem_size, capacity);
  if (!s->table) {
    free_mem(s);
    return nullptr;
  }
  s->capacity = capacity;
  s->count = 0;
  return s;
}

void push_tab_stack(tab_stack* s, const void* record) {
  fixed_tab* t = s->table;
  // Pops lower only the stack's count, so a cell the table already has is overwritten in place;
  // set_fixed_tab is needed only beyond the table's count.
  if (s->count < t->count) {
    memcpy(t->data + (uint64_t)s->count * t->elem_size, record, t->elem_size);
  } else if (!set_fixed_tab(t, s->count, record)) {
    return;
  }
  s->count++;
}

void* pop_tab_stack(tab_stack* s) {
  if (!s->count) return nullptr;
  s->count--;
  // Points at the cell just vacated, which the next push overwrites, so the caller must use or
  // copy the record before then.
  return s->table->data + (uint64_t)s->count * s->table->elem_size;
}

void* top_tab_stack(const tab_stack* s) {
  if (!s->count) return nullptr;
  // The top is one below the count: with 3 records of 8 bytes it starts at byte 16.
  return s->table->data + (uint64_t)(s->count - 1) * s->table->elem_size;
}
