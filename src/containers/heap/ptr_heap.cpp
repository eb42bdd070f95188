// Min-heap of item pointers over an elt_vector.
#include "containers/heap/ptr_heap.h"

#include <stdio.h>
#include <string.h>

#include "memory/mem/mem.h"

namespace {
inline void** slots(const ptr_heap* h) { return (void**)h->items.items; }

inline int32_t compare_items(const ptr_heap* h, const void* a, const void* b) {
  return h->compare ? h->compare(a, b) : 0;
}

// Places moving at or below position i among the first n items.
void descend(ptr_heap* h, uint64_t i, void* moving, uint64_t n) {
  // Works with a hole: smaller children are copied up into it and moving is written once at the
  // end. The caller must hold moving separately, as its old slot may be overwritten.
  void** s = slots(h);
  for (;;) {
    uint64_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && compare_items(h, s[child + 1], s[child]) < 0) child++;
    if (compare_items(h, moving, s[child]) <= 0) break;
    s[i] = s[child];
    i = child;
  }
  s[i] = moving;
}
}  // namespace

// ---- ptr_heap

ptr_heap* new_ptr_heap(ptr_heap_compare_fn compare) {
  ptr_heap* h = (ptr_heap*)alloc_zeroed_mem(sizeof(ptr_heap));
  if (!h) return nullptr;
  h->items.elem_size = sizeof(void*);
  h->compare = compare;
  return h;
}

int32_t push_ptr_heap(ptr_heap* h, void* item, uint64_t size) {
  void* stored = item;
  if (size) {
    stored = alloc_mem(size);
    if (!stored) return -1;
    memcpy(stored, item, size);
  }
  // May move the storage, so the slots pointer is fetched only afterwards. On failure just the
  // copy made here is freed; an item passed with size 0 stays with the caller.
  if (reserve_elt_vector(&h->items, h->items.count + 1) != 0) {
    if (size) free_mem(stored);
    return -1;
  }
  void** s = slots(h);
  uint64_t b = h->items.count++;
  // Strict, so an item equal to its parent stays below it; with no compare each push simply
  // appends.
  while (b > 0 && compare_items(h, s[(b - 1) / 2], stored) > 0) {
    s[b] = s[(b - 1) / 2];
    b = (b - 1) / 2;
  }
  s[b] = stored;
  return 0;
}

void* pop_ptr_heap(ptr_heap* h) {
  if (!h->items.count) return nullptr;
  void** s = slots(h);
  void* root = s[0];
  uint64_t n = --h->items.count;
  // s[n] is the old last item, now outside the n items being sifted. When n is 0 the root was the
  // only item and nothing needs placing.
  if (n) descend(h, 0, s[n], n);
  return root;
}

int32_t drain_ptr_heap(ptr_heap* h, ptr_heap_visit_fn visit) {
  while (h->items.count) visit(pop_ptr_heap(h));
  return 0;
}

void set_compare_ptr_heap(ptr_heap* h, ptr_heap_compare_fn compare) {
  h->compare = compare;
  uint64_t n = h->items.count;
  if (n < 2) return;
  // Starts at the last item that has a child and works back to the root, so both subtrees below i
  // are already heaps when i is placed. With 5 items it visits 1, then 0.
  for (uint64_t i = n / 2; i-- > 0;) descend(h, i, slots(h)[i], n);
}

int32_t is_empty_ptr_heap(const ptr_heap* h) { return h->items.count == 0; }

void print_ptr_heap(const ptr_heap* h) {
  fputs("priority queue:", stdout);
  for (uint64_t i = 0; i < h->items.count; i++) {
    int32_t first;
    // Each item must point to at least 4 readable bytes; memcpy reads them without requiring
    // alignment.
    memcpy(&first, slots(h)[i], sizeof first);
    printf(" %d", first);
  }
  fputs("\n", stdout);
}

void free_ptr_heap(ptr_heap* h) {
  if (!h) return;
  free_mem(h->items.items);
  free_mem(h);
}

// ---- elt_vector

elt_vector* new_elt_vector(uint64_t elem_size) {
  elt_vector* v = (elt_vector*)alloc_zeroed_mem(sizeof(elt_vector));
  if (!v) return nullptr;
  v->elem_size = elem_size;
  return v;
}

int32_t reserve_elt_vector(elt_vector* v, uint64_t n) {
  if (!n) {
    clear_elt_vector(v);
    return 0;
  }
  // Keeps the byte count from wrapping, which would give a small block recorded as holding n
  // elements.
  if (v->elem_size && n > UINT64_MAX / v->elem_size) return -1;
  // The result goes to a local first, so that on failure the vector still holds its old storage,
  // capacity and count.
  void* items = realloc_mem(v->items, n * v->elem_size);
  if (!items) return -1;
  v->items = items;
  v->capacity = n;
  if (v->count > n) v->count = n;
  return 0;
}

elt_vector* copy_elt_vector(const elt_vector* v) {
  elt_vector* c = new_elt_vector(v->elem_size);
  // Covers two cases: null when the record could not be allocated, or a finished empty vector when
  // v has no elements to copy.
  if (!c || !v->count) return c;
  uint64_t bytes = v->count * v->elem_size;
  c->items = alloc_mem(bytes);
  if (!c->items) {
    free_mem(c);
    return nullptr;
  }
  memcpy(c->items, v->items, bytes);
  c->capacity = c->count = v->count;
  return c;
}

void clear_elt_vector(elt_vector* v) {
  free_mem(v->items);
  v->items = nullptr;
  v->capacity = 0;
  v->count = 0;
}
