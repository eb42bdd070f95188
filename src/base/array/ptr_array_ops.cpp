// ptr_array beyond its core: reserve, clear, replace, remove, shift, region arrays.
#include "base/array/ptr_array_ops.h"

#include <string.h>

#include "base/array/array_grow.h"

using namespace array_detail;

ptr_array* new_pool_ptr_array(uint32_t n, plmr* region) {
  if (!region) return new_ptr_array(n);
  ptr_array* a = (ptr_array*)plmr_alloc(region, sizeof(ptr_array));
  // Nothing is freed on failure here or below, since the record belongs to the region.
  if (!a) return nullptr;
  a->items = alloc_items<void*>(n, region);
  if (n && !a->items) return nullptr;
  a->may_grow = 1;
  a->size = n;
  a->region = region;
  return a;
}

int32_t reserve_ptr_array(ptr_array* a, uint32_t n) { return grow_array(a, n) ? 1 : 0; }
int32_t ensure_size_ptr_array(ptr_array* a, uint32_t n) { return reserve_ptr_array(a, n); }

void clear_ptr_array(ptr_array* a) {
  // An empty array may have no buffer, and memset must not be given null.
  if (a->size) memset(a->items, 0, (uint64_t)a->size * sizeof(void*));
}

uint32_t replace_ptr_array(ptr_array* a, void* old_p, void* new_p, uint32_t n) {
  uint32_t done = 0;
  for (uint32_t i = 0; i < a->size && (n == 0 || done < n); i++) {
    if (a->items[i] == old_p) {
      a->items[i] = new_p;
      done++;
    }
  }
  return done;
}

uint32_t remove_ptr_array(ptr_array* a, void* p, uint32_t n) { return remove_equal(a->items, a->size, p, n); }

int32_t shift_ptr_array(ptr_array* a, uint32_t index, int32_t k) {
  if (k > 0) {
    if (!a->may_grow) return 0;
    // grow_items updates a->size, so the old size is kept for open_gap, which must know how many
    // entries were there before.
    uint32_t old = a->size;
    // An index past the size counts as well: size 4, index 6 and k = 2 give 8 entries.
    if (!grow_items(&a->items, &a->size, a->region, max_u64(old, index) + (uint64_t)k)) return 0;
    open_gap(a->items, old, index, (uint32_t)k);
  } else if (k < 0) {
    // Negating in 64 bits lets the lowest int32_t become 2147483648 without overflow.
    close_gap(a->items, a->size, index, (uint32_t)(-(int64_t)k));
  }
  return 1;
}
