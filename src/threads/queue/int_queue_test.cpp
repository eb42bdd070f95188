/*
 * Checks the integer queue for order, growth, limits, ownership and waiting, and the lock
 * constructors for refused allocations. Most tests push and pop on one thread and compare the
 * drained values with the order pushed; the last two add threads, where a blocked pop depends on
 * another thread's push. Tests that refuse memory put in a silent error handler and set
 * abort_on_error_mem again before they end.
 */
#include "threads/queue/int_queue.h"

#include <gtest/gtest.h>
#include <time.h>

#include <vector>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"
#include "threads/thread/thread.h"
#include "threads.h"

namespace {

// Looks up its functions by slot number whenever an object is built, so a temporary queue_slots()
// serves for a single call.
struct queue_slots {
  int_queue* (*make)(uint32_t, int32_t, int32_t) = slot_fn<int_queue* (*)(uint32_t, int32_t, int32_t)>(1373);
  int_queue* (*make_fixed)(uint32_t) = slot_fn<int_queue* (*)(uint32_t)>(1384);
  uint32_t (*count)(int_queue*) = slot_fn<uint32_t (*)(int_queue*)>(1387);
  int32_t (*push)(int_queue*, int32_t) = slot_fn<int32_t (*)(int_queue*, int32_t)>(1388);
  int32_t (*try_pop)(int_queue*, int32_t*) = slot_fn<int32_t (*)(int_queue*, int32_t*)>(1389);
  int32_t (*pop)(int_queue*, int32_t*) = slot_fn<int32_t (*)(int_queue*, int32_t*)>(1390);
  int32_t (*timed_pop)(int_queue*, int32_t*, int32_t) = slot_fn<int32_t (*)(int_queue*, int32_t*, int32_t)>(1391);
  void (*release)(int_queue*, int32_t) = slot_fn<void (*)(int_queue*, int32_t)>(1392);
};

// Never waits: it stops the first time the queue is empty, so it gives a full account only when no
// producer is running.
std::vector<int32_t> drain(int_queue* q) {
  std::vector<int32_t> out;
  int32_t v;
  while (try_pop_int_queue(q, &v)) out.push_back(v);
  return out;
}

// Without memory at any of their allocations, the queue and the lock constructors
// give null and keep nothing; with it, a working object.
TEST(IntQueue, ConstructorsWithoutMemoryGiveNullAndKeepNothing) {
  set_error_handler_mem([](uint32_t, const char*) {});
  // k is how many allocations succeed before the rest are refused. It rises until a round meets no
  // refusal, so the number the constructors need is not written down here. With k = 1 the queue
  // struct is granted and the next request refused, and the struct must be freed again.
  for (int64_t k = 0;; k++) {
    int_queue* q;
    rw_lock* l;
    bool refused;
    int64_t live;
    {
      counting_hooks_scope hooks;
      counting_hooks::succeed_first = k;
      q = new_int_queue(8, 1, 0);
      l = new_rw_lock();
      refused = counting_hooks::refused > 0;
      counting_hooks::succeed_first = -1;
      if (q) {
        EXPECT_NE(q->guard, nullptr);
        EXPECT_NE(q->items, nullptr);
        release_int_queue(q, 0);
      }
      if (l) {
        EXPECT_NE(l->guard, nullptr);
        free_rw_lock(l);
      }
      live = counting_hooks::live;
    }
    EXPECT_EQ(live, 0) << "allocation " << k + 1 << " failed";
    if (!refused) {
      EXPECT_TRUE(q && l);
      break;
    }
  }
  set_error_handler_mem(abort_on_error_mem);
}

// A bare mutex without memory is null, not a lock initialised at address zero.
TEST(IntQueue, MutexWithoutMemoryIsNull) {
  set_error_handler_mem([](uint32_t, const char*) {});
  {
    counting_hooks_scope hooks;
    counting_hooks::fail_allocs = true;
    EXPECT_EQ(new_mutex(), nullptr);
    counting_hooks::fail_allocs = false;
    pthread_mutex_t* m = new_mutex();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(pthread_mutex_lock(m), 0);
    EXPECT_EQ(pthread_mutex_unlock(m), 0);
    free_mutex(m);
    EXPECT_EQ(counting_hooks::live, 0);
  }
  set_error_handler_mem(abort_on_error_mem);
}

TEST(IntQueue, GrowingKeepsTheOrderOfWrappedValues) {
  queue_slots s;
  int_queue* q = s.make(2, 1, 0);
  EXPECT_EQ(q->head, 100000000u);
  EXPECT_EQ(s.push(q, 1), 1);
  EXPECT_EQ(s.push(q, 2), 1);
  int32_t v = 0;
  EXPECT_EQ(s.pop(q, &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(s.push(q, 3), 1);
  // This push finds both places taken, with 2 at index 1 (head) and 3 at index 0. Growing to 4
  // places moves the 2 to index 3, and 4 lands at index 1, so reading from head visits 3, 0, 1 and
  // yields 2, 3, 4.
  EXPECT_EQ(s.push(q, 4), 1);
  EXPECT_EQ(q->capacity, 4u);
  EXPECT_EQ(s.count(q), 3u);
  EXPECT_EQ(drain(q), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(s.try_pop(q, &v), 0);
  s.release(q, 0);
}

TEST(IntQueue, GrowthFollowsTheLimits) {
  struct row {
    uint32_t capacity;
    int32_t may_grow, max;
    int32_t max_after;  // max_capacity as stored
    uint32_t accepted;  // pushes accepted out of 40
    uint32_t final_capacity;
  };
  const row rows[] = {
      {8, 0, 4, 8, 8, 8},      // a limit below the capacity becomes the capacity
      {8, 1, 4, 8, 8, 8},
      {3, 1, 10, 10, 10, 10},  // doubling cut to the limit: 3, 6, 10
      {3, 1, 0, 0, 40, 48},    // no limit
      {3, 1, -5, -5, 40, 48},
      {0, 1, 0, 0, 40, 64},    // capacity 0 grows to 1 first
      {0, 0, 0, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.capacity << "," << r.may_grow << "," << r.max);
    int_queue* q = new_int_queue(r.capacity, r.may_grow, r.max);
    EXPECT_EQ(q->max_capacity, r.max_after);
    uint32_t accepted = 0;
    // A push returns 1 or 0, so the sum counts the accepted ones. With nothing popped, a queue
    // that has refused once keeps refusing, and the accepted values are 0 to accepted - 1.
    for (int32_t i = 0; i < 40; i++) accepted += push_int_queue(q, i);
    EXPECT_EQ(accepted, r.accepted);
    EXPECT_EQ(q->capacity, r.final_capacity);
    std::vector<int32_t> want;
    for (uint32_t i = 0; i < accepted; i++) want.push_back((int32_t)i);
    EXPECT_EQ(drain(q), want);
    release_int_queue(q, 0);
  }
  int_queue* f = queue_slots().make_fixed(2);
  EXPECT_EQ(f->max_capacity, 2);
  EXPECT_EQ(push_int_queue(f, 1) + push_int_queue(f, 2) + push_int_queue(f, 3), 2);
  release_int_queue(f, 0);
}

TEST(IntQueue, GrowingMidRingAtEveryOffsetKeepsOrder) {
  for (uint32_t shift = 0; shift < 5; shift++) {
    int_queue* q = new_int_queue(5, 1, 0);
    int32_t v, next = 0, expect = 0;
    // Moves the ring position on by shift places and leaves the queue empty. With shift 3 the next
    // five values sit at 3, 4, 0, 1, 2, and growing to 10 moves the first two to 8 and 9.
    for (uint32_t i = 0; i < shift; i++) {
      push_int_queue(q, next++);
      try_pop_int_queue(q, &v);
      expect++;
    }
    for (int i = 0; i < 12; i++) push_int_queue(q, next++);
    std::vector<int32_t> got = drain(q);
    ASSERT_EQ(got.size(), 12u);
    for (int32_t x : got) EXPECT_EQ(x, expect++);
    release_int_queue(q, 0);
  }
}

TEST(IntQueue, ReleaseFollowsOwnerAndReferences) {
  queue_slots s;
  int_queue* q = s.make(4, 0, 0);
  q->owner = 7;
  q->refcount = 2;
  s.release(q, 3);  // another owner: nothing
  EXPECT_EQ(q->refcount, 2);
  s.release(q, 7);
  EXPECT_EQ(q->refcount, 1);
  s.release(q, 7);  // freed (ASan would report a leak otherwise)
}

TEST(IntQueue, TimedPopWaitsAsAsked) {
  queue_slots s;
  int_queue* q = s.make(4, 0, 0);
  int32_t v = 0;
  double t0 = now_ms();
  EXPECT_EQ(s.timed_pop(q, &v, 0), 0);
  EXPECT_EQ(s.timed_pop(q, &v, -7), 0);
  EXPECT_LT(now_ms() - t0, wait_bound_ms(0));
  t0 = now_ms();
  EXPECT_EQ(s.timed_pop(q, &v, 30), 0);
  EXPECT_GE(now_ms() - t0, 25);

  // Without limit the consumer returns with the value another thread pushed.
  struct shared {
    int_queue* q;
    int32_t got = 0, value = 0;
  } sh{q};
  pthread_t* th = start_thread(
      [](void* p) -> void* {
        shared* sh = (shared*)p;
        sh->got = queue_slots().timed_pop(sh->q, &sh->value, -1);
        return nullptr;
      },
      &sh);
  // Either order works: a value pushed first is found without waiting, and a consumer already
  // waiting is woken by the signal. No other consumer can take the value.
  EXPECT_EQ(s.push(q, 42), 1);
  join_and_free(th);
  EXPECT_EQ(sh.got, 1);
  EXPECT_EQ(sh.value, 42);
  s.release(q, 0);
}

TEST(IntQueue, ProducersAndConsumersLoseNothing) {
  int_queue* q = new_int_queue(4, 1, 64);
  struct shared {
    int_queue* q;
    int64_t sum = 0;
    int32_t taken = 0;
  } consumers[2] = {{q}, {q}};
  auto produce = [](void* p) -> void* {
    int_queue* q = (int_queue*)p;
    // A refused push returns 0 and leaves i alone, so the same value is tried again until the
    // queue has room.
    for (int32_t i = 1; i <= 5000;) i += push_int_queue(q, i);
    return nullptr;
  };
  auto consume = [](void* p) -> void* {
    shared* sh = (shared*)p;
    int32_t v;
    // Each consumer stops after 5000 values, together the 10000 that two producers push, so no end
    // marker is needed. A pop returns 0 when the other consumer took the value first, and that
    // round is not counted.
    while (sh->taken < 5000) {
      if (pop_int_queue(sh->q, &v)) {
        sh->sum += v;
        sh->taken++;
      }
    }
    return nullptr;
  };
  pthread_t* th[4] = {start_thread(produce, q), start_thread(produce, q), start_thread(consume, &consumers[0]),
                      start_thread(consume, &consumers[1])};
  for (auto* t : th) join_and_free(t);
  // The values 1 to 5000 add up to 12502500, so two producers make 25005000.
  EXPECT_EQ(consumers[0].sum + consumers[1].sum, 2 * 5000LL * 5001 / 2);
  EXPECT_EQ(count_int_queue(q), 0u);
  EXPECT_LE(q->capacity, 64u);
  release_int_queue(q, 0);
}

}  // namespace
