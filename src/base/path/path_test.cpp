/*
 * Checks the path and file helpers, some called directly and some through pointers that slot_fn
 * yields for a number and a signature. The dirname, join and resolve tests run many inputs through
 * one string, so a helper that added to old contents instead of replacing them would fail on a
 * later row. The file tests build their paths below a scratch_dir. The current-directory test
 * moves the whole process and must move it back before it ends.
 */
#include "base/path/path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "scratch_dir.h"

namespace {

TEST(PathHelpers, DirnameAndPrepend) {
  d_string* s = new_d_string(4);
  struct {
    const char* path;
    const char* dir;
  } dirs[] = {{"a/b/c.txt", "a/b/"}, {"a\\b\\c.txt", "a\\b"}, {"c.txt", ""}, {"a\\b/c", "a\\b/"}, {"/x", "/"}};
  // The row "a\b/c" holds both separators: the '/' decides and stays in the result, while
  // "a\b\c.txt", with only '\', loses the separator at the cut.
  auto dirname = slot_fn<const char* (*)(d_string*, const char*)>(1128);
  for (auto& c : dirs) EXPECT_STREQ(dirname(s, c.path), c.dir) << c.path;

  struct {
    const char* name;
    const char* dir;
    const char* want;
  } pre[] = {{"x.dat", "C:\\data", "C:\\data\\x.dat"}, {"sub/x.dat", "C:\\data", "sub/x.dat"},
             {"sub\\x.dat", "/d", "sub\\x.dat"}, {"", "d", "d\\"}};
  auto prepend = slot_fn<const char* (*)(d_string*, const char*)>(1124);
  for (auto& c : pre) {
    // The helper changes its string in place, so each row loads the name first. An empty name
    // holds no separator and therefore still gets the directory: "d" gives "d\".
    set_d_string(s, c.name);
    EXPECT_STREQ(prepend(s, c.dir), c.want) << c.name;
    // A matching text does not prove a matching len, which other string operations go by, so both
    // are checked.
    EXPECT_EQ(s->len, strlen(c.want));
  }
  free_d_string(s);
}

TEST(PathHelpers, JoinResolvesDotsAndKeepsEveryDirectory) {
  // Traces of the harder rows: "/u/v/" with "../../w" drops v, then u, and leaves "/w". In "a"
  // with "../../z" the first ".." removes a and the second finds nothing to remove, so it stays:
  // "../z". Blanks in front of the base go, blanks at the end of rel stay, and a rel of blanks
  // alone adds nothing. "D:\e" loses its colon and becomes the components D and e.
  struct {
    const char* base;
    const char* rel;
    const char* want;
  } cases[] = {
      {"C:\\a\\b", "..\\c", "C:\\a\\c"},
      {"/u/v/", "../../w", "/w"},
      {"../x", "../y", "../y"},
      {"C:\\a", "x\\y", "C:\\a\\x\\y"},   // the first relative directory is kept
      {"C:\\a", "\\\\srv\\y", "C:\\a\\srv\\y"},  // a UNC root is not appended
      {"/a/b", "/c", "/a/b/c"},
      {"/a/./b", "./c/./d", "/a/b/c/d"},
      {"a/b/../c", "d", "a/c/d"},
      {"../../x", "y", "../../x/y"},   // leading ".." of the base stay
      {"a", "../../z", "../z"},
      {"  /a", "b  ", "/a/b  "},
      {"/a", "   ", "/a"},
      {"a\\b", "D:\\e", "a\\b\\D\\e"},
      {"", "x/y", "x/y"},
      {"a/b", "", "a/b"},
  };
  // Made with size 1 so that the longer results force the buffer to grow.
  d_string* s = new_d_string(1);
  auto join = slot_fn<const char* (*)(d_string*, const char*, const char*)>(1122);
  for (auto& c : cases) {
    EXPECT_STREQ(join(s, c.base, c.rel), c.want) << c.base << " + " << c.rel;
    EXPECT_EQ(s->len, strlen(c.want));
  }
  free_d_string(s);
}

TEST(PathHelpers, ResolveAndAbsolute) {
  d_string* s = new_d_string(1);
  auto resolve = slot_fn<const char* (*)(d_string*, const char*, const char*)>(844);
  // The "." is dropped, ".." cancels c, and only d is added; the base's final '\' is not doubled.
  EXPECT_STREQ(resolve(s, "C:\\a\\b\\", ".\\c\\..\\d"), "C:\\a\\b\\d");
  EXPECT_EQ(resolve(s, "a\\b", ".\\c"), nullptr);
  EXPECT_STREQ(resolve(s, "C:\\a", "D:\\x"), "D:\\x");
  // The ".." removes share, and the '/' of the name come out as '\'.
  EXPECT_STREQ(resolve(s, "\\\\srv\\share", "../x/y"), "\\\\srv\\x\\y");
  EXPECT_STREQ(resolve(s, "C:\\a", "b//c"), "C:\\a\\b\\c");

  // Rows at the limits: "C:\" has three characters and passes, while "\\" has the right prefix but
  // only two characters and fails. "C:/x" fails because a '/' does not count after the drive
  // letter.
  struct {
    const char* text;
    int32_t want;
  } abs[] = {{"C:\\x", 1}, {"C:\\", 1}, {"C:", 0}, {"\\\\s", 1}, {"\\\\", 0}, {"C:/x", 0},
             {"/x/y", 0}, {"1:\\x", 0}, {nullptr, 0}};
  auto is_abs = slot_fn<int32_t (*)(const char*)>(852);
  for (auto& c : abs) EXPECT_EQ(is_abs(c.text), c.want) << (c.text ? c.text : "null");
  free_d_string(s);
}

TEST(PathHelpers, SplitNameFileAndDocTypes) {
  d_string* name = new_d_string(1);
  d_string* file = new_d_string(1);
  struct {
    const char* spec;
    const char* ref;
    int32_t result;
    const char* name;
    const char* file;
  } cases[] = {
      {"en:lex.txt", "/models/list.txt", 1, "en", "/models/lex.txt"},
      {"en:/abs/lex.txt", "/models/list.txt", 1, "en", "/abs/lex.txt"},
      {"fr:lex.txt", "C:\\m\\list.txt", 1, "fr", "C:\\m\\lex.txt"},
      {"fr:lex.txt", "a\\list.txt", 1, "fr", "lex.txt"},   // not a rooted reference
      {"de:lex.txt", nullptr, 1, "de", "lex.txt"},
      {"de:sub\\lex.txt", "/m/l", 1, "de", "sub\\lex.txt"},
      {"en", "/m/l", 0, "", ""},
  };
  for (auto& c : cases) {
    // Both strings are emptied because the last row returns 0 and expects empty texts, which
    // leftovers of the row before could spoil.
    reset_d_string(name);
    reset_d_string(file);
    EXPECT_EQ(split_name_file_path(name, file, c.spec, c.ref), c.result) << c.spec;
    EXPECT_STREQ(name->buf, c.name) << c.spec;
    EXPECT_STREQ(file->buf, c.file) << c.spec;
  }
  free_d_string(name);
  free_d_string(file);

  // The ending is compared without regard to case, a name ending in '/' counts as html, and an
  // unknown ending, no ending, an empty name and null all fall back to txt.
  struct {
    const char* file;
    const char* type;
  } types[] = {{"page.HTML", "html"}, {"site/dir/", "html"}, {"notes", "txt"},  {"doc.sgml", "txt"},
               {"a.Xml", "xml"},      {"b.pdf", "pdf"},      {"c.rtf", "rtf"},  {"d.docx", "doc"},
               {"", "txt"},           {nullptr, "txt"},      {"e.htm", "html"}, {"f.x", "txt"}};
  for (auto& t : types) EXPECT_STREQ(get_doc_type_filename(t.file), t.type) << (t.file ? t.file : "null");
}

TEST(PathHelpers, CutLineEndAndCurrentDirectory) {
  // In a the cut comes at the carriage return, so the line feed and the x behind it go too; c
  // starts with its line feed and becomes empty.
  char a[] = "abc\r\nx", b[] = "no end", c[] = "\n";
  auto cut = slot_fn<char* (*)(char*)>(1100);
  EXPECT_STREQ(cut(a), "abc");
  EXPECT_STREQ(cut(b), "no end");
  EXPECT_STREQ(cut(c), "");

  scratch_dir d;
  std::string deep = d.path;
  for (int i = 0; i < 6; i++) {
    deep += "/" + std::string(40, (char)('a' + i));  // longer than the first 100-byte try
    mkdir(deep.c_str(), 0700);
  }
  char old[4096];
  // The old directory is saved before the change, as it is the only way back.
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(deep.c_str()), 0);
  d_string* s = new_d_string(1);
  // The comparison needs a scratch path without symbolic links, since the system reports the
  // resolved directory.
  EXPECT_EQ(std::string(slot_fn<const char* (*)(d_string*)>(843)(s)), deep);
  EXPECT_EQ(get_cwd_utf8(nullptr), nullptr);
  ASSERT_EQ(chdir(old), 0);
  free_d_string(s);
}

