/*
 * Runs a regex object through matching, replacing, splitting, wildcard translation, pooling,
 * limited scanning and pre-filtering, mostly as tables of pattern, subject and expected result.
 * The object carries state between calls: passing a pattern compiles it, and passing null reuses
 * the one compiled last, so the order of calls within a test matters. Results go to the caller's
 * string or list when one is given, and otherwise stay in the object (results, replaced,
 * group_text), where the tests read them. A pattern that fails to compile leaves its error in the
 * object, and later operations then give empty results.
 */
#include "base/regex/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "test_support.h"
#include "texts.h"

namespace {

using V = std::vector<std::string>;

TEST(Regex, MainOperationsThroughTheEntryTable) {
  // The signature in each cast is what the call below is compiled against, so it has to agree with
  // the function behind that slot number.
  auto new_re = slot_fn<regex* (*)(const char*)>(1186);
  auto free_re = slot_fn<void (*)(regex*)>(1154);
  auto replace = slot_fn<char* (*)(regex*, const char*, const char*, const char*, int32_t, uint32_t, d_string*)>(1170);
  auto replace_count =
      slot_fn<uint32_t (*)(regex*, const char*, const char*, const char*, int32_t, uint32_t, d_string*)>(1171);
  auto split = slot_fn<uint32_t (*)(regex*, const char*, const char*, int32_t, uint32_t, d_strings*)>(1173);
  auto match_all = slot_fn<uint32_t (*)(regex*, const char*, const char*, int32_t, d_strings*)>(1174);
  auto count_list = slot_fn<uint32_t (*)(regex*)>(1157);
  auto get_list = slot_fn<char* (*)(regex*, uint32_t, d_string*)>(1166);
  auto has_error = slot_fn<int32_t (*)(regex*)>(1158);
  auto get_error = slot_fn<char* (*)(regex*)>(1155);
  auto wildcard = slot_fn<void (*)(regex*, const char*, int32_t)>(1161);
  auto set_pattern = slot_fn<uint32_t (*)(regex*, const char*, const char*, int32_t)>(1172);

  regex* re = new_re("(b+)");
  ASSERT_NE(re, nullptr);
  // The null pattern keeps "(b+)" from creation, and a limit of 0 means no limit: "bb" and "b" are
  // both wrapped. The next line's limit of 1 stops after "bb".
  EXPECT_STREQ(replace(re, nullptr, "[\\1]", "abbcb", 0, 0, nullptr), "a[bb]c[b]");
  EXPECT_STREQ(replace(re, nullptr, "[\\1]", "abbcb", 0, 1, nullptr), "a[bb]cb");
  EXPECT_EQ(replace_count(re, nullptr, "[\\1]", "abbcb", 0, 0, nullptr), 2u);
  EXPECT_EQ(replace_count(re, nullptr, "[\\1]", "abbcb", 0, 1, nullptr), 1u);

  // Passing "," recompiles the object. Three commas give four pieces, the third one empty, and
  // with no output list they are read from re->results.
  EXPECT_EQ(split(re, ",", "a,b,,c", 0, 0, nullptr), 4u);
  EXPECT_EQ(texts_of(re->results), (V{"a", "b", "", "c"}));
  // The limit counts cuts, not pieces: one cut leaves "a" and the uncut rest "b,,c", so the result
  // is 2.
  EXPECT_EQ(split(re, nullptr, "a,b,,c", 0, 1, nullptr), 2u);
  EXPECT_EQ(count_list(re), 2u);
  d_string* out = new_d_string(10);
  EXPECT_STREQ(get_list(re, 1, out), "b,,c");

  // With groups in the pattern the list holds the groups and not the whole match: two matches of
  // two groups make 4 entries.
  EXPECT_EQ(match_all(re, "(\\d)(\\w)", "1a2b", 0, nullptr), 4u);
  EXPECT_EQ(texts_of(re->results), (V{"1", "a", "2", "b"}));

  // "x*" matches empty before a, b and c and once more at the end, giving four dashes.
  EXPECT_STREQ(replace(re, "x*", "-", "abc", 0, 0, nullptr), "-a-b-c-");

  wildcard(re, "a*.txt", 0);
  EXPECT_EQ(has_error(re), 0);
  // The result is 1 for a match without groups and 0 for none. The dot of the wildcard is literal,
  // so "abcXtxt" fails, and with fold 0 so does "A.TXT".
  EXPECT_EQ(set_pattern(re, nullptr, "abc.txt", 0), 1u);
  EXPECT_EQ(set_pattern(re, nullptr, "abcXtxt", 0), 0u);
  EXPECT_EQ(set_pattern(re, nullptr, "A.TXT", 0), 0u);
  wildcard(re, "a*.txt", 1);
  EXPECT_EQ(set_pattern(re, nullptr, "A.TXT", 0), 1u);

  EXPECT_EQ(match_all(re, "(ab", "ab", 0, nullptr), 0u);
  EXPECT_EQ(has_error(re), 1);
  // Offset 3 is the end of the three-byte pattern, where the parenthesis was still open.
  EXPECT_STREQ(get_error(re), "Error \"missing closing parenthesis\" at offset 3 in pattern \"(ab\".");
  free_d_string(out);
  free_re(re);
}

// The translated pattern compiles to the same code as the pattern written by hand.
TEST(Regex, WildcardTranslatesToTheLiteralPattern) {
  struct Case {
    const char* wildcard;
    int32_t fold;
    const char* pattern;
  } cases[] = {
      {"a*.txt", 0, "a.*\\.txt"},
      {"a*.txt", 1, "(?i)a.*\\.txt"},
      {"?x^$+{}\\[]|()", 0, "\\?x\\^\\$\\+\\{\\}\\\\\\[\\]\\|\\(\\)"},
  };
  // Of the special characters only * is translated, to ".*". The third case shows that ? is
  // escaped like the other punctuation and stands for itself.
  for (const Case& c : cases) {
    regex* w = new_regex(nullptr);
    regex* p = new_regex(c.pattern);
    set_wildcard_regex(w, c.wildcard, c.fold);
    ASSERT_EQ(has_error_regex(w), 0) << c.wildcard;
    ASSERT_NE(w->code, nullptr);
    EXPECT_EQ(get_size_regex(w->code), get_size_regex(p->code)) << c.wildcard;
    // Each wildcard also matches its own text, since its * accepts the character * and the rest is
    // literal.
    EXPECT_EQ(set_pattern_regex(w, nullptr, c.wildcard, 0), 1u) << c.wildcard;
    free_regex(w);
    free_regex(p);
  }
}

TEST(Regex, ReplaceTable) {
  struct Case {
    const char* pattern;
    // In a template \0 is the whole match and \1 onwards a group. Known escapes such as \t become
    // their control character, while an unknown one such as \q and a lone backslash at the end are
    // kept as written.
    const char* templ;
    const char* subject;
    // 0 takes the subject up to its terminating null. An explicit length can cut it short
    // ("abbXbb" with 3 is "abb") or carry it past a null byte.
    int32_t len;
    uint32_t max;
    const char* expected;
    // Counts replacements, empty matches included: "b*" on "abb" matches empty at 0, "bb" at 1 and
    // empty at 3, so 3 dashes.
    uint32_t count;
  } cases[] = {
      {"(b+)", "[\\1]", "abbcb", 0, 0, "a[bb]c[b]", 2},
      {"(b+)", "[\\1]", "abbcb", 0, 1, "a[bb]cb", 1},
      {"(b+)", "<\\0>", "abbcb", 0, 0, "a<bb>c<b>", 2},
      {"(b)", "[\\5]", "abc", 0, 0, "a[]c", 1},         // no group 5: nothing
      {"(b)", "[\\15]", "abc", 0, 0, "a[]c", 1},        // digits run on: group 15
      {"b", "\\\\\\t\\q\\", "abc", 0, 0, "a\\\t\\q\\c", 1},
      {"b", "\\a\\b\\f\\n\\r\\v", "b", 0, 0, "\a\b\f\n\r\v", 1},
      {"z", "-", "abc", 0, 0, "abc", 0},
      {"x*", "-", "abc", 0, 0, "-a-b-c-", 4},
      {"b*", "-", "abb", 0, 0, "-a--", 3},
      {"", "-", "", 0, 0, "-", 1},
      {"(b+)", "[\\1]", "abbXbb", 3, 0, "a[bb]", 1},    // the subject ends at its length
      {"c", "-", "abc\0c", 5, 0, "ab-\0-", 2},
  };
  regex* re = new_regex(nullptr);
  d_string* out = new_d_string(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + std::string(" / ") + c.templ + " / " + c.subject);
    std::string expected = c.expected;
    // The case of length 5 has a null byte in its expected text, which the conversion from a C
    // string above cuts to "ab-". A further case with length 5 would need its own handling here.
    if (c.len == 5) expected.assign("ab-\0-", 5);
    char* r = replace_regex(re, c.pattern, c.templ, c.subject, c.len, c.max, out);
    // Built from out->len, since the replaced text may itself contain a null byte.
    EXPECT_EQ(std::string(r, out->len), expected);
    // The same replacement without an output string, so the text is checked in re->replaced as
    // well.
    EXPECT_EQ(replace_count_regex(re, c.pattern, c.templ, c.subject, c.len, c.max, nullptr), c.count);
    EXPECT_EQ(std::string(re->replaced->buf, re->replaced->len), expected);
  }
  free_d_string(out);
  free_regex(re);
}

