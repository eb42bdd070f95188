/*
 * One mutex guards the three counters, and rw_refcount alone tells who holds the lock. Lock calls
 * sleep on their side's condition until the counters admit them, and unlock chooses which side to
 * wake. The mutex is held only while counters are read or changed, not for the length of a hold.
 */
#include "threads/sync/posix_rw_lock.h"

#include <errno.h>
#include <stdio.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"

posix_rw_lock* new_posix_rw_lock(void) {
  posix_rw_lock* lock = (posix_rw_lock*)alloc_zeroed_mem(sizeof(posix_rw_lock));
  if (!lock) return nullptr;
  // A lock whose mutex or conditions could not be made would fail its first caller.
  if (init_posix_rw_lock(lock) != 0) {
    free_mem(lock);
    return nullptr;
  }
  return lock;
}

int32_t init_posix_rw_lock(posix_rw_lock* lock) {
  int r = pthread_mutex_init(&lock->mutex, nullptr);
  if (r) return r;
  r = pthread_cond_init(&lock->readers_cond, nullptr);
  if (r) {
    pthread_mutex_destroy(&lock->mutex);
    return r;
  }
  r = pthread_cond_init(&lock->writers_cond, nullptr);
  if (r) {
    pthread_cond_destroy(&lock->readers_cond);
    pthread_mutex_destroy(&lock->mutex);
    return r;
  }
  lock->waiting_readers = 0;
  lock->waiting_writers = 0;
  lock->rw_refcount = 0;
  return 0;
}

int32_t destroy_posix_rw_lock(posix_rw_lock* lock) {
  // The counters are read without the mutex, so the caller must make sure that no other thread is
  // still using the lock.
  if (lock->rw_refcount != 0 || lock->waiting_readers != 0 || lock->waiting_writers != 0) return -1;
  pthread_mutex_destroy(&lock->mutex);
  pthread_cond_destroy(&lock->readers_cond);
  pthread_cond_destroy(&lock->writers_cond);
  return 0;
}

int32_t free_posix_rw_lock(posix_rw_lock* lock) {
  if (!lock) return 0;
  // A holder or a waiter still reads the record: freeing it would leave the
  // waiter asleep on freed memory. The lock stays whole for a later free.
  pthread_mutex_lock(&lock->mutex);
  const bool busy = lock->rw_refcount != 0 || lock->waiting_readers != 0 || lock->waiting_writers != 0;
  pthread_mutex_unlock(&lock->mutex);
  if (busy) {
    REPORT_ERROR(ERR_ERROR, "free_posix_rw_lock: the lock is still held or waited for.");
    return -1;
  }
  // The mutex had to be released first, because destroying a locked one is undefined; no thread
  // may come for the lock from here on.
  destroy_posix_rw_lock(lock);
  free_mem(lock);
  return 0;
}

int32_t read_lock_posix_rw_lock(posix_rw_lock* lock) {
  int r = pthread_mutex_lock(&lock->mutex);
  if (r) return r;
  // Deferring to waiting writers means a thread that already reads must not lock again: it would
  // wait for a writer that waits for it.
  while (lock->rw_refcount < 0 || lock->waiting_writers > 0) {
    lock->waiting_readers += 1;
    r = pthread_cond_wait(&lock->readers_cond, &lock->mutex);
    // The wait returns with the mutex held again, so the count is corrected under it, also after a
    // failure.
    lock->waiting_readers -= 1;
    if (r) break;
  }
  if (r == 0) lock->rw_refcount += 1;
  pthread_mutex_unlock(&lock->mutex);
  return r;
}

int32_t write_lock_posix_rw_lock(posix_rw_lock* lock) {
  int r = pthread_mutex_lock(&lock->mutex);
  if (r) return r;
  // The loop tests again after each wake-up, since another thread may have taken the lock before
  // this one got the mutex back.
  while (lock->rw_refcount != 0) {
    lock->waiting_writers += 1;
    r = pthread_cond_wait(&lock->writers_cond, &lock->mutex);
    lock->waiting_writers -= 1;
    if (r) break;
  }
  if (r == 0) lock->rw_refcount = -1;
  pthread_mutex_unlock(&lock->mutex);
  return r;
}

int32_t unlock_posix_rw_lock(posix_rw_lock* lock) {
  int r = pthread_mutex_lock(&lock->mutex);
  if (r) return r;
  if (lock->rw_refcount > 0) {
    lock->rw_refcount -= 1;
  } else if (lock->rw_refcount == -1) {
    lock->rw_refcount = 0;
  } else {
    fprintf(stderr, "PTHREAD_RW_ERROR: rw_refcount = %d\n", lock->rw_refcount);
    pthread_mutex_unlock(&lock->mutex);
    return EPERM;
  }
  // A waiting writer keeps readers asleep, and is signalled only by the last holder: with two
  // readers, the first unlock goes from 2 to 1 and wakes nobody, the second reaches 0 and signals
  // one writer.
  if (lock->waiting_writers > 0) {
    if (lock->rw_refcount == 0) r = pthread_cond_signal(&lock->writers_cond);
  } else if (lock->waiting_readers > 0) {
    r = pthread_cond_broadcast(&lock->readers_cond);
  }
  pthread_mutex_unlock(&lock->mutex);
  return r;
}
