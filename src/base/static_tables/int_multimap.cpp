// Fixed-size records per integer key, chained newest first inside one d_string.
#include "base/static_tables/int_multimap.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

int_multimap* new_int_multimap(uint32_t record_size) {
  int_multimap* m = (int_multimap*)alloc_zeroed_mem(sizeof(int_multimap));
  if (!m) return nullptr;
  m->record_size = record_size;
  m->heads = new_int_array(100);
  m->counts = new_int_array(100);
  m->data = new_d_string(999);
  if (!m->heads || !m->counts || !m->data) {
    free_int_multimap(m);
    return nullptr;
  }
  return m;
}

int32_t add_int_multimap(int_multimap* m, uint32_t key, const void* record) {
  // Offsets are stored as i32: the data stays below 2^31 bytes.
  uint64_t end = (uint64_t)m->used + m->record_size + 4;
  // The end counts the 4-byte next offset as well as the record. Key UINT32_MAX is refused because
  // key + 1 would wrap to 0.
  if (end > INT32_MAX || key == UINT32_MAX) return 0;
  if (!reserve_int_array(m->heads, key + 1) || !reserve_int_array(m->counts, key + 1)) return 0;
  // The new room exceeds end by used + record_size + 4 bytes, so the following adds can go without
  // growing.
  if (end >= m->data->capacity && !reserve_d_string(m->data, 2 * ((uint64_t)m->used + m->record_size) + 8))
    return 0;
  // Only the counts of new keys are cleared: with a count of 0 the head is not followed.
  for (uint32_t k = m->key_count; k <= key; k++) m->counts->items[k] = 0;
  if (key >= m->key_count) m->key_count = key + 1;
  uint32_t pos = m->used;
  int32_t next = m->heads->items[key];
  // Copied bytewise because a record size that is no multiple of 4 puts later entries at unaligned
  // offsets.
  memcpy(m->data->buf + pos, &next, 4);
  if (m->record_size) memcpy(m->data->buf + pos + 4, record, m->record_size);
  m->heads->items[key] = (int32_t)pos;
  m->used = (uint32_t)end;
  m->counts->items[key]++;
  return 1;
}

uint32_t get_values_int_multimap(d_string* out, uint32_t key, const int_multimap* m, d_string* scratch) {
  if (key >= m->key_count) return 0;
  uint32_t count = (uint32_t)get_int_array(m->counts, key);
  if (count == 0) return 0;
  uint64_t size = m->record_size;
  if (!reserve_d_string(out, size * count + 1)) return 0;
  uint32_t pos = (uint32_t)get_int_array(m->heads, key);
  for (uint32_t i = 0; i < count; i++) {
    // The first record comes from the head and each later one from the link before it, so the
    // oldest entry's next offset is not read.
    if (i) memcpy(&pos, m->data->buf + pos, 4);
    if (size) memcpy(out->buf + size * i, m->data->buf + pos + 4, size);
  }
  return count;
}

void reset_int_multimap(int_multimap* m) {
  // With a key count of 0 each lookup returns 0, and add_int_multimap clears the counts again as
  // keys come back, so old records do not reappear.
  m->key_count = 0;
  m->used = 0;
  set_int_array(m->counts, 0, 0);
  clear_int_array(m->heads);
}

void free_int_multimap(int_multimap* m) {
  if (!m) return;
  free_array(m->heads);
  free_array(m->counts);
  free_d_string(m->data);
  free_mem(m);
}
