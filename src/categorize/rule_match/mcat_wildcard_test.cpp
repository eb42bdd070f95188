// "?" dictionaries: the merged action sets of keys that the placeholder makes
// indistinguishable, the bytes a "?" stands for, a comparison with PCRE2 over
// generated terms and text, the one-file class build in both forms, and
// sorted files that are missing or empty.
#include <gtest/gtest.h>
// Builds dictionaries from small files written to a scratch directory, scans text with them and
// compares the spans and values found. A found value minus 1 is an action-set number, which the
// accumulators turn back into rule term ids, so a test can check both the numbering and the ids
// behind it. The generated test uses PCRE2 as an independent judge of which key occurs where. The
// define has to stand before pcre2.h, which takes its code unit width from it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "patterns/fpat/fpat.h"
#include "tokenizers/loader/tokenizer_o_2.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "categorize/rule_match/mcat_wildcard.h"
#include "unicode/u_tokenizer_o/tokenizer_o.h"
#include "scratch_dir.h"
#include "test_support.h"

namespace {

// Signed, unlike the builder's marker of the same value, because the arrays are read back as
// int32_t.
constexpr int32_t END = 100000001;

// The four accumulators of a test, freed at scope end.
struct accumulators {
  uint32_t set_count;
  uint32_t item_count;
  int_array* starts = new_int_array(16);
  int_array* items = new_int_array(16);
  // Nonzero starting counts act as sets formed earlier, so a result that ignored the base would
  // show: from 7 on, the first new set is 7, not 0.
  accumulators(uint32_t sets = 0, uint32_t item = 0) : set_count(sets), item_count(item) {}
  ~accumulators() {
    free_array(starts);
    free_array(items);
  }
  // The ids of action set n.
  std::vector<int32_t> set(uint32_t n) const {
    std::vector<int32_t> out;
    // starts gives the position in items of the set's first id; the ids run from there to the end
    // marker.
    for (uint32_t i = (uint32_t)get_int_array(starts, n); get_int_array(items, i) != END; i++)
      out.push_back(get_int_array(items, i));
    return out;
  }
};

// One occurrence: end is the offset of its last byte, not one past it, and value is the action-set
// number plus 1.
struct match {
  int32_t start, end, value;
  bool operator<(const match& o) const {
    return std::tie(start, end, value) < std::tie(o.start, o.end, o.value);
  }
  bool operator==(const match& o) const { return start == o.start && end == o.end && value == o.value; }
};

// The positions come as start and end pairs, two elements for each value. Sorting makes the
// comparisons independent of the order in which matches are reported.
std::vector<match> matches(fpat* d, const std::string& text) {
  int_array* pos = new_int_array(16);
  int_array* val = new_int_array(16);
  uint32_t n = match_fpat(pos, nullptr, val, text.c_str(), d, 0);
  std::vector<match> out;
  for (uint32_t i = 0; i < n; i++)
    out.push_back({get_int_array(pos, 2 * i), get_int_array(pos, 2 * i + 1), get_int_array(val, i)});
  free_array(pos);
  free_array(val);
  std::sort(out.begin(), out.end());
  return out;
}

fpat* build_from_lines(scratch_dir& dir, std::vector<std::string> lines, accumulators& acc) {
  // Lines with the same key become neighbours, as in the sorted file the builder expects.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (auto& l : lines) text += l + "\n";
  std::string path = dir.path + "/sorted";
  EXPECT_TRUE(write_file_text(path, text));
  return build_wildcard_fpat_mcat_matcher(&acc.set_count, acc.starts, &acc.item_count, acc.items, 0, path.c_str());
}

TEST(McatWildcard, KeysMergedByThePlaceholderGetTheirOwnSet) {
  capture_errors errors;
  scratch_dir dir;
  accumulators acc(7, 40);
  // Byte 0x1F sorts before "a", so the key with id 15 is read first and gets set 7, and the one
  // with id 16 gets set 8. "/bat/" fits both keys, which creates the merged set 9.
  fpat* d = build_from_lines(dir, {"/b\x1ft/,15", "/ba\x1f/,16"}, acc);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(acc.set_count, 10u);
  // Each set is stored with its end marker: {15} and {16} take 2 items each, {15, 16} takes 3.
  EXPECT_EQ(acc.item_count, 40u + 2 + 2 + 3);
  EXPECT_EQ(acc.set(7), (std::vector<int32_t>{15}));
  EXPECT_EQ(acc.set(8), (std::vector<int32_t>{16}));
  EXPECT_EQ(acc.set(9), (std::vector<int32_t>{15, 16}));
  // Values are the set number plus 1: the reversed path of /bat/ ends at F + 3.
  EXPECT_EQ(matches(d, "/bat/"), (std::vector<match>{{0, 4, 10}}));
  EXPECT_EQ(matches(d, "/bet/"), (std::vector<match>{{0, 4, 8}}));
  // In "/baz/x/bit/" the last key-sized piece begins at offset 6 and its closing "/" is at 10.
  // "/baz/" fits only the second key (set 8, value 9), "/bit/" only the first (set 7, value 8).
  EXPECT_EQ(matches(d, "/baz/x/bit/"), (std::vector<match>{{0, 4, 9}, {6, 10, 8}}));
  free_fpat(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(McatWildcard, PlaceholderStandsForLettersDigitsAndLeadBytesOnly) {
  capture_errors errors;
  uint8_t table[256];
  EXPECT_EQ(wildcard_bytes_mcat_matcher(table), MCAT_WILDCARD_BYTES);
  scratch_dir dir;
  accumulators acc;
  fpat* d = build_from_lines(dir, {"/b\x1ft/,1"}, acc);
  ASSERT_NE(d, nullptr);
  // The rows sit on the edges of the class: 0xFC is in and 0xFD out, 0xBF is just below 0xC0.
  // "/bt/" and "/baat/" show that a placeholder takes exactly one byte, and the last row that the
  // raw byte 0x1F in a text does not match itself.
  struct row {
    std::string text;
    bool found;
  } rows[] = {
      {"/bat/", true},      {"/bZt/", true},      {"/b7t/", true},       {"/b\xC3t/", true},
      {"/b\xFCt/", true},   {"/b/t/", false},     {"/b t/", false},      {"/b\x80t/", false},
      {"/b\xBFt/", false},  {"/b\xFDt/", false},  {"/b-t/", false},      {"/bt/", false},
      {"/baat/", false},    {std::string("/b\x1ft/"), false},
  };
  for (const row& r : rows) EXPECT_EQ(!matches(d, r.text).empty(), r.found) << r.text;
  free_fpat(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(McatWildcard, MissingSortedFileGivesNothingAndKeepsTheCounts) {
  capture_errors errors;
  accumulators acc(3, 9);
  EXPECT_EQ(build_wildcard_fpat_mcat_matcher(&acc.set_count, acc.starts, &acc.item_count, acc.items, 0,
                                             "/nonexistent/sorted"),
            nullptr);
  EXPECT_EQ(acc.set_count, 3u);
  EXPECT_EQ(acc.item_count, 9u);
  ASSERT_EQ(errors.size(), 1u);
  // The captured message lacks the newline with which the builder's format ends.
  EXPECT_EQ(errors[0], (std::pair<uint32_t, std::string>{0, "/nonexistent/sorted: cannot open file"}));

  // A file without entries: a dictionary that finds nothing, no set.
  scratch_dir dir;
  // The first line has an empty key and the second no comma, so neither adds a path or an id list.
  fpat* d = build_from_lines(dir, {",3", "no comma"}, acc);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(matches(d, "/anything/").empty());
  EXPECT_EQ(acc.set_count, 3u);
  free_fpat(d, 0);
}

// The pattern of a key for PCRE2: every byte as \xHH, the placeholder as the byte class.
std::string pcre_pattern(const std::string& key) {
  // Writing every byte as a hex escape keeps PCRE2 from reading any key byte as an operator.
  std::string p;
  char buf[8];
  for (unsigned char c : key) {
    if (c == 0x1f) {
      p += "[0-9A-Za-z\\xC0-\\xFC]";
    } else {
      snprintf(buf, sizeof buf, "\\x%02X", c);
      p += buf;
    }
  }
  return p;
}

TEST(McatWildcard, GeneratedTermsMatchAsPcre2Does) {
  capture_errors errors;
  // The fixed seed gives the same terms and text on every run.
  std::mt19937 rng(5701);
  // The small alphabet makes keys overlap often once placeholders are in, which is what forces
  // merged sets.
  const std::string letters = "abcdefAB7\xC3";
  auto pick = [&](const std::string& from) { return from[rng() % from.size()]; };
  // 300 terms of one to three tokens, some open at an end, each with one or two "?".
  std::vector<std::string> keys;
  std::vector<std::string> lines;
  for (int id = 0; id < 300; id++) {
    std::string key;
    bool open_start = rng() % 6 == 0, open_end = rng() % 6 == 0;
    if (!open_start) key += "/";
    int tokens = 1 + rng() % 3;
    for (int t = 0; t < tokens; t++) {
      if (t) key += "/";
      int len = 2 + rng() % 3;
      for (int i = 0; i < len; i++) key += pick(letters);
    }
    if (!open_end) key += "/";
    // The placeholder replaces one or two token bytes.
    int marks = 1 + rng() % 2;
    for (int m = 0; m < marks; m++) {
      for (int tries = 0; tries < 10; tries++) {
        size_t at = rng() % key.size();
        // Separators are never replaced. A second mark may fall on the first one, so a term can
        // end up with a single placeholder.
        if (key[at] != '/') {
          key[at] = 0x1f;
          break;
        }
      }
    }
    keys.push_back(key);
    lines.push_back(key + "," + std::to_string(id));
  }
  // About 1 MB of joined token strings, with separators a "?" must not cross.
  const std::string text_bytes = "abcdefghABZ79\xC3\xA9\x80 -";
  std::string text = "/";
  while (text.size() < 1000000) {
    int len = 1 + rng() % 5;
    for (int i = 0; i < len; i++) text += pick(text_bytes);
    text += "/";
  }
  scratch_dir dir;
  accumulators acc(1000, 0);
  fpat* d = build_from_lines(dir, lines, acc);
  ASSERT_NE(d, nullptr);

  // Expected: for each span, the ids of every key that PCRE2 finds there.
  std::map<std::pair<int32_t, int32_t>, std::set<int32_t>> want;
  pcre2_match_data* md = pcre2_match_data_create(1, nullptr);
  for (size_t id = 0; id < keys.size(); id++) {
    std::string p = pcre_pattern(keys[id]);
    int err;
    PCRE2_SIZE off;
    // With options 0 the pattern works on single bytes, not UTF-8 characters, as the dictionary
    // does.
    pcre2_code* re = pcre2_compile((PCRE2_SPTR)p.c_str(), p.size(), 0, &err, &off, nullptr);
    ASSERT_NE(re, nullptr) << p;
    pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
    PCRE2_SIZE at = 0;
    // Each key has a fixed length, so a start offset has at most one match. Going on one byte
    // after the last start also finds overlapping ones: "/ab/ac/" holds two tokens that share the
    // "/" at offset 3.
    while (pcre2_match(re, (PCRE2_SPTR)text.data(), text.size(), at, 0, md, nullptr) > 0) {
      PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      // PCRE2's end offset is one past the match, while the dictionary reports the last byte,
      // hence the minus 1.
      want[{(int32_t)ov[0], (int32_t)ov[1] - 1}].insert((int32_t)id);
      at = ov[0] + 1;
    }
    pcre2_code_free(re);
  }
  pcre2_match_data_free(md);

  std::map<std::pair<int32_t, int32_t>, std::set<int32_t>> got;
  for (const match& m : matches(d, text)) {
    auto& ids = got[{m.start, m.end}];
    // Keys that meet on one span must come back as one merged set, so a second value for the same
    // span is an error.
    EXPECT_TRUE(ids.empty()) << "two values for one span at " << m.start;
    for (int32_t id : acc.set((uint32_t)m.value - 1)) ids.insert(id);
  }
  // Keeps the comparison from passing on two nearly empty maps.
  EXPECT_GT(want.size(), 1000u);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  free_fpat(d, 0);
  EXPECT_TRUE(errors.empty());
}

TEST(McatWildcard, ClassBuildInBothForms) {
  capture_errors errors;
  scratch_dir dir;
  tokenizer_o* t = new_charset_from_str_tokenizer_o("[A-Za-z0-9]");
  ASSERT_NE(t, nullptr);
  // Without it, freeing the dictionary would drop the last reference and the counts below could
  // not be read.
  t->ref_count++;  // the test's own reference
  std::string terms = dir.path + "/terms";
  ASSERT_TRUE(write_file_text(terms, "ba?,16\nb?t,15\n"));
  accumulators acc(7, 40);
  fpat* d = build_class_fpat_mcat_matcher(terms.c_str(), t, nullptr, &acc.set_count, acc.starts, &acc.item_count,
                                          acc.items, 0, 1, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->tokenizer, t);
  // One reference is the test's and one the dictionary's; free_fpat gives back the latter.
  EXPECT_EQ(t->ref_count, 2u);
  // The terms were written in the opposite order, so this checks the sorting as well as the "?"
  // turned into 0x1F.
  EXPECT_EQ(file_text(terms + ".m2.tmp"), "/b\x1ft/,15\n/ba\x1f/,16\n");
  EXPECT_EQ(acc.set_count, 10u);
  EXPECT_EQ(matches(d, "/bat/"), (std::vector<match>{{0, 4, 10}}));
  free_fpat(d, 0);
  EXPECT_EQ(t->ref_count, 1u);

  // Numbered-entry form: the marker opens the end, values are set numbers + 1.
  ASSERT_TRUE(write_file_text(terms, "comput%%,14\nnew york,3\n"));
  // The counts go on from the first build: ten sets exist, so the two new ones are 10 and 11.
  d = build_class_fpat_mcat_matcher(terms.c_str(), t, nullptr, &acc.set_count, acc.starts, &acc.item_count,
                                    acc.items, 0, 0, "%%");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(file_text(terms + ".m3.tmp"), "/comput,10\n/new/york/,11\n");
  // "/comput" has no closing "/", so it matches inside "computers", from the "/" at offset 4 to
  // the "t" at 10. The keyed file holds set number 10 and the match reports 11.
  EXPECT_EQ(matches(d, "/the/computers/"), (std::vector<match>{{4, 10, 11}}));
  EXPECT_EQ(matches(d, "/new/york/"), (std::vector<match>{{0, 9, 12}}));
  free_fpat(d, 0);

  // A term file that cannot be read builds nothing and forms no set.
  uint32_t before = acc.set_count;
  // Starting from an empty list lets the check below count only the errors of this call.
  errors.clear();
  EXPECT_EQ(build_class_fpat_mcat_matcher((dir.path + "/missing").c_str(), t, nullptr, &acc.set_count, acc.starts,
                                          &acc.item_count, acc.items, 0, 1, nullptr),
            nullptr);
  EXPECT_EQ(acc.set_count, before);
  EXPECT_EQ(errors.size(), 1u);
  // A failed build has no dictionary to attach to, so it takes no reference on the tokenizer.
  EXPECT_EQ(t->ref_count, 1u);
  t->free(t, 0);
}

}  // namespace
