#include "qbthread/sync/rw_lock.h"

#include "qbmemd/mem/mem.h"

namespace {

// One wait of the timed forms: 0 milliseconds means "do not wait".
bool wait_limited(mutex_cond* g, uint32_t milliseconds) {
  return milliseconds != 0 && timed_wait_mutex_cond(g, milliseconds) == 1;
}

// A writer that gives up its waiting count may be the last one new readers
// were deferring to; they must not sleep on until some later release.
void drop_waiting_writer(rw_lock* lock) {
  lock->waiting_writers -= 1;
  if (lock->waiting_writers == 0) broadcast_mutex_cond(lock->guard);
}

// The shared body of the two try forms; limited = false waits without limit.
int32_t try_write(rw_lock* lock, bool limited, uint32_t milliseconds) {
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  if (lock->writer || lock->waiting_writers) {
    unlock_mutex_cond(g);
    return 0;
  }
  if (lock->readers == 0) {
    lock->writer = 1;
    unlock_mutex_cond(g);
    return 1;
  }
  if (limited && milliseconds == 0) {
    unlock_mutex_cond(g);
    return 0;
  }
  lock->waiting_writers += 1;  // new readers now wait
  for (;;) {
    bool woken = limited ? wait_limited(g, milliseconds) : (wait_mutex_cond(g), true);
    // Another writer that arrived meanwhile goes first. Only our own count
    // is taken back: that writer's stays.
    if (!woken || lock->writer || lock->waiting_writers > 1) {
      drop_waiting_writer(lock);
      unlock_mutex_cond(g);
      return 0;
    }
    if (lock->readers == 0) break;
  }
  lock->waiting_writers -= 1;
  lock->writer = 1;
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
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  while (lock->writer || lock->waiting_writers) wait_mutex_cond(g);
  lock->readers += 1;
  unlock_mutex_cond(g);
}

void read_unlock_rw_lock(rw_lock* lock) {
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  lock->readers -= 1;
  broadcast_mutex_cond(g);
  unlock_mutex_cond(g);
}

void write_lock_rw_lock(rw_lock* lock) {
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  lock->waiting_writers += 1;
  while (lock->writer || lock->readers) wait_mutex_cond(g);
  lock->waiting_writers -= 1;
  lock->writer = 1;
  unlock_mutex_cond(g);
}

void write_unlock_rw_lock(rw_lock* lock) {
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  lock->writer = 0;
  broadcast_mutex_cond(g);
  unlock_mutex_cond(g);
}

int32_t timed_read_lock_rw_lock(rw_lock* lock, uint32_t milliseconds) {
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  while (lock->writer || lock->waiting_writers) {
    if (!wait_limited(g, milliseconds)) {
      unlock_mutex_cond(g);
      return 0;
    }
  }
  lock->readers += 1;
  unlock_mutex_cond(g);
  return 1;
}

int32_t timed_write_lock_rw_lock(rw_lock* lock, uint32_t milliseconds) {
  mutex_cond* g = lock->guard;
  lock_mutex_cond(g);
  lock->waiting_writers += 1;
  while (lock->writer || lock->readers) {
    if (!wait_limited(g, milliseconds)) {
      drop_waiting_writer(lock);
      unlock_mutex_cond(g);
      return 0;
    }
  }
  lock->waiting_writers -= 1;
  lock->writer = 1;
  unlock_mutex_cond(g);
  return 1;
}

int32_t try_write_lock_rw_lock(rw_lock* lock) { return try_write(lock, false, 0); }

int32_t timed_try_write_lock_rw_lock(rw_lock* lock, uint32_t milliseconds) {
  return try_write(lock, true, milliseconds);
}
