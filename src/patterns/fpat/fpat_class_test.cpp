// Class-string and class dictionaries through the entry table: class strings
// found in text (case kept, lower-cased, split in pieces), whole-key lookups
// of the sorted and path builds, the refused line, and the work files (none
// left, a user's file of the plain name untouched).
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_d143/tr_d143.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_class.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Start, end and class string of a match. The end is inclusive: "Paris" at the start of a text is
// 0 to 4.
typedef std::tuple<int32_t, int32_t, std::string> found;
using strings_fn = fpat* (*)(const char*, int32_t, int32_t);
using split_fn = fpat* (*)(const char*, int32_t, int32_t, uint32_t, int32_t);
using class_fn = fpat* (*)(const char*, tokenizer_o*, case_semantic*, int32_t, int32_t, int32_t);

struct quiet {
  quiet() { set_quiet_builders(1); }
  ~quiet() { set_quiet_builders(1); }
};

// Sorted because readdir promises no order. Names starting with a dot are left out, and a
// directory that cannot be opened gives an empty list.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr)
    if (e->d_name[0] != '.') out.push_back(e->d_name);
  if (d) closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// (start, end, class string) of every match, each piece of a container with its own table.
std::vector<found> classes(fpat* d, const std::string& text) {
  std::vector<fpat*> parts;
  // A split build returns a container whose parts each number their values separately, so every
  // part has to be matched and decoded on its own.
  if (d->nb_subdics) parts.assign(d->subdics, d->subdics + d->nb_subdics);
  else parts.push_back(d);
  int_array* pos = new_int_array(16);
  int_array* val = new_int_array(8);
  d_string* info = new_d_string(16);
  std::vector<found> out;
  for (fpat* p : parts) {
    uint32_t n = match_by_type_fpat(pos, nullptr, val, text.c_str(), 100000000, p, FPAT_MATCH_ALL, 0);
    for (uint32_t k = 0; k < n; k++) {
      // Positions come in pairs and values singly, so match k uses entries 2k and 2k+1 of pos and
      // entry k of val. A value number without a string shows up as "?".
      std::string s = get_info_fpat(info, (uint32_t)get_int_array(val, k), p) ? info->buf : "?";
      out.emplace_back(get_int_array(pos, 2 * k), get_int_array(pos, 2 * k + 1), s);
    }
  }
  free_d_string(info);
  free_array(pos);
  free_array(val);
  // Sorting lets a split dictionary be compared with a whole one although matches arrive part by
  // part.
  std::sort(out.begin(), out.end());
  return out;
}

// The class string of a whole key of a transducer dictionary, "" when none.
std::string lookup(fpat* d, const char* key) {
  uint32_t sum = 0, value = 0;
  // The sum gathered while following the key, not value, selects the class string. The cast needs
  // a tr_d143 inside the dictionary, which transducer_dictionary provides.
  if (!accepts_tr_d143(&sum, &value, key, (const tr_d143*)d->fso->inner)) return "";
  d_string* info = new_d_string(16);
  std::string s = get_info_fpat(info, sum, d) ? info->buf : "?";
  free_d_string(info);
  return s;
}

TEST(FpatClass, ClassStringsFoundInText) {
  capture_errors errors;
  quiet q;
  scratch_dir dir;
  std::string entries = dir.path + "/entries";
  // The empty line and the one without a comma must yield no entry, "CITY,FR" checks that only the
  // first comma splits, and "yon" lies inside "Lyon" to force overlapping matches.
  write_file_text(entries, "Paris,LOC\n\nparis,LOC\nno comma\nLyon,CITY,FR\nyon,X\n");
  const std::string text = "Paris, paris or Lyon";
  for (int32_t coded = 0; coded < 2; coded++) {
    fpat* lower = slot_fn<strings_fn>(501)(entries.c_str(), coded, 0);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->lowercase, 1u);
    // One key for the two spellings.
    EXPECT_EQ(lower->values->nb_infos, 3u);
    // "lyon" covers 16 to 19 and "yon" 17 to 19; both must be reported.
    EXPECT_EQ(classes(lower, "paris, paris or lyon"),
              (std::vector<found>{{0, 4, "LOC"}, {7, 11, "LOC"}, {16, 19, "CITY,FR"}, {17, 19, "X"}}));
    // Built with option 1 where the lower-case build used 0; the matches must come out the same.
    fpat* kept = slot_fn<strings_fn>(500)(entries.c_str(), coded, 1);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(classes(kept, text),
              (std::vector<found>{{0, 4, "LOC"}, {7, 11, "LOC"}, {16, 19, "CITY,FR"}, {17, 19, "X"}}));
    for (uint32_t pieces : {1u, 2u, 4u}) {
      fpat* split = slot_fn<split_fn>(502)(entries.c_str(), coded, 0, pieces, 1);
      ASSERT_NE(split, nullptr);
      // Even a request for one piece has to give a container.
      EXPECT_GT(split->nb_subdics, 0u);
      EXPECT_EQ(classes(split, text), classes(kept, text)) << pieces;
      free_fpat(split, 0);
    }
    free_fpat(lower, 0);
    free_fpat(kept, 0);
  }
  // Only the entry file may remain, which shows that successful builds remove their work files.
  EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"entries"}));
  EXPECT_TRUE(errors.empty());
}

