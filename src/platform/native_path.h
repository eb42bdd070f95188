// The POSIX side of every name the engine hands to the system.
//
// Callers build paths in either separator; on this platform every '\' of a
// name becomes '/' (on a copy) before the system sees it, and a leading '/'
// is the root. Every descriptor and stream opened here is close-on-exec.
#pragma once
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

// Room for one system name: the kernel refuses longer ones anyway.
constexpr uint32_t NATIVE_PATH_BYTES = 4096;

struct native_path {
  char text[NATIVE_PATH_BYTES];
};

// Copies name into out with every '\' turned into '/'; returns out->text, or
// null with errno EFAULT for a null name, ENAMETOOLONG when it does not fit.
const char* to_native_path(const char* name, native_path* out);

// open(2) of the mapped name with O_CLOEXEC added; -1 and errno on failure.
int open_native(const char* name, int flags, int mode = 0);
// fopen(3) of the mapped name, close-on-exec; null and errno on failure.
FILE* fopen_native(const char* name, const char* mode);
// fdopen(3) of fd; the descriptor is made close-on-exec first.
FILE* fdopen_native(int fd, const char* mode);
// opendir(3) of the mapped name (glibc opens it close-on-exec).
DIR* opendir_native(const char* name);
// The system calls of the same name on the mapped name(s); 0, or -1 and errno.
int mkdir_native(const char* name, uint32_t mode);
int rmdir_native(const char* name);
int unlink_native(const char* name);
int remove_native(const char* name);
int rename_native(const char* from, const char* to);
int stat_native(const char* name, struct stat* st);
int lstat_native(const char* name, struct stat* st);

// 1 when name is valid UTF-8 whose 16-bit form, with its terminator, fits in
// units 16-bit units (a character above U+FFFF takes two); else 0. Names the
// host gives as UTF-8 are checked so, then passed to the system unchanged.
int32_t utf8_name_fits(const char* name, uint32_t units);
