// 32-bit values per integer key, chained as (next, value) pairs in one int_array.
#include "base/static_tables/int_lists_map.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"

namespace {

// Writes n entries of a (0 beyond its size); false when a write failed.
bool write_entries(FILE* f, const int_array* a, uint32_t n) {
  // In newest-first order tails does not grow with the keys, so it can be shorter than n. Zeros
  // make up the rest, because the file form holds n tails in either order.
  uint32_t have = a->size < n ? a->size : n;
  bool ok = have == 0 || write_uint32_block_stream(f, (const uint32_t*)a->items, have) == have;
  for (uint32_t i = have; i < n; i++) ok = write_uint32_stream(f, 0) != EOF && ok;
  return ok;
}

// Reads n stored entries into a new array of 2n entries (at least 1); null on a short read.
int_array* read_doubled(FILE* f, uint32_t n) {
  // Doubled in 64 bits: n = 0x80000000 gives 2^32 entries, which no longer fits the array's 32-bit
  // size and is refused.
  uint64_t entries = (uint64_t)n * 2;
  if (entries > UINT32_MAX) return nullptr;
  if (entries == 0) return new_int_array(1);
  // Reads n * 4 bytes into a block of twice that size, which leaves room to add keys or pairs
  // before the array has to grow.
  int32_t* items = (int32_t*)read_alloc_stream(f, (uint64_t)n * 4, entries * 4);
  if (!items) return nullptr;
  // The array record is filled in by hand so that it takes over the block just read; until then
  // the block has to be freed here on failure.
  int_array* a = (int_array*)alloc_mem(sizeof(int_array));
  if (!a) {
    free_mem(items);
    return nullptr;
  }
  a->may_grow = 1;
  a->items = items;
  a->size = (uint32_t)entries;
  a->region = nullptr;
  return a;
}

}  // namespace

int_lists_map* new_int_lists_map(uint32_t n, int32_t append_order) {
  int_lists_map* m = (int_lists_map*)alloc_zeroed_mem(sizeof(int_lists_map));
  if (!m) return nullptr;
  m->heads = new_int_array(n);
  m->counts = new_int_array(n);
  m->values = new_int_array(n);
  m->tails = new_int_array(100);
  if (!m->heads || !m->counts || !m->values || !m->tails) {
    free_int_lists_map(m);
    return nullptr;
  }
  m->append_order = append_order ? 1 : 0;
  // Pairs start at cells 1, 3, 5 in append order and at 0, 2, 4 otherwise. read_int_lists_map
  // relies on this when it walks the pairs.
  m->used = m->append_order ? 1 : 0;
  return m;
}

int32_t add_int_lists_map(int_lists_map* m, uint32_t key, int32_t value) {
  // Key UINT32_MAX is refused because key + 1, used as the key count and as array room, would wrap
  // to 0.
  if (key == UINT32_MAX || (uint64_t)m->used + 2 > UINT32_MAX) return 0;
  // Every array gets its room first, so that a failure leaves the map as it was.
  if (key >= m->key_count && key >= m->heads->size) {
    // Asks for twice the key, but at least key + 1: key 300 gives 600, key 0 gives 1. From key
    // 2^31 on the double exceeds 32 bits, and key + 1 is used instead.
    uint64_t room = (uint64_t)key * 2 > key + 1 ? (uint64_t)key * 2 : (uint64_t)key + 1;
    if (room > UINT32_MAX) room = (uint64_t)key + 1;
    if (!reserve_exact_int_array(m->heads, (uint32_t)room) || !reserve_exact_int_array(m->counts, (uint32_t)room))
      return 0;
  }
  if (!reserve_int_array(m->counts, key + 1)) return 0;
  if (m->append_order && !reserve_int_array(m->tails, key + 1)) return 0;
  // Room for this pair and as much again: with 10 cells used, the array is grown to 22.
  if (m->used + 2 >= m->values->size) {
    uint64_t cells = (uint64_t)m->used * 2 + 2;
    if (cells > UINT32_MAX) cells = UINT32_MAX;
    if (!reserve_exact_int_array(m->values, (uint32_t)cells)) return 0;
  }
  if (key >= m->key_count) {
    // Keys skipped over become valid here as well: storing key 300 when the key count is 2 clears
    // 2 to 300, so that their lookups find a count of 0.
    for (uint32_t k = m->key_count; k <= key; k++) {
      m->heads->items[k] = 0;
      m->counts->items[k] = 0;
    }
    m->key_count = key + 1;
  }
  uint32_t pos = m->used;
  int32_t* cells = m->values->items;
  if (m->append_order) {
    // The first value of a key sets its head; a later one is linked from the pair at the tail.
    // With 10 at cell 1 and 11 at cell 3, cell 1 becomes 3 and the tail moves to 3.
    if (m->heads->items[key] == 0)
      m->heads->items[key] = (int32_t)pos;
    else
      cells[(uint32_t)m->tails->items[key]] = (int32_t)pos;
    m->tails->items[key] = (int32_t)pos;
    cells[pos] = 0;
  } else {
    // The first pair of a key gets next 0, which is also a valid cell in this order. Readers
    // therefore stop by the count and not by the link.
    cells[pos] = m->heads->items[key];
    m->heads->items[key] = (int32_t)pos;
  }
  cells[pos + 1] = value;
  m->used += 2;
  m->counts->items[key]++;
  return 1;
}