TEST(Regex, SplitAndMatchAllTable) {
  struct Case {
    bool split;
    const char* pattern;
    const char* subject;
    // Used for splitting only; match_all_regex takes no limit.
    uint32_t max;
    // Groups of the separator are listed between the pieces. A group left unset is an empty entry
    // when a later group is set and is dropped when it comes last: "(x)|(y)" on "xy" gives "x"
    // from the first match, then "" and "y" from the second.
    V expected;
  } cases[] = {
      {true, ",", "a,b,,c", 0, {"a", "b", "", "c"}},
      {true, ",", "a,b,,c", 1, {"a", "b,,c"}},
      {true, "(,)", "a,b", 0, {"a", ",", "b"}},
      {true, ",(x)?", "a,b", 0, {"a", "b"}},  // group 1 unset and last: not counted
      {true, ";", "abc", 0, {"abc"}},
      {true, "", "ab", 0, {"", "a", "b", ""}},
      {true, "\\s+", " a  b ", 0, {"", "a", "b", ""}},
      {false, "(\\d)(\\w)", "1a2b", 0, {"1", "a", "2", "b"}},
      {false, "\\d", "1a2b", 0, {"1", "2"}},
      {false, "(x)|(y)", "xy", 0, {"x", "", "y"}},
      {false, "a*", "baa", 0, {"", "aa", ""}},
      {false, "z", "abc", 0, {}},
  };
  regex* re = new_regex(nullptr);
  // One list serves all cases, so a call that kept entries of the previous case would fail the
  // comparison.
  d_strings* own = new_d_strings(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.subject);
    uint32_t n = c.split ? split_regex(re, c.pattern, c.subject, 0, c.max, own)
                         : match_all_regex(re, c.pattern, c.subject, 0, own);
    EXPECT_EQ(n, c.expected.size());
    EXPECT_EQ(texts_of(own), c.expected);
  }
  free_d_strings(own, own->owner);
  free_regex(re);
}

