// Directory listing with the POSIX roles opendir/readdir/closedir, told
// through errno as callers of the engine expect: 14 (EFAULT) for a null
// argument, 20 (ENOTDIR) for an empty path or a path that is not a directory,
// 2 (ENOENT) for a missing path, 12 (ENOMEM) when no handle can be allocated;
// errno 0 at the end of a listing and on every read after it. The entries
// "." and ".." are returned; callers skip them.
#pragma once
#include <stddef.h>
#include <stdint.h>

// One entry, overwritten by the next read of the same handle. Callers use the name.
struct dirent_win {
  uint32_t inode;        // always 0
  uint16_t record_len;   // always 0
  uint16_t name_len;     // bytes of name before its NUL
  char name[260];
};
static_assert(sizeof(dirent_win) == 268);
static_assert(offsetof(dirent_win, name_len) == 6);
static_assert(offsetof(dirent_win, name) == 8);

struct dir_win;

// A new listing handle of the directory path ('\' and '/' accepted), or null with errno set.
dir_win* opendir_win(const char* path);
// The next entry, or null at the end (errno 0), on a read failure, or for a null handle (errno 14).
dirent_win* readdir_win(dir_win* dir);
// Ends the listing and frees the handle; 0, or -1 with errno 14 for a null handle.
int32_t closedir_win(dir_win* dir);
