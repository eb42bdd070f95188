/*
 * Makes uniquely named files and a per-process directory, and copies or replaces whole files.
 * Unique names come from make_unique_file, which creates the file in the same step, so a name is
 * taken as soon as it is known. To replace a file, the caller writes to the stream from
 * create_temp_file_beside and hands it to finish_temp_file_beside, which closes it in every case.
 */
#include "base/file/temp_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/native_path.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

const char* temp_base(void) {
  const char* names[] = {"TMPDIR", "TMP", "TEMP"};
  for (const char* n : names)
    if (const char* v = getenv(n)) return v;
  return "/tmp";
}

// Replaces the trailing "XXXXXX" of a mapped copy of templ by a unique name,
// creating it as an empty 0600 file (close-on-exec); the descriptor, or -1.
// On success the six characters are copied back into templ.
int make_unique_file(char* templ) {
  native_path p;
  if (!to_native_path(templ, &p)) return -1;
  int fd = mkostemp(p.text, O_CLOEXEC);
  if (fd < 0) return -1;
  uint64_t n = strlen(templ);
  // Only the six characters go back, so dir\yXXXXXX keeps its backslash although p.text was
  // mapped. This relies on the mapped path being as long as templ.
  memcpy(templ + n - 6, p.text + n - 6, 6);
  return fd;
}

}  // namespace

int32_t create_temp_file(d_string* path, FILE** stream, int32_t* fd) {
  const char* base = temp_base();
  uint64_t blen = strlen(base);
  // The suffix takes 13 bytes with its terminator, so 16 leaves 3 spare.
  char* name = (char*)alloc_mem(blen + 16);
  if (!name) return -1;
  memcpy(name, base, blen);
  memcpy(name + blen, "/rozodXXXXXX", 13);
  int d = make_unique_file(name);
  FILE* f = d >= 0 ? fdopen(d, "wb") : nullptr;
  if (!f) {
    if (d >= 0) close(d);
    free_mem(name);
    return -1;
  }
  if (path) set_d_string(path, name);
  free_mem(name);
  if (stream) *stream = f;
  if (fd) *fd = fileno(f);
  if (!stream && !fd) fclose(f);
  return 0;
}

FILE* create_temp_file_beside(const char* destination, d_string* temp_path) {
  if (!destination || !*destination || !temp_path) return nullptr;
  uint64_t n = strlen(destination);
  set_d_string(temp_path, destination);
  append_fast_d_string(temp_path, ".XXXXXX");
  // One dot and six X make 7; a shorter text would lack the template that make_unique_file
  // overwrites.
  if (temp_path->len != n + 7) return nullptr;  // no memory
  int d = make_unique_file(temp_path->buf);
  FILE* f = d >= 0 ? fdopen(d, "wb") : nullptr;
  if (!f) {
    if (d >= 0) {
      close(d);
      remove_file(temp_path->buf);
    }
    reset_d_string(temp_path);
  }
  return f;
}

int32_t finish_temp_file_beside(FILE* stream, const char* temp_path, const char* destination, int32_t ok) {
  if (!stream) return 0;
  // Buffered data may fail only when it is flushed or closed, so both results count before the
  // rename is tried.
  if (fflush(stream) != 0 || ferror(stream)) ok = 0;
  if (close_file_cookies(stream) != 0) ok = 0;
  // A failed rename falls through to the removal too.
  if (ok && rename_file(temp_path, destination) == 0) return 1;
  remove_file(temp_path);
  return 0;
}

const char* make_temp_name(const char* prefix, d_string* out) {
  set_d_string(out, prefix);
  append_fast_d_string(out, "XXXXXX");
  int fd = make_unique_file(out->buf);
  if (fd < 0) {
    reset_d_string(out);
    return out->buf;
  }
  close(fd);  // the empty file keeps the name reserved
  return out->buf;
}

const char* make_temp_dir(d_string* out) {
  set_printf_d_string(out, "%s/%d", temp_base(), (int)getpid());
  if (mkdir_native(out->buf, 0700) == 0 || errno != EEXIST) return out->buf;
  // An existing directory is trusted only when nobody else could have planted
  // or changed it: a real directory of this user, writable by nobody else.
  struct stat st;
  // lstat sees a link itself and not its target, so even a link to an acceptable directory fails
  // S_ISDIR.
  if (lstat_native(out->buf, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
      !(st.st_mode & (S_IWGRP | S_IWOTH)))
    return out->buf;
  REPORT_ERROR(ERR_ERROR, "Unsafe temporary directory %s.", out->buf);
  reset_d_string(out);
  return out->buf;
}

int32_t copy_file_whole(const char* source, const char* destination) {
  FILE* in = fopen_native(source, "rb");
  if (!in) return 0;
  uint64_t size = qb_get_file_size_fp(in);
  char* buf = size ? (char*)alloc_mem(size) : nullptr;
  uint64_t got = buf ? read_block_stream(buf, 1, size, in) : 0;
  fclose(in);
  // A failed allocation also ends here, since got is then 0. The destination has not been opened
  // yet and keeps its content.
  if (size && got != size) {
    free_mem(buf);
    return 0;
  }
  FILE* out = fopen_native(destination, "wb");
  if (!out) {
    free_mem(buf);
    return 0;
  }
  bool ok = !size || write_block_stream(buf, 1, size, out) == size;
  free_mem(buf);
  // fclose writes out what is still buffered, so a full disk may show only here.
  if (fclose(out) != 0) ok = false;
  return ok ? 1 : 0;
}
