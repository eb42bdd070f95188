#include "qbthread/sync/rw_lock.h"

#include <atomic>

#include "qbmemd/mem/mem.h"

// A reader that meets no writer (holding or waiting) takes and gives back its
// hold with one atomic operation on the reader count, without the guard. Every
// other change of the counters happens under the guard, and every counter is
// read and written atomically, so the fast readers and the guarded paths meet
// in one order:
// - a writer counts itself as waiting before it looks at the reader count, and
//   sets `writer` before it drops its waiting count;
// - a fast reader counts itself in, then looks at `waiting_writers`, then at
//   `writer`; when either is set it takes its count back (waking a writer that
//   may be waiting for it) and waits under the guard like any reader.
// So a writer either sees the fast reader's count and waits for it, or the
// reader sees the writer and defers.
namespace {

std::atomic_ref<uint32_t> readers_of(rw_lock* lock) { return std::atomic_ref<uint32_t>(lock->readers); }
std::atomic_ref<uint32_t> writer_of(rw_lock* lock) { return std::atomic_ref<uint32_t>(lock->writer); }
std::atomic_ref<uint32_t> waiting_of(rw_lock* lock) { return std::atomic_ref<uint32_t>(lock->waiting_writers); }

// True when a writer holds the lock or waits for it.
bool writer_present(rw_lock* lock) { return waiting_of(lock).load() != 0 || writer_of(lock).load() != 0; }

// Takes a read hold without the guard; false (nothing changed) when a writer
// holds or waits.
bool fast_read_lock(rw_lock* lock) {
  if (writer_present(lock)) return false;
  readers_of(lock).fetch_add(1);
  if (!writer_present(lock)) return true;
  // A writer came meanwhile: give the count back, as a read release would.
  read_unlock_rw_lock(lock);
  return false;
}

// A writer that saw readers waits on the guard; the last reader out wakes it.
void wake_writer_if_last_reader(rw_lock* lock, uint32_t readers_left) {
  if (readers_left != 0 || waiting_of(lock).load() == 0) return;
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  broadcast_mutex_cond(g);
  unlock_mutex_cond(g);
}

// Under the guard: holds the lock for writing when nobody holds it. The waiting
// count must already include the caller, so that fast readers defer.
bool take_write_hold(rw_lock* lock) {
  if (writer_of(lock).load() != 0 || readers_of(lock).load() != 0) return false;
  writer_of(lock).store(1);
  waiting_of(lock).fetch_sub(1);
  return true;
}

// One wait of the timed forms: 0 milliseconds means "do not wait".
bool wait_limited(mutex_cond* g, uint32_t milliseconds) {
  return milliseconds != 0 && timed_wait_mutex_cond(g, milliseconds) == 1;
}

// A writer that gives up its waiting count may be the last one new readers
// were deferring to; they must not sleep on until some later release.
void drop_waiting_writer(rw_lock* lock) {
  if (waiting_of(lock).fetch_sub(1) == 1) broadcast_mutex_cond(lock->guard);
}

// Under the guard: waits while a writer holds or waits, then counts the caller
// as a reader; false when a limited wait ran out.
bool guarded_read_lock(rw_lock* lock, bool limited, uint32_t milliseconds) {
  mutex_cond* g = lock->guard;
  while (writer_present(lock)) {
    if (!limited) {
      wait_mutex_cond(g);
    } else if (!wait_limited(g, milliseconds)) {
      return false;
    }
  }
  readers_of(lock).fetch_add(1);
  return true;
}

// The shared body of the two try forms; limited = false waits without limit.
int32_t try_write(rw_lock* lock, bool limited, uint32_t milliseconds) {
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  if (writer_present(lock)) {
    unlock_mutex_cond(g);
    return 0;
  }
  waiting_of(lock).fetch_add(1);  // new readers now wait
  if (take_write_hold(lock)) {
    unlock_mutex_cond(g);
    return 1;
  }
  if (limited && milliseconds == 0) {
    drop_waiting_writer(lock);
    unlock_mutex_cond(g);
    return 0;
  }
  for (;;) {
    bool woken = limited ? wait_limited(g, milliseconds) : (wait_mutex_cond(g), true);
    // Another writer that arrived meanwhile goes first. Only our own count
    // is taken back: that writer's stays.
    if (!woken || writer_of(lock).load() != 0 || waiting_of(lock).load() > 1) {
      drop_waiting_writer(lock);
      unlock_mutex_cond(g);
      return 0;
    }
    if (take_write_hold(lock)) break;
  }
  unlock_mutex_cond(g);
  return 1;
}

// The shared body of the write forms; limited = false waits without limit.
int32_t write_lock(rw_lock* lock, bool limited, uint32_t milliseconds) {
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  waiting_of(lock).fetch_add(1);
  while (!take_write_hold(lock)) {
    if (!limited) {
      wait_mutex_cond(g);
    } else if (!wait_limited(g, milliseconds)) {
      drop_waiting_writer(lock);
      unlock_mutex_cond(g);
      return 0;
    }
  }
  unlock_mutex_cond(g);
  return 1;
}

}  // namespace

rw_lock* new_rw_lock(void) {
  rw_lock* lock = (rw_lock*)alloc_zeroed_mem(sizeof(rw_lock));
  if (!lock) return nullptr;
  lock->guard = new_mutex_cond();
  if (!lock->guard) {
    free_mem(lock);
    return nullptr;
  }
  return lock;
}

void free_rw_lock(rw_lock* lock) {
  if (!lock) return;
  free_mutex_cond(lock->guard);
  free_mem(lock);
}

void read_lock_rw_lock(rw_lock* lock) {
  if (fast_read_lock(lock)) return;
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  guarded_read_lock(lock, false, 0);
  unlock_mutex_cond(g);
}

void read_unlock_rw_lock(rw_lock* lock) {
  wake_writer_if_last_reader(lock, readers_of(lock).fetch_sub(1) - 1);
}

void write_lock_rw_lock(rw_lock* lock) { write_lock(lock, false, 0); }

void write_unlock_rw_lock(rw_lock* lock) {
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  writer_of(lock).store(0);
  broadcast_mutex_cond(g);
  unlock_mutex_cond(g);
}

int32_t timed_read_lock_rw_lock(rw_lock* lock, uint32_t milliseconds) {
  if (fast_read_lock(lock)) return 1;
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  int32_t taken = guarded_read_lock(lock, true, milliseconds);
  unlock_mutex_cond(g);
  return taken;
}

int32_t timed_write_lock_rw_lock(rw_lock* lock, uint32_t milliseconds) { return write_lock(lock, true, milliseconds); }

int32_t try_write_lock_rw_lock(rw_lock* lock) { return try_write(lock, false, 0); }

int32_t timed_try_write_lock_rw_lock(rw_lock* lock, uint32_t milliseconds) {
  return try_write(lock, true, milliseconds);
}
