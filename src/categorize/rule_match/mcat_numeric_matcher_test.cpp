/*
 * Tests the numeric conditions through parsing, matching, storing, building and release. Matching
 * cases sit in one table that is run with a scratch pool, without one, and again under a
 * decimal-comma locale, so the same results are demanded each time. The match helper turns the
 * parallel output arrays into a vector of occurrences that can be compared as a whole. Matchers
 * come from small action-set files written to a scratch directory, and the build test starts from
 * an unsorted class file.
 */
#include <gtest/gtest.h>
#include <locale.h>
#include <string.h>

#include <string>
#include <vector>

#include "containers/pool/scratch_pool.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/stream/stream.h"
#include "categorize/rule_match/mcat_matcher.h"
#include "scratch_dir.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

struct occurrence {
  int32_t token_first, token_last, byte_first, byte_last;
  std::string set;
  bool operator==(const occurrence&) const = default;
};

// Lets a failed comparison print readable spans and set numbers in place of raw bytes.
std::ostream& operator<<(std::ostream& o, const occurrence& c) {
  return o << "{(" << c.token_first << "," << c.token_last << ") (" << c.byte_first << "," << c.byte_last << ") "
           << c.set << "}";
}

// The occurrences of text, the outputs holding leftovers of an earlier call.
std::vector<occurrence> match(mcat_numeric_matcher* m, const char* text, scratch_pool* pool) {
  int_array* tokens = new_int_array(4);
  int_array* bytes = new_int_array(4);
  d_string_holder infos;
  // Three stale characters, so the length check at the end can tell an untouched string, length 3,
  // from one that was restarted.
  set_d_string(infos.s, "999");
  uint32_t n = match_mcat_numeric_matcher(tokens, bytes, infos.s, text, m, pool);
  std::vector<occurrence> out;
  const char* info = infos.s->buf;
  for (uint32_t i = 0; i < n; i++) {
    out.push_back({get_int_array(tokens, 2 * i), get_int_array(tokens, 2 * i + 1), get_int_array(bytes, 2 * i),
                   get_int_array(bytes, 2 * i + 1), info});
    // The set numbers lie one after another, each closed by a zero byte, so stepping over the
    // length plus one reaches the next.
    info += strlen(info) + 1;
  }
  // Written from its start when something holds, else left alone.
  EXPECT_EQ(infos.s->len, n ? (uint64_t)(info - infos.s->buf) : 3u);
  free_array(tokens);
  free_array(bytes);
  return out;
}

// Conditions from the lines of an action-set file.
mcat_numeric_matcher* from_lines(const scratch_dir& dir, const std::string& lines) {
  // The same file name is written again for each call; the matcher has read its lines by the time
  // it is returned, so earlier ones are not disturbed.
  return read_conditions_mcat_numeric_matcher(dir.write("cl10.m2", lines).c_str());
}

struct match_case {
  const char* conditions;
  const char* text;
  std::vector<occurrence> expected;
};

// Spans are inclusive byte offsets. "-3.5e1" is -35 and fills bytes 0 to 5; it is below -30 and
// above -36, so sets 4 and 5 both come out. In "\t3.25 kg" the tab is skipped and the number lies
// in bytes 1 to 4. For " 7" the conditions above 1 and above 5 hold, the one below 1 does not,
// leaving sets 1 and 3.
const match_case MATCH_CASES[] = {
    {"QBNUMGT40,3\n", "  42 apples", {{0, 0, 2, 3, "3"}}},
    {"QBNUMLT40,3\n", "  42 apples", {}},
    {"QBNUMGT40,3\n", "40", {}},                // strict
    {"QBNUMLT40,3\n", "40", {}},
    {"QBNUMGT40,3\n", "price 42", {}},          // the number must begin the text
    {"QBNUMGT40,3\n", "", {}},
    {"qbnumlt-30,4\nQBNUMGT-36,5\n", "-3.5e1", {{0, 0, 0, 5, "4"}, {0, 0, 0, 5, "5"}}},
    {"QBNUMGT2.5,8\n", "\t3.25 kg", {{0, 0, 1, 4, "8"}}},
    // Several conditions hold: stored order, same spans; one that fails is skipped.
    {"QBNUMGT1,1\nQBNUMLT1,2\nqbnumgt5,3\n", " 7", {{0, 0, 1, 1, "1"}, {0, 0, 1, 1, "3"}}},
};

void expect_cases(scratch_pool* pool) {
  scratch_dir dir;
  for (const match_case& c : MATCH_CASES) {
    // The trace names conditions and text, since all cases fail at the same line.
    SCOPED_TRACE(std::string(c.conditions) + "|" + c.text);
    mcat_numeric_matcher* m = from_lines(dir, c.conditions);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(match(m, c.text, pool), c.expected);
    free_mcat_numeric_matcher(m, 0);
  }
}

}  // namespace

