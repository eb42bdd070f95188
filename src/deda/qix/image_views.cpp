#include "deda/qix/image_views.h"

#include <pthread.h>
#include <string.h>
#include <sys/stat.h>

#include "qbmemd/mem/mem.h"

namespace {

// Views tracked at once, held or in use; a view beyond them, or of a file
// whose path is longer than PATH_KEPT, is not tracked and its release
// unmaps it.
constexpr uint32_t TRACKED_MOST = 64;
constexpr uint32_t PATH_KEPT = 1024;

struct view_entry {
  void* base;  // null: a free slot
  uint64_t size;
  uint64_t device;
  uint64_t inode;
  uint64_t released;  // 0 while a holder has it, else when it was released
  char path[PATH_KEPT];
};

struct view_span {
  void* base;
  uint64_t size;
};

pthread_mutex_t views_lock = PTHREAD_MUTEX_INITIALIZER;
view_entry views[TRACKED_MOST];
uint64_t release_clock;

uint32_t held_count() {
  uint32_t n = 0;
  for (const view_entry& e : views) n += e.base && e.released;
  return n;
}

bool same_file(const view_entry& e, const struct stat& st, uint64_t size) {
  return e.device == (uint64_t)st.st_dev && e.inode == (uint64_t)st.st_ino && e.size == size;
}

void unmap_all(const view_span* spans, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) munmap_mem(spans[i].base, spans[i].size);
}

}  // namespace

void* open_image_view(int fd, uint64_t size, const char* path) {
  struct stat st;
  if (!path || strlen(path) >= PATH_KEPT || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || size == 0)
    return mmap_mem(nullptr, size, MEM_PROT_READ, 0, fd, 0);
  // Views held of files that were at this path before it changed, unmapped
  // outside the lock.
  view_span stale[TRACKED_MOST];
  uint32_t stale_count = 0;
  void* view = nullptr;
  pthread_mutex_lock(&views_lock);
  for (view_entry& e : views) {
    if (!e.base || !e.released) continue;
    if (!view && same_file(e, st, size)) {
      e.released = 0;
      view = e.base;
    } else if (strcmp(e.path, path) == 0) {
      stale[stale_count++] = view_span{e.base, e.size};
      e.base = nullptr;
    }
  }
  pthread_mutex_unlock(&views_lock);
  unmap_all(stale, stale_count);
  if (view) return view;

  view = mmap_mem(nullptr, size, MEM_PROT_READ, 0, fd, 0);
  if (view == (void*)-1) return view;
  pthread_mutex_lock(&views_lock);
  for (view_entry& e : views) {
    if (e.base) continue;
    e.base = view;
    e.size = size;
    e.device = (uint64_t)st.st_dev;
    e.inode = (uint64_t)st.st_ino;
    e.released = 0;
    strcpy(e.path, path);
    break;
  }
  pthread_mutex_unlock(&views_lock);
  return view;
}

int32_t close_image_view(void* view, uint64_t size) {
  if (!view) return munmap_mem(view, size);
  char path[PATH_KEPT];
  view_entry* found = nullptr;
  pthread_mutex_lock(&views_lock);
  for (view_entry& e : views)
    if (e.base == view && e.size == size) found = &e;
  // A view released twice stays held once: unmapping it would leave a slot
  // naming memory that is no longer mapped.
  bool held = found && found->released;
  if (found) memcpy(path, found->path, PATH_KEPT);
  pthread_mutex_unlock(&views_lock);
  if (!found) return munmap_mem(view, size);
  if (held) return 0;

  // Only a view of the file its path still names is kept: one whose file was
  // removed or replaced meanwhile is unmapped now, so that its disk space goes.
  // The entry stays put while its holder has it.
  struct stat st;
  bool current = stat(path, &st) == 0 && same_file(*found, st, size);
  view_span evicted{nullptr, 0};
  pthread_mutex_lock(&views_lock);
  if (!current) {
    found->base = nullptr;
    evicted = view_span{view, size};
  } else {
    found->released = ++release_clock;
    if (held_count() > HELD_VIEWS_MOST) {
      view_entry* oldest = nullptr;
      for (view_entry& e : views)
        if (e.base && e.released && (!oldest || e.released < oldest->released)) oldest = &e;
      evicted = view_span{oldest->base, oldest->size};
      oldest->base = nullptr;
    }
  }
  pthread_mutex_unlock(&views_lock);
  if (evicted.base) munmap_mem(evicted.base, evicted.size);
  return 0;
}

uint32_t drop_held_image_views(void) {
  view_span dropped[TRACKED_MOST];
  uint32_t n = 0;
  pthread_mutex_lock(&views_lock);
  for (view_entry& e : views) {
    if (!e.base || !e.released) continue;
    dropped[n++] = view_span{e.base, e.size};
    e.base = nullptr;
  }
  pthread_mutex_unlock(&views_lock);
  unmap_all(dropped, n);
  return n;
}

uint32_t held_image_views(void) {
  pthread_mutex_lock(&views_lock);
  uint32_t n = held_count();
  pthread_mutex_unlock(&views_lock);
  return n;
}
