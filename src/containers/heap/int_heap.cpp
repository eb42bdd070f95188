// Heaps of (u32 key, value) and (double key, value) pairs.
#include "containers/heap/int_heap.h"

#include "memory/mem/mem.h"
#include "base/array/double_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"

namespace {
// Record with two arrays of hint entries; null when no memory.
template <typename Heap, typename Keys, Keys* (*new_keys)(uint32_t)>
Heap* new_heap(uint32_t hint, int32_t max) {
  // The zeroed record already has refcount 0, owner 0 and count 0, so only the arrays and max are
  // set here.
  Heap* h = (Heap*)alloc_zeroed_mem(sizeof(Heap));
  if (!h) return nullptr;
  h->keys = new_keys(hint);
  h->values = new_int_array(hint);
  if (!h->keys || !h->values) {
    free_array(h->keys);
    free_array(h->values);
    free_mem(h);
    return nullptr;
  }
  h->max = max;
  return h;
}

// Keys sit in an int32 array but order as unsigned: a stored -1 reads back as 4294967295, the
// largest key, not the smallest.
inline uint32_t ukey(const int_heap* h, uint32_t p) { return (uint32_t)h->keys->items[p]; }

// a goes above b in the heap's order (strictly).
inline bool above(const int_heap* h, uint32_t a, uint32_t b) {
  // Equal keys give false in both modes, so every sift stops at a tie and cannot swap two equal
  // entries forever.
  return h->max ? ukey(h, a) > ukey(h, b) : ukey(h, a) < ukey(h, b);
}
inline bool above(const double_heap* h, uint32_t a, uint32_t b) {
  return h->max ? h->keys->items[a] > h->keys->items[b] : h->keys->items[a] < h->keys->items[b];
}

// Key and value at one index form one entry, so both arrays must change together. auto lets k be
// an int32 or a double.
template <typename Heap>
void swap_entries(Heap* h, uint32_t a, uint32_t b) {
  auto k = h->keys->items[a];
  h->keys->items[a] = h->keys->items[b];
  h->keys->items[b] = k;
  int32_t v = h->values->items[a];
  h->values->items[a] = h->values->items[b];
  h->values->items[b] = v;
}

// Climbs by halving, for example 5, 2, 1, 0. The p > 0 test ends the walk at the root, whose
// halved position is 0 again.
void sift_up_int(int_heap* h, uint32_t p) {
  while (p > 0 && above(h, p, p / 2)) {
    swap_entries(h, p, p / 2);
    p /= 2;
  }
}

void sift_down_int(int_heap* h, uint32_t p) {
  for (;;) {
    uint32_t c = p;
    // At p = 0, left is 0 itself, which is never strictly above itself, so only position 1 can be
    // chosen. The 64-bit sum keeps a large p from wrapping to a small index that would pass the
    // count tests.
    uint64_t left = 2 * (uint64_t)p, right = left + 1;
    if (left < h->count && above(h, (uint32_t)left, p)) c = (uint32_t)left;
    // Compared with c, not p, so the better child wins. In a min-heap with 9 at p and children 4
    // and 3, c goes to the 4, then to the 3; lifting the 4 would leave it above the 3.
    if (right < h->count && above(h, (uint32_t)right, c)) c = (uint32_t)right;
    if (c == p) return;
    swap_entries(h, p, c);
    p = c;
  }
}

void sift_down_double(double_heap* h, uint32_t i) {
  for (;;) {
    uint32_t c = i;
    uint64_t left = 2 * (uint64_t)i + 1, right = left + 1;
    if (left < h->count && above(h, (uint32_t)left, i)) c = (uint32_t)left;
    if (right < h->count && above(h, (uint32_t)right, c)) c = (uint32_t)right;
    if (c == i) return;
    swap_entries(h, i, c);
    i = c;
  }
}
}  // namespace

// ---- int_heap

int_heap* new_min_int_heap(uint32_t hint) { return new_heap<int_heap, int_array, new_int_array>(hint, 0); }

int_heap* new_max_int_heap(uint32_t hint) { return new_heap<int_heap, int_array, new_int_array>(hint, 1); }

