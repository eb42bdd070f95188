#include "threads/sync/rw_lock.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <string>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/posix_rw_lock.h"
#include "threads/thread/thread.h"
#include "test_support.h"
#include "threads.h"

namespace {

// The operations as a host reaches them.
struct rw_slots {
  rw_lock* (*make)() = slot_fn<rw_lock* (*)()>(1369);
  void (*free)(rw_lock*) = slot_fn<void (*)(rw_lock*)>(1398);
  void (*read_lock)(rw_lock*) = slot_fn<void (*)(rw_lock*)>(1399);
  int32_t (*try_write)(rw_lock*) = slot_fn<int32_t (*)(rw_lock*)>(1400);
  void (*write_lock)(rw_lock*) = slot_fn<void (*)(rw_lock*)>(1401);
  void (*read_unlock)(rw_lock*) = slot_fn<void (*)(rw_lock*)>(1402);
  void (*write_unlock)(rw_lock*) = slot_fn<void (*)(rw_lock*)>(1403);
  int32_t (*timed_read)(rw_lock*, uint32_t) = slot_fn<int32_t (*)(rw_lock*, uint32_t)>(1404);
  int32_t (*timed_try_write)(rw_lock*, uint32_t) = slot_fn<int32_t (*)(rw_lock*, uint32_t)>(1405);
  int32_t (*timed_write)(rw_lock*, uint32_t) = slot_fn<int32_t (*)(rw_lock*, uint32_t)>(1406);
};

struct counters {
  uint32_t readers, writer, waiting;
  bool operator==(const counters&) const = default;
};
counters read_counters(rw_lock* l) {
  lock_mutex_cond(l->guard);
  counters c{l->readers, l->writer, l->waiting_writers};
  unlock_mutex_cond(l->guard);
  return c;
}
// Seconds a test waits for another thread before it fails.
constexpr double WAIT_LIMIT_MS = 10000;

// Yields until the lock shows that many waiting writers; false when that does not
// happen within the wait limit (a fault then fails the test in seconds).
bool await_waiting_writers(rw_lock* l, uint32_t n) {
  double deadline = now_ms() + WAIT_LIMIT_MS;
  while (read_counters(l).waiting != n)
    if (now_ms() > deadline) return false;
    else sched_yield();
  return true;
}

struct trace {
  std::atomic<int> step{0};
  std::atomic<int> writer_out{-1}, reader_in{-1};
  rw_lock* lock;
};

TEST(RwLock, ReaderArrivingWhileAWriterWaitsGoesAfterTheWriter) {
  rw_slots s;
  trace t;
  t.lock = s.make();
  s.read_lock(t.lock);
  pthread_t* w = start_thread(
      [](void* p) -> void* {
        trace* t = (trace*)p;
        rw_slots s;
        s.write_lock(t->lock);
        t->writer_out = t->step++;
        s.write_unlock(t->lock);
        return nullptr;
      },
      &t);
  ASSERT_TRUE(await_waiting_writers(t.lock, 1));
  // A new reader may not enter now, even though only readers hold the lock.
  EXPECT_EQ(s.timed_read(t.lock, 0), 0);
  EXPECT_EQ(read_counters(t.lock), (counters{1, 0, 1}));
  pthread_t* r = start_thread(
      [](void* p) -> void* {
        trace* t = (trace*)p;
        rw_slots s;
        s.read_lock(t->lock);
        t->reader_in = t->step++;
        s.read_unlock(t->lock);
        return nullptr;
      },
      &t);
  for (int i = 0; i < 1000; i++) sched_yield();  // give the second reader its chance to cut in
  EXPECT_EQ(t.reader_in.load(), -1);
  s.read_unlock(t.lock);
  join_and_free(w);
  join_and_free(r);
  EXPECT_EQ(t.writer_out.load(), 0);
  EXPECT_EQ(t.reader_in.load(), 1);
  EXPECT_EQ(read_counters(t.lock), (counters{0, 0, 0}));
  s.free(t.lock);
}

TEST(RwLock, ZeroLimitFailsAtOnceAndRestoresCounters) {
  rw_slots s;
  rw_lock* l = s.make();
  s.write_lock(l);
  double t0 = now_ms();
  EXPECT_EQ(s.timed_read(l, 0), 0);
  EXPECT_EQ(s.timed_write(l, 0), 0);
  EXPECT_EQ(s.timed_try_write(l, 0), 0);
  EXPECT_EQ(s.try_write(l), 0);
  EXPECT_LT(now_ms() - t0, wait_bound_ms(0));
  EXPECT_EQ(read_counters(l), (counters{0, 1, 0}));
  // A limited wait that runs out also leaves nothing behind.
  t0 = now_ms();
  EXPECT_EQ(s.timed_write(l, 30), 0);
  EXPECT_GE(now_ms() - t0, 25);
  EXPECT_EQ(s.timed_read(l, 20), 0);
  EXPECT_EQ(read_counters(l), (counters{0, 1, 0}));
  s.write_unlock(l);

  s.read_lock(l);
  EXPECT_EQ(s.timed_read(l, 0), 1);
  EXPECT_EQ(s.timed_try_write(l, 0), 0);  // readers hold it: no wait allowed
  EXPECT_EQ(s.timed_try_write(l, 20), 0);  // they stay: the wait runs out
  EXPECT_EQ(read_counters(l), (counters{2, 0, 0}));
  s.read_unlock(l);
  s.read_unlock(l);
  EXPECT_EQ(s.try_write(l), 1);
  EXPECT_EQ(read_counters(l), (counters{0, 1, 0}));
  s.write_unlock(l);
  EXPECT_EQ(s.timed_write(l, 0), 1);
  s.write_unlock(l);
  s.free(l);
}

TEST(RwLock, TryWriterYieldsToASecondWriterAndReadersStillGetIn) {
  rw_slots s;
  struct shared {
    rw_lock* lock;
    std::atomic<int> try_result{-1};
    std::atomic<int> writer_done{0};
    std::atomic<int> let_writer_go{0};
  } sh;
  sh.lock = s.make();
  s.read_lock(sh.lock);
  pthread_t* tw = start_thread(
      [](void* p) -> void* {
        shared* sh = (shared*)p;
        int32_t r = rw_slots().try_write(sh->lock);
        if (r) rw_slots().write_unlock(sh->lock);
        sh->try_result = r;
        return nullptr;
      },
      &sh);
  ASSERT_TRUE(await_waiting_writers(sh.lock, 1));
  pthread_t* w = start_thread(
      [](void* p) -> void* {
        shared* sh = (shared*)p;
        rw_slots().write_lock(sh->lock);
        // Hold until the try-writer has answered, so it cannot take the lock
        // after this writer has come and gone.
        double deadline = now_ms() + WAIT_LIMIT_MS;
        while (!sh->let_writer_go && now_ms() < deadline) sched_yield();
        sh->writer_done = 1;
        rw_slots().write_unlock(sh->lock);
        return nullptr;
      },
      &sh);
  ASSERT_TRUE(await_waiting_writers(sh.lock, 2));
  // With writers waiting, a third try-writer gives up at once and leaves the counts.
  EXPECT_EQ(s.try_write(sh.lock), 0);
  EXPECT_EQ(s.timed_try_write(sh.lock, 1000), 0);
  EXPECT_EQ(read_counters(sh.lock), (counters{1, 0, 2}));
  s.read_unlock(sh.lock);
  join_and_free(tw);
  sh.let_writer_go = 1;
  join_and_free(w);
  EXPECT_EQ(sh.try_result.load(), 0);
  EXPECT_EQ(sh.writer_done.load(), 1);
  // The try-writer took back only its own waiting count.
  EXPECT_EQ(read_counters(sh.lock), (counters{0, 0, 0}));
  EXPECT_EQ(s.timed_read(sh.lock, 0), 1);
  s.read_unlock(sh.lock);
  s.free(sh.lock);
}

TEST(RwLock, WritersExcludeEachOtherAndReaders) {
  rw_lock* l = new_rw_lock();
  struct shared {
    rw_lock* l;
    int64_t a = 0, b = 0;
    std::atomic<int> torn{0};
  } sh;
  sh.l = l;
  auto body = [](void* p) -> void* {
    shared* sh = (shared*)p;
    for (int i = 0; i < 20000; i++) {
      if (i % 4 == 0) {
        write_lock_rw_lock(sh->l);
        sh->a++;
        sh->b++;
        write_unlock_rw_lock(sh->l);
      } else {
        read_lock_rw_lock(sh->l);
        if (sh->a != sh->b) sh->torn++;
        read_unlock_rw_lock(sh->l);
      }
    }
    return nullptr;
  };
  run_threads(6, body, &sh);
  EXPECT_EQ(sh.a, 6 * 5000);
  EXPECT_EQ(sh.torn.load(), 0);
  EXPECT_EQ(read_counters(l), (counters{0, 0, 0}));
  free_rw_lock(l);
}

TEST(MutexCond, TimedWaitTimesOutAndWakesOnSignal) {
  mutex_cond* (*make)() = slot_fn<mutex_cond* (*)()>(1367);
  int32_t (*lock)(void*) = slot_fn<int32_t (*)(void*)>(1374);
  int32_t (*unlock)(void*) = slot_fn<int32_t (*)(void*)>(1381);
  int32_t (*timed)(mutex_cond*, uint32_t) = slot_fn<int32_t (*)(mutex_cond*, uint32_t)>(1383);
  mutex_cond* mc = make();
  lock(mc);
  double t0 = now_ms();
  EXPECT_EQ(timed(mc, 40), 0);
  // The deadline keeps the clock to the millisecond, so it may come 1 ms early.
  EXPECT_GE(now_ms() - t0, 38);
  unlock(mc);

  struct shared {
    mutex_cond* mc;
    bool ready = false;
    int woke = 0;
  } sh{mc};
  pthread_t* th = start_thread(
      [](void* p) -> void* {
        shared* sh = (shared*)p;
        lock_mutex_cond(sh->mc);
        sh->ready = true;
        double deadline = now_ms() + WAIT_LIMIT_MS;
        while (!sh->woke && now_ms() < deadline) sh->woke = timed_wait_mutex_cond(sh->mc, 1000) ? 1 : 0;
        unlock_mutex_cond(sh->mc);
        return nullptr;
      },
      &sh);
  double deadline = now_ms() + WAIT_LIMIT_MS;
  for (;;) {
    lock(mc);
    bool ready = sh.ready;
    if (ready) slot_fn<int32_t (*)(mutex_cond*)>(1379)(mc);
    unlock(mc);
    if (ready || now_ms() > deadline) break;
    sched_yield();
  }
  join_and_free(th);
  EXPECT_EQ(sh.woke, 1);
  slot_fn<void (*)(mutex_cond*)>(1377)(mc);

  // A plain mutex goes through the same lock and unlock.
  pthread_mutex_t* m = slot_fn<pthread_mutex_t* (*)()>(1366)();
  EXPECT_EQ(slot_fn<int32_t (*)(void*)>(1378)(m), 0);
  EXPECT_EQ(pthread_mutex_trylock(m), EBUSY);
  EXPECT_EQ(slot_fn<int32_t (*)(void*)>(1376)(m), 0);
  EXPECT_EQ(pthread_mutex_trylock(m), 0);
  pthread_mutex_unlock(m);
  slot_fn<void (*)(pthread_mutex_t*)>(1375)(m);
}

TEST(PosixRwLock, UnlockWithoutHolderReportsAndLeavesTheLockFree) {
  posix_rw_lock* l = slot_fn<posix_rw_lock* (*)()>(1368)();
  int32_t (*unlock)(posix_rw_lock*) = slot_fn<int32_t (*)(posix_rw_lock*)>(1396);
  testing::internal::CaptureStderr();
  EXPECT_NE(unlock(l), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "PTHREAD_RW_ERROR: rw_refcount = 0\n");
  EXPECT_EQ(l->rw_refcount, 0);
  EXPECT_EQ(slot_fn<int32_t (*)(posix_rw_lock*)>(1397)(l), 0);  // still free: a writer gets it
  EXPECT_EQ(l->rw_refcount, -1);
  EXPECT_EQ(unlock(l), 0);
  EXPECT_EQ(slot_fn<int32_t (*)(posix_rw_lock*)>(1386)(l), 0);
}

TEST(PosixRwLock, NoMemoryForTheRecordGivesNone) {
  posix_rw_lock* l = nullptr;
  set_error_handler_mem([](uint32_t, const char*) {});  // the memory layer's own report stays quiet
  {
    counting_hooks_scope hooks(true);
    l = slot_fn<posix_rw_lock* (*)()>(1368)();
  }
  set_error_handler_mem(abort_on_error_mem);
  EXPECT_EQ(l, nullptr);
}

// A lock still held, or waited for by a writer asleep on it, is not freed:
// the free reports and gives -1, the waiter wakes on a whole record when the
// holder lets go, and the lock frees once nobody uses it.
TEST(PosixRwLock, FreeRefusesALockHeldOrWaitedFor) {
  capture_errors errors;
  auto make = slot_fn<posix_rw_lock* (*)()>(1368);
  auto release = slot_fn<int32_t (*)(posix_rw_lock*)>(1386);
  posix_rw_lock* l = make();
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(read_lock_posix_rw_lock(l), 0);
  EXPECT_EQ(release(l), -1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>(0, "free_posix_rw_lock: the lock is still held or waited for.")));

