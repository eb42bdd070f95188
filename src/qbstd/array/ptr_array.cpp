// Growable array of pointers.
#include "qbstd/array/ptr_array.h"

#include <string.h>

#include "qbmemd/mem/mem.h"
#include "qbmemd/plmr/plmr.h"

// The array starts with n null slots. With n = 0 no buffer is allocated, and the first set makes
// one.
ptr_array* new_ptr_array(uint32_t n) {
  ptr_array* a = (ptr_array*)alloc_mem(sizeof(ptr_array));
  if (!a) return nullptr;
  a->items = nullptr;
  if (n) {
    a->items = (void**)alloc_zeroed_mem((uint64_t)n * sizeof(void*));
    if (!a->items) {
      free_mem(a);
      return nullptr;
    }
  }
  a->may_grow = 1;
  a->size = n;
  a->region = nullptr;
  return a;
}

void* get_ptr_array(ptr_array* a, uint32_t index) { return index < a->size ? a->items[index] : nullptr; }

void* set_ptr_array(ptr_array* a, uint32_t index, void* p) {
  // A fixed array refuses every set, even one inside its present size.
  if (!a->may_grow) return nullptr;
  if (index >= a->size) {
    if (index == UINT32_MAX) return nullptr;  // the size could not hold it
    uint64_t twice = 2 * (uint64_t)a->size;
    if (twice > UINT32_MAX) twice = UINT32_MAX;
    // Doubling keeps repeated appends cheap, while a far index sets the size itself: from size 4,
    // index 4 gives 8 slots and index 20 gives 21.
    uint64_t size = twice > (uint64_t)index + 1 ? twice : (uint64_t)index + 1;
    uint64_t bytes = size * sizeof(void*);
    void** items;
    if (a->region) {
      // The region allocator takes a 32-bit byte count, so a larger request fails instead of being
      // cut.
      items = bytes > UINT32_MAX ? nullptr : (void**)plmr_alloc(a->region, (uint32_t)bytes);
    } else {
      items = (void**)alloc_mem(bytes);
    }
    if (!items) return nullptr;
    if (a->size) memcpy(items, a->items, (uint64_t)a->size * sizeof(void*));
    // The new slots are cleared so that reading a skipped index gives null.
    memset(items + a->size, 0, (size - a->size) * sizeof(void*));
    // A buffer from a region is not freed singly; it stays with its region.
    if (!a->region) free_mem(a->items);
    a->items = items;
    a->size = (uint32_t)size;
  }
  a->items[index] = p;
  return p;
}
