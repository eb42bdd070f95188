// Growth and shifting shared by the array sources (not part of the interface).
#pragma once
#include <stdint.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"

namespace array_detail {

// 1.3 x size truncated, the growth step of most int_array operations.
inline uint64_t grown_1_3(uint32_t size) { return (uint64_t)((double)size * 1.3); }
inline uint64_t max_u64(uint64_t a, uint64_t b) { return a > b ? a : b; }

// Allocates n zeroed items from region or the heap; null when no memory or too large.
template <typename T>
T* alloc_items(uint64_t n, plmr* region) {
  if (n == 0) return nullptr;
  uint64_t bytes = n * sizeof(T);
  if (region) {
    if (bytes > UINT32_MAX) return nullptr;
    T* p = (T*)plmr_alloc(region, (uint32_t)bytes);
    if (p) memset(p, 0, bytes);
    return p;
  }
  return (T*)alloc_zeroed_mem(bytes);
}

// Grows *items from *size to new_size entries: zero-filled new buffer, old entries
// copied, old buffer freed unless in a region. False (nothing changed) when new_size
// does not fit 32 bits or no memory; true when nothing had to be done.
template <typename T>
bool grow_items(T** items, uint32_t* size, plmr* region, uint64_t new_size) {
  if (new_size <= *size) return true;
  if (new_size > UINT32_MAX) return false;
  T* p = alloc_items<T>(new_size, region);
  if (!p) return false;
  if (*size) memcpy(p, *items, (uint64_t)*size * sizeof(T));
  if (!region) free_mem(*items);
  *items = p;
  *size = (uint32_t)new_size;
  return true;
}

// True for array records whose item buffers may come from a region.
template <typename A>
concept has_region = requires(A a) { a.region; };

// Grows array a (may_grow, items, size and maybe region) to n entries unless it
// already holds them. False (nothing changed) when frozen, when n does not fit
// 32 bits, or when no memory.
template <typename A>
bool grow_array(A* a, uint64_t n) {
  if (n <= a->size) return true;
  if (!a->may_grow) return false;
  plmr* region = nullptr;
  if constexpr (has_region<A>) region = a->region;
  return grow_items(&a->items, &a->size, region, n);
}

// Opens k zero entries at index, after the caller grew the array to hold them:
// entries from index (up to old_size) move up by k.
template <typename T>
void open_gap(T* items, uint32_t old_size, uint32_t index, uint32_t k) {
  if (index < old_size) memmove(items + index + k, items + index, (uint64_t)(old_size - index) * sizeof(T));
  memset(items + index, 0, (uint64_t)k * sizeof(T));
}

// Removes the m entries just before index: later entries move down, the last m become 0.
template <typename T>
void close_gap(T* items, uint32_t size, uint32_t index, uint32_t m) {
  if (index > size) index = size;
  if (m > index) m = index;
  if (!m) return;
  memmove(items + index - m, items + index, (uint64_t)(size - index) * sizeof(T));
  memset(items + size - m, 0, (uint64_t)m * sizeof(T));
}

// Removes up to n entries equal to v (all when n is 0), keeping the order and zeroing the
// freed tail; returns the number removed.
template <typename T>
uint32_t remove_equal(T* items, uint32_t size, T v, uint32_t n) {
  uint32_t removed = 0, j = 0;
  for (uint32_t i = 0; i < size; i++) {
    if (items[i] == v && (n == 0 || removed < n)) {
      removed++;
      continue;
    }
    items[j++] = items[i];
  }
  if (removed) memset(items + j, 0, (uint64_t)removed * sizeof(T));
  return removed;
}

}  // namespace array_detail
