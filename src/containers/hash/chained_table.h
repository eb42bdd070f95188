// What the chained tables (hash_long, hash_string) share: the bucket ceiling,
// the check on stored values, and the list of buckets used since the last
// clear (cells `used` to `used_end`, then 100000001).
#pragma once
#include <stdint.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"

namespace chained {

constexpr uint32_t LIST_END = 100000001;
// The largest bucket count any constructor gives (next_prime_size's ceiling);
// a stored B above it cannot come from a genuine table.
constexpr uint32_t MAX_BUCKETS = 76916461;

// Reports a value of 100000000 or more: that range is kept for the markers.
inline void report_too_big(uint32_t value) {
  if (value >= 100000000) report_error_text(ERR_ERROR, "number is too big");
}

// Gives t an empty used list of list_capacity cells (at least 2); false when no memory.
template <class Table>
bool start_used_list(Table* t, uint32_t list_capacity) {
  t->used_capacity = list_capacity < 2 ? 2 : list_capacity;
  t->used = (uint32_t*)alloc_mem((uint64_t)t->used_capacity * 4);
  if (!t->used) return false;
  t->used[0] = LIST_END;
  t->used_end = t->used;
  return true;
}

// Appends a bucket index to t's used list, doubling the list when full. 0 when no memory.
template <class Table>
int32_t list_bucket(Table* t, uint32_t bucket) {
  uint64_t listed = (uint64_t)(t->used_end - t->used);
  if (t->used_capacity < listed + 2) {
    uint64_t capacity = 2 * (uint64_t)t->used_capacity;
    if (capacity < listed + 2) capacity = listed + 2;
    uint32_t* list = (uint32_t*)alloc_mem(capacity * 4);
    if (!list) return 0;
    memcpy(list, t->used, listed * 4);
    free_mem(t->used);
    t->used = list;
    t->used_end = list + listed;
    t->used_capacity = (uint32_t)capacity;
  }
  *t->used_end++ = bucket;
  *t->used_end = LIST_END;
  return 1;
}

// Empties every listed bucket of t, then the list itself.
template <class Table>
void forget_buckets(Table* t) {
  for (uint32_t* p = t->used; p < t->used_end; p++) t->buckets[*p] = nullptr;
  t->used_end = t->used;
  *t->used = LIST_END;
}

}  // namespace chained
