// The file_cookies registry: which shared objects each open stream has
// written (writer side) or read (reader side), by cookie number.
//
// One process-wide record, created on first use and freed when no stream in
// it is open any more, guarded by one lock (threads read their own streams
// at once). Entries are found by stream pointer among those not yet closed.
// A stream closed without the registry (a plain fclose) leaves its entry, and
// the C library reuses the address for a later stream. So every stream the
// engine opens drops whatever is kept under its address (the platform
// layer's stream-opened notice); and for a stream a host opened, each entry
// also keeps the descriptor and the file (device, inode) it was made for, and
// an entry whose stream no longer matches is dropped, not used. A later
// stream never reads an earlier stream's objects. An object freed by its
// last holder leaves every entry (forget_object_file_cookies). Searches are
// linear: shared objects per stream stay few.
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "platform/stream_opened.h"

namespace {

constexpr uint32_t GROW_BY = 10;

// What a stream is besides its address: its descriptor and the file under it.
struct stream_identity {
  int32_t fd;
  uint32_t pad;
  uint64_t device;
  uint64_t inode;
};

stream_identity identity_of(FILE* f) {
  stream_identity id = {-1, 0, 0, 0};
  id.fd = fileno(f);
  struct stat st;
  if (id.fd >= 0 && fstat(id.fd, &st) == 0) {
    id.device = (uint64_t)st.st_dev;
    id.inode = (uint64_t)st.st_ino;
  }
  return id;
}

bool same_identity(const stream_identity& a, const stream_identity& b) {
  return a.fd == b.fd && a.device == b.device && a.inode == b.inode;
}

struct cookie_registry {
  uint32_t count;
  uint32_t capacity;
  FILE** streams;
  uint32_t* closed;
  uint32_t* object_counts;
  uint64_t** objects;
  // Reader side: the kind each recorded object was recorded as (0: unnamed).
  uint32_t** kinds;
  uint32_t* list_capacities;
  stream_identity* identities;
};

cookie_registry* registry = nullptr;

pthread_mutex_t registry_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t fork_guard_once = PTHREAD_ONCE_INIT;

// Across fork the lock is held, so that the child never starts with it taken
// by a thread that does not exist there; the child starts with a fresh one.
void lock_before_fork() { pthread_mutex_lock(&registry_lock); }
void unlock_after_fork() { pthread_mutex_unlock(&registry_lock); }
void fresh_lock_in_child() { pthread_mutex_init(&registry_lock, nullptr); }
void install_fork_guard() { pthread_atfork(lock_before_fork, unlock_after_fork, fresh_lock_in_child); }

void lock_registry() {
  pthread_once(&fork_guard_once, install_fork_guard);
  pthread_mutex_lock(&registry_lock);
}
void unlock_registry() { pthread_mutex_unlock(&registry_lock); }

// Reallocates block from old_n to new_n items of size bytes, zeroing the new ones.
bool grow_block(void** block, uint64_t size, uint32_t old_n, uint32_t new_n) {
  void* p = alloc_mem((uint64_t)new_n * size);
  if (!p) return false;
  if (old_n) memcpy(p, *block, (uint64_t)old_n * size);
  memset((char*)p + (uint64_t)old_n * size, 0, (uint64_t)(new_n - old_n) * size);
  free_mem(*block);
  *block = p;
  return true;
}

void free_registry() {
  for (uint32_t i = 0; i < registry->count; i++) {
    free_mem(registry->objects[i]);
    free_mem(registry->kinds[i]);
  }
  free_mem(registry->streams);
  free_mem(registry->closed);
  free_mem(registry->object_counts);
  free_mem(registry->objects);
  free_mem(registry->kinds);
  free_mem(registry->list_capacities);
  free_mem(registry->identities);
  free_mem(registry);
  registry = nullptr;
}

bool create_registry() {
  if (registry) return true;
  cookie_registry* r = (cookie_registry*)alloc_zeroed_mem(sizeof(cookie_registry));
  if (!r) return false;
  registry = r;
  if (!grow_block((void**)&r->streams, sizeof(FILE*), 0, GROW_BY) ||
      !grow_block((void**)&r->closed, sizeof(uint32_t), 0, GROW_BY) ||
      !grow_block((void**)&r->object_counts, sizeof(uint32_t), 0, GROW_BY) ||
      !grow_block((void**)&r->objects, sizeof(uint64_t*), 0, GROW_BY) ||
      !grow_block((void**)&r->kinds, sizeof(uint32_t*), 0, GROW_BY) ||
      !grow_block((void**)&r->list_capacities, sizeof(uint32_t), 0, GROW_BY) ||
      !grow_block((void**)&r->identities, sizeof(stream_identity), 0, GROW_BY)) {
    free_registry();
    return false;
  }
  r->capacity = GROW_BY;
  set_stream_opened_listener(stream_opened_file_cookies);
  return true;
}

// Frees the registry when no entry in it is open: nothing could free it later.
void drop_if_idle() {
  if (!registry) return;
  for (uint32_t i = 0; i < registry->count; i++)
    if (!registry->closed[i]) return;
  free_registry();
}

// Closes entry e: its lists go now, not when the last open stream closes (a
// stream left open would keep every closed list alive). The registry stays.
void close_entry(uint32_t e) {
  registry->closed[e] = 1;
  free_mem(registry->objects[e]);
  free_mem(registry->kinds[e]);
  registry->objects[e] = nullptr;
  registry->kinds[e] = nullptr;
  registry->object_counts[e] = 0;
  registry->list_capacities[e] = 0;
}

// The open entry of f, or 100000000. An open entry at f's address made for
// another descriptor or file is an earlier stream's that was closed without
// the registry: it is closed now.
uint32_t find_entry(FILE* f) {
  if (!registry) return QB_ABSENT;
  for (uint32_t i = 0; i < registry->count; i++) {
    if (registry->streams[i] != f || registry->closed[i]) continue;
    if (same_identity(registry->identities[i], identity_of(f))) return i;
    close_entry(i);
  }
  return QB_ABSENT;
}

// The open entry of f, created (with the registry) when missing; 100000000 when
// no memory, the registry then freed if no other stream has an open entry.
uint32_t find_or_add_entry(FILE* f) {
  uint32_t e = find_entry(f);
  if (e != QB_ABSENT) return e;
  if (!create_registry()) return QB_ABSENT;
  cookie_registry* r = registry;
  // A closed entry's place is taken again: while one stream stays open the
  // registry is never freed, and a long-lived process opens streams without end.
  e = r->count;
  for (uint32_t i = 0; i < r->count; i++)
    if (r->closed[i]) {
      e = i;
      break;
    }
  if (e == r->count && r->count == r->capacity) {
    uint32_t n = r->count + GROW_BY;
    if (!grow_block((void**)&r->streams, sizeof(FILE*), r->count, n) ||
        !grow_block((void**)&r->closed, sizeof(uint32_t), r->count, n) ||
        !grow_block((void**)&r->object_counts, sizeof(uint32_t), r->count, n) ||
        !grow_block((void**)&r->objects, sizeof(uint64_t*), r->count, n) ||
        !grow_block((void**)&r->kinds, sizeof(uint32_t*), r->count, n) ||
        !grow_block((void**)&r->list_capacities, sizeof(uint32_t), r->count, n) ||
        !grow_block((void**)&r->identities, sizeof(stream_identity), r->count, n)) {
      drop_if_idle();
      return QB_ABSENT;
    }
    r->capacity = n;
  }
  uint64_t* list = (uint64_t*)alloc_zeroed_mem(GROW_BY * sizeof(uint64_t));
  uint32_t* kinds = (uint32_t*)alloc_zeroed_mem(GROW_BY * sizeof(uint32_t));
  if (!list || !kinds) {
    free_mem(list);
    free_mem(kinds);
    drop_if_idle();
    return QB_ABSENT;
  }
  if (e == r->count) r->count++;
  r->streams[e] = f;
  r->closed[e] = 0;
  r->object_counts[e] = 0;
  r->objects[e] = list;
  r->kinds[e] = kinds;
  r->list_capacities[e] = GROW_BY;
  r->identities[e] = identity_of(f);
  return e;
}

// Appends an empty key to entry e's list; false when no memory.
bool append_key(uint32_t e, uint64_t key) {
  cookie_registry* r = registry;
  if (r->object_counts[e] == r->list_capacities[e]) {
    uint32_t n = r->object_counts[e] + GROW_BY;
    if (!grow_block((void**)&r->objects[e], sizeof(uint64_t), r->object_counts[e], n) ||
        !grow_block((void**)&r->kinds[e], sizeof(uint32_t), r->object_counts[e], n))
      return false;
    r->list_capacities[e] = n;
  }
  r->kinds[e][r->object_counts[e]] = 0;
  r->objects[e][r->object_counts[e]++] = key;
  return true;
}

// The largest cookie a genuine stream can carry: each definition before it took at
// least 8 bytes.
uint64_t cookie_bound(FILE* f) {
  struct stat st;
  int fd = fileno(f);
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return (uint64_t)st.st_size / 8;
  off_t pos = ftello(f);
  if (pos >= 0) return (uint64_t)pos / 8;
  return 1000000;
}

void mark_closed(FILE* f) {
  lock_registry();
  uint32_t e = find_entry(f);
  if (e != QB_ABSENT) close_entry(e);
  drop_if_idle();
  unlock_registry();
}

}  // namespace