uint32_t get_values_int_lists_map(int_array* out, uint32_t key, const int_lists_map* m) {
  if (key >= m->key_count) return 0;
  uint32_t count = (uint32_t)get_int_array(m->counts, key);
  if (count == 0 || !reserve_int_array(out, count)) return 0;
  uint32_t pos = (uint32_t)get_int_array(m->heads, key);
  uint32_t i = 0;
  // Bounded by the cells in use: a chain never leads outside them.
  for (; i < count && (uint64_t)pos + 1 < m->used; i++) {
    out->items[i] = m->values->items[pos + 1];
    pos = (uint32_t)m->values->items[pos];
  }
  // Smaller than the stored count when the chain led out of the used cells early.
  return i;
}

int32_t write_int_lists_map(FILE* f, const int_lists_map* m) {
  // Each write stands before "&& ok", so the later parts are still written after a failure while
  // the result stays 0.
  bool ok = write_uint32_stream(f, (uint32_t)m->append_order) != EOF;
  ok = write_uint32_stream(f, m->key_count) != EOF && ok;
  ok = write_uint32_stream(f, m->used) != EOF && ok;
  ok = write_entries(f, m->heads, m->key_count) && ok;
  ok = write_entries(f, m->counts, m->key_count) && ok;
  ok = write_entries(f, m->tails, m->key_count) && ok;
  ok = write_entries(f, m->values, m->used) && ok;
  return ok ? 1 : 0;
}

int_lists_map* read_int_lists_map(FILE* f) {
  uint32_t flag = 0, n = 0, u = 0;
  // The 12 bytes per key are its head, count and tail. Computed in 64 bits and checked before the
  // arrays are allocated, so a huge count in a short stream costs no memory.
  bool ok = read_uint32_checked_stream(f, &flag) && read_uint32_checked_stream(f, &n) &&
            read_uint32_checked_stream(f, &u) && flag <= 1 &&
            stream_may_hold(f, (uint64_t)n * 12 + (uint64_t)u * 4);
  int_lists_map* m = ok ? (int_lists_map*)alloc_zeroed_mem(sizeof(int_lists_map)) : nullptr;
  if (ok && !m) return nullptr;  // no memory: reported by the memory layer
  if (m) {
    m->append_order = (int32_t)flag;
    m->key_count = n;
    m->used = u;
    ok = (m->heads = read_doubled(f, n)) && (m->counts = read_doubled(f, n)) && (m->tails = read_doubled(f, n)) &&
         (m->values = read_doubled(f, u));
  }
  // Every stored cell position must lie among the cells used, and no key can hold
  // more pairs than there are.
  for (uint32_t k = 0; ok && k < n; k++) {
    // The cast turns a negative position into a large one, so a single comparison refuses both. A
    // head of 0 with count 0 is a key without values and passes even when no cells are used.
    ok = (uint32_t)m->heads->items[k] < u || (m->heads->items[k] == 0 && m->counts->items[k] == 0);
    ok = ok && (uint32_t)m->counts->items[k] <= u / 2;
    ok = ok && (!flag || (uint32_t)m->tails->items[k] < u || m->tails->items[k] == 0);
  }
  // Starts at 0, or at 1 in append order, and steps over the values, which may be any number; only
  // the next cells must lie below u.
  for (uint32_t p = flag; ok && p + 1 < u; p += 2) ok = (uint32_t)m->values->items[p] < u;
  if (!ok) {
    free_int_lists_map(m);
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  return m;
}

void free_int_lists_map(int_lists_map* m) {
  if (!m) return;
  free_array(m->heads);
  free_array(m->counts);
  free_array(m->values);
  free_array(m->tails);
  free_mem(m);
}
