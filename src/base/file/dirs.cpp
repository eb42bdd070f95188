/*
 * Creates directories, alone or with their parents, and removes them, alone or with their content.
 * Creation ends in walk_create, which cuts a private copy of the path at its separators;
 * create_parents first reduces a file path to its directory part. Nothing is rolled back:
 * directories made or entries removed before a failure stay so.
 */
#include "base/file/dirs.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/dir_win.h"
#include "platform/native_path.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"

namespace {

constexpr uint32_t UTF8_NAME_UNITS = 260;

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Creates every directory of path: with parents, each prefix that ends before a
// run of separators first (failures ignored), then the whole path. Returns the
// last creation's status. A prefix that fails check is skipped (utf8 forms).
int32_t walk_create(const char* path, uint32_t mode, int32_t parents, bool utf8) {
  if (!path) return -1;
  if (!parents) {
    if (utf8 && !utf8_name_fits(path, UTF8_NAME_UNITS)) return -1;
    return mkdir_native(path, mode) == 0 ? 0 : -1;
  }
  uint64_t n = strlen(path);
  char* work = (char*)alloc_mem(n + 1);
  if (!work) return -1;
  memcpy(work, path, n + 1);
  int32_t status = 0;
  // For "/a//b\c" the prefixes tried are "/a" and "/a//b", then the whole path; the leading '/'
  // alone is not tried.
  uint64_t i = 0;
  while (i < n && is_sep(work[i])) i++;  // leading separators: the root
  while (i < n) {
    while (i < n && !is_sep(work[i])) i++;
    if (i == n) break;
    work[i] = 0;
    // A parent that exists already makes mkdir fail, which must not stop the walk.
    if (!utf8 || utf8_name_fits(work, UTF8_NAME_UNITS)) status = mkdir_native(work, mode) == 0 ? 0 : -1;
    // Puts back the separator the path had, '/' or '\', so that the next, longer prefix is whole
    // again.
    work[i] = path[i];
    while (i < n && is_sep(work[i])) i++;
  }
  if (utf8 && !utf8_name_fits(work, UTF8_NAME_UNITS))
    status = -1;
  else
    status = mkdir_native(work, mode) == 0 ? 0 : -1;
  free_mem(work);
  return status;
}

void create_parents(const char* path, bool utf8) {
  if (!path) return;
  const char* last = nullptr;
  // For "m/n\file.txt" last ends at the '\', so n is 3 and dir becomes "m/n".
  for (const char* p = path; *p; p++)
    if (is_sep(*p)) last = p;
  if (!last) return;
  uint64_t n = (uint64_t)(last - path);
  char* dir = (char*)alloc_mem(n + 1);
  if (!dir) return;
  memcpy(dir, path, n);
  dir[n] = 0;
  walk_create(dir, 0777, 1, utf8);
  free_mem(dir);
}

}  // namespace

int32_t create_dirs_path(const char* path, uint32_t mode, int32_t parents) {
  walk_create(path, mode, parents, false);
  return 0;
}

int32_t create_dirs_path_status(const char* path, uint32_t mode, int32_t parents) {
  return walk_create(path, mode, parents, false);
}

int32_t create_dirs(const char* path, int32_t parents) { return walk_create(path, 0777, parents, false); }
int32_t create_dirs_utf8(const char* path, int32_t parents) { return walk_create(path, 0777, parents, true); }
void create_parent_dirs(const char* path) { create_parents(path, false); }
void create_parent_dirs_utf8(const char* path) { create_parents(path, true); }

int32_t remove_dir_tree(const char* path, int32_t recursive) {
  if (!recursive) return rmdir_native(path) == 0 ? 0 : -1;
  dir_win* d = opendir_win(path);
  if (!d) return -1;
  uint64_t plen = strlen(path);
  int32_t result = 0;
  while (dirent_win* e = readdir_win(d)) {
    if (!strcmp(e->name, ".") || !strcmp(e->name, "..")) continue;
    // Two bytes beyond both lengths: the separator and the closing NUL.
    char* child = (char*)alloc_mem(plen + e->name_len + 2);
    if (!child) {
      result = -1;
      break;
    }
    memcpy(child, path, plen);
    child[plen] = '\\';
    memcpy(child + plen + 1, e->name, (uint64_t)e->name_len + 1);
    // lstat: a symbolic link is removed itself, its target is never entered.
    struct stat st;
    if (lstat_native(child, &st) == 0 && S_ISDIR(st.st_mode))
      result = remove_dir_tree(child, 1);
    else
      result = unlink_native(child) == 0 ? 0 : -1;
    free_mem(child);
    // The first failure ends the loop, but d is still closed below and the directory itself is
    // kept.
    if (result < 0) break;
  }
  closedir_win(d);
  if (result < 0) return result;
  return rmdir_native(path) == 0 ? 0 : -1;
}