TEST(Regex, BadPatternFailsQuietlyAndLeavesNothingCompiled) {
  // Set up before the first bad pattern, so that the check at the end can show that compile errors
  // stay in the object and do not reach the error handler.
  capture_errors errors;
  regex* re = new_regex("(ab");
  EXPECT_EQ(has_error_regex(re), 1);
  EXPECT_EQ(re->code, nullptr);
  EXPECT_STREQ(get_error_regex(re), "Error \"missing closing parenthesis\" at offset 3 in pattern \"(ab\".");
  EXPECT_EQ(set_pattern_regex(re, nullptr, "ab", 0), 0u);
  EXPECT_EQ(match_all_regex(re, nullptr, "ab", 0, nullptr), 0u);
  EXPECT_EQ(split_regex(re, nullptr, "ab", 0, 0, nullptr), 0u);
  EXPECT_STREQ(replace_regex(re, nullptr, "x", "ab", 0, 0, nullptr), "");
  EXPECT_EQ(get_group_number_regex(re, "x"), -51);  // no compiled pattern
  reset_match_regex(re, "a[");
  // rfind with position 0 can only find the text at the very start, so this compares the beginning
  // of the message and leaves its tail open.
  EXPECT_EQ(std::string(get_error_regex(re)).rfind("Error \"missing terminating ] for character class\" at offset 2", 0), 0u)
      << get_error_regex(re);
  // A pattern that compiles clears the error of the one before it, so the object stays usable
  // after a failure.
  reset_match_regex(re, "ab");
  EXPECT_EQ(has_error_regex(re), 0);
  EXPECT_STREQ(get_error_regex(re), "");
  EXPECT_TRUE(errors.empty());
  free_regex(re);
}

