// Min-heap of u32 tuples, drained sorted and without duplicates.
#include "containers/heap/tuple_heap.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/int_array.h"

namespace {
// Tuple number t (1-based).
inline uint32_t* tuple_at(tuple_heap* h, uint32_t t) { return h->items + (uint64_t)(t - 1) * h->width; }

// The first differing element decides, so with width 2 the tuple (1, 9) sorts before (2, 0).
int compare_tuples(const uint32_t* a, const uint32_t* b, uint32_t width) {
  for (uint32_t i = 0; i < width; i++) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

void swap_tuples(uint32_t* a, uint32_t* b, uint32_t width) {
  for (uint32_t i = 0; i < width; i++) {
    uint32_t x = a[i];
    a[i] = b[i];
    b[i] = x;
  }
}

void sift_down(tuple_heap* h, uint32_t t) {
  uint32_t w = h->width;
  for (;;) {
    // 64 bits keep the doubled tuple number from wrapping when t is 2^31 or more.
    uint64_t left = 2 * (uint64_t)t;
    if (left > h->count) return;
    uint32_t child = (uint32_t)left;
    // Picks the smaller child, so that after a swap it is not above its sibling.
    if (left + 1 <= h->count && compare_tuples(tuple_at(h, child + 1), tuple_at(h, child), w) < 0) child++;
    if (compare_tuples(tuple_at(h, child), tuple_at(h, t), w) >= 0) return;
    swap_tuples(tuple_at(h, child), tuple_at(h, t), w);
    t = child;
  }
}
}  // namespace

tuple_heap* new_tuple_heap(uint32_t capacity, uint32_t width) {
  if (!width) return nullptr;
  if (!capacity) capacity = 1;
  tuple_heap* h = (tuple_heap*)alloc_mem(sizeof(tuple_heap));
  if (!h) return nullptr;
  h->items = (uint32_t*)alloc_mem((uint64_t)capacity * width * sizeof(uint32_t));
  if (!h->items) {
    free_mem(h);
    return nullptr;
  }
  h->width = width;
  h->count = 0;
  h->capacity = capacity;
  return h;
}

int32_t push_tuple_heap(tuple_heap* h, const uint32_t* tuple) {
  uint32_t w = h->width;
  uint32_t t = h->count + 1;
  // Growth starts when the new tuple number reaches the capacity: with capacity 4 the third push
  // fits and the fourth moves to 8.
  if (t >= h->capacity) {
    uint64_t capacity = 2 * (uint64_t)h->capacity;
    if (capacity <= t) capacity = (uint64_t)t + 1;
    uint32_t* items = (uint32_t*)alloc_zeroed_mem(capacity * w * sizeof(uint32_t));
    // The old items are still in place here, so a failed push leaves the heap unchanged.
    if (!items) return 0;
    memcpy(items, h->items, (uint64_t)h->count * w * sizeof(uint32_t));
    free_mem(h->items);
    h->items = items;
    h->capacity = (uint32_t)capacity;
  }
  h->count = t;
  memcpy(tuple_at(h, t), tuple, (uint64_t)w * sizeof(uint32_t));
  // Climbs while smaller than the parent, for example from tuple 5 to 2 to 1; an equal parent
  // stops it.
  while (t > 1 && compare_tuples(tuple_at(h, t), tuple_at(h, t / 2), w) < 0) {
    swap_tuples(tuple_at(h, t), tuple_at(h, t / 2), w);
    t /= 2;
  }
  return 1;
}

uint32_t sort_unique_tuple_heap(int_array* out, tuple_heap* h) {
  uint32_t w = h->width;
  uint64_t need = (uint64_t)w * ((uint64_t)h->count + 2);
  // Fails before any tuple is removed, so the heap keeps its contents.
  if (need > UINT32_MAX || !reserve_int_array(out, (uint32_t)need)) return 0;
  uint32_t* dest = (uint32_t*)out->items;
  uint32_t written = 0;
  while (h->count) {
    uint32_t* root = tuple_at(h, 1);
    // Equal tuples leave the root one after another, so comparing with the last one written finds
    // every duplicate: 3, 1, 3 gives 1, 3.
    if (!written || compare_tuples(dest + (uint64_t)(written - 1) * w, root, w) != 0) {
      memcpy(dest + (uint64_t)written * w, root, (uint64_t)w * sizeof(uint32_t));
      written++;
    }
    if (h->count > 1) memcpy(root, tuple_at(h, h->count), (uint64_t)w * sizeof(uint32_t));
    h->count--;
    // The count is already lowered, so the moved tuple's old slot is outside the heap.
    sift_down(h, 1);
  }
  dest[(uint64_t)written * w] = 100000001;
  return written;
}

void clear_tuple_heap(tuple_heap* h) { h->count = 0; }
