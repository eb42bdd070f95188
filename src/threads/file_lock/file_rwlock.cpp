/*
 * Gives reader and writer locks named by path that hold between the threads of a process and
 * between processes. A manager keeps one entry per absolute path, with a reference count. An
 * acquire takes a reference, then the entry's in-process lock, then the lock on the file itself,
 * which it polls for; a release undoes these in reverse order. Threads reading together share one
 * file lock, taken by the first and given back by the last. Byte 0 of the file is a flag by which
 * a waiting writer holds off processes that are just opening the path. The manager must be
 * initialised first, or acquires return null.
 */
#include "threads/file_lock/file_rwlock.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/array/u64_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_pool.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/path/path.h"
#include "base/runtime/clock.h"

// Set and cleared under manager_mutex; while it is null every lock request fails.
file_rwlock_manager* file_rwlock_manager_instance = nullptr;

namespace {

pthread_mutex_t manager_mutex = PTHREAD_MUTEX_INITIALIZER;

// What the path table answers for a path it has never held. A path whose entry was dropped answers
// 0 instead, so the two cases can be told apart.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t SHARED_NO_WAIT = LOCK_FILE_SHARED | LOCK_FILE_NO_WAIT;        // 17
constexpr uint32_t EXCLUSIVE_NO_WAIT = LOCK_FILE_EXCLUSIVE | LOCK_FILE_NO_WAIT;  // 18

// The interval is in milliseconds: 10 becomes a sleep of 10000 microseconds.
void poll_pause(file_rwlock_manager* m) { sleep_microseconds(m->poll_interval * 1000); }

// Sets out to the absolute form of path: '\' read as '/', a relative path
// taken from the current directory, "." and ".." resolved by name. 0 when
// memory ran out on the way (out is then not a usable key).
int32_t absolute_path(file_rwlock_manager* m, const char* path, d_string* out) {
  // The unresolved path is put together here, so that out receives only resolved names.
  d_string* joined = take_d_string_pool(m->scratch);
  if (!joined) return 0;
  bool ok = true;
  if (path[0] != '/' && path[0] != '\\') {
    // An empty directory text means the current directory was not read.
    ok = get_cwd_utf8(joined) != nullptr && joined->len > 0 && append_bytes_d_string(joined, "/", 1) != nullptr;
  }
  ok = ok && append_fast_d_string(joined, path) != nullptr && reset_d_string(out) != nullptr;
  const char* p = ok ? joined->buf : nullptr;
  const char* end = ok ? p + joined->len : nullptr;
  while (ok && p < end) {
    while (p < end && (*p == '/' || *p == '\\')) p++;
    const char* name = p;
    while (p < end && *p != '/' && *p != '\\') p++;
    uint64_t n = (uint64_t)(p - name);
    // An empty name comes from a separator at the end of the path.
    if (n == 0 || (n == 1 && name[0] == '.')) continue;
    // Cuts the last name off out: for "/a/b/../c", "/a/b" shrinks to "/a/" and then "/a", and c
    // makes it "/a/c". At the root out is already empty and stays so.
    if (n == 2 && name[0] == '.' && name[1] == '.') {
      while (out->len > 0 && out->buf[out->len - 1] != '/') out->len--;
      if (out->len > 0) out->len--;  // the '/' before the dropped name
      // The length was lowered by hand, so the terminator has to be put back: the result is used
      // as a C string key.
      out->buf[out->len] = 0;
      continue;
    }
    ok = append_bytes_d_string(out, "/", 1) != nullptr && append_bytes_d_string(out, name, n) != nullptr;
  }
  // Everything was resolved away, as for "/" or "/a/..", which leaves the root.
  if (ok && out->len == 0) ok = append_bytes_d_string(out, "/", 1) != nullptr;
  release_d_string_pool(m->scratch, joined);
  return ok ? 1 : 0;
}

// The byte at offset 0 of fd, or -1 when there is none.
int read_flag(int fd) {
  char c;
  // The cast keeps a stored byte of 255 apart from -1. A lock file just created is empty and gives
  // -1, which does not count as a raised flag.
  return pread(fd, &c, 1, 0) == 1 ? (unsigned char)c : -1;
}

// Drops one reference to entry; the last one closes and frees it.
void drop_reference(file_rwlock* entry) {
  file_rwlock_manager* m = file_rwlock_manager_instance;
  // The count is lowered under the same guard under which get_lock_file_rwlock_manager raises it,
  // so nobody can pick up an entry that is being freed.
  pthread_mutex_lock(m->guard);
  uint64_t id = entry->id;
  uint64_t refs = get_u64_array(m->references, id);
  if (refs > 1) {
    set_u64_array(m->references, id, refs - 1);
    pthread_mutex_unlock(m->guard);
    return;
  }
  set_u64_array(m->references, id, 0);
  // The key stays in the table with value 0, which is outside the range of live entries, so the
  // next request opens the file anew.
  set_hash_string(m->paths, entry->path->buf, 0);
  // Freed numbers form a stack, and the last one freed is the first to be used again.
  set_u64_array(m->free_ids, m->free_count, id);
  m->free_count += 1;
  set_ptr_array(m->entries, (uint32_t)id, nullptr);
  write_lock_rw_lock(entry->lock);  // no thread of this process may still hold it
  close(entry->fd);
  entry->fd = -1;
  free_d_string(entry->path);
  free_mutex_cond(entry->guard);
  write_unlock_rw_lock(entry->lock);
  free_rw_lock(entry->lock);
  free_mem(entry);
  pthread_mutex_unlock(m->guard);
}

// Releases the process's byte-range lock on the entry's file.
void release_file_lock(file_rwlock* entry) {
  // The state changes only when the unlock succeeded, so that it keeps matching what the process
  // holds on the file.
  if (unlock_file_fd(entry->fd) == 0)
    entry->state = FILE_LOCK_NONE;
  else
    REPORT_ERROR(ERR_ERROR, "%s: failed to unlock file\n", entry->path->buf);
}

double elapsed_ms(double start) { return (get_time_seconds() - start) * 1000.0; }

// Accepts a manager with some parts missing, since initialisation calls it when one of them could
// not be made.
void free_manager_parts(file_rwlock_manager* m) {
  if (m->free_ids) free_u64_array(m->free_ids);
  if (m->entries) free_array(m->entries);
  if (m->references) free_u64_array(m->references);
  if (m->paths) free_hash_string(m->paths);
  if (m->guard) free_mutex(m->guard);
  if (m->scratch) free_d_string_pool(m->scratch, 0);
  free_mem(m);
}

}  // namespace

