// Bounded or growing priority queue of (key, record) entries.
#include "containers/heap/pqueue.h"

#include <string.h>

#include "memory/mem/mem.h"

namespace {
// Serves both as the request that switches a queue to unbounded and as the limit that a growing
// queue's bound must stay below.
constexpr uint32_t UNBOUNDED_REQUEST = 100000000;

// The compare sees only records, so the key has to travel with its record for pops and removals to
// report the right pair.
void swap_cells(pqueue* q, uint32_t a, uint32_t b) {
  void* r = q->records[a];
  q->records[a] = q->records[b];
  q->records[b] = r;
  uint32_t k = q->keys[a];
  q->keys[a] = q->keys[b];
  q->keys[b] = k;
}

void sift_up(pqueue* q, uint32_t j) {
  while (j > 1 && q->compare(q->records[j / 2], q->records[j]) > 0) {
    swap_cells(q, j / 2, j);
    j /= 2;
  }
}

// Sifts cell j down within cells 1..last.
void sift_down(pqueue* q, uint32_t j, uint32_t last) {
  // The 64-bit product keeps a large j from wrapping to a small cell number and continuing the
  // loop.
  while ((uint64_t)2 * j <= last) {
    uint32_t child = 2 * j;
    if (child + 1 <= last && q->compare(q->records[child], q->records[child + 1]) > 0) child++;
    if (q->compare(q->records[j], q->records[child]) <= 0) return;
    swap_cells(q, j, child);
    j = child;
  }
}

// Arrays of cells + 1 entries holding the old cells 0..keep; 1, or 0 (queue unchanged).
int32_t grow_cells(pqueue* q, uint32_t cells, uint32_t keep) {
  // Both arrays are allocated before the queue is touched, so a failure leaves the old cells in
  // use. keep must not exceed the old capacity or cells, since keep + 1 cells are copied, the
  // unused cell 0 included.
  void** records = (void**)alloc_zeroed_mem(((uint64_t)cells + 1) * sizeof(void*));
  uint32_t* keys = (uint32_t*)alloc_zeroed_mem(((uint64_t)cells + 1) * sizeof(uint32_t));
  if (!records || !keys) {
    free_mem(records);
    free_mem(keys);
    return 0;
  }
  memcpy(records, q->records, ((uint64_t)keep + 1) * sizeof(void*));
  memcpy(keys, q->keys, ((uint64_t)keep + 1) * sizeof(uint32_t));
  free_mem(q->records);
  free_mem(q->keys);
  q->records = records;
  q->keys = keys;
  q->capacity = cells;
  return 1;
}
}  // namespace

pqueue* new_pqueue(uint32_t n, pqueue_compare_fn compare) {
  pqueue* q = (pqueue*)alloc_zeroed_mem(sizeof(pqueue));
  if (!q) return nullptr;
  q->records = (void**)alloc_zeroed_mem(((uint64_t)n + 1) * sizeof(void*));
  q->keys = (uint32_t*)alloc_zeroed_mem(((uint64_t)n + 1) * sizeof(uint32_t));
  if (!q->records || !q->keys) {
    free_pqueue(q);
    return nullptr;
  }
  q->capacity = n;
  q->bound = n;
  q->compare = compare;
  return q;
}

void set_capacity_pqueue(pqueue* q, uint32_t n) {
  if (n >= UNBOUNDED_REQUEST) {
    q->unbounded = 1;
  } else if (n <= q->capacity) {
    // Lowering the bound drops no entries: a queue holding 8 with bound 3 keeps all 8, and pushes
    // then replace the root until pops or removals bring the count below 3.
    q->bound = n;
  } else {
    // Entries above the bound (after a lowered bound) are kept with the rest.
    uint32_t keep = q->count > q->bound ? q->count : q->bound;
    if (grow_cells(q, n, keep)) q->bound = n;
  }
}

int32_t push_pqueue(pqueue* q, uint32_t key, void* record) {
  // Applies to unbounded queues too, and guards the read of cell 1 below, which a queue of
  // capacity 0 does not have.
  if (!q->bound) return 0;
  if (q->unbounded && q->count >= q->bound) {
    // A full queue of 10 gets bound 21. When the new bound would reach 100000000, or memory runs
    // out, the bound stays and the push goes on as for a full bounded queue.
    uint64_t b = 2 * (uint64_t)q->count + 1;
    if (b < UNBOUNDED_REQUEST) {
      if (b <= q->capacity) {
        q->bound = (uint32_t)b;
      } else if (grow_cells(q, (uint32_t)b, q->count)) {
        q->bound = (uint32_t)b;
      }
    }
  }
  if (q->count < q->bound) {
    q->count++;
    q->records[q->count] = record;
    q->keys[q->count] = key;
    sift_up(q, q->count);
    return 1;
  }
  // The root is the lowest record kept, so one compare decides. With bound 3 and records 4, 6, 9,
  // a 3 is refused, while a 5 replaces the 4 and stays at the root.
  if (q->compare(record, q->records[1]) < 0) return 0;
  q->records[1] = record;
  q->keys[1] = key;
  sift_down(q, 1, q->count);
  return 1;
}

int32_t pop_pqueue(uint32_t* key, void** record, pqueue* q) {
  if (!q->count) return 0;
  if (key) *key = q->keys[1];
  if (record) *record = q->records[1];
  // Clearing the root before the swap leaves the vacated last cell zeroed, while the former last
  // entry goes to the root to be sifted down.
  q->records[1] = nullptr;
  q->keys[1] = 0;
  swap_cells(q, 1, q->count);
  q->count--;
  sift_down(q, 1, q->count);
  return 1;
}

// Scans the cells in order and matches the record by address, without calling compare, so an equal
// record at another address is not found.
int32_t remove_pqueue(pqueue* q, uint32_t key, void* record) {
  uint32_t j = 1;
  while (j <= q->count && !(q->keys[j] == key && q->records[j] == record)) j++;
  if (j > q->count) return 0;
  swap_cells(q, j, q->count);
  q->records[q->count] = nullptr;
  q->keys[q->count] = 0;
  q->count--;
  if (j <= q->count) {
    // The moved entry may belong above or below the hole.
    if (j > 1 && q->compare(q->records[j / 2], q->records[j]) > 0) {
      // The last entry can come from another branch. With cells 1, 10, 2, 11, 12, 3, 4, removing
      // the 11 puts the 4 under the 10, so it must rise to cell 2.
      sift_up(q, j);
    } else {
      sift_down(q, j, q->count);
    }
  }
  return 1;
}

void clear_pqueue(pqueue* q) {
  memset(q->records, 0, ((uint64_t)q->bound + 1) * sizeof(void*));
  memset(q->keys, 0, ((uint64_t)q->bound + 1) * sizeof(uint32_t));
  q->count = 0;
  q->unbounded = 0;
}

void free_pqueue(pqueue* q) {
  if (!q) return;
  free_mem(q->records);
  free_mem(q->keys);
  free_mem(q);
}

// Sifts rely on the cells already being in heap order under the current compare, so a different
// order should be set while the queue is empty.
void set_compare_pqueue(pqueue* q, pqueue_compare_fn compare) { q->compare = compare; }
