/*
 * Wraps pthread mutexes and conditions in records taken from the memory layer, zeroed and then
 * initialised in place. Both waits pass the pair's own mutex to pthreads, and the timed one first
 * turns its relative limit into an absolute deadline.
 */
#include "threads/sync/mutex_cond.h"

#include <time.h>

#include "memory/mem/mem.h"

pthread_mutex_t* new_mutex(void) {
  pthread_mutex_t* m = (pthread_mutex_t*)alloc_zeroed_mem(sizeof(pthread_mutex_t));
  if (m) pthread_mutex_init(m, nullptr);
  return m;
}

void free_mutex(pthread_mutex_t* mutex) {
  if (!mutex) return;
  pthread_mutex_destroy(mutex);
  free_mem(mutex);
}

mutex_cond* new_mutex_cond(void) {
  mutex_cond* mc = (mutex_cond*)alloc_zeroed_mem(sizeof(mutex_cond));
  if (!mc) return nullptr;
  pthread_mutex_init(&mc->mutex, nullptr);
  pthread_cond_init(&mc->cond, nullptr);
  return mc;
}

void free_mutex_cond(mutex_cond* mc) {
  if (!mc) return;
  pthread_cond_destroy(&mc->cond);
  pthread_mutex_destroy(&mc->mutex);
  free_mem(mc);
}

int32_t lock_mutex_cond(void* mutex) { return pthread_mutex_lock((pthread_mutex_t*)mutex); }

int32_t unlock_mutex_cond(void* mutex) { return pthread_mutex_unlock((pthread_mutex_t*)mutex); }

int32_t wait_mutex_cond(mutex_cond* mc) { return pthread_cond_wait(&mc->cond, &mc->mutex); }

int32_t timed_wait_mutex_cond(mutex_cond* mc, uint32_t milliseconds) {
  // The deadline keeps the current time to the millisecond, as the waits of
  // the engine have always been computed.
  struct timespec now;
  // pthread_cond_timedwait measures its deadline on the realtime clock for a condition with
  // default attributes, so the current time must come from that same clock.
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t ms_now = now.tv_nsec / 1000000;
  // Adding the two millisecond parts may pass one second, and the carry goes into tv_sec. At 10 s
  // 450 ms, a limit of 1700 ms gives 700 + 450 = 1150 ms, so the deadline is 10 + 1 + 1 = 12 s and
  // 150000000 ns.
  int64_t nanos = ((int64_t)(milliseconds % 1000) + ms_now) * 1000000;
  struct timespec deadline;
  deadline.tv_sec = now.tv_sec + milliseconds / 1000 + nanos / 1000000000;
  deadline.tv_nsec = nanos % 1000000000;
  return pthread_cond_timedwait(&mc->cond, &mc->mutex, &deadline) == 0 ? 1 : 0;
}

int32_t signal_mutex_cond(mutex_cond* mc) { return pthread_cond_signal(&mc->cond); }

int32_t broadcast_mutex_cond(mutex_cond* mc) { return pthread_cond_broadcast(&mc->cond); }
