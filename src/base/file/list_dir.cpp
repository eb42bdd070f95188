/*
 * Sorts the entries of one directory into directories and everything else, appending bare names
 * without the path, in the order readdir gives them.
 */
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/native_path.h"
#include "memory/mem/mem.h"
#include "base/dstrings/d_strings.h"
#include "base/file/dirs.h"

namespace {

constexpr uint32_t UTF8_NAME_UNITS = 260;

}  // namespace

namespace {

int32_t list_entries(const char* dir, d_strings* dirs, d_strings* files) {
  DIR* d = opendir_native(dir);
  if (!d) return -1;
  uint64_t dlen = strlen(dir);
  while (struct dirent* e = readdir(d)) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      // Ask the file system (following a link, as a listing by attributes does).
      uint64_t nlen = strlen(e->d_name);
      // Room for the slash and the terminator: a 3-byte dir and a 2-byte name need 3 + 1 + 2 + 1 =
      // 7 bytes.
      char* child = (char*)alloc_mem(dlen + nlen + 2);
      if (!child) break;
      memcpy(child, dir, dlen);
      child[dlen] = '/';
      memcpy(child + dlen + 1, e->d_name, nlen + 1);
      struct stat st;
      // A link whose target is gone fails stat and is listed as a file.
      is_dir = stat_native(child, &st) == 0 && S_ISDIR(st.st_mode);
      free_mem(child);
    }
    // Either list may be null, which drops that kind of entry.
    d_strings* to = is_dir ? dirs : files;
    if (to) append_d_strings(to, e->d_name);
  }
  closedir(d);
  return 0;
}

}  // namespace

int32_t list_dir(const char* dir, d_strings* dirs, d_strings* files) { return list_entries(dir, dirs, files); }

int32_t list_dir_utf8(const char* dir, d_strings* dirs, d_strings* files) {
  if (!utf8_name_fits(dir, UTF8_NAME_UNITS)) return -1;
  return list_entries(dir, dirs, files);
}
