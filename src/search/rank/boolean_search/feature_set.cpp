/*
 * Creates, clears, grows and frees a reference-counted set of four parallel feature arrays plus a
 * table of position records. Code outside reads the arrays through item pointers, so whatever may
 * move an array must refresh them with cache_items before they are used again. Growth keeps
 * existing entries, and the last release frees the whole set.
 */
#include "search/rank/boolean_search/feature_set.h"

#include "memory/mem/mem.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/static_tables/id_table.h"

namespace {

void cache_items(qix_feature_set* s) {
  s->span_items = s->spans->items;
  s->proximity_items = s->proximity->items;
  s->position_items = s->position->items;
  s->density_items = s->density->items;
}

// Copes with a half-built set: the record starts zeroed, so a member whose allocation failed is
// null and is skipped.
void free_members(qix_feature_set* s) {
  if (s->holder.table) free_id_table(s->holder.table);
  if (s->spans) free_array(s->spans);
  if (s->proximity) free_array(s->proximity);
  if (s->position) free_array(s->position);
  if (s->density) free_array(s->density);
  free_mem(s);
}

}  // namespace

qix_feature_set* new_qix_feature_set(uint32_t capacity) {
  qix_feature_set* s = (qix_feature_set*)alloc_zeroed_mem(sizeof(qix_feature_set));
  if (!s) return nullptr;
  s->holder.refcount = 1;
  s->holder.table = new_id_table(0);
  s->spans = new_int_array(capacity);
  s->proximity = new_float_array(capacity);
  s->position = new_float_array(capacity);
  s->density = new_float_array(capacity);
  if (!s->holder.table || !s->spans || !s->proximity || !s->position || !s->density) {
    free_members(s);
    return nullptr;
  }
  // The arrays are allocated at capacity but hold no entry yet.
  s->spans->size = capacity;
  s->proximity->size = capacity;
  s->position->size = capacity;
  s->density->size = capacity;
  s->count = capacity;
  cache_items(s);
  return s;
}

void clear_qix_feature_set(qix_feature_set* s) {
  if (!s) return;
  // The records must go along with the features, or the next computation would gather old
  // positions again.
  reset_id_table(s->holder.table);
  for (uint32_t i = 0; i < s->count; i++) {
    s->span_items[i] = 0;
    s->proximity_items[i] = 0;
    s->position_items[i] = 0;
    s->density_items[i] = 0;
  }
}

int32_t resize_qix_feature_set(qix_feature_set* s, uint32_t size) {
  if (size <= s->count) return 1;
  if (!reserve_exact_int_array(s->spans, size) || !reserve_float_array(s->proximity, size) ||
      !reserve_float_array(s->position, size) || !reserve_float_array(s->density, size)) {
    // An earlier array may already have moved when a later one fails, so the pointers are
    // refreshed even here; count stays.
    cache_items(s);
    return 0;
  }
  cache_items(s);
  for (uint32_t i = s->count; i < size; i++) {
    s->span_items[i] = 0;
    s->proximity_items[i] = 0;
    s->position_items[i] = 0;
    s->density_items[i] = 0;
  }
  s->count = size;
  return 1;
}

void release_qix_feature_set(qix_feature_set* s, int32_t owner) {
  if (!s) return;
  (void)owner;
  if (s->holder.refcount > 1) {
    s->holder.refcount--;
    return;
  }
  free_members(s);
}

void free_qix_feature_set(qix_feature_set* s, int32_t owner) { release_qix_feature_set(s, owner); }

int32_t add_positions_qix_feature_set(qix_feature_set* s, uint32_t entry, uint32_t, const uint32_t* record,
                                      uint32_t position_count) {
  // Two header words plus the positions: 3 positions give 20 bytes. The 64-bit sum cannot wrap,
  // and 536870909 is the largest count accepted.
  uint64_t size = (uint64_t)position_count * 4 + 8;
  if (size > 0x7fffffffu) return 0;
  return put_id_table(s->holder.table, entry, (uint32_t)size, record);
}
