/*
 * Builds dictionaries from small entry files in a scratch directory and checks what they match,
 * which numbers they give and which files they leave behind. The helpers turn match results into
 * sorted triples, so builds of different kinds can be compared directly. One test covers the entry
 * format with both builders, one covers wildcards and lower case, and the last compares a split
 * build with an unsplit one on generated keys.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "entry_fixture.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/fsobject/fsobject.h"
#include "patterns/fpat/fpat.h"
#include "patterns/fpat/fpat_build.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

typedef std::tuple<uint32_t, uint32_t, uint32_t> triple;
using split_fn = fpat* (*)(const char*, int32_t, int32_t, int32_t, uint32_t, int32_t);
using select_fn = fpat* (*)(const char*, int32_t, int32_t, int32_t);

struct quiet {
  quiet() { set_quiet_builders(1); }
  ~quiet() { set_quiet_builders(1); }
};

// Every match of a dictionary or container (type 0), sorted.
std::vector<triple> matches(fpat* d, const std::string& text) {
  int_array* pos = new_int_array(20);
  int_array* val = new_int_array(10);
  uint32_t n = match_fpat(pos, nullptr, val, text.c_str(), d, 0);
  std::vector<triple> out;
  // Positions come in pairs, start at 2k and inclusive end at 2k + 1, with one value at k.
  for (uint32_t k = 0; k < n; k++)
    out.emplace_back(get_int_array(pos, 2 * k), get_int_array(pos, 2 * k + 1), get_int_array(val, k));
  free_array(pos);
  free_array(val);
  // Sorting makes the comparison independent of the order in which matches are reported.
  std::sort(out.begin(), out.end());
  return out;
}

// (start, end, number) of every match, numbers from the value table of the
// dictionary (each piece's own for a container).
std::vector<triple> numbered(fpat* d, const std::string& text) {
  std::vector<triple> out;
  std::vector<fpat*> parts;
  // Each piece has its own value table, so the pieces are matched one by one and their numbers
  // looked up in the piece that matched.
  if (d->nb_subdics)
    parts.assign(d->subdics, d->subdics + d->nb_subdics);
  else
    parts.push_back(d);
  int_array* pos = new_int_array(20);
  int_array* val = new_int_array(10);
  // The arrays are reused from piece to piece; only the first n results of the current call are
  // read.
  for (fpat* p : parts) {
    uint32_t n = match_by_type_fpat(pos, nullptr, val, text.c_str(), 100000000, p, 0, 0);
    for (uint32_t k = 0; k < n; k++)
      out.emplace_back(get_int_array(pos, 2 * k), get_int_array(pos, 2 * k + 1),
                       get_number_fpat((uint32_t)get_int_array(val, k), p));
  }
  free_array(pos);
  free_array(val);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  // Skipping names that start with a dot also drops "." and "..". A directory that cannot be
  // opened gives an empty list.
  while (dirent* e = d ? readdir(d) : nullptr)
    if (e->d_name[0] != '.') out.push_back(e->d_name);
  if (d) closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

// Walks the automaton from state 0, one byte at a time. A word is accepted when every transition
// exists and the last state has a nonzero type.
bool accepts(fsobject* f, const std::string& word, uint32_t* type) {
  uint32_t s = 0;
  fso_iter* it = f->getTransX(f);
  bool ok = true;
  // The unsigned type keeps bytes above 127 from turning negative as letters.
  for (unsigned char c : word) {
    fso_iter* t = f->firstTransLetX(f, it, s, c, 0);
    if (!(ok = t != nullptr)) break;
    s = f->arrStateX(f, t);
  }
  // The loop leaves by break and not by return, so the iterator is freed on both outcomes.
  f->freeTransX(f, it);
  *type = ok ? f->stateType(f, s) : 0;
  return ok && *type != 0;
}

TEST(FpatDicnum, EntryLinesKeysAndNumbers) {
  capture_errors errors;
  quiet q;
  scratch_dir dir;
  std::string path = dir.write("entries", "a,b,c\n,7\nabc\nxy,5\nzx,12\r\n");
  // A file of a work file's plain name is the user's: it stays as it was.
  std::string planted = dir.write("entries.fp1", "mine\n");
  // Both builders must find the same matches; they differ in where the number is kept.
  for (int wildcard_build = 0; wildcard_build < 2; wildcard_build++) {
    fpat* d = wildcard_build ? build_wildcard_dicnum_fpat(path.c_str(), 0, 0) : build_dicnum_fpat(path.c_str(), 0, 0);
    ASSERT_NE(d, nullptr);
    // 'a' is a key (its value 'b,c'); ',7' and 'abc' are not entries.
    std::vector<triple> m = matches(d, "abczxy");
    // The matches are "a" at 0, "zx" at 3 to 4 and "xy" at 4 to 5, so overlapping keys are both
    // reported.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(std::get<0>(m[0]), 0u);
    EXPECT_EQ(std::get<1>(m[0]), 0u);
    EXPECT_EQ(std::get<0>(m[1]), 3u);
    EXPECT_EQ(std::get<0>(m[2]), 4u);
    if (wildcard_build) {
      EXPECT_EQ(std::get<2>(m[1]), 13u);  // value + 1
      EXPECT_EQ(std::get<2>(m[2]), 6u);
    } else {
      std::vector<triple> n = numbered(d, "zxy");
      // The value table gives the plain numbers, and 12 shows that the "\r\n" ending does not
      // disturb the last value.
      EXPECT_EQ(n, (std::vector<triple>{{0, 1, 12}, {1, 2, 5}}));
      EXPECT_EQ(d->rev_fso->fso_type_code, (uint32_t)FSO_TR_D143);
    }
    free_fpat(d, 0);
  }
  EXPECT_EQ(file_text(planted), "mine\n");
  // Only the two files written by the test remain, so every work file has been removed.
  EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"entries", "entries.fp1"}));

  errors.clear();
  std::string missing = dir.file("none");
  EXPECT_EQ(build_dicnum_fpat(missing.c_str(), 0, 0), nullptr);
  EXPECT_EQ(build_wildcard_dicnum_fpat(missing.c_str(), 1, 0), nullptr);
  // One message for each failed build, in the order of the calls.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "Unable to open " + missing + "."}));
}

TEST(FpatDicnum, WildcardsAndLowerCase) {
  capture_errors errors;
  quiet q;
  scratch_dir dir;
  std::string path = dir.write("entries", "te?t,3\nAb,1\n");
  auto select = slot_fn<select_fn>(505);
  fpat* d = select(path.c_str(), 1, 1, 0);
  ASSERT_NE(d, nullptr);
  std::vector<triple> m = matches(d, "test te?t text teXt Ab");
  // "te?t" has the value 3, reported as 4. The text's own "te?t" at 5 to 8 is missing, because "?"
  // is not a letter of the class.
  EXPECT_EQ(m, (std::vector<triple>{{0, 3, 4}, {10, 13, 4}, {15, 18, 4}, {20, 21, 2}}));
  uint32_t type = 0;
  // The reverse automaton reads words backwards, so "tset" stands for "test" and ends in type 3 +
  // 1.
  EXPECT_TRUE(accepts(d->rev_fso, "tset", &type));
  EXPECT_EQ(type, 4u);
  EXPECT_TRUE(accepts(d->rev_fso, "txet", &type));
  EXPECT_FALSE(accepts(d->rev_fso, "t?et", &type));
  EXPECT_EQ(d->lowercase, 0u);
  free_fpat(d, 0);
  // Lower-cased keys: 'Ab' becomes 'ab'; the class holds lower-case letters only.
  d = slot_fn<select_fn>(506)(path.c_str(), 1, 1, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->lowercase, 1u);
  // Only the keys are lower-cased, not the text, so "Ab" at 3 and "tExt" at 6 do not match.
  EXPECT_EQ(matches(d, "ab Ab tExt text"), (std::vector<triple>{{0, 1, 2}, {11, 14, 4}}));
  free_fpat(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(FpatDicnum, SplitBuildEqualsTheWhole) {
  capture_errors errors;
  quiet q;
  scratch_dir dir;
  // The fixed seed gives the same keys and text on every run.
  std::mt19937 rng(507);
  std::set<std::string> keys;
  // The set keeps the keys distinct; they have 2 to 7 letters out of five, so short ones occur
  // often in the text.
  while (keys.size() < 300) {
    std::string k;
    for (uint32_t i = 0, n = 2 + rng() % 6; i < n; i++) k += (char)('a' + rng() % 5);
    keys.insert(k);
  }
  std::string entries;
  uint32_t v = 0;
  // Values repeat after 40 keys, so many keys share a number.
  for (const std::string& k : keys) entries += k + "," + std::to_string(v++ % 40) + "\n";
  std::string path = dir.write("entries", entries);
  std::string text;
  for (int i = 0; i < 400; i++) text += (char)('a' + rng() % 5);
  auto split = slot_fn<split_fn>(507);
  for (int numbered_build = 0; numbered_build < 2; numbered_build++) {
    fpat* whole = numbered_build ? build_dicnum_fpat(path.c_str(), 0, 0) : build_wildcard_dicnum_fpat(path.c_str(), 0, 0);
    // The last argument keeps the case, in line with lower 0 in the unsplit build.
    fpat* parts = split(path.c_str(), 0, numbered_build, 0, 3, 1);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(parts, nullptr);
    // The piece size is rounded down, so a tail may need a fourth piece.
    EXPECT_GE(parts->nb_subdics, 3u);
    EXPECT_LE(parts->nb_subdics, 4u);
    if (numbered_build) {
      EXPECT_EQ(numbered(parts, text), numbered(whole, text));
    }
    else
      EXPECT_EQ(matches(parts, text), matches(whole, text));
    free_fpat(parts, 0);
    free_fpat(whole, 0);
  }
  // Zero pieces is refused without a message, as the check on errors below confirms.
  EXPECT_EQ(split(path.c_str(), 0, 0, 0, 0, 1), nullptr);
  EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"entries"}));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
