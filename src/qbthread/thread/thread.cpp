/*
 * Wraps POSIX thread calls around a heap-allocated pthread_t, which the start functions return, or
 * null when the thread could not be created.
 */
#include "qbthread/thread/thread.h"

#include <errno.h>

#include "qbmemd/mem/mem.h"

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

// Returns the pthread error code, 0 on success. The handle's memory is not freed here.
int32_t join_thread(pthread_t* handle) {
  if (!handle) return EINVAL;
  return pthread_join(*handle, nullptr);
}

// Frees the handle whether or not the request succeeded, so it can't be joined or cancelled again.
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