TEST(Regex, GroupsAndStepping) {
  regex* re = new_regex("(?<word>[a-z]+)(?<num>\\d)?");
  ASSERT_EQ(has_error_regex(re), 0);
  EXPECT_EQ(get_group_number_regex(re, "word"), 1);
  EXPECT_EQ(get_group_number_regex(re, "num"), 2);
  // An unknown name gives 100000000, unlike the -51 given when no pattern is compiled.
  EXPECT_EQ(get_group_number_regex(re, "none"), 100000000);

  const char* subject = "ab1 cd";
  // The result is the highest group set plus one: the whole match "ab1", word "ab" and num "1"
  // make 3. The stepping calls below take no subject and carry on from this match.
  EXPECT_EQ(set_pattern_regex(re, nullptr, subject, 0), 3u);
  EXPECT_EQ(get_match_count_regex(re), 3u);
  EXPECT_STREQ(get_group_text_regex(re, 0, nullptr), "ab1");
  EXPECT_STREQ(re->group_text->buf, "ab1");
  d_string* out = new_d_string(2);
  EXPECT_STREQ(get_group_text_regex(re, 2, out), "1");
  EXPECT_EQ(get_group_start_regex(re, 1), 0);
  EXPECT_EQ(get_group_end_regex(re, 1), 2);
  // 3 is the first index past the groups 0 to 2. Out of range gives null text and 100000000 as
  // offset, which keeps it apart from the -1 of a group that exists but is unset.
  for (int32_t bad : {3, -1, 1000}) {
    EXPECT_EQ(get_group_text_regex(re, bad, out), nullptr);
    EXPECT_EQ(get_group_start_regex(re, bad), 100000000);
    EXPECT_EQ(get_group_end_regex(re, bad), 100000000);
  }

  EXPECT_EQ(next_match_regex(re), 2u);  // "cd" without a digit: highest group set is 1
  EXPECT_STREQ(get_group_text_regex(re, 0, out), "cd");
  EXPECT_EQ(get_group_start_regex(re, 0), 4);
  EXPECT_EQ(next_match_regex(re), 0u);
  // Asking again after the last match still gives 0 and does not start over.
  EXPECT_EQ(next_match_regex(re), 0u);

  // Overlapping steps restart one byte after the last start.
  EXPECT_EQ(set_pattern_regex(re, "[a-z]{2}", "abc", 0), 1u);
  // "ab" began at 0, so the search resumes at 1 and finds "bc", which shares the b. From 2 only
  // "c" is left, too short for the pattern.
  EXPECT_EQ(next_overlapping_match_regex(re), 1u);
  EXPECT_STREQ(get_group_text_regex(re, 0, out), "bc");
  EXPECT_EQ(next_overlapping_match_regex(re), 0u);

  // An unset group in the middle reads as empty text; -1 as its offsets.
  EXPECT_EQ(set_pattern_regex(re, "(x)?(y)", "y", 0), 3u);
  EXPECT_STREQ(get_group_text_regex(re, 1, out), "");
  EXPECT_EQ(get_group_start_regex(re, 1), -1);

  // Empty matches still advance.
  EXPECT_EQ(set_pattern_regex(re, "x*", "ab", 0), 1u);
  EXPECT_EQ(next_match_regex(re), 1u);
  EXPECT_EQ(get_group_start_regex(re, 0), 1);
  EXPECT_EQ(next_match_regex(re), 1u);
  EXPECT_EQ(get_group_start_regex(re, 0), 2);
  EXPECT_EQ(next_match_regex(re), 0u);

  clear_match_regex(re);
  EXPECT_EQ(get_match_count_regex(re), 0u);
  EXPECT_EQ(re->subject, nullptr);
  free_d_string(out);
  free_regex(re);
}

// Replacement callback: it reads the current match as group 0 and appends its substitute to work.
// The user pointer must be an int, which counts the calls. Subtracting 32 gives the capital only
// for a to z, so the pattern must match nothing else.
void bracket_upper(regex* re, d_string* work, void* user) {
  ++*(int*)user;
  char* g = get_group_text_regex(re, 0, nullptr);
  append_char_d_string(work, '<');
  for (char* p = g; *p; p++) append_char_d_string(work, (char)(*p - 32));
  append_char_d_string(work, '>');
}

