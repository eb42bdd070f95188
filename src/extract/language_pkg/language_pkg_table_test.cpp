// Tables of language packages: list files and configuration files, both
// lookups and the release, through the entry table.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/language_codes/language_codes.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "extract/language_pkg/language_pkg.h"
#include "extract/language_pkg/language_pkg_test_util.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

using strings = std::vector<std::string>;

// Each helper looks a slot up and gives it the type written here, so a call takes two pairs of
// parentheses: the first fetches the function, the second runs it.
auto new_table() { return slot_fn<language_pkg_table* (*)()>(896); }
auto load_config() { return slot_fn<language_pkg_table* (*)(const char*)>(898); }
auto load_list() { return slot_fn<language_pkg_table* (*)(const char*)>(900); }
auto by_code() { return slot_fn<language_pkg* (*)(language_pkg_table*, uint32_t)>(901); }
auto free_table() { return slot_fn<void (*)(language_pkg_table*, int32_t)>(902); }
auto by_name() { return slot_fn<language_pkg* (*)(language_pkg_table*, const char*)>(903); }

// The string is built from the byte range, so zero bytes inside the package survive; building it
// from a C string would cut it at the first one.
std::string package_text() {
  std::vector<uint8_t> b = langpkg_test::full_package_file();
  return std::string(b.begin(), b.end());
}

strings classes_of(const language_pkg* p) {
  strings r;
  for (uint32_t i = 0; i < p->class_count; i++)
    r.emplace_back(p->class_texts->buf + get_int_array(p->class_offsets, i));
  return r;
}

