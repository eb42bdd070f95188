/*
 * Checks file records filled by path, descriptor or stream, the size and type queries that need no
 * record, and locks between two descriptors. Many calls go through slot_fn, which turns a table
 * number into a typed function pointer, so each cast has to agree with the function behind its
 * slot. A record obtained from a get or new call is released by the test itself. Where error
 * reports are checked, a capture_errors object collects their codes and texts.
 */
#include "base/file/file_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

TEST(FileInfo, DescribesFilesAndDirectoriesThroughTheEntryTable) {
  scratch_dir d;
  std::string five = d.write("five.txt", "12345");
  auto get_info = slot_fn<file_info* (*)(const char*)>(450);
  auto is_file = slot_fn<int32_t (*)(file_info*)>(468);
  auto is_dir = slot_fn<int32_t (*)(file_info*)>(467);
  auto number1 = slot_fn<uint32_t (*)(file_info*)>(469);
  auto size_of = slot_fn<uint64_t (*)(file_info*)>(465);
  auto modified = slot_fn<int64_t (*)(file_info*)>(463);
  auto text1 = slot_fn<const char* (*)(file_info*)>(466);
  auto release = slot_fn<void (*)(file_info*)>(459);

  file_info* fi = get_info(five.c_str());
  ASSERT_NE(fi, nullptr);
  EXPECT_EQ(is_file(fi), 1);
  EXPECT_EQ(is_dir(fi), 0);
  EXPECT_EQ(number1(fi), 0u);
  EXPECT_EQ(size_of(fi), 5u);
  // 33279 is octal 0100777: 32768 for a regular file plus 511 for all nine permission bits.
  EXPECT_EQ(fi->mode, 33279u);
  struct stat st;
  stat(five.c_str(), &st);
  EXPECT_EQ(modified(fi), (int64_t)st.st_mtime);
  EXPECT_GT(fi->creation_time, 0);
  EXPECT_STREQ(text1(fi), "");
  release(fi);

  fi = get_info(d.path.c_str());
  ASSERT_NE(fi, nullptr);
  EXPECT_EQ(is_file(fi), 0);
  EXPECT_EQ(is_dir(fi), 1);
  // 16895 is octal 040777, 16384 for a directory plus the same 511.
  EXPECT_EQ(fi->mode, 16895u);
  release(fi);

  EXPECT_EQ(get_info((d.path + "/missing").c_str()), nullptr);
  EXPECT_EQ(get_file_info_utf8((d.path + "/\xff").c_str()), nullptr);  // not UTF-8
  // The name has a two-byte UTF-8 character on each side of a t, so it is five bytes but three
  // characters long.
  std::string wide = d.write("\xc3\xa9t\xc3\xa9", "ab");
  fi = get_file_info_utf8(wide.c_str());
  ASSERT_NE(fi, nullptr);
  EXPECT_EQ(fi->size, 2u);
  free_file_info(fi);
}

// A record is whole or none: whichever of its five allocations fails, the
// constructor gives null after the memory layer's one report and leaves
// nothing allocated; with every allocation granted it has both texts.
TEST(FileInfo, NewRecordIsWholeOrNull) {
  capture_errors errors;
  set_error_handler_mem(capture_errors::handler);
  // granted is the number of allocations that succeed first: 0 to 4 each stop the constructor at a
  // different step, and 5 lets it finish.
  for (int64_t granted = 0; granted <= 5; granted++) {
    errors.clear();
    file_info* fi;
    int64_t live;
    {
      counting_hooks_scope hooks;
      counting_hooks::succeed_first = granted;
      fi = slot_fn<file_info* (*)(void)>(446)();
      // Read before the record is freed, so after a failure it shows what the constructor itself
      // left behind.
      live = counting_hooks::live;
      if (fi) {
        EXPECT_NE(fi->text1, nullptr);
        EXPECT_NE(fi->text2, nullptr);
        free_file_info(fi);
      }
      EXPECT_EQ(counting_hooks::live, 0) << granted;
    }
    if (granted < 5) {
      EXPECT_EQ(fi, nullptr) << granted;
      EXPECT_EQ(live, 0) << granted;
      ASSERT_EQ(errors.size(), 1u) << granted;
      EXPECT_EQ(errors[0].first, 2u);
    } else {
      EXPECT_NE(fi, nullptr);
      EXPECT_TRUE(errors.empty());
    }
  }
  // Later tests would otherwise run with this test's capturing handler.
  set_error_handler_mem(abort_on_error_mem);
}

