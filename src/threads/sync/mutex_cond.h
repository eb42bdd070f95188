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

// Returns a new plain (non-recursive) mutex with default attributes, unlocked; the caller frees
// it with free_mutex. Null when no memory.
pthread_mutex_t* new_mutex(void);
// Destroys the plain mutex made by new_mutex and frees it; the mutex must be unlocked and
// no thread may wait on it. Nothing for null.
void free_mutex(pthread_mutex_t* mutex);

// Returns a new mutex and condition variable pair (default attributes), unlocked, to be
// freed with free_mutex_cond; null when no memory (reported by the memory layer).
mutex_cond* new_mutex_cond(void);
// Destroys the condition variable and the mutex of mc and frees it; mc must be unlocked
// and have no waiter. Nothing for null.
void free_mutex_cond(mutex_cond* mc);
// Locks a mutex_cond's mutex, or a plain mutex.
int32_t lock_mutex_cond(void* mutex);
// Unlocks a mutex_cond's mutex, or a plain mutex.
int32_t unlock_mutex_cond(void* mutex);
// Waits on mc's condition: the caller must hold mc's mutex, which is released while
// waiting and held again on return (wake-ups may be spurious: recheck the condition).
// Returns 0, or the platform's error number. mc must not be null.
int32_t wait_mutex_cond(mutex_cond* mc);
// Waits on mc's condition for at most milliseconds: the caller must hold mc's mutex, which is
// released while waiting and held again on return (wake-ups may be spurious: recheck the
// condition). The deadline follows the wall clock. Returns 1 when woken by a signal or
// broadcast, 0 on timeout or on another platform error. mc must not be null.
int32_t timed_wait_mutex_cond(mutex_cond* mc, uint32_t milliseconds);
// Wakes at least one thread waiting on mc's condition (none when nobody waits); call it
// with or without mc's mutex held. Returns 0, or the platform's error number. mc must not
// be null.
int32_t signal_mutex_cond(mutex_cond* mc);
// Wakes every thread waiting on mc's condition (none when nobody waits); call it with or
// without mc's mutex held. Returns 0, or the platform's error number. mc must not be
// null.
int32_t broadcast_mutex_cond(mutex_cond* mc);
