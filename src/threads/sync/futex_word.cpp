/*
 * Both calls go straight to the futex system call, where the kernel compares the word and goes to
 * sleep as one step.
 */
#include "threads/sync/futex_word.h"

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

int32_t wait_futex_word(uint32_t* word, uint32_t expected, int64_t timeout_ns) {
  struct timespec limit;
  struct timespec* relative = nullptr;
  if (timeout_ns >= 0) {
    // The split keeps tv_nsec below one second: 1500000000 ns becomes 1 s and 500000000 ns.
    limit.tv_sec = (time_t)(timeout_ns / 1000000000);
    limit.tv_nsec = (long)(timeout_ns % 1000000000);
    relative = &limit;
  }
  // FUTEX_WAIT takes its limit relative to now, on the monotonic clock.
  if (syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, relative, nullptr, 0) == 0) return 0;
  return errno;
}

int32_t wake_all_futex_word(uint32_t* word) {
  return (int32_t)syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
