// Allocation failures while the process's file lock manager takes a lock file
// it has not seen before, by a relative path: no lock and nothing left
// allocated, or the lock held on the right file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "oom_sweep.h"
#include "base/path/path.h"
#include "threads/file_lock/file_rwlock.h"
#include "scratch_dir.h"

namespace {

TEST(OutOfMemory, FileLockOfANewPath) {
  scratch_dir dir;
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  init_file_rwlock_manager();
  // Once taken and released, so the manager's tables have their room and the
  // sweep sees only what one new entry costs.
  file_rwlock* warm = acquire_file_read_lock("w.lock");
  ASSERT_NE(warm, nullptr);
  release_file_read_lock(warm);
  oom::sweep("acquire_file_read_lock relative",
             {[]() -> void* { return acquire_file_read_lock("sub/../w.lock"); },
              [](void* p) {
                file_rwlock* e = (file_rwlock*)p;
                return std::string(e->path->buf).substr(std::string(e->path->buf).rfind('/'));
              },
              [](void* p) { release_file_read_lock((file_rwlock*)p); }});
  EXPECT_EQ(access("/w.lock", F_OK), -1);  // never a lock file outside the current directory
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
