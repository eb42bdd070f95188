/*
 * Builds the lock file path, passes lock requests on to the file lock manager, which it starts on
 * demand, and uses a directory as a claim between processes. A lock must go back through the
 * release function of its own kind, read or write.
 */
#include "search/index/core/index_lock.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/path/path.h"
#include "threads/file_lock/file_rwlock.h"

namespace {

pthread_once_t lock_dir_once = PTHREAD_ONCE_INIT;
char* lock_dir = nullptr;  // QB_LOCK_DIR as it was at the first use; null when unset or empty

// Sleeps for the microseconds given (a real sleep, also below 100 ms).
void pause_microseconds(uint32_t us) {
  // When a signal interrupts the sleep, only the time left is slept again.
  struct timespec want = {(time_t)(us / 1000000), (long)(us % 1000000) * 1000L}, left;
  while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

void read_lock_dir(void) {
  const char* v = getenv("QB_LOCK_DIR");
  // Copied because the text getenv returns may change with the environment.
  if (v && *v) lock_dir = strdup_mem(v);
}

}  // namespace

const char* lock_file_path_qix(d_string* out, const char* prefix) {
  if (!out) return nullptr;
  // Threads arriving together wait here until lock_dir is set; later it is only read.
  pthread_once(&lock_dir_once, read_lock_dir);
  if (!prefix) prefix = "";
  if (lock_dir) join_path(out, lock_dir, prefix);
  else set_d_string(out, prefix);
  append_d_string(out, ".lock");
  return out->buf;
}

file_rwlock* acquire_index_write_lock_qix(const char* path, int32_t limit) {
  if (!path) return nullptr;
  if (!file_rwlock_manager_instance) init_file_rwlock_manager();
  // The sign is tested before the cast, which would turn -1 into a limit of 4294967295
  // milliseconds.
  return limit < 0 ? acquire_file_write_lock(path) : acquire_file_write_lock_timed(path, (uint32_t)limit);
}

file_rwlock* acquire_index_read_lock_qix(const char* path, int32_t limit) {
  if (!path) return nullptr;
  if (!file_rwlock_manager_instance) init_file_rwlock_manager();
  return limit < 0 ? acquire_file_read_lock(path) : acquire_file_read_lock_timed(path, (uint32_t)limit);
}

void release_index_write_lock_qix(file_rwlock* lock) {
  if (lock) release_file_write_lock(lock);
}

void release_index_read_lock_qix(file_rwlock* lock) {
  if (lock) release_file_read_lock(lock);
}

int32_t lock_index_dir_qix(const char* path) {
  if (!path) return -1;
  // Only a directory that exists is somebody's lock; anything else would
  // never go away by waiting.
  uint32_t pause = 100;
  // mkdir tests and creates in one step, so only one of several waiting processes succeeds.
  while (mkdir(path, 0700) != 0) {
    if (errno != EEXIST) return -1;
    pause_microseconds(pause);
    // The pauses run 100, 200, 400 and so on to 51200, then stay at 100000.
    if (pause < 100000) pause = pause * 2 > 100000 ? 100000 : pause * 2;
  }
  return 0;
}

int32_t unlock_index_dir_qix(const char* path) { return path && rmdir(path) == 0 ? 0 : -1; }