  struct waiter {
    posix_rw_lock* l;
    std::atomic<int> done{0};
  } w{l};
  pthread_t* t = start_thread(
      [](void* p) -> void* {
        waiter* w = (waiter*)p;
        write_lock_posix_rw_lock(w->l);
        unlock_posix_rw_lock(w->l);
        w->done = 1;
        return nullptr;
      },
      &w);
  const double deadline = now_ms() + WAIT_LIMIT_MS;
  auto waiting = [&] {
    pthread_mutex_lock(&l->mutex);
    int32_t n = l->waiting_writers;
    pthread_mutex_unlock(&l->mutex);
    return n;
  };
  while (waiting() != 1 && now_ms() < deadline) sched_yield();
  ASSERT_EQ(waiting(), 1);
  errors.clear();
  EXPECT_EQ(release(l), -1);  // freed here, the record would be gone under the sleeping writer
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(unlock_posix_rw_lock(l), 0);
  join_and_free(t);
  EXPECT_EQ(w.done.load(), 1);
  errors.clear();
  EXPECT_EQ(release(l), 0);
  EXPECT_TRUE(errors.empty());
}

TEST(PosixRwLock, EmbeddedLockCountsReadersAndRefusesDestroyWhileHeld) {
  struct holder {
    int32_t before;
    posix_rw_lock lock;
  } h{};
  ASSERT_EQ(slot_fn<int32_t (*)(posix_rw_lock*)>(1393)(&h.lock), 0);
  EXPECT_EQ(slot_fn<int32_t (*)(posix_rw_lock*)>(1394)(&h.lock), 0);
  EXPECT_EQ(read_lock_posix_rw_lock(&h.lock), 0);
  EXPECT_EQ(h.lock.rw_refcount, 2);
  EXPECT_EQ(slot_fn<int32_t (*)(posix_rw_lock*)>(1395)(&h.lock), -1);
  unlock_posix_rw_lock(&h.lock);
  unlock_posix_rw_lock(&h.lock);

  // Under contention a writer's hold is never shared.
  struct shared {
    posix_rw_lock* l;
    int64_t a = 0, b = 0;
    std::atomic<int> torn{0};
  } sh{&h.lock};
  auto body = [](void* p) -> void* {
    shared* sh = (shared*)p;
    for (int i = 0; i < 10000; i++) {
      if (i % 3 == 0) {
        write_lock_posix_rw_lock(sh->l);
        sh->a++;
        sh->b++;
      } else {
        read_lock_posix_rw_lock(sh->l);
        if (sh->a != sh->b) sh->torn++;
      }
      unlock_posix_rw_lock(sh->l);
    }
    return nullptr;
  };
  run_threads(4, body, &sh);
  EXPECT_EQ(sh.torn.load(), 0);
  EXPECT_EQ(sh.a, 4 * 3334);
  EXPECT_EQ(destroy_posix_rw_lock(&h.lock), 0);
}