TEST(Regex, CallbackReplacement) {
  regex* re = new_regex(nullptr);
  int calls = 0;
  EXPECT_STREQ(replace_callback_regex(re, "[a-z]+", bracket_upper, &calls, "ab 12 cd", 0, 0, nullptr),
               "<AB> 12 <CD>");
  EXPECT_EQ(calls, 2);
  // The work string is empty again afterwards, so no callback output is carried into the next
  // replacement.
  EXPECT_EQ(re->work->len, 0u);
  auto count_slot =
      slot_fn<uint32_t (*)(regex*, const char*, regex_replace_fn, void*, const char*, int32_t, uint32_t, d_string*)>(
          1169);
  // The null pattern reuses "[a-z]+", and the limit of 1 leaves "cd" as it was.
  EXPECT_EQ(count_slot(re, nullptr, bracket_upper, &calls, "ab 12 cd", 0, 1, nullptr), 1u);
  EXPECT_STREQ(re->replaced->buf, "<AB> 12 cd");
  free_regex(re);
}

TEST(Regex, PoolGivesBackLastInFirstOut) {
  regex_pool* pool = new_regex_pool();
  regex* a = take_regex_pool(pool);
  regex* b = take_regex_pool(pool);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->code, nullptr);
  reset_match_regex(b, "b");
  give_regex_pool(pool, a);
  give_regex_pool(pool, b);
  // count is the number of objects waiting in the pool, not of those handed out.
  EXPECT_EQ(pool->count, 2u);
  regex* again = take_regex_pool(pool);
  EXPECT_EQ(again, b);
  EXPECT_NE(again->code, nullptr);  // its pattern stays as its last user left it
  EXPECT_GT(get_size_regex(again->code), 0u);
  give_regex_pool(pool, again);
  // The pool also accepts objects it did not create: a, b and these 20 make 22.
  for (int i = 0; i < 20; i++) give_regex_pool(pool, new_regex("x"));
  EXPECT_EQ(pool->count, 22u);
  free_regex_pool(pool);
}

}  // namespace

namespace {

struct scan_state {
  std::vector<std::string> subjects;
  size_t next = 0;
  std::vector<int32_t> seen;  // what each subject gave, reported on the following call
};

// Feeds the scan one subject per call and returns 0 when there are no more. A previous of 0 or
// more is the result for the subject handed out before; a negative one carries no result.
int32_t next_subject(void* user, int32_t previous, const char** subject, int32_t* len) {
  scan_state* s = (scan_state*)user;
  // Must come before the end check: the result of the last subject arrives with the call that
  // returns 0 and would otherwise be lost.
  if (previous >= 0) s->seen.push_back(previous);
  if (s->next == s->subjects.size()) return 0;
  *subject = s->subjects[s->next].data();
  *len = (int32_t)s->subjects[s->next].size();
  s->next++;
  return 1;
}

TEST(Regex, LimitedScanCountsMatchesAndTreatsALimitAsNoMatch) {
  regex* re = new_regex("^(a+)+$");
  scan_state s;
  // The nested repeat makes 60 a's followed by b explode in backtracking, so that subject runs
  // into a limit and counts as 0. The empty one lacks an a, and the last is passed with length 3,
  // so its null byte breaks the match. That leaves "aaa" and "aa".
  s.subjects = {"aaa", std::string(60, 'a') + "b", "", "aa", std::string("a\0a", 3)};
  EXPECT_EQ(scan_limited_regex(re, next_subject, &s, 100000, 5000), 2u);
  EXPECT_EQ(s.seen, (std::vector<int32_t>{1, 0, 0, 1, 0}));
  // No compiled pattern: nothing is asked for, nothing matches.
  reset_match_regex(re, "(");
  scan_state none;
  none.subjects = {"x"};
  EXPECT_EQ(scan_limited_regex(re, next_subject, &none, 100000, 5000), 0u);
  EXPECT_EQ(none.next, 0u);
  free_regex(re);
}

}  // namespace

