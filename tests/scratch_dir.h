// A private directory under /tmp for one test, removed with everything in it
// at scope end; whole files read and written as text.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "stream_bytes.h"

// Everything in the file at path; "" when it cannot be opened.
inline std::string file_text(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  std::string s = read_rest(f);
  fclose(f);
  return s;
}

// Replaces the file at path with bytes; false when it cannot be written.
inline bool write_file_text(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

struct scratch_dir {
  std::string path;
  scratch_dir() {
    char t[] = "/tmp/rvqb_test_XXXXXX";
    const char* made = mkdtemp(t);
    if (!made) {
      perror("mkdtemp");
      abort();
    }
    path = made;
  }
  ~scratch_dir() { (void)!system(("rm -rf '" + path + "'").c_str()); }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  // The path of name inside the directory.
  std::string file(const std::string& name) const { return path + "/" + name; }
  // Writes bytes to a new file name inside the directory; returns its path.
  std::string write(const std::string& name, const std::string& bytes) const {
    std::string p = file(name);
    write_file_text(p, bytes);
    return p;
  }
};

// The process's current directory moved to dir until the end of the scope,
// for builds that name their files relative to the directory they run in;
// moved says whether the move was made.
struct scoped_cwd {
  std::string before;
  bool moved = false;
  explicit scoped_cwd(const std::string& dir) {
    char buf[4096];
    before = getcwd(buf, sizeof buf) ? buf : "/";
    moved = chdir(dir.c_str()) == 0;
  }
  ~scoped_cwd() { (void)!chdir(before.c_str()); }
};