void stream_opened_file_cookies(FILE* f) {
  lock_registry();
  if (registry)
    for (uint32_t i = 0; i < registry->count; i++)
      if (registry->streams[i] == f && !registry->closed[i]) close_entry(i);
  drop_if_idle();
  unlock_registry();
}

namespace {

// find_cookie_file_cookies with the lock held.
int32_t find_cookie_locked(FILE* f, const void* object, uint32_t* cookie) {
  uint32_t e = find_entry(f);
  if (e == QB_ABSENT) return 0;
  for (uint32_t i = 0; i < registry->object_counts[e]; i++)
    if (registry->objects[e][i] == (uint64_t)(uintptr_t)object) {
      *cookie = i;
      return 1;
    }
  return 0;
}

}  // namespace

int32_t find_cookie_file_cookies(FILE* f, const void* object, uint32_t* cookie) {
  lock_registry();
  int32_t found = find_cookie_locked(f, object, cookie);
  unlock_registry();
  return found;
}

uint32_t add_object_file_cookies(FILE* f, const void* object) {
  lock_registry();
  uint32_t cookie;
  if (!find_cookie_locked(f, object, &cookie)) {
    uint32_t e = find_or_add_entry(f);
    cookie = e == QB_ABSENT ? QB_ABSENT : registry->object_counts[e];
    if (e != QB_ABSENT && !append_key(e, (uint64_t)(uintptr_t)object)) cookie = QB_ABSENT;
  }
  unlock_registry();
  return cookie;
}