TEST(LanguagePkgTable, ListFilesFindPackagesByLanguage) {
  capture_errors errors;
  scratch_dir dir;
  dir.write("en.pkg", package_text());
  std::string abs = dir.write("fr.pkg", package_text());
  // The list mixes a comment line, a bare file name, a line without a colon that is passed over,
  // and a lower-case language name with a full path; two packages come of it.
  std::string list = dir.write("list.txt", "# languages\nENGLISH:en.pkg\nno colon\nfrench:" + abs + "\n");
  language_pkg_table* t = load_list()(list.c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 2u);
  language_pkg* en = by_code()(t, 2);
  ASSERT_NE(en, nullptr);
  EXPECT_EQ(en->version, 6u);
  // Both files hold the same bytes, with language 2 inside, so a separate package under the French
  // code shows that the list's line decides the language, not the file.
  uint32_t french = (uint32_t)get_language_code_from_name("FRENCH");
  EXPECT_NE(by_code()(t, french), nullptr);
  EXPECT_NE(by_code()(t, french), en);
  EXPECT_EQ(by_code()(t, 40), nullptr);
  EXPECT_EQ(by_name()(t, "ENGLISH"), nullptr);  // a list table has no names
  free_table()(t, 0);
  EXPECT_TRUE(errors.empty());

  // A name of no language fails the load after every line was tried: the
  // valid package is loaded and released on the way.
  list = dir.write("bad.txt", "NOTALANGUAGE:en.pkg\nENGLISH:en.pkg\nENGLISH:missing.pkg\n");
  EXPECT_EQ(load_list()(list.c_str()), nullptr);
  // The unknown language name adds no report of its own; the one entry comes from the third line,
  // which shows that loading went on past the first.
  ASSERT_EQ(errors.size(), 1u);
  // The report names the list and the package.
  EXPECT_EQ(errors[0].second, list + ": " + dir.file("missing.pkg") + ": cannot open file");

  errors.clear();
  EXPECT_EQ(load_list()(dir.file("none.txt").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + dir.file("none.txt") + ".");
}

TEST(LanguagePkgTable, BareNamesResolveBesideTheListInBothSeparatorForms) {
  capture_errors errors;
  scratch_dir dir;
  dir.write("en.pkg", package_text());
  std::string base = dir.path.substr(dir.path.rfind('/') + 1);
  dir.write("list.txt", "ENGLISH:en.pkg\n");
  dir.write("conf.txt", "en: en.pkg USER=users.txt\n");
  dir.write("users.txt", "van:lorry\n");
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // From inside the scratch directory, two dots and its own base name lead back to it, so the
  // paths below reach the files just written.
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  // "..\" puts a '\' third: the list's directory is up to its last '\'.
  std::string back_list = "..\\" + base + "\\list.txt";
  language_pkg_table* t = load_list()(back_list.c_str());
  std::string back_conf = "..\\" + base + "\\conf.txt";
  language_pkg_table* c = load_config()(back_conf.c_str());
  // The old directory comes back before the results are asserted, because a failing ASSERT leaves
  // the test at once and would strand later tests here.
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(by_code()(t, 2), nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(by_name()(c, "en"), nullptr);
  free_table()(t, 0);
  free_table()(c, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(LanguagePkgTable, ConfigurationFilesNamePackagesUserListsAndClasses) {
  capture_errors errors;
  scratch_dir dir;
  dir.write("en.pkg", package_text());
  dir.write("users.txt", "van:lorry,truck\n");
  std::string conf = dir.write("conf.txt",
                               "# packages\n"
                               "  alpha : en.pkg,TAGS=Nouns:Adjectives\n"
                               "beta: TAGS=Verbs\n"
                               "gamma:en.pkg\n"
                               "delta:\tUSER=users.txt\n"
                               "no colon line\n"
                               "gamma: TAGS=Verbs " + dir.file("en.pkg") + "\n");
  language_pkg_table* t = load_config()(conf.c_str());
  ASSERT_NE(t, nullptr);
  // alpha, delta and each of the two gamma lines add a package, and beta adds none, which makes 4.
  EXPECT_EQ(t->count, 4u);
  language_pkg* alpha = by_name()(t, "alpha");
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(classes_of(alpha), (strings{"N", "A"}));
  EXPECT_EQ(by_name()(t, "beta"), nullptr);  // only a class list: ignored
  language_pkg* gamma = by_name()(t, "gamma");
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(classes_of(gamma), strings{"V"});  // the second line's package
  // The first gamma line, at index 1, has no TAGS item and keeps the classes N, V and A; the
  // lookup by name above gave the later line's package instead.
  EXPECT_EQ(classes_of((language_pkg*)get_ptr_array(t->packages, 1)), (strings{"N", "V", "A"}));
  language_pkg* delta = by_name()(t, "delta");
  ASSERT_NE(delta, nullptr);
  // A line with a user list alone still makes a package; with no package file read, its version
  // and class count stay 0.
  EXPECT_EQ(delta->version, 0u);
  EXPECT_EQ(delta->class_count, 0u);
  d_string_holder out;
  // truck is a member of van's group, so the expansion gives van, lorry and truck; this package
  // needs neither context nor workspace for it.
  EXPECT_EQ(expand_term_language_pkg(out.s, "truck", nullptr, delta, nullptr), 3u);
  EXPECT_EQ(by_name()(t, "epsilon"), nullptr);
  free_table()(t, 0);
  EXPECT_TRUE(errors.empty());

  // The first package or user list that does not load ends the load.
  for (const char* line : {"a: missing.pkg\n", "a: en.pkg USER=missing.txt\n", "a: USER=missing.txt\n"}) {
    errors.clear();
    std::string bad = dir.write("bad.txt", std::string("ok: en.pkg\n") + line + "c: en.pkg\n");
    EXPECT_EQ(load_config()(bad.c_str()), nullptr) << line;
    EXPECT_EQ(errors.size(), 1u) << line;
  }
  errors.clear();
  EXPECT_EQ(load_config()(dir.file("none.txt").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "Unable to open " + dir.file("none.txt") + ".");

  // A file naming no package is refused, naming the file.
  errors.clear();
  const std::string empty = dir.write("empty.txt", "");
  EXPECT_EQ(load_config()(empty.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, empty + ": empty file");
  errors.clear();
  // A file without bytes is reported as empty; one with bytes but no package line, as here, gets
  // the message for a wrong type.
  const std::string comments = dir.write("comments.txt", "# nothing yet\n");
  EXPECT_EQ(load_config()(comments.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, comments + ": incorrect file type");
  errors.clear();
  t = new_table()();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(by_code()(t, 2), nullptr);
  free_table()(t, 0);
}

}  // namespace