TEST(FileInfo, FillsFromDescriptorsAndStreamsAndResets) {
  scratch_dir d;
  std::string p = d.write("x", "abcdefg");
  FILE* f = fopen(p.c_str(), "rb");
  file_info* fi = new_file_info();
  ASSERT_EQ(fill_file_info_stream(fi, f), 0);
  EXPECT_EQ(fi->size, 7u);
  EXPECT_EQ(fill_file_info_fd(fi, fileno(f)), 0);
  EXPECT_EQ(fi->is_file, 1u);
  EXPECT_EQ(reset_file_info(fi), 0);
  EXPECT_EQ(fi->size, 0u);
  EXPECT_EQ(fi->mode, 0u);
  // Filling by path first gives the record non-zero fields, so the zeros after the failed fill
  // show that it cleared them.
  ASSERT_EQ(fill_file_info(fi, p.c_str()), 0);
  EXPECT_EQ(fill_file_info_fd(fi, -1), -1);
  EXPECT_EQ(fi->size, 0u);  // a failed fill leaves the record zeroed
  EXPECT_EQ(fi->is_file, 0u);
  free_file_info(fi);
  fi = get_file_info_fd(fileno(f));
  ASSERT_NE(fi, nullptr);
  EXPECT_EQ(fi->size, 7u);
  free_file_info(fi);
  EXPECT_EQ(qb_get_file_size_fp(f), 7u);
  EXPECT_EQ(qb_get_file_size_fd(fileno(f)), 7u);
  fclose(f);
}

TEST(FileInfo, TestsAndSizesByName) {
  scratch_dir d;
  std::string five = d.write("five", "12345");
  std::string empty = d.write("empty", "");
  std::string missing = d.path + "/missing";
  // A directory counts as empty with size 0, while a missing path is told apart by is_empty -1.
  struct {
    std::string path;
    int32_t is_dir, is_reg, is_empty;
    uint64_t size;
  } cases[] = {
      {five, 0, 1, 0, 5}, {empty, 0, 1, 1, 0}, {d.path, 1, 0, 1, 0}, {missing, 0, 0, -1, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(slot_fn<int32_t (*)(const char*)>(447)(c.path.c_str()), c.is_dir) << c.path;
    EXPECT_EQ(slot_fn<int32_t (*)(const char*)>(452)(c.path.c_str()), c.is_reg) << c.path;
    EXPECT_EQ(slot_fn<int32_t (*)(const char*)>(453)(c.path.c_str()), c.is_empty) << c.path;
    if (c.is_empty >= 0) {
      EXPECT_EQ(slot_fn<uint64_t (*)(const char*)>(457)(c.path.c_str()), c.size) << c.path;
    }
  }
  // Backslashes name the same file.
  std::string back = d.path + "\\five";
  EXPECT_EQ(is_regular_file(back.c_str()), 1);

  file_status st;
  ASSERT_EQ(stat_file_path(five.c_str(), &st), 0);
  EXPECT_EQ(st.mode, 33279u);
  EXPECT_EQ(st.size, 5u);
  EXPECT_EQ(stat_file_path(missing.c_str(), &st), -1);
  EXPECT_EQ(stat_file_fd(-1, &st), -1);

  // Capturing starts only here, so the two entries counted below come from the two size calls, in
  // call order.
  capture_errors errors;
  EXPECT_EQ(qb_get_file_size(missing.c_str()), 0u);
  EXPECT_EQ(qb_get_file_size_fd(-1), 0u);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("stat error")));
  EXPECT_EQ(errors[1], std::make_pair(0u, std::string("fstat error")));
}

TEST(FileLocks, TwoDescriptorsOfOneFileExcludeEachOther) {
  scratch_dir d;
  std::string p = d.write("lock", "data");
  // Two opens give separate descriptors on one file, and their locks conflict although one process
  // holds both.
  int fd1 = open(p.c_str(), O_RDWR), fd2 = open(p.c_str(), O_RDWR);
  ASSERT_GE(fd1, 0);
  ASSERT_GE(fd2, 0);
  EXPECT_EQ(lock_file_fd(fd1, 18), 0);
  // While fd1 holds 18, both 17 and 18 are refused on fd2 with -1; once fd1 unlocks, 17 is
  // granted.
  EXPECT_EQ(lock_file_fd(fd2, 17), -1);
  EXPECT_EQ(lock_file_fd(fd2, 18), -1);
  EXPECT_EQ(unlock_file_fd(fd1), 0);
  EXPECT_EQ(lock_file_fd(fd2, 17), 0);
  EXPECT_EQ(lock_file_fd(fd1, 17), 0);  // shared locks coexist
  // fd2 still holds 17, so fd1 cannot go from 17 to 18 until fd2 unlocks.
  EXPECT_EQ(lock_file_fd(fd1, 18), -1);
  EXPECT_EQ(unlock_file_fd(fd2), 0);
  EXPECT_EQ(lock_file_fd(fd1, 2), 0);   // upgrade while nobody else holds it, waiting allowed
  // The locked byte lies beyond all data: writing and reading the file is unaffected.
  EXPECT_EQ(pwrite(fd2, "x", 1, 0), 1);
  EXPECT_EQ(lock_file_fd(-1, 18), -1);
  close(fd1);
  close(fd2);
}

}  // namespace