int32_t write_reference_file_cookies(FILE* f, uint32_t cookie) {
  write_uint32_stream(f, 0);
  return write_uint32_stream(f, cookie);
}

int32_t write_definition_file_cookies(FILE* f, uint32_t cookie) {
  write_uint32_stream(f, 1);
  return write_uint32_stream(f, cookie);
}

uint32_t read_cookie_file_cookies(FILE* f, int32_t* flag) {
  *flag = read_uint32_stream(f) != 0 ? 1 : 0;
  return read_uint32_stream(f);
}

int32_t set_object_file_cookies(uint32_t cookie, void* object, FILE* f) {
  return set_kind_object_file_cookies(cookie, object, 0, f);
}

int32_t set_kind_object_file_cookies(uint32_t cookie, void* object, uint32_t kind, FILE* f) {
  if (cookie > cookie_bound(f)) return 0;
  lock_registry();
  uint32_t e = find_or_add_entry(f);
  bool ok = e != QB_ABSENT;
  while (ok && registry->object_counts[e] <= cookie) ok = append_key(e, 0);
  if (ok) {
    registry->objects[e][cookie] = (uint64_t)(uintptr_t)object;
    registry->kinds[e][cookie] = kind;
  }
  unlock_registry();
  return ok ? 1 : 0;
}

namespace {

// The object under cookie in f's entry and its kind; null when none. The
// reports are left to the caller, made once the lock is released.
void* recorded_object(uint32_t cookie, FILE* f, uint32_t* kind) {
  lock_registry();
  uint32_t e = find_entry(f);
  void* object = nullptr;
  if (e != QB_ABSENT && cookie < registry->object_counts[e]) {
    object = (void*)(uintptr_t)registry->objects[e][cookie];
    *kind = registry->kinds[e][cookie];
  }
  unlock_registry();
  return object;
}

}  // namespace

void* get_object_from_file_cookies(uint32_t cookie, FILE* f) {
  uint32_t kind = 0;
  void* object = recorded_object(cookie, f, &kind);
  if (!object) REPORT_ERROR(ERR_ERROR, "Object not recovered from cookie.");
  return object;
}

void* get_kind_object_from_file_cookies(uint32_t cookie, uint32_t kind, FILE* f) {
  uint32_t recorded = 0;
  void* object = recorded_object(cookie, f, &recorded);
  if (!object) {
    REPORT_ERROR(ERR_ERROR, "Object not recovered from cookie.");
    return nullptr;
  }
  if (recorded != kind) {
    // A corrupt stream can name any earlier object: one of another kind must
    // not be taken for the one the reader expects.
    REPORT_ERROR(ERR_ERROR, "Object not recovered from cookie: it names another kind of object.");
    return nullptr;
  }
  return object;
}

void forget_object_file_cookies(const void* object) {
  if (!object) return;
  lock_registry();
  for (uint32_t e = 0; registry && e < registry->count; e++)
    for (uint32_t i = 0; i < registry->object_counts[e]; i++)
      if (registry->objects[e][i] == (uint64_t)(uintptr_t)object) registry->objects[e][i] = 0;
  unlock_registry();
}

int32_t close_file_cookies(FILE* f) {
  mark_closed(f);
  return fclose(f);
}

void release_file_cookies(FILE* f) { mark_closed(f); }