// Threads of the tests below that may block on a lock. A lock that loses a
// wake-up leaves one asleep for good: the test then fails after the wait limit
// instead of hanging (the stuck threads and the lock are left behind).
struct bounded_threads {
  std::atomic<int> finished{0};
  int started = 0;
  pthread_t* handles[16];
};
struct bounded_arg {
  bounded_threads* threads;
  thread_fn body;
  void* arg;
};
void start_bounded(bounded_threads* t, bounded_arg* a) {
  a->threads = t;
  t->handles[t->started++] = start_thread(
      [](void* p) -> void* {
        bounded_arg* a = (bounded_arg*)p;
        a->body(a->arg);
        a->threads->finished++;
        return nullptr;
      },
      a);
}
// Joins every thread when all end within the wait limit; false (nothing joined) otherwise.
bool join_bounded(bounded_threads* t) {
  double deadline = now_ms() + WAIT_LIMIT_MS * 3;
  while (t->finished.load() != t->started)
    if (now_ms() > deadline) return false;
    else sched_yield();
  for (int i = 0; i < t->started; i++) join_and_free(t->handles[i]);
  return true;
}

// Every form at once on one lock, under a check of what the holders see: a
// writer never shares the lock, a reader never meets a writer inside, and
// every failed attempt leaves the counters as it found them.
TEST(RwLock, EveryFormAtOnceKeepsWritersAlone) {
  constexpr int THREADS = 8;
  constexpr int ROUNDS = 20000;
  struct shared {
    rw_lock* lock;
    std::atomic<uint32_t> next_seed{0};
    std::atomic<int> readers_in{0}, writers_in{0}, faults{0};
    int64_t a = 0, b = 0;  // written only under the write hold
    std::atomic<int64_t> writes{0}, reads{0}, refused{0};
  } sh;
  sh.lock = new_rw_lock();
  auto body = [](void* p) -> void* {
    shared* sh = (shared*)p;
    uint32_t x = 2463534242u + 7919u * sh->next_seed++;
    for (int i = 0; i < ROUNDS; i++) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      uint32_t limit = (x >> 8) % 2;  // 0 or 1 millisecond
      bool write = false, taken = true;
      switch (x % 10) {
        case 0: write = true, write_lock_rw_lock(sh->lock); break;
        case 1: write = true, taken = timed_write_lock_rw_lock(sh->lock, limit); break;
        case 2: write = true, taken = try_write_lock_rw_lock(sh->lock); break;
        case 3: write = true, taken = timed_try_write_lock_rw_lock(sh->lock, limit); break;
        case 4: taken = timed_read_lock_rw_lock(sh->lock, limit); break;
        default: read_lock_rw_lock(sh->lock); break;
      }
      if (!taken) {
        sh->refused++;
        continue;
      }
      if (write) {
        if (sh->writers_in.fetch_add(1) != 0 || sh->readers_in.load() != 0) sh->faults++;
        sh->a++;
        sh->b++;
        sh->writers_in--;
        sh->writes++;
        write_unlock_rw_lock(sh->lock);
      } else {
        sh->readers_in++;
        if (sh->writers_in.load() != 0 || sh->a != sh->b) sh->faults++;
        sh->readers_in--;
        sh->reads++;
        read_unlock_rw_lock(sh->lock);
      }
    }
    return nullptr;
  };
  bounded_threads threads;
  bounded_arg args[THREADS];
  for (auto& a : args) {
    a.body = body;
    a.arg = &sh;
    start_bounded(&threads, &a);
  }
  ASSERT_TRUE(join_bounded(&threads)) << "a waiter was never woken";
  EXPECT_EQ(sh.faults.load(), 0);
  EXPECT_EQ(sh.a, sh.writes.load());
  EXPECT_EQ(sh.writes + sh.reads + sh.refused, (int64_t)THREADS * ROUNDS);
  EXPECT_GT(sh.writes.load(), 0);
  EXPECT_EQ(read_counters(sh.lock), (counters{0, 0, 0}));
  // Still free for both sides.
  EXPECT_EQ(timed_write_lock_rw_lock(sh.lock, 0), 1);
  write_unlock_rw_lock(sh.lock);
  EXPECT_EQ(timed_read_lock_rw_lock(sh.lock, 0), 1);
  read_unlock_rw_lock(sh.lock);
  free_rw_lock(sh.lock);
}