void init_file_rwlock_manager(void) {
  pthread_mutex_lock(&manager_mutex);
  // A repeated call keeps the existing manager, whose tables may already hold entries.
  if (!file_rwlock_manager_instance) {
    file_rwlock_manager* m = (file_rwlock_manager*)alloc_zeroed_mem(sizeof(file_rwlock_manager));
    if (m) {
      m->guard = new_mutex();
      m->scratch = new_pool();
      m->free_count = 0;
      m->free_ids = new_u64_array(3);
      m->next_id = 0;
      m->entries = new_ptr_array(3);
      m->references = new_u64_array(3);
      m->paths = new_hash_string(3, 0);
      m->poll_interval = 10;
      // Without all of its parts there is no manager: lock requests then fail.
      if (m->guard && m->scratch && m->free_ids && m->entries && m->references && m->paths)
        file_rwlock_manager_instance = m;
      else
        free_manager_parts(m);
    }
  }
  pthread_mutex_unlock(&manager_mutex);
}

void free_file_rwlock_manager(void) {
  pthread_mutex_lock(&manager_mutex);
  file_rwlock_manager* m = file_rwlock_manager_instance;
  if (m) {
    free_manager_parts(m);
    file_rwlock_manager_instance = nullptr;
  }
  pthread_mutex_unlock(&manager_mutex);
}

// The flag is the character '1' or '0' at offset 0. It is read only when a process meets a path
// for the first time; entries already in use do not look at it.
void set_pending_writer_flag_file_rwlock(int32_t fd, int32_t flag) {
  char c = flag ? '1' : '0';
  if (pwrite(fd, &c, 1, 0) == 1)
    fsync(fd);
  else
    REPORT_ERROR(ERR_ERROR, "failed to set pending-writer flag at fd %d flag to %d\n", fd, flag);
}

