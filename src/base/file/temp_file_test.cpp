/*
 * Checks the temporary directory, reserved names, temporary files, whole-file copies and the
 * replace-by-rename pair against a real file system. Tests of the base directory clear the three
 * variables through temp_env and then point one of them at a scratch directory. Results are judged
 * from outside as well as by return value, through lstat modes, file contents and directory
 * listings. The listings show that no temporary file stays behind after a replacement, whether it
 * succeeded or not.
 */
#include "base/file/temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "scoped_env.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// TMPDIR, TMP and TEMP removed for one test; the old values are back after.
struct temp_env {
  scoped_env tmpdir{"TMPDIR", nullptr}, tmp{"TMP", nullptr}, temp{"TEMP", nullptr};
};

// lstat keeps a link visible as a link; 0 stands for a missing path and equals no mode expected
// here.
mode_t mode_of(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(TempDir, BaseComesFromTmpAndOnlyASafeExistingDirectoryIsUsed) {
  scratch_dir d;
  temp_env env;
  // A plain setenv is enough, since env puts the old value back at the end. With TMPDIR absent,
  // TMP is the first variable found.
  setenv("TMP", d.path.c_str(), 1);
  std::string want = d.path + "/" + std::to_string(getpid());
  d_string* s = new_d_string(10);
  auto make_dir = slot_fn<const char* (*)(d_string*)>(1202);
  EXPECT_EQ(std::string(make_dir(s)), want);
  EXPECT_EQ(mode_of(want), (mode_t)(S_IFDIR | 0700));
  EXPECT_EQ(std::string(make_dir(s)), want);  // our own directory again

  struct {
    const char* what;
    bool needs_root;
    // Each plant puts something unacceptable at the very path make_dir will try, which then finds
    // it already there.
    void (*plant)(const std::string& path, const std::string& scratch);
  } unsafe[] = {
      {"symlink", false, [](const std::string& p, const std::string& s) { ASSERT_EQ(symlink(s.c_str(), p.c_str()), 0); }},
      {"0777", false, [](const std::string& p, const std::string&) {
         ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
         // The mode given to mkdir is cut by the umask, so chmod sets the write bits for group and
         // others.
         ASSERT_EQ(chmod(p.c_str(), 0777), 0);
       }},
      {"foreign owner", true, [](const std::string& p, const std::string&) {
         ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
         struct passwd* nobody = getpwnam("nobody");
         ASSERT_NE(nobody, nullptr);
         ASSERT_EQ(chown(p.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
       }},
      {"file", false, [](const std::string& p, const std::string&) { fclose(fopen(p.c_str(), "w")); }},
  };
  for (auto& u : unsafe) {
    if (u.needs_root && geteuid() != 0) continue;  // only root can give a directory away
    (void)system(("rm -rf '" + want + "'").c_str());
    // The removal above lets the plants succeed, as mkdir and symlink both fail on an existing
    // path.
    u.plant(want, d.path);
    capture_errors errors;
    EXPECT_STREQ(make_dir(s), "") << u.what;
    ASSERT_EQ(errors.size(), 1u) << u.what;
    EXPECT_EQ(errors[0], std::make_pair(0u, "Unsafe temporary directory " + want + ".")) << u.what;
  }
  // TMPDIR goes before TMP.
  scratch_dir other;
  // TMP still names the first scratch directory, so the result shows which variable wins.
  setenv("TMPDIR", other.path.c_str(), 1);
  EXPECT_EQ(std::string(make_temp_dir(s)), other.path + "/" + std::to_string(getpid()));
  free_d_string(s);
}

TEST(TempName, ReservesAnEmptyPrivateFile) {
  scratch_dir d;
  d_string* s = new_d_string(10);
  std::string prefix = d.path + "/x";
  std::string a = slot_fn<const char* (*)(const char*, d_string*)>(1190)(prefix.c_str(), s);
  ASSERT_EQ(a.size(), prefix.size() + 6);
  EXPECT_EQ(a.compare(0, prefix.size(), prefix), 0);
  EXPECT_EQ(mode_of(a), (mode_t)(S_IFREG | 0600));
  std::string b = make_temp_name(prefix.c_str(), s);
  // The first file still exists, so the second call with the same prefix has to choose another
  // name.
  EXPECT_NE(a, b);
  // A prefix written with a backslash keeps its form in the result.
  std::string back = d.path + "\\y";
  std::string c = make_temp_name(back.c_str(), s);
  EXPECT_EQ(c.compare(0, back.size(), back), 0);
  // c has the backslash form, so the file on disk is looked up by its slash form with the same six
  // characters.
  EXPECT_EQ(mode_of(d.path + "/y" + c.substr(back.size())), (mode_t)(S_IFREG | 0600));
  EXPECT_STREQ(make_temp_name((d.path + "/missing/x").c_str(), s), "");
  EXPECT_EQ(s->len, 0u);
  free_d_string(s);
}

TEST(TempFile, CreatesInTheBaseAndHandsOutWhatIsAskedFor) {
  scratch_dir d;
  temp_env env;
  // Only the last of the three variables is set, so the search has to reach it.
  setenv("TEMP", d.path.c_str(), 1);
  d_string* path = new_d_string(10);
  FILE* f = nullptr;
  int32_t fd = -1;
  auto create = slot_fn<int32_t (*)(d_string*, FILE**, int32_t*)>(846);
  ASSERT_EQ(create(path, &f, &fd), 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(fd, fileno(f));
  std::string p(path->buf);
  EXPECT_EQ(p.rfind(d.path + "/rozod", 0), 0u) << p;
  EXPECT_EQ(mode_of(p), (mode_t)(S_IFREG | 0600));
  fputs("hi", f);
  fclose(f);
  ASSERT_EQ(create(path, nullptr, nullptr), 0);  // only the empty file and its name
  EXPECT_NE(std::string(path->buf), p);
  EXPECT_EQ(mode_of(path->buf) & S_IFMT, (mode_t)S_IFREG);
  setenv("TEMP", (d.path + "/missing").c_str(), 1);
  // 77 is a marker: a failed call must leave the caller's fd unwritten.
  fd = 77;
  EXPECT_EQ(create(path, nullptr, &fd), -1);
  EXPECT_EQ(fd, 77);
  free_d_string(path);
}

TEST(CopyWhole, CopiesEveryByteAndReportsAShortCopy) {
  scratch_dir d;
  std::string src = d.path + "/src", dst = d.path + "/dst";
  std::string bytes;
  // Since 7 and 256 have no common factor, i * 7 runs through all 256 byte values, zero included,
  // in every 256 steps.
  for (int i = 0; i < 100000; i++) bytes.push_back((char)(i * 7));
  FILE* f = fopen(src.c_str(), "wb");
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  auto copy = slot_fn<int32_t (*)(const char*, const char*)>(845);
  EXPECT_EQ(copy(src.c_str(), dst.c_str()), 1);
  f = fopen(dst.c_str(), "rb");
  // One byte more than expected, so that a copy with extra data would read as longer and fail the
  // comparison.
  std::string got(bytes.size() + 1, 0);
  got.resize(fread(&got[0], 1, got.size(), f));
  fclose(f);
  EXPECT_EQ(got, bytes);
  // /dev/full opens normally but fails writes for lack of space, which a buffered writer may learn
  // only on flush or close.
  EXPECT_EQ(copy(src.c_str(), "/dev/full"), 0);
  EXPECT_EQ(copy((d.path + "/missing").c_str(), dst.c_str()), 0);
  EXPECT_EQ(copy(src.c_str(), (d.path + "/missing/dst").c_str()), 0);
  // dst still holds the 100000 bytes of the first copy, so its size of 0 below shows that copying
  // an empty source truncates it.
  fclose(fopen(src.c_str(), "w"));
  EXPECT_EQ(copy(src.c_str(), dst.c_str()), 1);  // an empty file copies to an empty file
  struct stat st;
  stat(dst.c_str(), &st);
  EXPECT_EQ(st.st_size, 0);
}

}  // namespace

namespace {

std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  // Sorted because readdir gives no fixed order.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// A file replaced only when everything written reached the disk.
TEST(TempFileBeside, RenamedOverTheDestinationOnlyOnSuccess) {
  scratch_dir d;
  std::string dest = d.write("model.bin", "old");
  d_string_holder temp;
  FILE* f = create_temp_file_beside(dest.c_str(), temp.s);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(temp.text().rfind(dest + ".", 0), 0u);
  EXPECT_EQ(temp.text().size(), dest.size() + 7);
  EXPECT_EQ(mode_of(temp.text()) & 0777, 0600u);
  EXPECT_EQ(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  fputs("new", f);
  EXPECT_EQ(finish_temp_file_beside(f, temp.s->buf, dest.c_str(), 1), 1);
  EXPECT_EQ(file_text(dest), "new");
  EXPECT_EQ(entries_of(d.path), (std::vector<std::string>{"model.bin"}));

  // A writer that failed: the destination stays, the temporary file goes.
  f = create_temp_file_beside(dest.c_str(), temp.s);
  ASSERT_NE(f, nullptr);
  fputs("half", f);
  // The 0 says that the writer failed, though the stream itself has no error.
  EXPECT_EQ(finish_temp_file_beside(f, temp.s->buf, dest.c_str(), 0), 0);
  EXPECT_EQ(file_text(dest), "new");
  EXPECT_EQ(entries_of(d.path), (std::vector<std::string>{"model.bin"}));

  // A destination that does not exist yet; one whose directory does not.
  std::string fresh = d.file("fresh.bin");
  f = create_temp_file_beside(fresh.c_str(), temp.s);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(finish_temp_file_beside(f, temp.s->buf, fresh.c_str(), 1), 1);
  EXPECT_EQ(file_text(fresh), "");
  EXPECT_EQ(create_temp_file_beside(d.file("no/such/x").c_str(), temp.s), nullptr);
  EXPECT_EQ(create_temp_file_beside("", temp.s), nullptr);
  EXPECT_EQ(create_temp_file_beside(nullptr, temp.s), nullptr);
  EXPECT_EQ(entries_of(d.path), (std::vector<std::string>{"fresh.bin", "model.bin"}));
}