// Readers of every blocking form that come after a waiting writer all get in
// after it; a timed reader whose limit runs out meanwhile leaves no trace.
TEST(RwLock, ReadersArrivingBehindAWaitingWriterAllGoAfterIt) {
  constexpr int READERS = 6;
  struct shared {
    rw_lock* lock;
    std::atomic<int> step{0}, writer_at{-1};
    std::atomic<int> reader_at[READERS];
    std::atomic<int> arrived{0};
  } sh;
  for (auto& r : sh.reader_at) r = -1;
  sh.lock = new_rw_lock();
  read_lock_rw_lock(sh.lock);
  bounded_threads threads;
  bounded_arg writer{nullptr,
                     [](void* p) -> void* {
                       shared* sh = (shared*)p;
                       write_lock_rw_lock(sh->lock);
                       sh->writer_at = sh->step++;
                       write_unlock_rw_lock(sh->lock);
                       return nullptr;
                     },
                     &sh};
  start_bounded(&threads, &writer);
  ASSERT_TRUE(await_waiting_writers(sh.lock, 1));
  struct reader_arg {
    shared* sh;
    int index;
  } rargs[READERS];
  bounded_arg args[READERS];
  for (int i = 0; i < READERS; i++) {
    rargs[i] = {&sh, i};
    args[i] = {nullptr,
               [](void* p) -> void* {
                 reader_arg* r = (reader_arg*)p;
                 shared* sh = r->sh;
                 sh->arrived++;
                 // Half block without limit, half with a limit far longer than the test.
                 if (r->index % 2 == 0)
                   read_lock_rw_lock(sh->lock);
                 else if (!timed_read_lock_rw_lock(sh->lock, 60000))
                   return nullptr;
                 sh->reader_at[r->index] = sh->step++;
                 read_unlock_rw_lock(sh->lock);
                 return nullptr;
               },
               &rargs[i]};
    start_bounded(&threads, &args[i]);
  }
  double deadline = now_ms() + WAIT_LIMIT_MS;
  while (sh.arrived.load() != READERS && now_ms() < deadline) sched_yield();
  // A reader with a short limit gives up and changes nothing.
  EXPECT_EQ(timed_read_lock_rw_lock(sh.lock, 20), 0);
  EXPECT_EQ(read_counters(sh.lock), (counters{1, 0, 1}));
  for (int i = 0; i < 1000; i++) sched_yield();
  EXPECT_EQ(sh.step.load(), 0);
  read_unlock_rw_lock(sh.lock);
  ASSERT_TRUE(join_bounded(&threads)) << "a waiter was never woken";
  EXPECT_EQ(sh.writer_at.load(), 0);
  for (int i = 0; i < READERS; i++) EXPECT_GT(sh.reader_at[i].load(), 0) << "reader " << i;
  EXPECT_EQ(read_counters(sh.lock), (counters{0, 0, 0}));
  free_rw_lock(sh.lock);
}