TEST(FpatClass, WholeKeyLookups) {
  capture_errors errors;
  quiet q;
  scratch_dir dir;
  std::string entries = dir.path + "/entries";
  // The first two lines differ by one blank, so they are one key as paths and two when sorted. The
  // third has leading blanks, an escaped blank and a trailing tab to be trimmed.
  write_file_text(entries, "new york,A\nnew  york,B\n  Big\\ Apple\t,C\nboston,D\n");
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z]");
  t->ref_count++;  // the caller's own reference
  for (int32_t coded = 0; coded < 2; coded++) {
    // Path keys: blanks become "/", a repeat of the line before is dropped.
    fpat* path = slot_fn<class_fn>(497)(entries.c_str(), t, nullptr, coded, 0, 0);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->transducer_mode, 1u);
    EXPECT_EQ(path->tokenizer, t);
    // Both spellings become "new/york", and the first class string wins, so the answer is "A" and
    // not "B".
    EXPECT_EQ(lookup(path, "new/york"), "A");
    EXPECT_EQ(lookup(path, "Big/Apple"), "C");
    EXPECT_EQ(lookup(path, "boston"), "D");
    // The blank form is no key in a path build, and lookup does no conversion itself.
    EXPECT_EQ(lookup(path, "new york"), "");
    fpat* lower = slot_fn<class_fn>(498)(entries.c_str(), t, nullptr, coded, 0, 0);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->lowercase, 1u);
    EXPECT_EQ(lookup(lower, "big/apple"), "C");
    // Sorted keys keep their blanks; the class strings come from the entry file as written.
    fpat* sorted = slot_fn<class_fn>(497)(entries.c_str(), t, nullptr, coded, 1, 0);
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(lookup(sorted, "new york"), "A");
    // The double blank survives sorting as a separate key with its own class string.
    EXPECT_EQ(lookup(sorted, "new  york"), "B");
    EXPECT_EQ(lookup(sorted, "boston"), "D");
    EXPECT_EQ(lookup(sorted, "new/york"), "");
    free_fpat(path, 0);
    free_fpat(lower, 0);
    free_fpat(sorted, 0);
  }
  t->free(t, 0);
  EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"entries"}));
  EXPECT_TRUE(errors.empty());
}

TEST(FpatClass, RefusedInputAndUserFilesUntouched) {
  quiet q;
  scratch_dir dir;
  std::string entries = dir.path + "/entries";
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[a-z]");
  t->ref_count++;  // the caller's own reference
  {
    capture_errors errors;
    // The bad line is second, so the refusal comes after one entry has already been written to the
    // work files.
    write_file_text(entries, "new york,A\nno comma here\nboston,B\n");
    EXPECT_EQ(slot_fn<class_fn>(497)(entries.c_str(), t, nullptr, 0, 0, 0), nullptr);
    // Each block has its own capture_errors, so the count covers this refusal alone: one report
    // and no follow-up from later stages.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "data format wrong [no comma here]"}));
    // The sorted build takes such a line as a key without class string.
    fpat* sorted = slot_fn<class_fn>(497)(entries.c_str(), t, nullptr, 0, 1, 0);
    ASSERT_NE(sorted, nullptr);
    EXPECT_EQ(lookup(sorted, "boston"), "B");
    free_fpat(sorted, 0);
  }
  {
    capture_errors errors;
    std::string missing = dir.path + "/missing";
    // The three calls reach the three places that open an entry file: the class-string build, the
    // sorted build and the path build.
    EXPECT_EQ(slot_fn<strings_fn>(500)(missing.c_str(), 0, 0), nullptr);
    EXPECT_EQ(slot_fn<class_fn>(498)(missing.c_str(), t, nullptr, 0, 1, 0), nullptr);
    EXPECT_EQ(slot_fn<class_fn>(498)(missing.c_str(), t, nullptr, 0, 0, 0), nullptr);
    ASSERT_EQ(errors.size(), 3u);
    for (size_t i = 0; i < errors.size(); i++)
      EXPECT_EQ(errors[i], (std::pair<uint32_t, std::string>{0, "Unable to open " + missing + "."}));
  }
  {
    capture_errors errors;
    write_file_text(entries, "new york,A\nboston,B\n");
    // Files a user might own under the plain suffixes: .cls1 belongs to class-string builds,
    // .tmp2.txt to both class builds, .tmp3.txt and .tmp2.fs to the path build, and .tmp2.txt.sort
    // to the sorted one.
    const char* planted[] = {".cls1", ".tmp2.txt", ".tmp3.txt", ".tmp2.fs", ".tmp2.txt.sort", ".fp1"};
    for (const char* p : planted) write_file_text(entries + p, "keep");
    // All builds run before anything is checked, so one listing covers them together, with both
    // case modes and both sorting modes included.
    fpat* built[] = {slot_fn<strings_fn>(500)(entries.c_str(), 0, 0),
                     slot_fn<strings_fn>(501)(entries.c_str(), 1, 1),
                     slot_fn<split_fn>(502)(entries.c_str(), 0, 0, 2, 0),
                     slot_fn<class_fn>(497)(entries.c_str(), t, nullptr, 0, 0, 0),
                     slot_fn<class_fn>(498)(entries.c_str(), t, nullptr, 1, 1, 1)};
    for (fpat* d : built) {
      EXPECT_NE(d, nullptr);
      free_fpat(d, 0);
    }
    std::vector<std::string> want = {"entries"};
    for (const char* p : planted) want.push_back(std::string("entries") + p);
    std::sort(want.begin(), want.end());
    // An exact listing catches a leftover work file as well as a deleted user file; the contents
    // are compared next to catch overwriting.
    EXPECT_EQ(listing(dir.path), want);
    for (const char* p : planted) EXPECT_EQ(file_text(entries + p), "keep") << p;
    EXPECT_TRUE(errors.empty());
  }
  t->free(t, 0);
}

}  // namespace
