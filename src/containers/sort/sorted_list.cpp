// Heap of item pointers in either direction, and the in-place record sort over it.
#include "containers/sort/sorted_list.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {
sorted_list* new_list(uint32_t capacity, sorted_list_compare_fn compare, int32_t direction) {
  // Zeroed memory supplies the starting refcount, owner, count, user_data and compare_data; only
  // the other fields are set below.
  sorted_list* l = (sorted_list*)alloc_zeroed_mem(sizeof(sorted_list));
  if (!l) return nullptr;
  l->items = new_ptr_array(capacity);
  l->scratch = new_d_string(100);
  // If either buffer is missing, everything is given back, so the caller gets a complete list or
  // null.
  if (!l->items || !l->scratch) {
    free_array(l->items);
    free_d_string(l->scratch);
    free_mem(l);
    return nullptr;
  }
  l->direction = direction;
  l->compare = compare;
  return l;
}

// The compare that orders pushes: the plain one when set.
inline int32_t compare_push(const sorted_list* l, const void* a, const void* b) {
  // One of the two compares must be set. If both are, they must agree on the order, because pushes
  // climb by this one and pops sift by the other.
  return l->compare ? l->compare(a, b) : l->compare_data(a, b, l->user_data);
}
// The compare that orders pops and sifts: the one with data when set.
inline int32_t compare_pop(const sorted_list* l, const void* a, const void* b) {
  return l->compare_data ? l->compare_data(a, b, l->user_data) : l->compare(a, b);
}

// a goes before b.
template <bool for_pop>
inline bool goes_before(const sorted_list* l, const void* a, const void* b) {
  int32_t c = for_pop ? compare_pop(l, a, b) : compare_push(l, a, b);
  // The test is strict in both directions, so equal items are not swapped and the sift loops stop
  // at them.
  return l->direction ? c > 0 : c < 0;
}

void sift_down(sorted_list* l, uint32_t d) {
  void** s = l->items->items;
  for (;;) {
    uint32_t k = d;
    // The child indexes are 64-bit because 2 * d + 1 wraps in 32 bits: d = 2147483648 would give
    // 1, a false child.
    uint64_t left = 2 * (uint64_t)d + 1, right = left + 1;
    if (left < l->count && goes_before<true>(l, s[left], s[d])) k = (uint32_t)left;
    // The right child is compared with the winner so far, not with d, so k ends as the first of
    // the three and the heap order holds after the swap.
    if (right < l->count && goes_before<true>(l, s[right], s[k])) k = (uint32_t)right;
    if (k == d) return;
    void* t = s[d];
    s[d] = s[k];
    s[k] = t;
    d = k;
  }
}

// Sorts pointers rather than records: the heap points into array while it is filled and drained,
// so the records must not move until the last pop. The list has to be empty on entry, or foreign
// items would be popped among the records.
void sort_records(void* array, uint32_t n, uint32_t size, sorted_list* l) {
  uint8_t* base = (uint8_t*)array;
  // The product is taken in 64 bits: 70000 records of 70000 bytes make 4.9 billion, more than 32
  // bits hold.
  uint64_t bytes = (uint64_t)n * size;
  for (uint32_t i = 0; i < n; i++) push_sorted_list(l, base + (uint64_t)i * size);
  if (l->count < n || !reserve_d_string(l->scratch, bytes)) {
    // Not every record could be placed: leave the array as it was.
    l->count = 0;
    return;
  }
  uint8_t* scratch = (uint8_t*)l->scratch->buf;
  for (uint32_t i = 0; i < n; i++) {
    const void* record = pop_sorted_list(l);
    // Filling from the end turns largest-first pops into ascending order: 3, 1, 2 pops as 3, 2, 1
    // into places 2, 1, 0.
    memcpy(scratch + (uint64_t)(n - 1 - i) * size, record, size);
  }
  // Copied back only now, since the compares made during the pops read the records in base.
  memcpy(base, scratch, bytes);
}
}  // namespace

sorted_list* new_sorted_list(uint32_t capacity, sorted_list_compare_fn compare) {
  return new_list(capacity, compare, 1);
}

sorted_list* new_min_sorted_list(uint32_t capacity, sorted_list_compare_fn compare) {
  return new_list(capacity, compare, 0);
}

uint32_t push_sorted_list(sorted_list* l, void* item) {
  uint32_t b = l->count;
  // A slot left by an earlier pop is reused without a call; otherwise the array must grow, and on
  // failure the list is unchanged.
  if (b >= l->items->size && !set_ptr_array(l->items, b, item)) return l->count;
  // Read after the growth above, which may have moved the storage.
  void** s = l->items->items;
  s[b] = item;
  l->count++;
  while (b > 0) {
    uint32_t p = (b - 1) / 2;
    if (!goes_before<false>(l, s[b], s[p])) break;
    void* t = s[p];
    s[p] = s[b];
    s[b] = t;
    b = p;
  }
  return l->count;
}

void* top_sorted_list(const sorted_list* l) { return l->count ? l->items->items[0] : nullptr; }

void* pop_sorted_list(sorted_list* l) {
  if (!l->count) return nullptr;
  void** s = l->items->items;
  void* first = s[0];
  // The last item fills the root and sinks to its place. With a single item it is copied onto
  // itself, and the count of 0 leaves the sift no children.
  s[0] = s[--l->count];
  sift_down(l, 0);
  return first;
}

int32_t is_empty_sorted_list(const sorted_list* l) { return l->count == 0; }

void sift_down_sorted_list(sorted_list* l, uint32_t position) { sift_down(l, position); }

void sift_down_with_data_sorted_list(sorted_list* l, uint32_t position) {
  if (l->compare_data) sift_down(l, position);
}

void add_items_sorted_list(void* array, uint32_t n, uint32_t size, sorted_list_compare_fn compare,
                           sorted_list* list) {
  sorted_list* l = list ? list : new_sorted_list(n, compare);
  if (!l) return;
  // All three fields are set because a kept list may still hold the other kind of compare, which
  // pops would prefer.
  l->compare = compare;
  l->compare_data = nullptr;
  l->user_data = nullptr;
  sort_records(array, n, size, l);
  // The temporary list is released under its own owner so that the owner check passes; its
  // refcount of 0 then frees it.
  if (!list) release_sorted_list(l, l->owner);
}

void add_items_sorted_list_with_data(void* array, uint32_t n, uint32_t size, sorted_list_compare_data_fn compare,
                                     void* user_data, sorted_list* list) {
  sorted_list* l = list ? list : new_sorted_list(n, nullptr);
  if (!l) return;
  // Must be null, or pushes would use an older plain compare while pops use the new one.
  l->compare = nullptr;
  l->compare_data = compare;
  l->user_data = user_data;
  sort_records(array, n, size, l);
  if (!list) release_sorted_list(l, l->owner);
}

void release_sorted_list(sorted_list* l, int32_t owner) {
  if (!l || owner != l->owner) return;
  if (l->refcount >= 2) {
    l->refcount--;
    return;
  }
  free_array(l->items);
  free_d_string(l->scratch);
  free_mem(l);
}
