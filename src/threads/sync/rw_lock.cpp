#include "threads/sync/rw_lock.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

#include <atomic>

#include "memory/mem/mem.h"
#include "threads/sync/futex_word.h"

// Every change of the three counters is one atomic operation, and every load
// and read-modify-write of them is sequentially consistent, so all paths meet
// in one total order. Taking a hold:
// - a reader counts itself in `readers`, then looks at `waiting_writers` and
//   `writer`; when either is set it takes its count back (as a read release)
//   and waits;
// - a writer counts itself in `waiting_writers`, then looks at `readers` and
//   `writer`, and only when both are 0 claims `writer` with a compare-exchange
//   from 0 to 1; then it drops its waiting count. A writer that finds nobody
//   at all may claim `writer` first and look at `readers` after; when a
//   reader got its count in meanwhile, it gives the hold back (as a write
//   release) and takes the long way.
// Of a reader and a writer that come together, at least one sees the other:
// either the writer sees the reader's count and waits for it, or the reader
// sees the writer (waiting or holding) and backs out before it reads
// anything. Two writers meet in the compare-exchange. Writer preference: once
// a writer's waiting count is visible, no new reader gets past its second
// look until `waiting_writers` is 0, and that writer's count stays until it
// has taken the hold (or given up); a reader that waits for the hold to go
// also waits for the next writer already counted.
//
// Waiting. A waiter gives the processor away once, then sleeps on a turn
// word of its side (readers or writers) whose bit 0 says "someone may sleep
// here". It sets the bit, checks
// the counters again, then sleeps while the turn word holds the value it set.
// A release changes its counter first, then looks at the turn word of each
// side it may admit: only when the bit is set does it clear it, move the count
// on, and wake that side. Either the sleeper's second check sees the
// release's change, or the release sees the bit and moves the turn word after
// the sleeper read it, and the kernel then refuses to let it sleep (or the
// wake-up finds it asleep). No wake-up is lost, and a release makes no system
// call when nobody sleeps. Waiters do not spin: with several threads on one
// lock, spinners keep the counters' cache line moving and slow every holder
// more than a sleep costs (watching the turn word instead, a cache line away,
// was slower still: the watchers take processor time from the holders).
//
// Who wakes whom: readers wait for "no writer holds and none waits", which a
// write release brings when nobody is counted as waiting, or a waiting writer
// that gives up and was the last counted. Writers wait for "nobody holds",
// which the write release and the last read release bring.
namespace {

// Bit 0 of a turn word says that someone of that side may sleep on it; the
// other bits count the wake-ups.
struct sleep_words {
  uint32_t readers_turn;
  uint32_t writers_turn;
};
// The turn words follow the record in its allocation (every rw_lock comes
// from new_rw_lock), a cache line away from the counters so that a sleeper
// announcing itself does not disturb the holders; the record keeps its layout.
struct rw_lock_block {
  rw_lock lock;
  uint8_t apart[128 - sizeof(rw_lock)];
  sleep_words sleep;
};
static_assert(offsetof(rw_lock_block, lock) == 0);

using word = std::atomic_ref<uint32_t>;

word readers_of(rw_lock* lock) { return word(lock->readers); }
word writer_of(rw_lock* lock) { return word(lock->writer); }
word waiting_of(rw_lock* lock) { return word(lock->waiting_writers); }
sleep_words* sleep_of(rw_lock* lock) { return &((rw_lock_block*)lock)->sleep; }

int64_t now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// A new reader may come in: no writer holds the lock or waits for it.
bool reader_may_enter(rw_lock* lock) { return waiting_of(lock).load() == 0 && writer_of(lock).load() == 0; }
// A writer may claim the hold: nobody holds the lock.
bool writer_may_enter(rw_lock* lock) { return writer_of(lock).load() == 0 && readers_of(lock).load() == 0; }
// What a try-writer waits for: the readers have gone, or a writer took the lock.
bool try_writer_may_decide(rw_lock* lock) { return readers_of(lock).load() == 0 || writer_of(lock).load() != 0; }

// Wakes the sleepers on one turn word, when there may be any. Clearing the
// bit and moving the count on are one step, so a sleeper that announces
// itself afterwards sets the bit again (and checks the counters after the
// caller's change). When the step fails, another release has just done it,
// after this caller's change: its wake-up serves.
void wake_side(uint32_t* turn) {
  word t(*turn);
  uint32_t seen = t.load();
  if ((seen & 1) == 0) return;
  if (t.compare_exchange_strong(seen, seen + 1)) wake_all_futex_word(turn);
}
void wake_readers(rw_lock* lock) { wake_side(&sleep_of(lock)->readers_turn); }
void wake_writers(rw_lock* lock) { wake_side(&sleep_of(lock)->writers_turn); }

// Waits until ready(lock) holds: true then, false when a limited wait ran out.
// A limited wait gives each sleep the full limit again after a wake-up; the
// kernel refusing to sleep because the turn word already moved is no wake-up
// and keeps the running limit.
bool wait_until(rw_lock* lock, bool writer, bool (*ready)(rw_lock*), bool limited, uint32_t milliseconds) {
  uint32_t* turn = writer ? &sleep_of(lock)->writers_turn : &sleep_of(lock)->readers_turn;
  int64_t limit_ns = (int64_t)milliseconds * 1000000;
  int64_t deadline = limited ? now_ns() + limit_ns : 0;
  for (;;) {
    if (ready(lock)) return true;
    // Holds are short: letting the holders run first often ends the wait
    // without the sleep and the wake-up call it would cost them, and keeps
    // fewer threads at the counters together.
    sched_yield();
    if (ready(lock)) return true;
    uint32_t seen = word(*turn).fetch_or(1) | 1;
    if (ready(lock)) return true;
    int64_t left = -1;
    if (limited) {
      left = deadline - now_ns();
      if (left <= 0) return false;
    }
    int32_t r = wait_futex_word(turn, seen, left);
    if (r == ETIMEDOUT) return false;
    if (r == 0 && limited) deadline = now_ns() + limit_ns;
  }
}

// Takes a read hold when no writer holds or waits; false (nothing changed) otherwise.
inline bool enter_reading(rw_lock* lock) {
  if (!reader_may_enter(lock)) return false;
  readers_of(lock).fetch_add(1);
  if (reader_may_enter(lock)) return true;
  // A writer came meanwhile: give the count back, as a read release would.
  read_unlock_rw_lock(lock);
  return false;
}

// The reader's slow path; limited = false waits without limit.
int32_t read_lock(rw_lock* lock, bool limited, uint32_t milliseconds) {
  while (!enter_reading(lock)) {
    if (limited && milliseconds == 0) return 0;
    if (!wait_until(lock, false, reader_may_enter, limited, milliseconds)) return 0;
  }
  return 1;
}

// Claims the write hold when nobody holds the lock; the waiting count must
// already include the caller, so that readers defer. On success the caller's
// waiting count is dropped. Dropping it cannot admit readers: `writer` is set.
bool take_write_hold(rw_lock* lock) {
  if (!writer_may_enter(lock)) return false;
  uint32_t free_value = 0;
  if (!writer_of(lock).compare_exchange_strong(free_value, 1)) return false;
  waiting_of(lock).fetch_sub(1);
  return true;
}

// A writer that gives up its waiting count may be the last one new readers
// were deferring to; they must not sleep on until some later release.
void drop_waiting_writer(rw_lock* lock) {
  if (waiting_of(lock).fetch_sub(1) == 1) wake_readers(lock);
}

// The shared body of the write forms; limited = false waits without limit.
int32_t write_lock(rw_lock* lock, bool limited, uint32_t milliseconds) {
  // Nobody holds or waits: claim the hold without counting as waiting.
  if (reader_may_enter(lock) && readers_of(lock).load() == 0) {
    uint32_t free_value = 0;
    if (writer_of(lock).compare_exchange_strong(free_value, 1)) {
      if (readers_of(lock).load() == 0) return 1;
      write_unlock_rw_lock(lock);  // a reader came in first
    }
  }
  waiting_of(lock).fetch_add(1);
  while (!take_write_hold(lock)) {
    if ((limited && milliseconds == 0) || !wait_until(lock, true, writer_may_enter, limited, milliseconds)) {
      drop_waiting_writer(lock);
      return 0;
    }
  }
  return 1;
}

// The shared body of the two try forms; limited = false waits without limit.
int32_t try_write(rw_lock* lock, bool limited, uint32_t milliseconds) {
  if (!reader_may_enter(lock)) return 0;  // a writer holds or waits
  uint32_t none = 0;
  if (!waiting_of(lock).compare_exchange_strong(none, 1)) return 0;  // one just came
  // New readers now wait.
  if (writer_of(lock).load() != 0) {
    drop_waiting_writer(lock);
    return 0;
  }
  if (take_write_hold(lock)) return 1;
  if (limited && milliseconds == 0) {
    drop_waiting_writer(lock);
    return 0;
  }
  for (;;) {
    bool woken = wait_until(lock, true, try_writer_may_decide, limited, milliseconds);
    // Another writer that arrived meanwhile goes first. Only our own count
    // is taken back: that writer's stays.
    if (!woken || writer_of(lock).load() != 0 || waiting_of(lock).load() > 1) {
      drop_waiting_writer(lock);
      return 0;
    }
    if (take_write_hold(lock)) return 1;
  }
}

}  // namespace

