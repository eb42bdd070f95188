// Readers-writer lock with writer priority: once a writer waits, new readers
// wait until it has held and released the lock. Every operation changes the
// counters with atomic operations: a reader that meets no writer takes and
// gives back its hold with one. A waiter gives up the processor once, then
// sleeps (no spinning); a release wakes the sleepers it may admit (all of
// them), and makes no system call when nobody sleeps. The guard mutex_cond is
// created and freed with the lock; the lock's own paths never take it.
//
// The timed and try forms return 1 when the lock was taken, 0 when not; a
// failed attempt leaves every counter as it found it. Limits are milliseconds
// per wait (a wake-up that does not yet admit the caller starts a new full
// wait); 0 tests once without waiting.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "threads/sync/mutex_cond.h"

struct rw_lock {
  mutex_cond* guard;
  uint32_t readers;          // threads holding it for reading
  uint32_t writer;           // 1 while a writer holds it
  uint32_t waiting_writers;  // writers counted as waiting (new readers defer to them)
};
static_assert(offsetof(rw_lock, guard) == 0);
static_assert(offsetof(rw_lock, readers) == 8);
static_assert(offsetof(rw_lock, writer) == 12);
static_assert(offsetof(rw_lock, waiting_writers) == 16);
static_assert(sizeof(rw_lock) == 24);

// Returns a new readers-writer lock, held by nobody, with its own guard mutex and condition;
// writers go before readers. The caller frees it with free_rw_lock once nobody holds or waits
// for it. Null when no memory.
rw_lock* new_rw_lock(void);
// Frees the readers-writer lock made by new_rw_lock with its guard mutex_cond; nobody may
// hold or wait for it. Nothing for null.
void free_rw_lock(rw_lock* lock);
// Takes lock for reading: blocks, without a time limit, while a writer holds the lock or waits
// for it (writers go first), then counts the caller as one more reader; several readers may
// hold it at once. Give the hold back with read_unlock_rw_lock. lock must not be null. Returns
// nothing.
void read_lock_rw_lock(rw_lock* lock);
// Gives back one read hold of lock taken by the caller; when it was the last reader, wakes the
// writers waiting for the lock. Calling it without holding a read hold corrupts the lock's
// count. lock must not be null. Returns nothing.
void read_unlock_rw_lock(rw_lock* lock);
// Takes lock for writing: counts the caller as a waiting writer (so new readers wait), blocks
// without a time limit while any reader or writer holds the lock, then makes the caller its
// only holder. Give the hold back with write_unlock_rw_lock. lock must not be null. Returns
// nothing.
void write_lock_rw_lock(rw_lock* lock);
// Gives back the write hold and wakes the sleepers it may admit: the writers,
// and the readers when no writer waits.
void write_unlock_rw_lock(rw_lock* lock);
// Tries to take the lock for reading: waits while a writer holds or waits for it, each
// wait limited to milliseconds (0: test once, no wait). Returns 1 when the read hold was
// taken (give it back with read_unlock_rw_lock), 0 when the time ran out (counters
// untouched). lock must not be null.
int32_t timed_read_lock_rw_lock(rw_lock* lock, uint32_t milliseconds);
// Tries to take the lock for writing: counts itself as a waiting writer and waits while
// anyone holds the lock, each wait limited to milliseconds (0: test once). Returns 1 when
// the write hold was taken (give it back with write_unlock_rw_lock), 0 when the time ran
// out (counters as found). lock must not be null.
int32_t timed_write_lock_rw_lock(rw_lock* lock, uint32_t milliseconds);
// Tries to take lock for writing without queueing behind other writers. Returns 0 at once when
// another writer holds or waits for the lock. Otherwise counts the caller as waiting (new
// readers then wait) and waits, without a time limit, for the current readers to leave; returns
// 1 with the write hold (give it back with write_unlock_rw_lock), or 0 when another writer
// arrives meanwhile (that writer then goes first). lock must not be null.
int32_t try_write_lock_rw_lock(rw_lock* lock);
// Tries to take the lock for writing, giving up at once when another writer holds it or
// waits (or arrives while this one waits for the readers); the wait for the readers to
// leave is limited to milliseconds per wait (0: no wait). Returns 1 when the write hold
// was taken (give it back with write_unlock_rw_lock), 0 otherwise (counters as found).
// lock must not be null.
int32_t timed_try_write_lock_rw_lock(rw_lock* lock, uint32_t milliseconds);
