// ptr_pqueue: 1-based binary heap of pointers, lowest-ranking item on top.
#include "containers/string_map/ptr_pqueue.h"

#include <string.h>

#include "memory/mem/mem.h"

namespace {

constexpr uint32_t UNBOUNDED_LIMIT = 100000000;

// Makes room for bound + 1 cells; false (queue unchanged) when no memory.
bool ensure_cells(ptr_pqueue* q, uint32_t bound) {
  if (q->allocated >= bound) return true;
  void** items = (void**)alloc_zeroed_mem(((uint64_t)bound + 1) * sizeof(void*));
  if (!items) return false;
  // Cell 0 is copied along with the items, hence allocated + 1 cells. The old array may be freed
  // only after this copy.
  if (q->items) memcpy(items, q->items, ((uint64_t)q->allocated + 1) * sizeof(void*));
  free_mem(q->items);
  q->items = items;
  q->allocated = bound;
  return true;
}

// Sifts the item at cell 1 down within cells 1 to n.
void sift_down(ptr_pqueue* q, uint32_t n) {
  void** a = q->items;
  // n / 2 is the last cell with a child, so an n of 0 or 1 does nothing. The 64-bit d keeps 2 * d
  // from wrapping when n is large.
  for (uint64_t d = 1; d <= n / 2;) {
    uint64_t c = 2 * d;
    // Picks the lower-ranking child, because the parent may not rank above either one: with 5 over
    // 3 and 2, the 2 moves up.
    if (c + 1 <= n && q->compare(a[c], a[c + 1], q->user) >= 1) c++;
    if (q->compare(a[d], a[c], q->user) < 1) break;
    void* t = a[d];
    a[d] = a[c];
    a[c] = t;
    d = c;
  }
}

inline void drop(ptr_pqueue* q, void* item) {
  if (q->drop) q->drop(item, q->user);
}

}  // namespace

ptr_pqueue* new_ptr_pqueue(uint32_t bound, ptr_pqueue_compare_fn compare, ptr_pqueue_drop_fn drop_fn, void* user) {
  ptr_pqueue* q = (ptr_pqueue*)alloc_zeroed_mem(sizeof(ptr_pqueue));
  if (!q) return nullptr;
  q->items = (void**)alloc_zeroed_mem(((uint64_t)bound + 1) * sizeof(void*));
  if (!q->items) {
    free_mem(q);
    return nullptr;
  }
  q->allocated = bound;
  q->bound = bound;
  q->compare = compare;
  q->drop = drop_fn;
  q->user = user;
  return q;
}

void push_ptr_pqueue(ptr_pqueue* q, void* item) {
  if (q->unbounded && q->count >= q->bound) {
    // From 0 the bound grows to 1, then 3, then 7. At the limit, or when memory is refused, the
    // bound stays and, unless it is 0, the push ends as in a full bounded queue.
    uint64_t grown = 2 * (uint64_t)q->count + 1;
    if (grown < UNBOUNDED_LIMIT && ensure_cells(q, (uint32_t)grown)) q->bound = (uint32_t)grown;
  }
  if (q->bound == 0) return;
  void** a = q->items;
  if (q->count < q->bound) {
    uint32_t c = ++q->count;
    a[c] = item;
    while (c > 1 && q->compare(a[c / 2], a[c], q->user) >= 1) {
      void* t = a[c / 2];
      a[c / 2] = a[c];
      a[c] = t;
      c /= 2;
    }
    return;
  }
  // Full: the newcomer replaces the weakest item unless it ranks lower still.
  if (q->compare(item, a[1], q->user) < 0) {
    drop(q, item);
    return;
  }
  // An item that ties with the top gets here too, so the older of the two is dropped.
  drop(q, a[1]);
  a[1] = item;
  sift_down(q, q->count);
}

void* pop_ptr_pqueue(ptr_pqueue* q) {
  if (q->count == 0) return nullptr;
  void** a = q->items;
  void* top = a[1];
  // With one item held, this copies cell 1 onto itself and the null written next empties it. A
  // popped item is not passed to the drop callback.
  a[1] = a[q->count];
  a[q->count] = nullptr;
  q->count--;
  sift_down(q, q->count);
  return top;
}

void reset_ptr_pqueue(ptr_pqueue* q, uint32_t bound, ptr_pqueue_compare_fn compare, ptr_pqueue_drop_fn drop_fn,
                      void* user) {
  // Must run before the callbacks are replaced, so that held items go to the old drop function
  // with the old user.
  for (uint32_t i = 1; i <= q->count; i++) {
    drop(q, q->items[i]);
    q->items[i] = nullptr;
  }
  q->count = 0;
  if (bound < UNBOUNDED_LIMIT) {
    q->unbounded = 0;
    if (ensure_cells(q, bound)) q->bound = bound;
  } else {
    q->unbounded = 1;
  }
  q->compare = compare;
  q->drop = drop_fn;
  q->user = user;
}

void free_ptr_pqueue(ptr_pqueue* q) {
  if (!q) return;
  for (uint32_t i = 1; i <= q->count; i++) drop(q, q->items[i]);
  free_mem(q->items);
  free_mem(q);
}
