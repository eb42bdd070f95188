// Growable heap arrays of 64-bit values.
#include "base/array/u64_array.h"

#include <string.h>

#include "memory/mem/mem.h"

namespace {
bool grow_to(u64_array* a, uint64_t n) {
  if (n <= a->size) return true;
  // A larger n would wrap when multiplied by 8 and allocate too little.
  if (n > UINT64_MAX / 8) return false;
  uint64_t* p = (uint64_t*)alloc_zeroed_mem(n * 8);
  if (!p) return false;
  // The old buffer is freed only after the copy, so a failed allocation leaves the array as it
  // was.
  if (a->size) memcpy(p, a->items, a->size * 8);
  free_mem(a->items);
  a->items = p;
  a->size = n;
  return true;
}
}  // namespace

u64_array* new_u64_array(uint64_t n) {
  u64_array* a = (u64_array*)alloc_mem(sizeof(u64_array));
  if (!a) return nullptr;
  // grow_to reads the size and frees the old items, so both fields need values first.
  a->items = nullptr;
  a->size = 0;
  if (!grow_to(a, n)) {
    free_mem(a);
    return nullptr;
  }
  return a;
}

uint64_t* set_u64_array(u64_array* a, uint64_t index, uint64_t value) {
  if (index >= a->size) {
    uint64_t twice = a->size > UINT64_MAX / 2 ? UINT64_MAX : 2 * a->size;
    // For the highest index, index + 1 would wrap to 0.
    if (index == UINT64_MAX || !grow_to(a, index + 1 > twice ? index + 1 : twice)) return nullptr;
  }
  a->items[index] = value;
  return &a->items[index];
}

int32_t reserve_u64_array(u64_array* a, uint64_t n) { return grow_to(a, n) ? 1 : 0; }

void clear_u64_array(u64_array* a) {
  if (a->size > 1000000) {
    uint64_t* one = (uint64_t*)alloc_zeroed_mem(8);
    // The small buffer is obtained before the large one is freed; without it the code falls
    // through and zeroes all entries in place.
    if (one) {
      free_mem(a->items);
      a->items = one;
      a->size = 1;
      return;
    }
  }
  if (a->size) memset(a->items, 0, a->size * 8);
}

void free_u64_array(u64_array* a) {
  if (!a) return;
  free_mem(a->items);
  free_mem(a);
}
