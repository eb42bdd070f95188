/*
 * Reports type, size and times of files and directories, and locks one byte of an open file. The
 * fill functions reset a record and end in fill_by_statx; the get functions wrap them through
 * fill_new, which allocates the record and frees it again if the fill fails. The yes-or-no tests
 * and the size functions go through the smaller file_status instead and allocate no record. Both
 * ways reduce the system's mode to two constants and give a directory the size 0.
 */
#include "base/file/file_info.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t UTF8_NAME_UNITS = 260;

// Fills fi (already zeroed) from the answer of statx.
void take_statx(file_info* fi, const struct statx& sx) {
  bool dir = S_ISDIR(sx.stx_mode);
  fi->is_dir = dir ? 1 : 0;
  fi->is_file = dir ? 0 : 1;
  fi->size = dir ? 0 : sx.stx_size;
  fi->access_time = sx.stx_atime.tv_sec;
  fi->modification_time = sx.stx_mtime.tv_sec;
  // A file system may keep no birth time; the mask then lacks the bit and the status-change time
  // stands in.
  fi->creation_time = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
  fi->mode = dir ? FILE_INFO_MODE_DIR : FILE_INFO_MODE_FILE;
}

int32_t fill_by_statx(file_info* fi, int dirfd, const char* name, int flags) {
  // Resetting before the query leaves no values of an earlier file behind when statx fails.
  reset_file_info(fi);
  struct statx sx;
  if (statx(dirfd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return -1;
  take_statx(fi, sx);
  return 0;
}

void empty_text(d_string* s) {
  if (s) reset_d_string(s);
}

// arg carries a path, a stream or a descriptor number through one pointer, and the matching fill
// casts it back. A null result stands for lack of memory and for a failed query alike.
file_info* fill_new(int32_t (*fill)(file_info*, const void*), const void* arg) {
  file_info* fi = new_file_info();
  if (!fi) return nullptr;
  if (fill(fi, arg) != 0) {
    free_file_info(fi);
    return nullptr;
  }
  return fi;
}

}  // namespace

file_info* new_file_info(void) {
  // Zeroed memory means a half-built record holds no stray text pointers when free_file_info gets
  // it.
  file_info* fi = (file_info*)alloc_zeroed_mem(sizeof(file_info));
  if (!fi) return nullptr;
  // A record without its texts would look filled and fail later, far from
  // here; the memory layer has reported the lack (once: no second try).
  fi->text1 = new_d_string(32);
  fi->text2 = fi->text1 ? new_d_string(32) : nullptr;
  if (!fi->text1 || !fi->text2) {
    free_file_info(fi);
    return nullptr;
  }
  return fi;
}

int32_t reset_file_info(file_info* fi) {
  // The pointers are saved across the memset, which would otherwise lose the two texts; fi must
  // therefore come with its pointers already set or null.
  d_string* t1 = fi->text1;
  d_string* t2 = fi->text2;
  memset(fi, 0, sizeof *fi);
  fi->text1 = t1;
  fi->text2 = t2;
  empty_text(t1);
  empty_text(t2);
  return 0;
}

void free_file_info(file_info* fi) {
  if (!fi) return;
  free_d_string(fi->text1);
  free_d_string(fi->text2);
  free_mem(fi);
}

int32_t fill_file_info(file_info* fi, const char* path) {
  native_path p;
  if (!to_native_path(path, &p)) {
    reset_file_info(fi);
    return -1;
  }
  // Flags of 0 follow symbolic links, so a link gives the type and size of its target.
  return fill_by_statx(fi, AT_FDCWD, p.text, 0);
}

int32_t fill_file_info_utf8(file_info* fi, const char* path) {
  if (!utf8_name_fits(path, UTF8_NAME_UNITS)) {
    reset_file_info(fi);
    return -1;
  }
  return fill_file_info(fi, path);
}

int32_t fill_file_info_fd(file_info* fi, int32_t fd) {
  if (fd < 0) {
    reset_file_info(fi);
    return -1;
  }
  // With AT_EMPTY_PATH and an empty name, statx describes fd itself.
  return fill_by_statx(fi, fd, "", AT_EMPTY_PATH);
}

int32_t fill_file_info_stream(file_info* fi, FILE* stream) {
  return fill_file_info_fd(fi, stream ? fileno(stream) : -1);
}

file_info* get_file_info(const char* path) {
  return fill_new([](file_info* fi, const void* a) { return fill_file_info(fi, (const char*)a); }, path);
}

file_info* get_file_info_utf8(const char* path) {
  return fill_new([](file_info* fi, const void* a) { return fill_file_info_utf8(fi, (const char*)a); }, path);
}

file_info* get_file_info_fd(int32_t fd) {
  // The number goes through intptr_t both ways, so -1 comes back as -1 and the fill refuses it.
  return fill_new([](file_info* fi, const void* a) { return fill_file_info_fd(fi, (int32_t)(intptr_t)a); },
                  (const void*)(intptr_t)fd);
}

file_info* get_file_info_stream(FILE* stream) {
  return fill_new([](file_info* fi, const void* a) { return fill_file_info_stream(fi, (FILE*)a); }, stream);
}

uint32_t get_reserved_flag_file_info(file_info* fi) { return 0; }
int64_t get_access_time_file_info(file_info* fi) { return fi->access_time; }
int64_t get_creation_time_file_info(file_info* fi) { return fi->creation_time; }
int64_t get_modification_time_file_info(file_info* fi) { return fi->modification_time; }
uint64_t get_size_file_info(file_info* fi) { return fi->size; }
uint32_t get_number2_file_info(file_info* fi) { return fi->number2; }
const char* get_text1_file_info(file_info* fi) { return fi->text1 ? fi->text1->buf : ""; }
const char* get_text2_file_info(file_info* fi) { return fi->text2 ? fi->text2->buf : ""; }

int32_t stat_file_path(const char* path, file_status* st) {
  struct stat s;
  // On failure st stays unwritten, so callers must check the result before they read it.
  if (stat_native(path, &s) != 0) return -1;
  bool dir = S_ISDIR(s.st_mode);
  st->mode = dir ? FILE_INFO_MODE_DIR : FILE_INFO_MODE_FILE;
  st->size = dir ? 0 : (uint64_t)s.st_size;
  return 0;
}

int32_t stat_file_fd(int32_t fd, file_status* st) {
  struct stat s;
  if (fd < 0 || fstat(fd, &s) != 0) return -1;
  bool dir = S_ISDIR(s.st_mode);
  st->mode = dir ? FILE_INFO_MODE_DIR : FILE_INFO_MODE_FILE;
  st->size = dir ? 0 : (uint64_t)s.st_size;
  return 0;
}

int32_t is_directory(const char* path) {
  file_status st;
  return stat_file_path(path, &st) == 0 && st.mode == FILE_INFO_MODE_DIR ? 1 : 0;
}

int32_t is_regular_file(const char* path) {
  file_status st;
  return stat_file_path(path, &st) == 0 && st.mode != FILE_INFO_MODE_DIR ? 1 : 0;
}

int32_t is_empty_file(const char* path) {
  file_status st;
  if (stat_file_path(path, &st) != 0) return -1;
  return st.size == 0 ? 1 : 0;
}

// A result of 0 can mean an empty file, a directory or a failure; of these, only the failure makes
// a report.
uint64_t qb_get_file_size(const char* path) {
  file_status st;
  if (stat_file_path(path, &st) != 0) {
    REPORT_ERROR(ERR_ERROR, "stat error\n");
    return 0;
  }
  return st.size;
}

uint64_t qb_get_file_size_fd(int32_t fd) {
  file_status st;
  if (stat_file_fd(fd, &st) != 0) {
    REPORT_ERROR(ERR_ERROR, "fstat error\n");
    return 0;
  }
  return st.size;
}

uint64_t qb_get_file_size_fp(FILE* stream) {
  file_status st;
  if (!stream || stat_file_fd(fileno(stream), &st) != 0) {
    REPORT_ERROR(ERR_ERROR, "fstat error\n");
    return 0;
  }
  return st.size;
}

namespace {

// The locked byte: the highest offset a lock can reach, never file data.
int32_t set_byte_lock(int32_t fd, short type, bool wait) {
  struct flock fl;
  memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  // The range is the single byte at INT64_MAX; a length of 1 keeps its end from passing the
  // largest offset.
  fl.l_start = INT64_MAX;
  fl.l_len = 1;
  fl.l_pid = 0;  // required for open-file-description locks
  int r;
  // A signal can interrupt a waiting lock, which is then asked for again; without waiting, a
  // conflict returns -1 at once.
  do {
    r = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (r != 0 && wait && errno == EINTR);
  return r == 0 ? 0 : -1;
}

}  // namespace

int32_t lock_file_fd(int32_t fd, uint32_t flags) {
  // Flags of 17 are 16 + 1: the low four bits give 1, a shared lock, and the 16 means no waiting.
  // Low bits of 0 give an exclusive lock, as 2 does. A shared lock needs fd open for reading, an
  // exclusive one open for writing.
  short type = (flags & 15) == LOCK_FILE_SHARED ? F_RDLCK : F_WRLCK;
  return set_byte_lock(fd, type, !(flags & LOCK_FILE_NO_WAIT));
}

int32_t unlock_file_fd(int32_t fd) { return set_byte_lock(fd, F_UNLCK, false); }
