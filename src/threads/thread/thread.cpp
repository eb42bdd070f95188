#include "threads/thread/thread.h"

#include <errno.h>

#include "memory/mem/mem.h"
#include "base/runtime/clock.h"

namespace {

pthread_t* start(thread_fn fn, void* arg, bool detached) {
  pthread_t* handle = (pthread_t*)alloc_zeroed_mem(sizeof(pthread_t));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int r = pthread_create(handle, &attr, fn, arg);
  pthread_attr_destroy(&attr);
  // A handle of a thread that never started would make a later join wait on garbage.
  if (r != 0) {
    free_mem(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace

pthread_t* start_thread(thread_fn fn, void* arg) { return start(fn, arg, false); }

pthread_t* start_detached_thread(thread_fn fn, void* arg) { return start(fn, arg, true); }

int32_t join_thread(pthread_t* handle) {
  if (!handle) return EINVAL;
  return pthread_join(*handle, nullptr);
}

int32_t cancel_thread(pthread_t* handle) {
  if (!handle) return EINVAL;
  int r = pthread_cancel(*handle);
  free_mem(handle);
  return r;
}

void set_cancel_state_thread(int32_t enable) {
  int old;
  pthread_setcancelstate(enable ? PTHREAD_CANCEL_ENABLE : PTHREAD_CANCEL_DISABLE, &old);
}

void sleep_milliseconds(int32_t n) {
  // n x 1000 leaves 32 bits from 4,294,968 ms on: sleep such spans in pieces.
  int64_t us = n > 0 ? (int64_t)n * 1000 : 0;
  while (us > UINT32_MAX) {
    sleep_microseconds(4000000000u);
    us -= 4000000000;
  }
  sleep_microseconds((uint32_t)us);
}

void sleep_tenth_second(void) { sleep_microseconds(100000); }