// Finds or makes the entry for path and counts one reference for the caller, who gives it back
// through a release or, when a timed wait fails, through drop_reference.
file_rwlock* get_lock_file_rwlock_manager(const char* path) {
  file_rwlock_manager* m = file_rwlock_manager_instance;
  if (!m || !path) return nullptr;
  pthread_mutex_lock(m->guard);
  d_string* key = take_d_string_pool(m->scratch);
  if (!key || !absolute_path(m, path, key)) {
    if (key) release_d_string_pool(m->scratch, key);
    pthread_mutex_unlock(m->guard);
    return nullptr;
  }
  file_rwlock* entry = nullptr;
  uint32_t v = find_hash_string(key->buf, m->paths);
  // The table stores the number plus 1, so entry 0 is stored as 1 and the value 0 is left to mean
  // a dropped entry.
  if (v >= 1 && v <= 99999999) {
    entry = (file_rwlock*)get_ptr_array(m->entries, v - 1);
    set_u64_array(m->references, v - 1, get_u64_array(m->references, v - 1) + 1);
    release_d_string_pool(m->scratch, key);
    pthread_mutex_unlock(m->guard);
    return entry;
  }
  int fd = open_native(key->buf, O_RDWR | O_CREAT, 0600);
  // The limit applies only to new numbers; a freed one can be used again even when next_id has
  // passed it.
  if (fd < 0 || (m->free_count == 0 && m->next_id > FILE_RWLOCK_MAX_ID)) {
    if (fd >= 0) close(fd);
    release_d_string_pool(m->scratch, key);
    pthread_mutex_unlock(m->guard);
    return nullptr;
  }
  if (v == ABSENT) {
    // First use in this process: defer to a writer of another process, or
    // clear the flag of one that died without resetting it.
    while (read_flag(fd) == '1') {
      // Getting the exclusive lock shows that no other process holds the file, so the flag can be
      // cleared. A writer that is still waiting raises it again at its next try.
      if (lock_file_fd(fd, EXCLUSIVE_NO_WAIT) == 0) {
        set_pending_writer_flag_file_rwlock(fd, 0);
        if (unlock_file_fd(fd) != 0) REPORT_ERROR(ERR_ERROR, "%s: failed to unlock after reset\n", key->buf);
        break;
      }
      poll_pause(m);
    }
  }
  bool reused = m->free_count > 0;
  uint64_t id;
  if (reused) {
    m->free_count -= 1;
    id = get_u64_array(m->free_ids, m->free_count);
  } else {
    id = m->next_id++;
  }
  entry = (file_rwlock*)alloc_zeroed_mem(sizeof(file_rwlock));
  if (entry) {
    entry->lock = new_rw_lock();
    entry->guard = new_mutex_cond();
    entry->holders = 0;
    entry->state = FILE_LOCK_NONE;
    entry->id = id;
    entry->path = new_d_string(99);
    entry->fd = fd;
  }
  // Running out of memory leaves the tables as they were: the entry is
  // undone, its file closed and its number given back.
  bool made = entry && entry->lock && entry->guard && entry->path &&
              set_bytes_d_string(entry->path, key->buf, key->len) != nullptr &&
              set_ptr_array(m->entries, (uint32_t)id, entry) != nullptr &&
              set_u64_array(m->references, id, 1) != nullptr;
  if (made) {
    set_hash_string(m->paths, key->buf, (uint32_t)(id + 1));
    // The insertion's outcome is checked by reading the key back; if it is not there, the entry's
    // two table slots are cleared and the rest is undone below.
    made = find_hash_string(key->buf, m->paths) == (uint32_t)(id + 1);
    if (!made) {
      set_ptr_array(m->entries, (uint32_t)id, nullptr);
      set_u64_array(m->references, id, 0);
    }
  }
  if (!made) {
    if (entry) {
      if (entry->path) free_d_string(entry->path);
      if (entry->guard) free_mutex_cond(entry->guard);
      if (entry->lock) free_rw_lock(entry->lock);
      free_mem(entry);
      entry = nullptr;
    }
    close(fd);
    if (reused)
      m->free_count += 1;  // the number is still stored at that place
    else
      m->next_id -= 1;
  }
  release_d_string_pool(m->scratch, key);
  pthread_mutex_unlock(m->guard);
  return entry;
}

file_rwlock* acquire_file_read_lock(const char* path) {
  file_rwlock* e = get_lock_file_rwlock_manager(path);
  if (!e) return nullptr;
  read_lock_rw_lock(e->lock);
  // Readers are in the entry together, so the holder count and the state need this guard. The
  // first reader polls while holding it; those after it find the state already shared and skip the
  // loop.
  lock_mutex_cond(e->guard);
  e->holders += 1;
  while (e->state == FILE_LOCK_NONE) {
    if (lock_file_fd(e->fd, SHARED_NO_WAIT) == 0)
      e->state = FILE_LOCK_SHARED;
    else
      poll_pause(file_rwlock_manager_instance);
  }
  unlock_mutex_cond(e->guard);
  return e;
}

