// Threads for the concurrency tests: handles of start_thread joined and freed,
// and a monotonic clock to bound waits.
#pragma once
#include <pthread.h>
#include <time.h>

#include <vector>

#include "memory/mem/mem.h"
#include "threads/thread/thread.h"

// Waits until a thread of start_thread ends, then frees its handle.
inline void join_and_free(pthread_t* t) {
  join_thread(t);
  free_mem(t);
}

// Runs body(arg) on n threads at once and waits until every one has ended.
inline void run_threads(int n, thread_fn body, void* arg) {
  std::vector<pthread_t*> th(n);
  for (auto& t : th) t = start_thread(body, arg);
  for (auto* t : th) join_and_free(t);
}

// Milliseconds on the monotonic clock.
inline double now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The longest a test lets a wait configured for ms milliseconds (0: none, an
// immediate answer) take before it calls the wait stuck: the time-out plus a
// margin that grows with it, wide enough for a machine loaded by parallel
// builds. Only an upper bound for a wait that must end; a wait that must
// outlast its time-out is bounded below by the time-out alone.
inline double wait_bound_ms(double ms) { return 5 * ms + 10000; }
