// Thread handles over the platform's threads, and the sleeps of the engine.
#pragma once
#include <pthread.h>
#include <stdint.h>

typedef void* (*thread_fn)(void* arg);

// Returns the handle of a new joinable thread running fn(arg); NULL when it cannot be created.
pthread_t* start_thread(thread_fn fn, void* arg);
// Starts a detached thread running fn(arg) and returns its handle, which the
// caller frees with free_mem (it cannot be joined); NULL when the thread cannot
// be created.
pthread_t* start_detached_thread(thread_fn fn, void* arg);
// Waits until the thread of handle (from start_thread) ends, as pthread_join. Returns 0, or the
// platform's error number (EINVAL for a null handle or a thread that cannot be joined). The
// handle stays allocated: the caller frees it with free_mem afterwards.
int32_t join_thread(pthread_t* handle);
// Asks the thread of handle (from start_thread) to stop at its next cancellation point, as
// pthread_cancel, without waiting for it, then frees handle, which must not be used again.
// Returns 0, or the platform's error number (EINVAL for a null handle, nothing freed then).
int32_t cancel_thread(pthread_t* handle);
// Sets whether the calling thread may be cancelled: non-zero enables cancellation, 0
// disables it (a cancel request then waits until it is enabled again). Affects only the
// calling thread; nothing is returned.
void set_cancel_state_thread(int32_t enable);
// Suspends the calling thread for n milliseconds; a span shorter than 100
// milliseconds, 0 or a negative n only yields the processor once.
void sleep_milliseconds(int32_t n);
// Suspends the calling thread for a tenth of a second (100000 microseconds); a signal
// does not cut the sleep short.
void sleep_tenth_second(void);
