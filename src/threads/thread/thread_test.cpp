/*
 * Checks thread handles and engine sleeps, mostly through the numbered slots. The threads report
 * back through data on the test's own stack, so each test waits for its thread by a join or by a
 * flag under a mutex_cond before that data goes away.
 */
#include "threads/thread/thread.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "threads/sync/mutex_cond.h"
#include "threads.h"

namespace {

TEST(Thread, JoinableAndDetachedThreadsRun) {
  std::atomic<int> ran{0};
  pthread_t* h = slot_fn<pthread_t* (*)(thread_fn, void*)>(1407)(
      [](void* p) -> void* {
        ((std::atomic<int>*)p)->fetch_add(1);
        return nullptr;
      },
      &ran);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(slot_fn<int32_t (*)(pthread_t*)>(1409)(h), 0);
  EXPECT_EQ(ran.load(), 1);
  free_mem(h);

  struct done {
    mutex_cond* mc;
    int flag;
  } d{new_mutex_cond(), 0};
  // A detached thread cannot be joined, so the flag is the only sign that it ran.
  pthread_t* dh = slot_fn<pthread_t* (*)(thread_fn, void*)>(1408)(
      [](void* p) -> void* {
        done* d = (done*)p;
        lock_mutex_cond(d->mc);
        d->flag = 1;
        signal_mutex_cond(d->mc);
        unlock_mutex_cond(d->mc);
        return nullptr;
      },
      &d);
  ASSERT_NE(dh, nullptr);
  // The flag is read under the mutex, so a signal sent before this wait begins is not missed.
  lock_mutex_cond(d.mc);
  while (!d.flag) wait_mutex_cond(d.mc);
  unlock_mutex_cond(d.mc);
  free_mem(dh);
  free_mutex_cond(d.mc);
}

TEST(Thread, CancelStopsAWaitingThreadAndNullHandlesAreRefused) {
  EXPECT_EQ(join_thread(nullptr), EINVAL);
  EXPECT_EQ(slot_fn<int32_t (*)(pthread_t*)>(1410)(nullptr), EINVAL);

  struct shared {
    mutex_cond* mc;
    int started = 0;
  } sh{new_mutex_cond()};
  pthread_t* h = start_thread(
      [](void* p) -> void* {
        shared* sh = (shared*)p;
        // With cancellation off, a cancel request stays pending until the thread has released the
        // mutex and enabled it again.
        slot_fn<void (*)(int32_t)>(1372)(0);
        lock_mutex_cond(sh->mc);
        sh->started = 1;
        broadcast_mutex_cond(sh->mc);
        unlock_mutex_cond(sh->mc);
        slot_fn<void (*)(int32_t)>(1372)(1);
        // The loop has no other exit, so the join can only yield PTHREAD_CANCELED.
        for (;;) pthread_testcancel();
        return nullptr;
      },
      &sh);
  lock_mutex_cond(sh.mc);
  while (!sh.started) wait_mutex_cond(sh.mc);
  unlock_mutex_cond(sh.mc);
  // Copied first, because cancel_thread frees the handle and the join still needs the id.
  pthread_t id = *h;
  EXPECT_EQ(cancel_thread(h), 0);  // frees the handle
  void* result = nullptr;
  EXPECT_EQ(pthread_join(id, &result), 0);
  EXPECT_EQ(result, PTHREAD_CANCELED);
  free_mutex_cond(sh.mc);
}

}  // namespace

namespace {

TEST(Sleep, ShortSleepsOnlyYield) {
  // Twenty sleeps of 50 ms would take a second at the least every time;
  // yields are over sooner at least once in a few tries, however busy the machine.
  double fastest = 1e9;
  for (int round = 0; round < 3; round++) {
    double t0 = now_ms();
    for (int i = 0; i < 20; i++) slot_fn<void (*)(int32_t)>(1385)(50);
    slot_fn<void (*)(int32_t)>(1385)(-5);
    double took = now_ms() - t0;
    if (took < fastest) fastest = took;
  }
  EXPECT_LT(fastest, 1000);
  double t0 = now_ms();
  // Above the 100 ms threshold, so this one must really sleep.
  slot_fn<void (*)(int32_t)>(1385)(250);
  EXPECT_GE(now_ms() - t0, 249);
  t0 = now_ms();
  slot_fn<void (*)()>(1371)();
  EXPECT_GE(now_ms() - t0, 99);
}

}  // namespace
