/*
 * Exercises the path, directory and time wrappers against the real system, with files made under a
 * scratch directory. The directory cases compare errno with fixed numbers, and set it beforehand
 * so that a value left by an earlier call cannot pass. The time cases depend on the TZ variable,
 * which they change while running.
 */
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dir_win.h"
#include "platform/native_path.h"
#include "platform/time_win.h"
#include "scoped_env.h"
#include "scratch_dir.h"

namespace {

// A failed ASSERT returns from touch only; the calling test goes on.
void touch(const std::string& p) {
  int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
}

TEST(NativePath, MapsBackslashesAndRefusesOverlongNames) {
  native_path p;
  EXPECT_STREQ(to_native_path("a\\b/c\\", &p), "a/b/c/");
  errno = 0;
  EXPECT_EQ(to_native_path(nullptr, &p), nullptr);
  EXPECT_EQ(errno, EFAULT);
  // 4096 characters need 4097 bytes with the terminator. Cut to 4095 below, the name fills the
  // buffer exactly. errno still holds EFAULT from the null case, so the second check proves that
  // this call set it.
  std::string longname(NATIVE_PATH_BYTES, 'x');
  EXPECT_EQ(to_native_path(longname.c_str(), &p), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
  longname.resize(NATIVE_PATH_BYTES - 1);
  EXPECT_NE(to_native_path(longname.c_str(), &p), nullptr);
}

TEST(NativePath, OpensCloseOnExecThroughEitherSeparator) {
  scratch_dir d;
  ASSERT_EQ(mkdir_native((d.path + "\\sub").c_str(), 0700), 0);
  // The file is made through '\' and looked up below through '/': both spellings must reach the
  // same file, not one with a backslash in its name.
  std::string f = d.path + "\\sub\\f.txt";
  FILE* fp = fopen_native(f.c_str(), "wb");
  ASSERT_NE(fp, nullptr);
  EXPECT_TRUE(fcntl(fileno(fp), F_GETFD) & FD_CLOEXEC);
  fclose(fp);
  int fd = open_native(f.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  close(fd);
  struct stat st;
  EXPECT_EQ(stat_native((d.path + "/sub/f.txt").c_str(), &st), 0);
  // The order matters from here: the file is renamed, then removed under its new name, and only
  // then is the directory empty enough for rmdir.
  EXPECT_EQ(rename_native(f.c_str(), (d.path + "\\sub\\g.txt").c_str()), 0);
  EXPECT_EQ(unlink_native((d.path + "\\sub\\g.txt").c_str()), 0);
  EXPECT_EQ(rmdir_native((d.path + "\\sub").c_str()), 0);
}

TEST(DirWin, OpenFailuresSetTheirErrorNumbers) {
  scratch_dir d;
  touch(d.path + "/file");
  struct {
    const char* path;
    int err;
  } cases[] = {{nullptr, 14}, {"", 20}, {"<file>", 20}, {"<missing>", 2}, {"<file>/below", 20}};
  for (auto& c : cases) {
    std::string p;
    const char* arg = c.path;
    if (c.path && c.path[0] == '<') {
      std::string s(c.path);
      p = d.path + (s.rfind("<file>", 0) == 0 ? "/file" + s.substr(6) : "/missing");
      arg = p.c_str();
    }
    errno = 0;
    EXPECT_EQ(opendir_win(arg), nullptr) << (c.path ? c.path : "null");
    EXPECT_EQ(errno, c.err) << (c.path ? c.path : "null");
  }
  errno = 0;
  EXPECT_EQ(closedir_win(nullptr), -1);
  EXPECT_EQ(errno, 14);
  errno = 0;
  EXPECT_EQ(readdir_win(nullptr), nullptr);
  EXPECT_EQ(errno, 14);
}

TEST(DirWin, ListsEveryEntryThenStaysAtTheEnd) {
  scratch_dir d;
  touch(d.path + "/a");
  ASSERT_EQ(mkdir((d.path + "/b").c_str(), 0700), 0);
  // A trailing separator of either kind changes nothing.
  for (std::string p : {d.path, d.path + "/", d.path + "\\"}) {
    dir_win* h = opendir_win(p.c_str());
    ASSERT_NE(h, nullptr) << p;
    std::vector<std::string> names;
    while (dirent_win* e = readdir_win(h)) {
      EXPECT_EQ(e->inode, 0u);
      EXPECT_EQ(e->name_len, strlen(e->name));
      names.push_back(e->name);
    }
    // A null entry with errno 0 means the end of the listing rather than a failed read.
    EXPECT_EQ(errno, 0);
    // Directory order is not fixed, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "b"}));
    for (int i = 0; i < 3; i++) {
      // A nonzero value is planted so that each further read at the end must itself set errno to
      // 0.
      errno = 5;
      EXPECT_EQ(readdir_win(h), nullptr);
      EXPECT_EQ(errno, 0);
    }
    EXPECT_EQ(closedir_win(h), 0);
  }
  // Closing before the listing ended frees the open listing too.
  dir_win* h = opendir_win(d.path.c_str());
  ASSERT_NE(readdir_win(h), nullptr);
  EXPECT_EQ(closedir_win(h), 0);
}

TEST(TimeWin, ConvertsToUtcAndLocalTime) {
  tm_win t;
  int64_t zero = 0;
  ASSERT_EQ(gmtime_r_win(&zero, &t), &t);
  EXPECT_EQ(t.tm_year, 70);
  EXPECT_EQ(t.tm_mon, 0);
  EXPECT_EQ(t.tm_mday, 1);
  // 1 January 1970 was a Thursday, day 4 counted from Sunday.
  EXPECT_EQ(t.tm_wday, 4);
  EXPECT_EQ(t.tm_yday, 0);
  EXPECT_EQ(t.tm_hour, 0);
  int64_t v = 1328619909;  // 2012-02-07 13:05:09 UTC
  ASSERT_NE(gmtime_r_win(&v, &t), nullptr);
  EXPECT_EQ(t.tm_year, 112);
  EXPECT_EQ(t.tm_mon, 1);
  EXPECT_EQ(t.tm_mday, 7);
  EXPECT_EQ(t.tm_hour, 13);
  EXPECT_EQ(t.tm_min, 5);
  EXPECT_EQ(t.tm_sec, 9);
  EXPECT_EQ(t.tm_wday, 2);
  // Days count from 0: 31 for January, plus 7, less 1.
  EXPECT_EQ(t.tm_yday, 37);
  EXPECT_EQ(t.tm_isdst, 0);

  {
    // In TZ strings the sign counts westward, so JST-9 is nine hours ahead of UTC: 13 becomes 22.
    scoped_tz tz("JST-9");
    ASSERT_NE(localtime_r_win(&v, &t), nullptr);
    EXPECT_EQ(t.tm_hour, 22);
    // The zone changes between two conversions, and the second must follow it. Daylight time is
    // UTC-4 in July, so 13 becomes 9.
    setenv("TZ", "EST5EDT", 1);
    int64_t summer = 1341234567;  // 2012-07-02 13:09:27 UTC
    ASSERT_NE(localtime_r_win(&summer, &t), nullptr);
    EXPECT_EQ(t.tm_hour, 9);
    EXPECT_EQ(t.tm_isdst, 1);
  }

  // The year of this time does not fit the int that struct tm has for it, so the conversion itself
  // fails.
  int64_t huge = INT64_MAX;
  EXPECT_EQ(gmtime_r_win(&huge, &t), nullptr);
  EXPECT_EQ(localtime_r_win(&huge, &t), nullptr);
  EXPECT_EQ(gmtime_r_win(nullptr, &t), nullptr);
}

}  // namespace

namespace {

TEST(NativePath, Utf8NamesMustBeValidAndFitTheUnits) {
  // Units include the terminator: 259 ASCII letters need 260 and 260 need 261. The malformed names
  // get 260 units, far more than they need, so only the decoding can refuse them.
  struct {
    std::string name;
    uint32_t units;
    int32_t fits;
  } cases[] = {
      {"plain", 260, 1},
      {"\xc3\xa9t\xc3\xa9", 4, 1},        // 3 units and the terminator
      {"\xc3\xa9t\xc3\xa9", 3, 0},
      {"\xf0\x9f\x98\x80", 3, 1},         // one character above U+FFFF takes two units
      {"\xf0\x9f\x98\x80", 2, 0},
      {"\xc3", 260, 0},                   // cut short
      {"\xc0\xaf", 260, 0},               // overlong
      {"\xed\xa0\x80", 260, 0},           // a surrogate
      {"\xf4\x90\x80\x80", 260, 0},       // above U+10FFFF
      {"\xff", 260, 0},
      {std::string(259, 'x'), 260, 1},
      {std::string(260, 'x'), 260, 0},
  };
  for (auto& c : cases) EXPECT_EQ(utf8_name_fits(c.name.c_str(), c.units), c.fits) << c.name.size();
  EXPECT_EQ(utf8_name_fits(nullptr, 260), 0);
}

}  // namespace
