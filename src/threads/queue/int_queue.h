// Thread-safe ring buffer of 32-bit integers, first in first out. Pushes
// signal one waiter; pops wait at most once on an empty queue and wake nobody.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "threads/sync/mutex_cond.h"

struct int_queue {
  int32_t refcount;
  int32_t owner;
  mutex_cond* guard;
  uint32_t capacity;
  uint32_t count;
  uint32_t head;  // index of the oldest value; 100000000 until the first push
  uint32_t tail;  // index where the next value goes
  int32_t* items;
  int32_t may_grow;
  int32_t max_capacity;  // 0 or less: no limit
};
static_assert(offsetof(int_queue, guard) == 8);
static_assert(offsetof(int_queue, capacity) == 16);
static_assert(offsetof(int_queue, count) == 20);
static_assert(offsetof(int_queue, head) == 24);
static_assert(offsetof(int_queue, tail) == 28);
static_assert(offsetof(int_queue, items) == 32);
static_assert(offsetof(int_queue, may_grow) == 40);
static_assert(offsetof(int_queue, max_capacity) == 44);
static_assert(sizeof(int_queue) == 48);

// Returns a new empty queue; a max_capacity between 1 and capacity - 1 becomes capacity.
// Null (nothing kept) when no memory.
int_queue* new_int_queue(uint32_t capacity, int32_t may_grow, int32_t max_capacity);
// Returns a new empty thread-safe queue of 32-bit integers, first in first out, with room for
// capacity values that never grows: a push to a full queue fails. Owner key 0, one reference;
// release it with release_int_queue(q, 0). Null when no memory.
int_queue* new_fixed_int_queue(uint32_t capacity);
// Drops one reference to q when owner is its owner key; the last reference (a
// refcount of 1 or less) frees the queue and its values. A null q or another
// owner's key does nothing.
void release_int_queue(int_queue* q, int32_t owner);
// 1 when value was appended; 0 when the queue is full and may not or cannot grow.
int32_t push_int_queue(int_queue* q, int32_t value);
// Takes the oldest value of q without waiting: returns 1 with the value in *out (removed from
// the queue), or 0 at once when the queue is empty (*out unchanged). q and out must not be
// null.
int32_t try_pop_int_queue(int_queue* q, int32_t* out);
// Takes the oldest value of q into *out and returns 1; on an empty queue waits
// without limit for one push's signal, then returns 1 with a value, or 0 when
// the queue is still empty on waking (another consumer took it).
int32_t pop_int_queue(int_queue* q, int32_t* out);
// Waits once on an empty queue: without limit for -1, not at all for 0 or less, else at most milliseconds.
int32_t timed_pop_int_queue(int_queue* q, int32_t* out, int32_t milliseconds);
// Returns the number of values waiting in the queue q, read under q's lock (another thread
// may change it at once). q must not be null.
uint32_t count_int_queue(int_queue* q);
