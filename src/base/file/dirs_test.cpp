/*
 * Checks creation, removal and listing on real directories under a scratch directory, partly
 * through numbered slots of the entry table and partly by direct calls. Tests that use relative
 * names change the working directory, which belongs to the whole process, and go back to "/" at
 * their end.
 */
#include "base/file/dirs.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "scratch_dir.h"
#include "texts.h"

namespace {

// lstat does not follow links, so a symbolic link to a directory does not pass as one.
bool is_dir(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

TEST(Dirs, CreateWalksBothSeparatorsAndRemoveTreeSparesLinkTargets) {
  scratch_dir d;
  ASSERT_EQ(chdir(d.path.c_str()), 0);
  auto create = slot_fn<int32_t (*)(const char*, int32_t)>(1117);
  auto remove_tree = slot_fn<int32_t (*)(const char*, int32_t)>(842);
  EXPECT_EQ(create("a/b\\c", 1), 0);
  EXPECT_TRUE(is_dir("a"));
  EXPECT_TRUE(is_dir("a/b"));
  EXPECT_TRUE(is_dir("a/b/c"));
  EXPECT_EQ(create("a/b\\c", 1), -1);  // the last creation finds it there

  // An outside file reached through a link inside the tree survives.
  std::string outside = d.path + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  FILE* f = fopen((outside + "/keep").c_str(), "w");
  fclose(f);
  // The removal must unlink this link; entering it would delete outside/keep.
  ASSERT_EQ(symlink(outside.c_str(), "a/b/link"), 0);
  f = fopen("a/f", "w");
  fclose(f);
  EXPECT_EQ(remove_tree((d.path + "/a").c_str(), 1), 0);
  EXPECT_FALSE(exists("a"));
  EXPECT_TRUE(exists(outside + "/keep"));
  // The tree is gone by now, so both forms fail: the recursive one at opening it, the other at
  // rmdir.
  EXPECT_EQ(remove_tree((d.path + "/a").c_str(), 1), -1);
  EXPECT_EQ(remove_tree((d.path + "/a").c_str(), 0), -1);
  ASSERT_EQ(chdir("/"), 0);
}

TEST(Dirs, WithoutParentsOnlyThePathItselfIsTried) {
  scratch_dir d;
  std::string p = d.path + "/x/y";
  // x is missing, and without parents nothing makes it, so y cannot be made.
  EXPECT_EQ(create_dirs(p.c_str(), 0), -1);
  EXPECT_FALSE(exists(d.path + "/x"));
  EXPECT_EQ(create_dirs((d.path + "\\x").c_str(), 0), 0);
  EXPECT_TRUE(is_dir(d.path + "/x"));
  // create_dirs_path always says 0; the status form passes the last creation on.
  EXPECT_EQ(create_dirs_path((d.path + "/x").c_str(), 0700, 0), 0);
  EXPECT_EQ(create_dirs_path_status((d.path + "/x").c_str(), 0700, 0), -1);
  // Each run of separators counts as one, so the walk makes p, then q inside it, then r.
  EXPECT_EQ(create_dirs_path_status((d.path + "//p\\\\q/r").c_str(), 0750, 1), 0);
  struct stat st;
  ASSERT_EQ(stat((d.path + "/p/q/r").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777 & ~0750, 0u);  // the mode reaches mkdir, the umask only takes bits away
  EXPECT_EQ(create_dirs_utf8((d.path + "/\xc3\xa9/\xff").c_str(), 1), -1);
  EXPECT_TRUE(is_dir(d.path + "/\xc3\xa9"));  // the valid prefix is made, the invalid name refused
  // The parent is there from the call before; its failed creation is ignored and only the result
  // for ok counts.
  EXPECT_EQ(create_dirs_utf8((d.path + "/\xc3\xa9/ok").c_str(), 1), 0);
}

TEST(Dirs, ParentDirectoriesOfAFilePath) {
  scratch_dir d;
  create_parent_dirs((d.path + "/m/n\\file.txt").c_str());
  EXPECT_TRUE(is_dir(d.path + "/m/n"));
  EXPECT_FALSE(exists(d.path + "/m/n/file.txt"));
  ASSERT_EQ(chdir(d.path.c_str()), 0);
  create_parent_dirs("bare.txt");
  EXPECT_FALSE(exists("bare.txt"));
  create_parent_dirs_utf8("u/v/w.txt");
  EXPECT_TRUE(is_dir("u/v"));
  ASSERT_EQ(chdir("/"), 0);
}

}  // namespace

#include "base/dstrings/d_strings.h"

namespace {

// A directory yields its entries in no fixed order, so the names are sorted before comparing.
std::vector<std::string> sorted_entries(const d_strings* l) {
  std::vector<std::string> v = texts_of(l);
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Dirs, ListsSubdirectoriesAndFilesApart) {
  scratch_dir d;
  std::string a = d.path + "/a";
  ASSERT_EQ(create_dirs((a + "/b").c_str(), 1), 0);
  fclose(fopen((a + "/f").c_str(), "w"));
  ASSERT_EQ(symlink((a + "/b").c_str(), (a + "/to_dir").c_str()), 0);
  ASSERT_EQ(symlink((a + "/nowhere").c_str(), (a + "/dangling").c_str()), 0);
  d_strings* dirs = new_d_strings(2);
  d_strings* files = new_d_strings(2);
  auto list = slot_fn<int32_t (*)(const char*, d_strings*, d_strings*)>(1119);
  EXPECT_EQ(list(a.c_str(), dirs, files), 0);
  // to_dir is a link to a directory and is listed with the directories; dangling has no target and
  // goes with the files.
  EXPECT_EQ(sorted_entries(dirs), (std::vector<std::string>{"b", "to_dir"}));
  EXPECT_EQ(sorted_entries(files), (std::vector<std::string>{"dangling", "f"}));
  // Each list only when given; names are appended.
  EXPECT_EQ(list_dir((d.path + "\\a").c_str(), nullptr, files), 0);
  // Two names from the first call and the same two again: the list is added to, not replaced.
  EXPECT_EQ(files->count, 4u);
  EXPECT_EQ(list_dir((d.path + "/missing").c_str(), dirs, files), -1);
  EXPECT_EQ(list_dir((a + "/f").c_str(), dirs, files), -1);
  EXPECT_EQ(slot_fn<int32_t (*)(const char*, d_strings*, d_strings*)>(1120)((a + "\xff").c_str(), dirs, files), -1);
  // Emptied first, so that the count of 2 below comes from the UTF-8 form alone.
  clear_d_strings(dirs);
  EXPECT_EQ(list_dir_utf8(a.c_str(), dirs, nullptr), 0);
  EXPECT_EQ(dirs->count, 2u);
  free_d_strings(dirs, 0);
  free_d_strings(files, 0);
}

}  // namespace
