#include "deda/qix/image_views.h"

#include <pthread.h>
#include <sys/stat.h>

#include "qbmemd/mem/mem.h"

namespace {

// Views tracked at once, held or in use; a view beyond them is not tracked
// and its release unmaps it.
constexpr uint32_t TRACKED_MOST = 64;

struct view_entry {
  void* base;  // null: a free slot
  uint64_t size;
  uint64_t device;
  uint64_t inode;
  uint64_t path_hash;
  uint64_t released;  // 0 while a holder has it, else when it was released
};

pthread_mutex_t views_lock = PTHREAD_MUTEX_INITIALIZER;
view_entry views[TRACKED_MOST];
uint64_t release_clock;

uint64_t hash_path(const char* path) {
  uint64_t h = 14695981039346656037ull;
  for (const char* p = path ? path : ""; *p; p++) h = (h ^ (unsigned char)*p) * 1099511628211ull;
  return h;
}

uint32_t held_count() {
  uint32_t n = 0;
  for (const view_entry& e : views) n += e.base && e.released;
  return n;
}

}  // namespace

void* open_image_view(int fd, uint64_t size, const char* path) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size == 0)
    return mmap_mem(nullptr, size, MEM_PROT_READ, 0, fd, 0);
  uint64_t path_hash = hash_path(path);
  // Views of files that were at this path before it changed, unmapped
  // outside the lock.
  view_entry stale[TRACKED_MOST];
  uint32_t stale_count = 0;
  void* view = nullptr;
  pthread_mutex_lock(&views_lock);
  for (view_entry& e : views) {
    if (!e.base || !e.released) continue;
    if (!view && e.device == (uint64_t)st.st_dev && e.inode == (uint64_t)st.st_ino && e.size == size) {
      e.released = 0;
      view = e.base;
    } else if (e.path_hash == path_hash) {
      stale[stale_count++] = e;
      e = view_entry{};
    }
  }
  pthread_mutex_unlock(&views_lock);
  for (uint32_t i = 0; i < stale_count; i++) munmap_mem(stale[i].base, stale[i].size);
  if (view) return view;

  view = mmap_mem(nullptr, size, MEM_PROT_READ, 0, fd, 0);
  if (view == (void*)-1) return view;
  pthread_mutex_lock(&views_lock);
  for (view_entry& e : views) {
    if (e.base) continue;
    e = view_entry{view, size, (uint64_t)st.st_dev, (uint64_t)st.st_ino, path_hash, 0};
    break;
  }
  pthread_mutex_unlock(&views_lock);
  return view;
}

int32_t close_image_view(void* view, uint64_t size) {
  if (!view) return munmap_mem(view, size);
  view_entry evicted{};
  pthread_mutex_lock(&views_lock);
  view_entry* found = nullptr;
  for (view_entry& e : views)
    if (e.base == view && e.size == size) found = &e;
  if (!found) {
    pthread_mutex_unlock(&views_lock);
    return munmap_mem(view, size);
  }
  // A view released twice stays held once: unmapping it would leave a
  // slot naming memory that is no longer mapped.
  if (!found->released) found->released = ++release_clock;
  if (held_count() > HELD_VIEWS_MOST) {
    view_entry* oldest = nullptr;
    for (view_entry& e : views)
      if (e.base && e.released && (!oldest || e.released < oldest->released)) oldest = &e;
    evicted = *oldest;
    *oldest = view_entry{};
  }
  pthread_mutex_unlock(&views_lock);
  if (evicted.base) munmap_mem(evicted.base, evicted.size);
  return 0;
}

uint32_t drop_held_image_views(void) {
  view_entry dropped[TRACKED_MOST];
  uint32_t n = 0;
  pthread_mutex_lock(&views_lock);
  for (view_entry& e : views) {
    if (!e.base || !e.released) continue;
    dropped[n++] = e;
    e = view_entry{};
  }
  pthread_mutex_unlock(&views_lock);
  for (uint32_t i = 0; i < n; i++) munmap_mem(dropped[i].base, dropped[i].size);
  return n;
}

uint32_t held_image_views(void) {
  pthread_mutex_lock(&views_lock);
  uint32_t n = held_count();
  pthread_mutex_unlock(&views_lock);
  return n;
}
