// The list of buckets used since the last clear, shared by the chained tables
// (hash_long, hash_string): cells `used` to `used_end`, then 100000001.
#pragma once
#include <stdint.h>
#include <string.h>

#include "qbmemd/mem/mem.h"

namespace used_list {

constexpr uint32_t LIST_END = 100000001;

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

}  // namespace used_list
