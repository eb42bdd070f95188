// Thread handles over the platform's threads, and the sleeps of the engine.
#pragma once
#include <pthread.h>
#include <stdint.h>

typedef void* (*thread_fn)(void* arg);

// Returns the handle of a new joinable thread running fn(arg); NULL when it cannot be created.
pthread_t* start_thread(thread_fn fn, void* arg);
// As start_thread, detached; the handle is the caller's to free.
pthread_t* start_detached_thread(thread_fn fn, void* arg);
// Waits until the thread ends; the platform result (EINVAL for NULL). The handle stays allocated.
int32_t join_thread(pthread_t* handle);
// Requests cancellation and frees the handle; the platform result (EINVAL for NULL).
int32_t cancel_thread(pthread_t* handle);
// Non-zero enables cancellation of the calling thread, 0 disables it.
void set_cancel_state_thread(int32_t enable);
// sleep_microseconds(n x 1000): below 100 milliseconds only yields the processor.
// A negative n sleeps nothing.
void sleep_milliseconds(int32_t n);
// sleep_microseconds(100000).
void sleep_tenth_second(void);
