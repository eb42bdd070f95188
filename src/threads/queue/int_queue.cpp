#include "threads/queue/int_queue.h"

#include <string.h>

#include "memory/mem/mem.h"

namespace {

constexpr uint32_t ABSENT = 100000000;

// Grows a full queue; false when it may not or the buffer cannot grow.
bool grow(int_queue* q) {
  if (!q->may_grow) return false;
  if (q->max_capacity > 0 && q->capacity >= (uint32_t)q->max_capacity) return false;
  // A queue of capacity 0 would double to 0 and write past its buffer.
  uint64_t want = q->capacity ? 2 * (uint64_t)q->capacity : 1;
  if (q->max_capacity > 0 && want > (uint64_t)q->max_capacity) want = (uint64_t)q->max_capacity;
  if (want > UINT32_MAX / sizeof(int32_t)) return false;
  int32_t* items = (int32_t*)realloc_mem(q->items, want * sizeof(int32_t));
  if (!items) return false;
  uint32_t old = q->capacity, cap = (uint32_t)want;
  if (q->count) {
    // Full, so tail == head: the values run from head to the old end, then
    // wrap to the start. Moving the first run to the new end keeps the order.
    uint32_t run = old - q->head;
    memmove(items + cap - run, items + q->head, run * sizeof(int32_t));
    q->head = cap - run;
  }
  q->items = items;
  q->capacity = cap;
  return true;
}

// Pops under the guard; waits once first when asked and the queue is empty.
// wait_ms: -2 never wait, -1 wait without limit, otherwise at most that long.
int32_t pop(int_queue* q, int32_t* out, int64_t wait_ms) {
  lock_mutex_cond(q->guard);
  if (q->count == 0) {
    if (wait_ms == -1)
      wait_mutex_cond(q->guard);
    else if (wait_ms > 0)
      timed_wait_mutex_cond(q->guard, (uint32_t)wait_ms);
  }
  int32_t r = 0;
  if (q->count) {
    *out = q->items[q->head];
    q->count -= 1;
    q->head = (q->head + 1) % q->capacity;
    r = 1;
  }
  unlock_mutex_cond(q->guard);
  return r;
}

}  // namespace

int_queue* new_int_queue(uint32_t capacity, int32_t may_grow, int32_t max_capacity) {
  int_queue* q = (int_queue*)alloc_zeroed_mem(sizeof(int_queue));
  if (!q) return nullptr;
  q->refcount = 1;
  q->guard = new_mutex_cond();
  q->capacity = capacity;
  q->head = ABSENT;
  q->tail = 0;
  q->items = capacity ? (int32_t*)alloc_zeroed_mem((uint64_t)capacity * sizeof(int32_t)) : nullptr;
  if (!q->guard || (capacity && !q->items)) {
    free_mem(q->items);
    free_mutex_cond(q->guard);
    free_mem(q);
    return nullptr;
  }
  q->may_grow = may_grow;
  q->max_capacity = (max_capacity > 0 && (uint32_t)max_capacity < capacity) ? (int32_t)capacity : max_capacity;
  return q;
}

int_queue* new_fixed_int_queue(uint32_t capacity) {
  int_queue* q = new_int_queue(capacity, 0, 0);
  if (q) q->max_capacity = (int32_t)capacity;
  return q;
}

void release_int_queue(int_queue* q, int32_t owner) {
  if (!q || q->owner != owner) return;
  if (q->refcount < 2) {
    free_mem(q->items);
    free_mutex_cond(q->guard);
    free_mem(q);
  } else {
    q->refcount -= 1;
  }
}

int32_t push_int_queue(int_queue* q, int32_t value) {
  lock_mutex_cond(q->guard);
  if (q->count == q->capacity && !grow(q)) {
    unlock_mutex_cond(q->guard);
    return 0;
  }
  if (q->count == 0) q->head = q->tail;
  q->items[q->tail] = value;
  q->count += 1;
  q->tail = (q->tail + 1) % q->capacity;
  signal_mutex_cond(q->guard);
  unlock_mutex_cond(q->guard);
  return 1;
}

int32_t try_pop_int_queue(int_queue* q, int32_t* out) { return pop(q, out, -2); }

int32_t pop_int_queue(int_queue* q, int32_t* out) { return pop(q, out, -1); }

int32_t timed_pop_int_queue(int_queue* q, int32_t* out, int32_t milliseconds) {
  return pop(q, out, milliseconds == -1 ? -1 : milliseconds <= 0 ? -2 : milliseconds);
}

uint32_t count_int_queue(int_queue* q) {
  lock_mutex_cond(q->guard);
  uint32_t n = q->count;
  unlock_mutex_cond(q->guard);
  return n;
}
