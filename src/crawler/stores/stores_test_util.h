// Helpers of the crawler store tests.
#pragma once
#include <stdio.h>

#include <string>
#include <vector>

#include "stream_bytes.h"

// Everything write(f) puts into a fresh stream, as a string.
template <class Write>
std::string written_bytes(Write write) {
  std::vector<uint8_t> b = bytes_written(write);
  return std::string(b.begin(), b.end());
}

// A u64 as its 8 little-endian bytes.
inline std::string le64_text(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; i++) s[i] = (char)(v >> (8 * i));
  return s;
}

#include <signal.h>
#include <sys/resource.h>

// While alive, the process may not write files past bytes: the stores' files
// cannot grow (SIGXFSZ ignored, so growth just fails).
struct file_size_limit {
  rlimit old;
  void (*old_handler)(int);
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit r = old;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;
};