file_rwlock* acquire_file_write_lock(const char* path) {
  file_rwlock* e = get_lock_file_rwlock_manager(path);
  if (!e) return nullptr;
  write_lock_rw_lock(e->lock);  // the process's readers leave, the last gives the shared lock back
  while (e->state != FILE_LOCK_EXCLUSIVE) {
    // Raised again before each try, because another process may have cleared it meanwhile, either
    // on opening the file or after getting its own write lock.
    set_pending_writer_flag_file_rwlock(e->fd, 1);
    if (lock_file_fd(e->fd, EXCLUSIVE_NO_WAIT) == 0)
      e->state = FILE_LOCK_EXCLUSIVE;
    else
      poll_pause(file_rwlock_manager_instance);
  }
  set_pending_writer_flag_file_rwlock(e->fd, 0);
  return e;
}

file_rwlock* acquire_file_write_lock_timed(const char* path, uint32_t milliseconds) {
  // Taken before the entry is looked up, so that time spent opening the file counts against the
  // wait.
  double start = get_time_seconds();
  file_rwlock* e = get_lock_file_rwlock_manager(path);
  if (!e) return nullptr;
  if (!timed_write_lock_rw_lock(e->lock, milliseconds)) {
    drop_reference(e);
    return nullptr;
  }
  // Opening the lock file may already have used the whole wait: the lock is
  // still tried once, so a wait of 0 takes a free lock.
  for (uint32_t tries = 0; tries == 0 || elapsed_ms(start) <= milliseconds; tries++) {
    set_pending_writer_flag_file_rwlock(e->fd, 1);
    if (lock_file_fd(e->fd, EXCLUSIVE_NO_WAIT) == 0) {
      e->state = FILE_LOCK_EXCLUSIVE;
      break;
    }
    poll_pause(file_rwlock_manager_instance);
  }
  // Cleared after a timeout too, or a process opening the path for the first time would find a
  // flag with no writer behind it.
  set_pending_writer_flag_file_rwlock(e->fd, 0);
  if (e->state == FILE_LOCK_EXCLUSIVE) return e;
  write_unlock_rw_lock(e->lock);
  drop_reference(e);
  return nullptr;
}

file_rwlock* acquire_file_read_lock_timed(const char* path, uint32_t milliseconds) {
  double start = get_time_seconds();
  file_rwlock* e = get_lock_file_rwlock_manager(path);
  if (!e) return nullptr;
  if (!timed_read_lock_rw_lock(e->lock, milliseconds)) {
    drop_reference(e);
    return nullptr;
  }
  lock_mutex_cond(e->guard);
  e->holders += 1;
  // If another reader already holds the shared file lock, the loop does not run and the request
  // succeeds at once.
  for (uint32_t tries = 0; e->state == FILE_LOCK_NONE && (tries == 0 || elapsed_ms(start) <= milliseconds); tries++) {
    if (lock_file_fd(e->fd, SHARED_NO_WAIT) == 0)
      e->state = FILE_LOCK_SHARED;
    else
      poll_pause(file_rwlock_manager_instance);
  }
  if (e->state == FILE_LOCK_NONE) {
    // This thread was counted before it had the file lock, so it has to be taken out again, or the
    // last real reader would not see the count reach 0.
    e->holders -= 1;
    unlock_mutex_cond(e->guard);
    read_unlock_rw_lock(e->lock);
    drop_reference(e);
    return nullptr;
  }
  unlock_mutex_cond(e->guard);
  return e;
}

void release_file_read_lock(file_rwlock* entry) {
  lock_mutex_cond(entry->guard);
  entry->holders -= 1;
  // The file lock goes back before the in-process lock, so a writer thread let in next finds the
  // state already reset.
  if (entry->holders == 0) release_file_lock(entry);
  unlock_mutex_cond(entry->guard);
  read_unlock_rw_lock(entry->lock);
  // Must come last, as it may free the entry.
  drop_reference(entry);
}

void release_file_write_lock(file_rwlock* entry) {
  // Done while the write lock is still held: the state is changed without the guard, and no reader
  // thread can be looking at it.
  release_file_lock(entry);
  write_unlock_rw_lock(entry->lock);
  drop_reference(entry);
}