// Five lines go in and two conditions come out, in the order of their lines. Set 0 is kept like
// any other number, so a zero there does not mean that a set is missing.
TEST(McatNumericMatcher, ActionSetLinesGiveConditionsInLineOrder) {
  scratch_dir dir;
  mcat_numeric_matcher* m = from_lines(dir,
                                       "qbnumlt7,12\n"
                                       "QBNUMGT7\n"           // no comma: skipped
                                       "fieldexist,4\n"       // not a numeric line
                                       "QBNUMGT-2.5,0\n"
                                       "QbNumGT3,9\n");       // mixed case is not a keyword
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->nb_conditions, 2u);
  EXPECT_EQ(m->kinds[0], (uint32_t)MCAT_NUMERIC_LESS);
  EXPECT_EQ(m->thresholds[0], 7.0f);
  EXPECT_EQ(m->action_sets[0], 12u);
  EXPECT_EQ(m->kinds[1], (uint32_t)MCAT_NUMERIC_GREATER);
  EXPECT_EQ(m->thresholds[1], -2.5f);
  EXPECT_EQ(m->action_sets[1], 0u);
  EXPECT_EQ(m->count, 0u);
  free_mcat_numeric_matcher(m, 0);
  // A file that cannot be opened gives a matcher without conditions.
  m = read_conditions_mcat_numeric_matcher(dir.file("missing").c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nb_conditions, 0u);
  EXPECT_EQ(match(m, "5", nullptr), std::vector<occurrence>{});
  free_mcat_numeric_matcher(m, 0);
}

TEST(McatNumericMatcher, MatchCases) {
  capture_errors errors;
  // The matcher takes its scratch string from the pool or makes its own when the pool is null, so
  // both ways are run over the same table.
  scratch_pool* pool = new_scratch_pool();
  expect_cases(pool);
  expect_cases(nullptr);
  release_scratch_pool(pool, 0);
  EXPECT_TRUE(errors.empty());
}

// With a decimal comma in force, a reader that followed the locale would stop at the point and
// turn "2.5" into 2. Both parsing and matching are run that way.
TEST(McatNumericMatcher, DecimalCommaLocaleChangesNothing) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  locale_t comma = (locale_t)0;
  for (const char* n : names)
    if ((comma = newlocale(LC_ALL_MASK, n, (locale_t)0)) != (locale_t)0) break;
  if (comma == (locale_t)0) GTEST_SKIP() << "no locale with a decimal comma installed";
  // Sets the locale of this thread. The process locale's name is then copied into a string,
  // because the text setlocale returns may be overwritten by the next call.
  locale_t before = uselocale(comma);
  // setlocale too: the process locale is what strtod would follow.
  std::string old_global = setlocale(LC_ALL, nullptr);
  bool global = setlocale(LC_ALL, "de_DE.UTF-8") || setlocale(LC_ALL, "de_DE.utf8");
  // Asked while the locale is in force, but acted on only at the end, after everything has been
  // put back.
  bool is_comma = strcmp(localeconv()->decimal_point, ",") == 0;
  scratch_pool* pool = new_scratch_pool();
  expect_cases(pool);
  scratch_dir dir;
  mcat_numeric_matcher* m = from_lines(dir, "QBNUMGT2.5,1\n");
  float threshold = m->thresholds[0];
  free_mcat_numeric_matcher(m, 0);
  release_scratch_pool(pool, 0);
  // The thread must leave the locale before it is freed. The threshold was saved earlier, so a
  // failing check or a skip below cannot leave later tests in a foreign locale.
  if (global) setlocale(LC_ALL, old_global.c_str());
  uselocale(before);
  freelocale(comma);
  if (!is_comma) GTEST_SKIP() << "installed locales all use a decimal point";
  EXPECT_EQ(threshold, 2.5f);
}

TEST(McatNumericMatcher, StoredFormRoundTripsAndRefusesMalformedInput) {
  capture_errors errors;
  scratch_dir dir;
  mcat_numeric_matcher* m = from_lines(dir, "QBNUMGT40,5\nqbnumlt7.5,6\n");
  std::vector<uint8_t> bytes;
  {
    FILE* f = tmpfile();
    write_mcat_numeric_matcher(f, m);
    fflush(f);
    bytes = stream_contents(f);
    fclose(f);
  }
  // Nine words: tag, version, count, two kinds, two thresholds and two action sets. Kind 1 is
  // greater and 2 is less; 0x42200000 is 40 and 0x40F00000 is 7.5 as float bits.
  ASSERT_EQ(bytes.size(), 4u * 9);
  EXPECT_EQ(le_words({456507, 1, 2, 1, 2, 0x42200000, 0x40F00000, 5, 6}), bytes);
  mcat_numeric_matcher* back = read_from_bytes(bytes, read_mcat_numeric_matcher);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->nb_conditions, 2u);
  EXPECT_EQ(back->thresholds[1], 7.5f);
  EXPECT_EQ(back->action_sets[0], 5u);
  EXPECT_EQ(back->count, 0u);
  free_mcat_numeric_matcher(back, 0);
  free_mcat_numeric_matcher(m, 0);

  struct bad {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // null: none
  };
  // An empty stream reads as type 0 and is reported as such. The huge count and both cuts fail the
  // size test: after the count, two conditions need 24 bytes, while the cuts at 24 and 35 bytes
  // leave 12 and 23.
  const bad cases[] = {
      {"wrong type", le_words({456508, 1, 0}), "Incorrect file type (456508)"},
      {"wrong version", le_words({456507, 2, 0}), "Unknown MCAT_NUMERIC_MATCHER version (2)"},
      {"empty stream", {}, "Incorrect file type (0)"},
      {"no count", le_words({456507, 1}), nullptr},
      {"huge count", le_words({456507, 1, 0xFFFFFFFF, 1, 2, 3}), nullptr},
      {"cut in the thresholds", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24), nullptr},
      {"cut in the last array", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), nullptr},
  };
  for (const bad& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    EXPECT_EQ(read_from_bytes(c.bytes, read_mcat_numeric_matcher), nullptr);
    if (c.message) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], std::make_pair(0u, std::string(c.message)));
    } else {
      // A truncated stream is refused silently by this reader; only a wrong type or version is
      // reported.
      EXPECT_TRUE(errors.empty());
    }
  }
}

