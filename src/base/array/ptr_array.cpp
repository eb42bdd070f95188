// Growable array of pointers.
#include "base/array/ptr_array.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/array_grow.h"

using namespace array_detail;

ptr_array* new_ptr_array(uint32_t n) {
  ptr_array* a = (ptr_array*)alloc_mem(sizeof(ptr_array));
  if (!a) return nullptr;
  a->items = alloc_items<void*>(n, nullptr);
  // With n = 0 a null buffer is no failure, so only a missing buffer for n > 0 undoes the record.
  if (n && !a->items) {
    free_mem(a);
    return nullptr;
  }
  a->may_grow = 1;
  a->size = n;
  a->region = nullptr;
  return a;
}

void* get_ptr_array(ptr_array* a, uint32_t index) { return index < a->size ? a->items[index] : nullptr; }

void* set_ptr_array(ptr_array* a, uint32_t index, void* p) {
  if (!a->may_grow) return nullptr;
  if (index >= a->size) {
    if (index == UINT32_MAX) return nullptr;  // the size could not hold it
    // Doubling in 64 bits keeps a size of 2^31 or more from wrapping; the cap then fits the 32-bit
    // size field. Size 4 with index 5 gives max(8, 6) = 8.
    uint64_t twice = 2 * (uint64_t)a->size;
    if (twice > UINT32_MAX) twice = UINT32_MAX;
    if (!grow_items(&a->items, &a->size, a->region, max_u64(twice, (uint64_t)index + 1))) return nullptr;
  }
  a->items[index] = p;
  return p;
}
