// A private directory under /tmp for one test, removed with everything in it
// at scope end.
#pragma once
#include <stdio.h>
#include <stdlib.h>

#include <string>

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
    FILE* f = fopen(p.c_str(), "wb");
    if (f) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    return p;
  }
};