TEST(PathHelpers, CopyMoveAndExistence) {
  scratch_dir d;
  std::string src = d.path + "/src", dst = d.path + "/dst";
  std::string bytes(40000, 'q');
  // 40000 bytes make two full pieces of 16384 and a rest of 7232. The odd byte is the first of the
  // second piece, so a lost, repeated or shifted piece shows in the comparison.
  bytes[16384] = 'z';
  write_file_text(src, bytes);
  auto exists = slot_fn<int32_t (*)(const char*)>(1146);
  EXPECT_EQ(exists(src.c_str()), 1);
  EXPECT_EQ(exists((d.path + "\\src").c_str()), 1);
  EXPECT_EQ(exists(dst.c_str()), 0);
  EXPECT_EQ(exists(d.path.c_str()), 0);

  EXPECT_EQ(slot_fn<int32_t (*)(const char*, const char*)>(857)(src.c_str(), dst.c_str()), 1);
  EXPECT_EQ(file_text(dst), bytes);
  // This device opens normally but refuses the data with "no space left", so the 0 must come from
  // a failed write or close, not from the open.
  EXPECT_EQ(copy_file(src.c_str(), "/dev/full"), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(copy_file(src.c_str(), (d.path + "/no/dst").c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file " + d.path + "/no/dst to write.\n");

  auto move = slot_fn<int32_t (*)(const char*, const char*)>(853);
  std::string moved = d.path + "/moved";
  // Both names lie in one directory, so a plain rename can do the move.
  EXPECT_EQ(move(dst.c_str(), moved.c_str()), 1);
  EXPECT_EQ(file_text(moved), bytes);
  EXPECT_EQ(exists(dst.c_str()), 0);
  // A failed copy keeps the source.
  testing::internal::CaptureStderr();
  // The directory "no" does not exist, so the rename fails and the copy tried next cannot open its
  // destination. Standard error is captured here only to keep that message out of the test's
  // output.
  EXPECT_EQ(move(moved.c_str(), (d.path + "/no/where").c_str()), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(file_text(moved), bytes);
}

TEST(PathHelpers, PrintsTheDateAndTime) {
  scratch_dir d;
  std::string p = d.path + "/t";
  FILE* f = fopen(p.c_str(), "w");
  slot_fn<void (*)(FILE*)>(1177)(f);
  // Closing writes out the stream's buffer; before that the file could still read as empty.
  fclose(f);
  std::string t = file_text(p);
  int mon, day, year, h, m, s;
  char end;
  // Seven conversions must succeed, the last taking the character right after the seconds, which
  // has to be the line feed.
  ASSERT_EQ(sscanf(t.c_str(), "%d/%d/%d %d:%2d:%2d%c", &mon, &day, &year, &h, &m, &s, &end), 7) << t;
  EXPECT_EQ(end, '\n');
  EXPECT_GE(year, 2000);
  EXPECT_TRUE(mon >= 1 && mon <= 12);
}

TEST(PathHelpersDeath, AbortMessageEndsTheProcess) {
  // The statement runs in a child process, so the abort does not end the test run. The pattern
  // leaves the file name and the line number open.
  EXPECT_DEATH(abort_message("bad %d", 7), "bad 7\nAbort at file .*, line [0-9]+");
}

}  // namespace
