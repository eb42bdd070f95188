// File locks: readers-writer locks named by the path of a lock file, that
// hold both between the threads of one process and between processes.
//
// Inside the process each lock-file path has one entry whose rw_lock orders
// the threads. Between processes the entry holds a byte-range lock on the
// lock file (lock_file_fd, never waiting: every wait is a 10 ms poll),
// shared while any reader of the process holds the entry, exclusive for the
// writer. A writer announces itself in the file's first byte ('1' while it
// tries, '0' once it has the lock), and a process that opens a lock file for
// the first time waits while that flag is '1', clearing a flag no lock backs.
//
// Paths: '\' and '/' both separate; a leading '/' is absolute, any other path
// is taken from the current directory; "." and ".." resolve by name.
#pragma once
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include "base/pool/pool.h"
#include "threads/sync/mutex_cond.h"
#include "threads/sync/rw_lock.h"

struct d_string;
struct hash_string;
struct ptr_array;
struct u64_array;

// One open lock-file path.
struct file_rwlock {
  rw_lock* lock;      // orders the threads of this process
  mutex_cond* guard;  // protects holders and state
  int32_t holders;    // threads of this process holding the entry for reading
  int32_t state;      // FILE_LOCK_NONE, FILE_LOCK_SHARED or FILE_LOCK_EXCLUSIVE
  uint64_t id;
  d_string* path;     // absolute lock-file path
  int32_t fd;         // the open lock file; -1 once closed
};

enum : int32_t { FILE_LOCK_NONE = 0, FILE_LOCK_SHARED = 1, FILE_LOCK_EXCLUSIVE = 2 };

// The process-wide lock manager.
struct file_rwlock_manager {
  pthread_mutex_t* guard;
  object_pool* scratch;     // strings for path handling (take_d_string_pool)
  uint64_t free_count;      // ids on the free list
  u64_array* free_ids;      // freed ids, used as a stack
  uint64_t next_id;         // the first id never used
  ptr_array* entries;       // id -> file_rwlock
  u64_array* references;    // id -> live references to the entry
  hash_string* paths;       // absolute path -> id + 1 while open, 0 once closed
  uint32_t poll_interval;   // milliseconds between attempts
};

// The manager; NULL when there is none.
extern file_rwlock_manager* file_rwlock_manager_instance;

// Highest id an entry can have (the paths table holds values up to 99999999).
constexpr uint64_t FILE_RWLOCK_MAX_ID = 99999998;

// Creates the process-wide manager of file locks, which every file lock request goes
// through; safe to call from several threads, and nothing happens when it exists. When
// no memory is left there is no manager and lock requests fail (reported by the memory
// layer).
void init_file_rwlock_manager(void);
// Frees the manager's tables, guard and strings and clears the pointer; entries still open are not freed.
void free_file_rwlock_manager(void);
// The path's entry with one more reference; NULL when the lock file cannot be opened,
// no id is left, or there is no manager.
file_rwlock* get_lock_file_rwlock_manager(const char* path);
// The entry held for reading; NULL as above.
file_rwlock* acquire_file_read_lock(const char* path);
// The entry held for writing; NULL as above.
file_rwlock* acquire_file_write_lock(const char* path);
// As the untimed forms, giving up (NULL, nothing left held) after about milliseconds.
file_rwlock* acquire_file_read_lock_timed(const char* path, uint32_t milliseconds);
file_rwlock* acquire_file_write_lock_timed(const char* path, uint32_t milliseconds);
// Gives back a read hold and one reference.
void release_file_read_lock(file_rwlock* entry);
// Gives back the write hold and one reference.
void release_file_write_lock(file_rwlock* entry);
// Writes '0' or '1' at offset 0 of fd and commits it to disk; reports when it cannot.
void set_pending_writer_flag_file_rwlock(int32_t fd, int32_t flag);
