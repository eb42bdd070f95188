#include "platform/dir_win.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/native_path.h"
#include "memory/mem/mem.h"

struct dir_win {
  DIR* dir;          // the open listing; null once it ended or when it could not be opened
  int32_t position;  // entries returned so far; -1 once the end or a failure was reached
  dirent_win entry;
};

dir_win* opendir_win(const char* path) {
  errno = 0;
  if (!path) {
    errno = EFAULT;
    return nullptr;
  }
  if (!*path) {
    errno = ENOTDIR;
    return nullptr;
  }
  struct stat st;
  if (stat_native(path, &st) != 0) {
    // A name too long or a component that is a file keep their own reason.
    if (errno != ENOTDIR && errno != ENAMETOOLONG) errno = ENOENT;
    return nullptr;
  }
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return nullptr;
  }
  dir_win* d = (dir_win*)alloc_zeroed_mem(sizeof(dir_win));
  if (!d) {
    errno = ENOMEM;
    return nullptr;
  }
  d->dir = opendir_native(path);
  // A directory that cannot be listed (no permission) gives a handle whose
  // first read ends the listing, as a failed search would.
  d->position = d->dir ? 0 : -1;
  errno = 0;
  return d;
}

dirent_win* readdir_win(dir_win* d) {
  errno = 0;
  if (!d) {
    errno = EFAULT;
    return nullptr;
  }
  if (d->position < 0 || !d->dir) return nullptr;
  struct dirent* e = readdir(d->dir);
  if (!e) {
    int saved = errno;  // 0 at the end of the listing
    closedir(d->dir);
    d->dir = nullptr;
    d->position = -1;
    errno = saved;
    return nullptr;
  }
  if (d->position == INT32_MAX) return nullptr;
  d->position++;
  size_t n = strnlen(e->d_name, sizeof d->entry.name - 1);
  d->entry.inode = 0;
  d->entry.record_len = 0;
  d->entry.name_len = (uint16_t)n;
  memcpy(d->entry.name, e->d_name, n);
  d->entry.name[n] = 0;
  return &d->entry;
}

int32_t closedir_win(dir_win* d) {
  errno = 0;
  if (!d) {
    errno = EFAULT;
    return -1;
  }
  int32_t r = 0;
  if (d->dir) r = closedir(d->dir);
  free_mem(d);
  return r;
}
