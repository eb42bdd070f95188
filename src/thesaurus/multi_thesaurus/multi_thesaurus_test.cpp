// Multi-thesauri through the entry slots: by language from a text list, by name
// from a configuration list.
#include "thesaurus/multi_thesaurus/multi_thesaurus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "entry_fixture.h"
#include "base/language_codes/language_codes.h"
#include "base/dstring/d_string.h"
#include "thesaurus/thesaurus/thesaurus.h"
#include "thesaurus/thesaurus/thesaurus_kit.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

typedef multi_thesaurus* (*load_fn)(const char*);
typedef thesaurus* (*by_language_fn)(multi_thesaurus*, int32_t);
typedef thesaurus* (*by_name_fn)(multi_thesaurus*, const char*);
typedef void (*free_fn)(multi_thesaurus*, uint32_t);

std::string first_list(thesaurus* t, const char* word) {
  if (!t) return "(none)";
  d_string_holder out;
  return lookup_word_thesaurus(out.s, word, t) ? out.text() : "(absent)";
}

TEST(MultiThesaurus, TextListByLanguage) {
  capture_errors errors;
  scratch_dir dir;
  dir.write("en1.txt", "car,auto\n");
  dir.write("en2.txt", "car,wagon\n");
  dir.write("fr.txt", "voiture,auto\n");
  std::string list = dir.write("list.txt",
                               "# comment: ignored\n"
                               "english:,en1.txt\r\n"
                               "english:,en2.txt\n"
                               "klingon:,fr.txt\n"
                               "no colon here\n"
                               "french:,\n"
                               "french:," + dir.file("fr.txt") + "\n");
  multi_thesaurus* m = slot_fn<load_fn>(1414)(list.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 3u);
  int32_t english = get_language_code_from_name("english"), french = get_language_code_from_name("french");
  EXPECT_EQ(first_list(slot_fn<by_language_fn>(1415)(m, english), "car"), "auto");
  EXPECT_EQ(first_list(slot_fn<by_language_fn>(1415)(m, french), "voiture"), "auto");
  EXPECT_EQ(slot_fn<by_language_fn>(1415)(m, get_language_code_from_name("german")), nullptr);
  EXPECT_EQ(slot_fn<by_name_fn>(1417)(m, "english"), nullptr);
  slot_fn<free_fn>(1416)(m, 7);  // another owner: nothing
  slot_fn<free_fn>(1416)(m, 0);
  EXPECT_TRUE(errors.empty());

  // Opened through a bare name, the list's bare names stay as written.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  m = load_txt_multi_thesaurus("list.txt");
  EXPECT_EQ(chdir(here), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 3u);
  free_multi_thesaurus(m, 0);

  // A thesaurus that cannot be loaded fails the whole list.
  std::string bad = dir.write("bad.txt", "english:,en1.txt\nfrench:missing.th\n");
  EXPECT_EQ(load_txt_multi_thesaurus(bad.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  // The report names the list and the thesaurus.
  EXPECT_EQ(errors[0], std::make_pair(0u, bad + ": I can't open " + dir.file("missing.th") + "."));
}

TEST(MultiThesaurus, ConfigurationByName) {
  capture_errors errors;
  scratch_dir dir;
  dir.write("legal.txt", "suit,case\n");
  dir.write("mine.txt", "suit,claim\n");
  std::string abs = dir.write("abs.txt", "deal,bargain\n");
  // A thesaurus file made of a user file's entries is enough for the name table:
  // the configuration names only user files apart from the failing case.
  std::string config = dir.write("thes.cfg",
                                 "# names\n"
                                 "  legal : USER=legal.txt, USER=mine.txt\n"
                                 "trade:\tUSER=" + abs + "\n"
                                 "nothing :\n"
                                 "no colon\n"
                                 "legal2 : USER=legal.txt\n");
  multi_thesaurus* m = slot_fn<load_fn>(1413)(config.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 3u);
  EXPECT_EQ(m->named, 1);
  // A later USER= item replaces the earlier one.
  EXPECT_EQ(first_list(slot_fn<by_name_fn>(1417)(m, "legal"), "suit"), "claim");
  EXPECT_EQ(first_list(lookup_name_multi_thesaurus(m, "trade"), "deal"), "bargain");
  EXPECT_EQ(first_list(lookup_name_multi_thesaurus(m, "legal2"), "suit"), "case");
  EXPECT_EQ(lookup_name_multi_thesaurus(m, "nothing"), nullptr);
  EXPECT_EQ(lookup_language_multi_thesaurus(m, 1), nullptr);
  free_multi_thesaurus(m, 0);
  EXPECT_TRUE(errors.empty());

  // The thesaurus path and the user path both come from the configuration's directory.
  std::string both = dir.write("both.cfg", "legal : legal.th, USER=mine.txt\n");
  EXPECT_EQ(load_config_multi_thesaurus(both.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, both + ": I can't open " + dir.file("legal.th") + "."));
  thesaurus_kit::plain_form plain;
  plain.entries = {{"tort", "tort|wrong;"}};
  std::vector<uint8_t> file = plain.file();
  dir.write("legal.th", std::string(file.begin(), file.end()));
  errors.clear();
  m = load_config_multi_thesaurus(both.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(first_list(lookup_name_multi_thesaurus(m, "legal"), "tort"), "wrong");
  EXPECT_EQ(first_list(lookup_name_multi_thesaurus(m, "legal"), "suit"), "claim");
  free_multi_thesaurus(m, 0);
  EXPECT_TRUE(errors.empty());

  // A failing line releases what was loaded before it.
  errors.clear();
  std::string later = dir.write("later.cfg", "a : USER=legal.txt\nb : USER=" + dir.file("none.txt") + "\n");
  EXPECT_EQ(load_config_multi_thesaurus(later.c_str()), nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, later + ": Unable to open " + dir.file("none.txt") + "."));

  errors.clear();
  EXPECT_EQ(load_config_multi_thesaurus(dir.file("absent.cfg").c_str()), nullptr);
  EXPECT_EQ(load_txt_multi_thesaurus(dir.file("absent.txt").c_str()), nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], std::make_pair(0u, "Unable to open " + dir.file("absent.txt") + "."));
}

}  // namespace
