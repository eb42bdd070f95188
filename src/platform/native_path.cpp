/*
 * Each path call first copies its name into a native_path on the stack, through to_native_path,
 * and gives the system that copy, so the caller's string is never altered. A name that cannot be
 * mapped ends the call before the system is reached, with errno already set. The calls that yield
 * a FILE also report it through notify_stream_opened before returning. utf8_name_fits stands
 * apart: it only measures and checks a name.
 */
#include "platform/native_path.h"
#include "platform/stream_opened.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

const char* to_native_path(const char* name, native_path* out) {
  if (!name) {
    errno = EFAULT;
    return nullptr;
  }
  uint32_t i = 0;
  for (; name[i]; i++) {
    // One byte stays free for the terminator: 4095 bytes fit, the 4096th is refused. By then out
    // holds an unterminated piece, so only the returned pointer tells whether it can be used.
    if (i + 1 >= NATIVE_PATH_BYTES) {
      errno = ENAMETOOLONG;
      return nullptr;
    }
    out->text[i] = name[i] == '\\' ? '/' : name[i];
  }
  out->text[i] = 0;
  return out->text;
}

int open_native(const char* name, int flags, int mode) {
  native_path p;
  if (!to_native_path(name, &p)) return -1;
  return open(p.text, flags | O_CLOEXEC, mode);
}

FILE* fopen_native(const char* name, const char* mode) {
  native_path p;
  if (!to_native_path(name, &p) || !mode) return nullptr;
  // glibc's 'e' flag opens the descriptor with O_CLOEXEC.
  char m[16];
  // At most 14 bytes are taken, which leaves room for 'e' and the terminator in 16: "rb" becomes
  // "rbe".
  size_t n = strnlen(mode, sizeof m - 2);
  memcpy(m, mode, n);
  m[n] = 'e';
  m[n + 1] = 0;
  FILE* f = fopen(p.text, m);
  notify_stream_opened(f);
  return f;
}

FILE* fdopen_native(int fd, const char* mode) {
  // The other descriptor flags are kept. A negative fd is left for fdopen to refuse.
  if (fd >= 0) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  FILE* f = fdopen(fd, mode);
  notify_stream_opened(f);
  return f;
}

DIR* opendir_native(const char* name) {
  native_path p;
  if (!to_native_path(name, &p)) return nullptr;
  return opendir(p.text);
}

int mkdir_native(const char* name, uint32_t mode) {
  native_path p;
  return to_native_path(name, &p) ? mkdir(p.text, (mode_t)mode) : -1;
}

int rmdir_native(const char* name) {
  native_path p;
  return to_native_path(name, &p) ? rmdir(p.text) : -1;
}

int unlink_native(const char* name) {
  native_path p;
  return to_native_path(name, &p) ? unlink(p.text) : -1;
}

int remove_native(const char* name) {
  native_path p;
  return to_native_path(name, &p) ? remove(p.text) : -1;
}

int rename_native(const char* from, const char* to) {
  native_path a, b;
  // Both names are mapped before anything is renamed; each needs its own buffer.
  if (!to_native_path(from, &a) || !to_native_path(to, &b)) return -1;
  return rename(a.text, b.text);
}

int stat_native(const char* name, struct stat* st) {
  native_path p;
  return to_native_path(name, &p) ? stat(p.text, st) : -1;
}

int lstat_native(const char* name, struct stat* st) {
  native_path p;
  return to_native_path(name, &p) ? lstat(p.text, st) : -1;
}

int32_t utf8_name_fits(const char* name, uint32_t units) {
  if (!name) return 0;
  const uint8_t* p = (const uint8_t*)name;
  uint64_t used = 1;  // the terminator
  while (*p) {
    uint32_t c = *p, extra;
    uint32_t min;
    // min is the smallest value that needs this length. E0 80 AF decodes to 0x2F, below 0x800, and
    // is refused as overlong.
    if (c < 0x80) extra = 0, min = 0;
    else if (c >= 0xC2 && c <= 0xDF) extra = 1, c &= 0x1F, min = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) extra = 2, c &= 0x0F, min = 0x800;
    else if (c >= 0xF0 && c <= 0xF4) extra = 3, c &= 0x07, min = 0x10000;
    else return 0;
    p++;
    for (uint32_t k = 0; k < extra; k++, p++) {
      // The terminator fails this test too, so a sequence cut short never leads the scan past the
      // end.
      if ((*p & 0xC0) != 0x80) return 0;
      c = (c << 6) | (*p & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    used += c >= 0x10000 ? 2 : 1;
    if (used > units) return 0;
  }
  return 1;
}