rw_lock* new_rw_lock(void) {
  rw_lock_block* block = (rw_lock_block*)alloc_zeroed_mem(sizeof(rw_lock_block));
  if (!block) return nullptr;
  block->lock.guard = new_mutex_cond();
  if (!block->lock.guard) {
    free_mem(block);
    return nullptr;
  }
  return &block->lock;
}

void free_rw_lock(rw_lock* lock) {
  if (!lock) return;
  free_mutex_cond(lock->guard);
  free_mem(lock);
}

void read_lock_rw_lock(rw_lock* lock) {
  if (!enter_reading(lock)) read_lock(lock, false, 0);
}

void read_unlock_rw_lock(rw_lock* lock) {
  if (readers_of(lock).fetch_sub(1) == 1) wake_writers(lock);
}

void write_lock_rw_lock(rw_lock* lock) { write_lock(lock, false, 0); }

void write_unlock_rw_lock(rw_lock* lock) {
  writer_of(lock).store(0);
  // Waiting readers get in only when no writer waits either; a writer that
  // waits now either takes the hold (its release wakes them) or gives up (and
  // wakes them when it was the last).
  if (waiting_of(lock).load() == 0) wake_readers(lock);
  wake_writers(lock);
}

int32_t timed_read_lock_rw_lock(rw_lock* lock, uint32_t milliseconds) {
  return enter_reading(lock) ? 1 : read_lock(lock, true, milliseconds);
}

int32_t timed_write_lock_rw_lock(rw_lock* lock, uint32_t milliseconds) { return write_lock(lock, true, milliseconds); }

int32_t try_write_lock_rw_lock(rw_lock* lock) { return try_write(lock, false, 0); }

int32_t timed_try_write_lock_rw_lock(rw_lock* lock, uint32_t milliseconds) {
  return try_write(lock, true, milliseconds);
}
