// ptr_pqueue: a binary heap of pointers under a caller's ranking, used to
// keep the best N results of a search or, unbounded, as a plain priority
// queue. The heap sits in cells 1 to count (cell 0 unused) with the item that
// ranks lowest at cell 1, so a full bounded queue drops its weakest item (or
// the newcomer) through the drop callback and keeps the N highest-ranking
// items seen.
//
// Not locked; one holder at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

// > 0 when a ranks above b.
typedef int32_t (*ptr_pqueue_compare_fn)(const void* a, const void* b, void* user);
// Called for every item the queue discards.
typedef void (*ptr_pqueue_drop_fn)(void* item, void* user);

struct ptr_pqueue {
  uint32_t allocated;             // item cells - 1
  uint32_t count;                 // items in the heap
  uint32_t bound;                 // most items kept
  uint32_t unbounded;             // 1 when the queue grows instead of dropping
  void** items;                   // allocated + 1 cells
  ptr_pqueue_compare_fn compare;
  ptr_pqueue_drop_fn drop;        // or null
  void* user;                     // passed to both callbacks
};
static_assert(sizeof(ptr_pqueue) == 48);
static_assert(offsetof(ptr_pqueue, items) == 16);

// Bounded queue of bound items (bound + 1 cells, all null); null when no memory.
ptr_pqueue* new_ptr_pqueue(uint32_t bound, ptr_pqueue_compare_fn compare, ptr_pqueue_drop_fn drop, void* user);
// Inserts item, or drops it (or the weakest item) when a bounded queue is full;
// nothing at bound 0. An unbounded queue grows to 2 x count + 1 below 100000000.
void push_ptr_pqueue(ptr_pqueue* q, void* item);
// The lowest-ranking item, removed; null when empty.
void* pop_ptr_pqueue(ptr_pqueue* q);
// Drops every item, then sets the bound (100000000 or more: unbounded, keeping
// the current size) and the callbacks.
void reset_ptr_pqueue(ptr_pqueue* q, uint32_t bound, ptr_pqueue_compare_fn compare, ptr_pqueue_drop_fn drop,
                      void* user);
// Drops every item and frees the queue; nothing for null.
void free_ptr_pqueue(ptr_pqueue* q);
