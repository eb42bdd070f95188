// pqueue: priority queue of (u32 key, record) entries ordered by a compare
// callback on the records, optionally bounded so that it keeps only the best
// `bound` entries seen. It is a 1-based min-heap: cell 0 holds nothing, the
// root (cell 1) holds the record that compares lowest, the children of cell i
// are 2i and 2i + 1. A full bounded queue therefore keeps the bound highest
// entries and drops the lowest; an unbounded one grows instead.
//
// Callers reuse a queue per request: clear, set the capacity, push, pop.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Negative, 0 or positive as record a compares below, equal to or above record b.
typedef int32_t (*pqueue_compare_fn)(const void* a, const void* b);

struct pqueue {
  uint32_t capacity;  // cells in each array, minus one
  uint32_t count;     // entries held
  uint32_t bound;     // most entries kept; 0: nothing is ever stored
  void** records;     // capacity + 1 cells, heap order from cell 1
  uint32_t* keys;     // the key of the record in the same cell
  int32_t unbounded;  // 1: grows instead of dropping entries
  pqueue_compare_fn compare;
};
static_assert(sizeof(pqueue) == 48);
static_assert(offsetof(pqueue, records) == 16);
static_assert(offsetof(pqueue, keys) == 24);
static_assert(offsetof(pqueue, unbounded) == 32);
static_assert(offsetof(pqueue, compare) == 40);

// Bounded queue: capacity = bound = n, count 0, n + 1 zeroed cells; null when no memory.
pqueue* new_pqueue(uint32_t n, pqueue_compare_fn compare);
// n >= 100000000: unbounded from now on (bound kept). n <= capacity: bound = n. Otherwise
// the arrays grow to n + 1 cells and bound = capacity = n.
void set_capacity_pqueue(pqueue* q, uint32_t n);
// Offers (key, record) to the queue; the record is stored by pointer, never
// copied or freed. An unbounded queue that is full first raises its bound to
// twice its count plus one (when its arrays can grow). A queue with room
// stores the entry; a full one replaces its root (the lowest record) with the
// new entry unless the compare puts the new record lower than the root (on a
// tie the new one wins). Returns 1 when stored, 0 when refused
// (bound 0, or a full queue and a record lower than its root).
int32_t push_pqueue(pqueue* q, uint32_t key, void* record);
// 0 when empty; else writes the root's key and record to the outputs given (either may
// be null), removes it and returns 1.
int32_t pop_pqueue(uint32_t* key, void** record, pqueue* q);
// Takes out the entry holding exactly this key and record: the last entry moves into its
// cell and is sifted into place. 1 when removed, 0 (queue unchanged) when not found.
int32_t remove_pqueue(pqueue* q, uint32_t key, void* record);
// Orders the queue by compare from now on (the entries held are not re-sorted).
void set_compare_pqueue(pqueue* q, pqueue_compare_fn compare);
// Empties the priority queue q: zeroes its cells 0 to its bound (keys and records; the records
// themselves are not freed), sets the count to 0 and makes it bounded again at its current
// bound, so that from now on it keeps only the bound best entries. q must not be null. Returns
// nothing.
void clear_pqueue(pqueue* q);
// Frees priority queue q: its key and record-pointer arrays and the queue
// record; the records it points to are the caller's and stay. Nothing for null.
void free_pqueue(pqueue* q);