// A writer that gives up may be the only thing new readers were waiting for:
// they must get in then, not at some later release.
TEST(RwLock, WriterGivingUpLetsTheWaitingReadersIn) {
  struct case_t {
    const char* name;
    int32_t (*give_up)(rw_lock*);  // waits as a writer behind a reader, then fails
  };
  const case_t cases[] = {
      {"timed write", [](rw_lock* l) { return timed_write_lock_rw_lock(l, 300); }},
      {"timed try-write", [](rw_lock* l) { return timed_try_write_lock_rw_lock(l, 300); }},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    struct shared {
      rw_lock* lock;
      const case_t* c;
      std::atomic<int> writer_result{-1}, reader_in{0};
    } sh;
    sh.c = &c;
    sh.lock = new_rw_lock();
    read_lock_rw_lock(sh.lock);
    bounded_threads threads;
    bounded_arg writer{nullptr,
                       [](void* p) -> void* {
                         shared* sh = (shared*)p;
                         sh->writer_result = sh->c->give_up(sh->lock);
                         return nullptr;
                       },
                       &sh};
    start_bounded(&threads, &writer);
    ASSERT_TRUE(await_waiting_writers(sh.lock, 1));
    bounded_arg reader{nullptr,
                       [](void* p) -> void* {
                         shared* sh = (shared*)p;
                         read_lock_rw_lock(sh->lock);
                         sh->reader_in = 1;
                         read_unlock_rw_lock(sh->lock);
                         return nullptr;
                       },
                       &sh};
    start_bounded(&threads, &reader);
    // This thread keeps its read hold: only the writer's giving up can let the
    // second reader in.
    ASSERT_TRUE(join_bounded(&threads)) << "the reader was not woken when the writer gave up";
    EXPECT_EQ(sh.writer_result.load(), 0);
    EXPECT_EQ(sh.reader_in.load(), 1);
    EXPECT_EQ(read_counters(sh.lock), (counters{1, 0, 0}));
    read_unlock_rw_lock(sh.lock);
    free_rw_lock(sh.lock);
  }
}

}  // namespace