namespace {

// Every string of up to three bytes over a small alphabet with both cases, a
// byte above 127 and a digit.
std::vector<std::string> short_subjects() {
  // The literal is split because a hex escape takes every hex digit that follows, and "\xe91"
  // would be read as one number.
  const std::string bytes = "abzxAZ\xe9" "1";
  std::vector<std::string> out{""};
  // Each round appends the 8 bytes to the strings of the round before, which lie from from up to
  // to: 1 + 8 + 64 + 512 = 585 strings.
  for (size_t from = 0, length = 1; length <= 3; length++) {
    // Fixed before the loop, since out grows while it is being read.
    size_t to = out.size();
    for (size_t i = from; i < to; i++)
      for (char c : bytes) out.push_back(out[i] + c);
    from = to;
  }
  return out;
}

// The check is one-sided: the filter may pass a subject that does not match, but rejecting one
// that does would lose a match.
TEST(Regex, FilterNeverRejectsASubjectThatMatches) {
  const char* patterns[] = {"ab.*",   ".*ing$",   "^[a-z]{3}x", "^zz",      "(?i)^zz",  "^(?i)ab",  "(?i)ab",
                            "x(?i)ab", "a(?i)b",  "^(?=a)",     "(?=a)",    "[ab]z",    "^[ab]z",   ".*",
                            "^",       "",        "\\Aab",      "(?m)^ab",  "a|b",      "(a|b)z",   "ab\\Kz",
                            "(?<=a)b", "^\\xe9",  "(?i)^\\xe9", "\\xe9$",   "a?b?",     "^.{3}$",   "z$",
                            "(*UTF)(?i)^a", "(*UCP)(?i)b", "(*NO_START_OPT)^ab", "(?i)[a-c]z", "\\d", "^\\W"};
  std::vector<std::string> subjects = short_subjects();
  regex* re = new_regex(nullptr);
  regex* matcher = new_regex(nullptr);
  for (const char* p : patterns) {
    reset_match_regex(re, p);
    ASSERT_EQ(has_error_regex(re), 0) << p;
    regex_filter f;
    get_filter_regex(re, &f);
    for (const std::string& s : subjects) {
      // No subject is longer than 3, so 99 reveals a pass that did not store the length.
      size_t len = 99;
      int32_t pass = screen_text_regex(&f, s.c_str(), &len);
      if (pass) {
        EXPECT_EQ(len, s.size()) << p << " on " << s;
      }
      // A second object does the matching, so the one the filter was taken from is left alone.
      if (set_pattern_regex(matcher, p, s.c_str(), (int32_t)s.size())) {
        EXPECT_EQ(pass, 1) << p << " on " << s;
      }
    }
  }
  free_regex(matcher);
  free_regex(re);
}

TEST(Regex, FilterRejectsWhatThePatternRulesOut) {
  struct row {
    const char* pattern;
    const char* subject;
    // 1 means only that the matcher has to decide: "^zz" lets "Zzz" through although it cannot
    // match.
    int32_t pass;
  };
  const row rows[] = {
      {"^zzzz", "zzz", 0},     // shorter than any match
      {"^zzzz", "zzzz", 1},    // exactly as long
      {"^zz", "azz", 0},       // anchored: the first byte decides
      {"^zz", "Zzz", 1},       // the other case goes to the matcher
      {"ab", "xxab", 1},       // not anchored: the first byte may come later
      {"ab", "xxbb", 0},       // and must come somewhere
      {"(?i)ab", "xAB", 1},
      {"ab.*z", "abab", 0},    // a required byte missing
      {"[bc]z", "azaz", 0},    // first bytes from the start set
      {"^[bc]z", "cz", 1},
      {"^\\xe9", "a", 1},      // a byte above 127 is left to the matcher
      {".*", "", 1},
      {"^", "", 1},
      {"^(?=a)", "", 1},       // an empty subject goes to the matcher
  };
  regex* re = new_regex(nullptr);
  for (const row& r : rows) {
    reset_match_regex(re, r.pattern);
    regex_filter f;
    get_filter_regex(re, &f);
    size_t len = 0;
    EXPECT_EQ(screen_text_regex(&f, r.subject, &len), r.pass) << r.pattern << " on " << r.subject;
  }
  // No compiled pattern: everything passes.
  reset_match_regex(re, "(");
  regex_filter f;
  get_filter_regex(re, &f);
  size_t len = 0;
  EXPECT_EQ(screen_text_regex(&f, "", &len), 1);
  EXPECT_EQ(screen_text_regex(&f, "abc", &len), 1);
  // The length is stored even when there is no pattern to filter by.
  EXPECT_EQ(len, 3u);
  free_regex(re);
}

}  // namespace
