// The classic readers-writer lock over one mutex and two conditions; writers
// go before readers. It can live inside another record (init/destroy) or in an
// allocation of its own (new/free).
//
// Results are 0 or the platform error of the failed mutex or condition call;
// a failed call leaves the counters as they were.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

struct posix_rw_lock {
  pthread_mutex_t mutex;
  pthread_cond_t readers_cond;
  pthread_cond_t writers_cond;
  int32_t waiting_readers;
  int32_t waiting_writers;
  int32_t rw_refcount;  // -1 while a writer holds it, n > 0 for n readers, 0 when free
};
static_assert(offsetof(posix_rw_lock, waiting_readers) ==
              sizeof(pthread_mutex_t) + 2 * sizeof(pthread_cond_t));
static_assert(offsetof(posix_rw_lock, rw_refcount) == offsetof(posix_rw_lock, waiting_readers) + 8);

// Returns a new readers-writer lock over one mutex and two conditions, held by nobody, with all
// counters 0; the caller frees it with free_posix_rw_lock. Null when no memory is left for
// the record or when creating the mutex or a condition fails.
posix_rw_lock* new_posix_rw_lock(void);
// Sets up the readers-writer lock record at lock (inside another record, say): creates its
// mutex and both conditions and sets its counters to 0. Returns 0, or the platform's error
// number of the first call that failed; whatever was created before it is destroyed again. lock
// must not be null; undo with destroy_posix_rw_lock.
int32_t init_posix_rw_lock(posix_rw_lock* lock);
// Destroys the mutex and both conditions of the readers-writer lock record at lock, set up by
// init_posix_rw_lock; the record itself is not freed. Returns 0, or -1 without destroying
// anything while a reader or writer holds the lock or waits for it. lock must not be null.
int32_t destroy_posix_rw_lock(posix_rw_lock* lock);
// Destroys the readers-writer lock made by new_posix_rw_lock and frees it; returns 0 (also
// for null). While someone holds or waits for the lock nothing is destroyed or freed: -1
// after the report "free_posix_rw_lock: the lock is still held or waited for." (code 0);
// free it again once every holder has unlocked.
int32_t free_posix_rw_lock(posix_rw_lock* lock);
// Takes the lock for reading: blocks while a writer holds it or waits for it (writers go
// first), then counts the caller as one more reader; give it back with
// unlock_posix_rw_lock. Returns 0, or the platform's error number of a failed mutex or
// condition call (nothing taken). lock must not be null.
int32_t read_lock_posix_rw_lock(posix_rw_lock* lock);
// Takes the lock for writing: blocks while any reader or writer holds it, then makes the
// caller its only holder; give it back with unlock_posix_rw_lock. Returns 0, or the
// platform's error number of a failed mutex or condition call (nothing taken). lock must
// not be null.
int32_t write_lock_posix_rw_lock(posix_rw_lock* lock);
// Gives back a read or write hold. Without a holder: prints
// "PTHREAD_RW_ERROR: rw_refcount = %d\n" to standard error and returns EPERM.
int32_t unlock_posix_rw_lock(posix_rw_lock* lock);