// The first call has another owner and changes nothing, the second takes the count from 2 to 1,
// and the third frees the matcher.
TEST(McatNumericMatcher, ReleaseFollowsOwnerAndCount) {
  scratch_dir dir;
  mcat_numeric_matcher* m = from_lines(dir, "QBNUMGT1,1\n");
  m->owner = 2;
  m->count = 2;
  free_mcat_numeric_matcher(m, 1);
  EXPECT_EQ(m->count, 2u);
  free_mcat_numeric_matcher(m, 2);
  EXPECT_EQ(m->count, 1u);
  free_mcat_numeric_matcher(m, 2);  // the leak check sees whether it went
  free_mcat_numeric_matcher(nullptr, 0);
}

TEST(McatNumericMatcher, BuildSortsFormsActionSetsAndKeepsItsFiles) {
  capture_errors errors;
  scratch_dir dir;
  // Two terms with one threshold share an action set; the class file's order does not matter.
  std::string cl10 = dir.write("terms.cl10.tmp", "qbnumlt7,12\nQBNUMGT40,3\nqbnumlt7,9\n");
  // Starting from 7 sets and 40 items imitates earlier sets already in the arrays, so the new sets
  // must be numbered 7 and 8 and their items must begin at index 40.
  uint32_t nb_sets = 7, nb_items = 40;
  int_array* starts = new_int_array(16);
  int_array* items = new_int_array(64);
  mcat_numeric_matcher* m =
      build_mcat_numeric_matcher(cl10.c_str(), nullptr, nullptr, &nb_sets, starts, &nb_items, items, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 0u);
  // Sorted: "QBNUMGT40,3" before "qbnumlt7,12" and "qbnumlt7,9".
  ASSERT_EQ(m->nb_conditions, 2u);
  EXPECT_EQ(m->kinds[0], (uint32_t)MCAT_NUMERIC_GREATER);
  EXPECT_EQ(m->thresholds[0], 40.0f);
  EXPECT_EQ(m->action_sets[0], 7u);
  EXPECT_EQ(m->kinds[1], (uint32_t)MCAT_NUMERIC_LESS);
  EXPECT_EQ(m->action_sets[1], 8u);
  EXPECT_EQ(nb_sets, 9u);
  // Set 7 takes two places, its one term and an end mark; set 8 takes three, its terms 12 and 9
  // and the mark. It therefore starts at 42 and its mark, 100000001, stands at 44.
  EXPECT_EQ(nb_items, 40u + 2 + 3);
  EXPECT_EQ(get_int_array(starts, 8), 42);
  EXPECT_EQ(get_int_array(items, 42), 12);
  EXPECT_EQ(get_int_array(items, 43), 9);
  EXPECT_EQ(get_int_array(items, 44), 100000001);
  // The order is by characters: capitals come before small letters, and "7,12" before "7,9"
  // because 1 sorts before 9. In the second file the term numbers have given way to set numbers,
  // one line per condition.
  EXPECT_EQ(file_text(cl10 + ".m1.tmp"), "QBNUMGT40,3\nqbnumlt7,12\nqbnumlt7,9\n");
  EXPECT_EQ(file_text(cl10 + ".m2.tmp"), "QBNUMGT40,7\nqbnumlt7,8\n");
  // 5 is not above 40 but is below 7, so set 8 alone is found, at byte 0.
  EXPECT_EQ(match(m, "5", nullptr), (std::vector<occurrence>{{0, 0, 0, 0, "8"}}));
  free_mcat_numeric_matcher(m, 0);
  EXPECT_TRUE(errors.empty());
  // A class file that cannot be sorted gives no conditions and leaves the counts.
  m = build_mcat_numeric_matcher(dir.file("missing").c_str(), nullptr, nullptr, &nb_sets, starts, &nb_items, items,
                                 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nb_conditions, 0u);
  // The count still stands at 9 from the first build, so a failed sort adds no sets.
  EXPECT_EQ(nb_sets, 9u);
  free_mcat_numeric_matcher(m, 0);
  free_array(starts);
  free_array(items);
}