uint32_t push_int_heap(int_heap* h, uint32_t key, uint32_t value) {
  // The pair is written just past the last entry and count rises only after both writes succeed,
  // so a key left behind by a failed value write is not part of the heap.
  if (!set_int_array(h->keys, h->count, (int32_t)key)) return h->count;
  if (!set_int_array(h->values, h->count, (int32_t)value)) return h->count;
  sift_up_int(h, h->count++);
  return h->count;
}

uint32_t pop_int_heap(int_heap* h, uint32_t* value) {
  // A stored key of 100000000 gives the same return as an empty heap; h->count, read before the
  // call, tells them apart.
  if (!h->count) return EMPTY_INT_HEAP;
  uint32_t key = ukey(h, 0);
  if (value) *value = (uint32_t)h->values->items[0];
  // Lowered first, so that count indexes the last entry, which then fills the root. With a single
  // entry the copies are onto itself and the sift finds no child.
  h->count--;
  h->keys->items[0] = h->keys->items[h->count];
  h->values->items[0] = h->values->items[h->count];
  sift_down_int(h, 0);
  return key;
}

// Moves downward only, so an entry that belongs above its parent stays put. A position at or past
// count changes nothing, as its children are past count too.
void sift_down_int_heap(int_heap* h, uint32_t position) { sift_down_int(h, position); }

// A linear search in storage order, so with duplicate pairs only the first is changed. In a
// min-heap 1, 3, 5, 4, changing the 5 to 2 finds position 2; the down sift leaves it, the up sift
// swaps it with the 3, giving 1, 2, 3, 4.
int32_t change_key_int_heap(int_heap* h, uint32_t key, uint32_t value, uint32_t new_key) {
  for (uint32_t p = 0; p < h->count; p++) {
    if (ukey(h, p) == key && (uint32_t)h->values->items[p] == value) {
      h->keys->items[p] = (int32_t)new_key;
      sift_down_int(h, p);
      // When the entry went down, p now holds one of its old descendants, which
      // cannot rise: sifting up from p moves only an entry that stayed.
      sift_up_int(h, p);
      return 1;
    }
  }
  return 0;
}

void release_int_heap(void* heap, int32_t owner) {
  // Both heap kinds share the leading refcount, owner and two array members.
  int_heap* h = (int_heap*)heap;
  if (!h || owner != h->owner) return;
  // Counts 0 and 1 both mean the last reference, so a new heap, which starts at 0, is freed by its
  // first release.
  if (h->refcount >= 2) {
    h->refcount--;
    return;
  }
  free_array(h->keys);
  free_array(h->values);
  free_mem(h);
}

// ---- double_heap

double_heap* new_min_double_heap(uint32_t hint) {
  return new_heap<double_heap, double_array, new_double_array>(hint, 0);
}

double_heap* new_max_double_heap(uint32_t hint) {
  return new_heap<double_heap, double_array, new_double_array>(hint, 1);
}

uint32_t push_double_heap(double_heap* h, double key, uint32_t value) {
  if (!set_double_array(h->keys, h->count, key)) return h->count;
  if (!set_int_array(h->values, h->count, (int32_t)value)) return h->count;
  uint32_t b = h->count++;
  // Pushing 1 on a min-heap 2, 5, 7 starts at index 3, swaps with the 5 at index 1, then with the
  // 2 at index 0, giving 1, 2, 7, 5.
  while (b > 0 && above(h, b, (b - 1) / 2)) {
    swap_entries(h, b, (b - 1) / 2);
    b = (b - 1) / 2;
  }
  return h->count;
}

double top_double_heap(const double_heap* h, uint32_t* value) {
  if (!h->count) return EMPTY_DOUBLE_HEAP;
  if (value) *value = (uint32_t)h->values->items[0];
  return h->keys->items[0];
}

double pop_double_heap(double_heap* h, uint32_t* value) {
  if (!h->count) return EMPTY_DOUBLE_HEAP;
  double key = h->keys->items[0];
  if (value) *value = (uint32_t)h->values->items[0];
  h->count--;
  h->keys->items[0] = h->keys->items[h->count];
  h->values->items[0] = h->values->items[h->count];
  sift_down_double(h, 0);
  return key;
}

int32_t is_empty_double_heap(const double_heap* h) { return h->count == 0; }
