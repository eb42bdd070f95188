// A mutex and its condition variable in one allocation, through which every
// wait of the engine goes, and the plain mutex (a mutex_cond's first member,
// so the lock and unlock operations serve both).
//
// Results are the platform's (0 = success) unless a line says otherwise.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

struct mutex_cond {
  pthread_mutex_t mutex;  // must stay first: plain mutexes are locked as mutex_conds
  pthread_cond_t cond;
};
static_assert(offsetof(mutex_cond, mutex) == 0);

// Returns a new plain mutex, default attributes.
pthread_mutex_t* new_mutex(void);
// Destroys and frees a plain mutex.
void free_mutex(pthread_mutex_t* mutex);

// Returns a new mutex_cond, default attributes.
mutex_cond* new_mutex_cond(void);
// Destroys the condition and the mutex and frees the record.
void free_mutex_cond(mutex_cond* mc);
// Locks a mutex_cond's mutex, or a plain mutex.
int32_t lock_mutex_cond(void* mutex);
// Unlocks a mutex_cond's mutex, or a plain mutex.
int32_t unlock_mutex_cond(void* mutex);
// Waits on the condition (mutex held).
int32_t wait_mutex_cond(mutex_cond* mc);
// Waits at most milliseconds (mutex held); 1 when woken, 0 on timeout or error.
int32_t timed_wait_mutex_cond(mutex_cond* mc, uint32_t milliseconds);
// Wakes one waiter.
int32_t signal_mutex_cond(mutex_cond* mc);
// Wakes every waiter.
int32_t broadcast_mutex_cond(mutex_cond* mc);
