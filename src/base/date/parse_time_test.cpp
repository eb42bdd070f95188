/*
 * Runs the time parser over a table of input and format pairs, then checks zone names, UTC
 * normalisation and independence from the host locale in separate tests. Records are mostly
 * prefilled with a marker value, so a field that was wrongly written shows up as clearly as one
 * that was wrongly left alone. Results that depend on the time zone are pinned by setting TZ for
 * the scope of the test.
 */
#include "base/date/parse_time.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "entry_fixture.h"
#include "scoped_env.h"

namespace {

using parse_fn = char* (*)(const char*, const char*, tm_win*);

// A record whose every field holds a marker, to see which fields were written.
tm_win marked() {
  tm_win t;
  // None of the table's matching rows expects -7 as a stored value, so finding it means that the
  // field was not written.
  t.tm_sec = t.tm_min = t.tm_hour = t.tm_mday = t.tm_mon = t.tm_year = t.tm_wday = t.tm_yday = t.tm_isdst = -7;
  return t;
}

// The daylight flag has no column, because no row uses a directive that sets it; the loop checks
// that it keeps its marker.
struct Case {
  const char* input;
  const char* format;
  int rest;  // bytes left unparsed; -1 for no match
  // Expected fields; -7 = untouched.
  int sec, min, hour, mday, mon, year, wday, yday;
};

TEST(ParseTime, DirectiveTable) {
  scoped_tz tz("UTC0");
  // Months and the day of year count from 0 and years from 1900, so 2012-02-07 appears as 7, 1,
  // 112. "Junk" matches the short name "Jun" and leaves one byte, while "Sep" fails under %OB,
  // which knows full names only.
  const Case cases[] = {
      {"2012-02-07", "%Y-%m-%d", 0, -7, -7, -7, 7, 1, 112, -7, -7},
      {"2012-02-07", "%F", 0, -7, -7, -7, 7, 1, 112, -7, -7},
      {"13:05", "%I:%M", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"13:05", "%H:%M", 0, -7, 5, 13, -7, -7, -7, -7, -7},
      {"98", "%y", 0, -7, -7, -7, -7, -7, 98, -7, -7},
      {"05", "%y", 0, -7, -7, -7, -7, -7, 105, -7, -7},
      {"69", "%y", 0, -7, -7, -7, -7, -7, 69, -7, -7},
      {"12 PM", "%I %p", 0, -7, -7, 12, -7, -7, -7, -7, -7},
      {"12 AM", "%I %p", 0, -7, -7, 0, -7, -7, -7, -7, -7},
      {"1 pm", "%I %p", 0, -7, -7, 13, -7, -7, -7, -7, -7},
      {"01:02:03 PM", "%r", 0, 3, 2, 13, -7, -7, -7, -7, -7},
      {"13 PM", "%H %p", -1, -7, -7, 13, -7, -7, -7, -7, -7},
      {"Tue Feb  7 13:05:09 2012", "%c", 0, 9, 5, 13, 7, 1, 112, 2, -7},
      {"friday MARCH", "%A %B", 0, -7, -7, -7, -7, 2, -7, 5, -7},
      {"Fri Mar", "%a %b", 0, -7, -7, -7, -7, 2, -7, 5, -7},
      {"September", "%OB", 0, -7, -7, -7, -7, 8, -7, -7, -7},
      {"Sep", "%OB", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"Sep", "%Ob", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"Sep", "%Eb", 0, -7, -7, -7, -7, 8, -7, -7, -7},
      {"Junk", "%b", 1, -7, -7, -7, -7, 5, -7, -7, -7},
      {"Xyz", "%b", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"20", "%C", 0, -7, -7, -7, -7, -7, 100, -7, -7},
      {"18", "%C", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"366", "%j", 0, -7, -7, -7, -7, -7, -7, -7, 365},
      {"367", "%j", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"0", "%j", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"13", "%m", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"32", "%d", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"60", "%S", 0, 60, -7, -7, -7, -7, -7, -7, -7},
      {"61", "%S", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"60", "%M", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"24", "%H", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"1899", "%Y", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"20121", "%Y", 1, -7, -7, -7, -7, -7, 112, -7, -7},  // at most four digits
      {"53 6", "%U %w", 0, -7, -7, -7, -7, -7, -7, -7, -7},
      {"54", "%W", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"7", "%w", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"12/31/99", "%D", 0, -7, -7, -7, 31, 11, 99, -7, -7},
      {"12/31/99", "%x", 0, -7, -7, -7, 31, 11, 99, -7, -7},
      {"23:59", "%R", 0, -7, 59, 23, -7, -7, -7, -7, -7},
      {"23:59:58", "%T", 0, 58, 59, 23, -7, -7, -7, -7, -7},
      {"23:59:58", "%X", 0, 58, 59, 23, -7, -7, -7, -7, -7},
      {"100%", "100%%", 0, -7, -7, -7, -7, -7, -7, -7, -7},
      {"100x", "100%%", -1, -7, -7, -7, -7, -7, -7, -7, -7},
      {"5%", "5%", 0, -7, -7, -7, -7, -7, -7, -7, -7},  // a lone '%' at the end matches '%'
      {"5x", "%d%qx", 0, -7, -7, -7, 5, -7, -7, -7, -7},  // unknown directive: nothing
      // White space: any amount (also none) in the format's place.
      {"  7\t\n 2", " %d %m", 0, -7, -7, -7, 7, 1, -7, -7, -7},
      {"72", "%d %m", -1, -7, -7, -7, -7, -7, -7, -7, -7},  // two digits at most, and 72 > 31
      // After a number followed by white space, the rest of the format word is skipped.
      {"7 2", "%d/%m", 2, -7, -7, -7, 7, -7, -7, -7, -7},
      {"7 2", "%d/ %m", 0, -7, -7, -7, 7, 1, -7, -7, -7},
      // %M, %S, %Y and %y before white space match nothing.
      {" 5", "%M", 2, -7, -7, -7, -7, -7, -7, -7, -7},
      {" 5", "%Y", 2, -7, -7, -7, -7, -7, -7, -7, -7},
      // The format ends first, or the input does.
      {"12abc", "%d", 3, -7, -7, -7, 12, -7, -7, -7, -7},
      {"12", "%d %m %Y", 0, -7, -7, -7, 12, -7, -7, -7, -7},
      {"", "%d", 0, -7, -7, -7, -7, -7, -7, -7, -7},
  };
  auto parse = slot_fn<parse_fn>(1099);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " | " + c.format);
    tm_win t = marked();
    char* end = parse(c.input, c.format, &t);
    // For a mismatch only the null result is checked. The field columns of such rows are not
    // compared, since earlier directives may already have stored values, as the hour in "13 PM".
    if (c.rest < 0) {
      EXPECT_EQ(end, nullptr);
      continue;
    }
    // Stops the test on null, which strlen below could not take.
    ASSERT_NE(end, nullptr);
    EXPECT_EQ((int)strlen(end), c.rest);
    // Shows that the result points into the caller's input and not into a copy.
    EXPECT_EQ(end, c.input + strlen(c.input) - c.rest);
    // The order must be the same as in the list of expected values below, as the two are compared
    // by index.
    int got[] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday};
    int want[] = {c.sec, c.min, c.hour, c.mday, c.mon, c.year, c.wday, c.yday};
    for (int i = 0; i < 8; i++) EXPECT_EQ(got[i], want[i]) << "field " << i;
    EXPECT_EQ(t.tm_isdst, -7);
  }
}

TEST(ParseTime, ZoneNames) {
  // Makes EST the standard name and EDT the daylight name, the two that %Z accepts besides GMT.
  scoped_tz tz("EST5EDT");
  tm_win t = marked();
  EXPECT_NE(parse_time_string("EDT", "%Z", &t), nullptr);
  EXPECT_EQ(t.tm_isdst, 1);
  EXPECT_NE(parse_time_string("EST", "%Z", &t), nullptr);
  EXPECT_EQ(t.tm_isdst, 0);
  // A zone that is real but is neither of the two local names is a mismatch.
  EXPECT_EQ(parse_time_string("PST", "%Z", &t), nullptr);
  EXPECT_EQ(parse_time_string("ESTX", "%Z", &t), nullptr);  // the whole upper-case run is the name
  // Marked again, because the flag still holds 0 from the EST match and would hide a write by the
  // next call.
  t = marked();
  char* rest = parse_time_string("est", "%Z", &t);  // an empty run matches nothing
  ASSERT_NE(rest, nullptr);
  EXPECT_STREQ(rest, "est");
  EXPECT_EQ(t.tm_isdst, -7);
}

TEST(ParseTime, UtcMarkNormalisesWithoutShifting) {
  {
    // Local time is nine hours ahead of UTC here, so a real conversion would turn 13:05 into
    // 22:05; the hour has to stay 13.
    scoped_tz tz("JST-9");
    tm_win t = {};
    const char* in = "Tue, 07 Feb 2012 13:05:09 GMT";
    char* end = parse_time_string(in, "%a, %d %b %Y %H:%M:%S %Z", &t);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, 0);
    EXPECT_EQ(t.tm_hour, 13);
    EXPECT_EQ(t.tm_min, 5);
    EXPECT_EQ(t.tm_sec, 9);
    EXPECT_EQ(t.tm_mday, 7);
    EXPECT_EQ(t.tm_mon, 1);
    EXPECT_EQ(t.tm_year, 112);
    EXPECT_EQ(t.tm_wday, 2);
    // No directive in the format stores the day of year, so this value comes from the
    // normalisation: 31 days of January plus 7, less 1 for counting from 0.
    EXPECT_EQ(t.tm_yday, 37);
  }
  {
    // %s fills the fields in UTC and then normalises them as local time; with a zero offset both
    // readings agree.
    scoped_tz tz("UTC0");
    tm_win t = marked();
    // 1328619909 seconds are 15377 whole days, which lead to 7 February 2012, and 47109 seconds,
    // which are 13:05:09.
    char* end = parse_time_string("1328619909 rest", "%s", &t);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end, " rest");
    EXPECT_EQ(t.tm_hour, 13);
    EXPECT_EQ(t.tm_min, 5);
    EXPECT_EQ(t.tm_sec, 9);
    EXPECT_EQ(t.tm_mday, 7);
    EXPECT_EQ(t.tm_wday, 2);
    EXPECT_EQ(t.tm_yday, 37);
    // Twenty nines exceed a 64-bit integer, so the range check refuses them.
    EXPECT_EQ(parse_time_string("99999999999999999999", "%s", &t), nullptr);
  }
}

TEST(ParseTime, NamesIgnoreTheHostLocale) {
  const char* old = setlocale(LC_ALL, nullptr);
  // Copied, because a later setlocale call may overwrite the string that the pointer refers to.
  std::string saved = old ? old : "C";
  if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale here";
  tm_win t = marked();
  EXPECT_NE(parse_time_string("Tue Feb 7", "%a %b %d", &t), nullptr);
  EXPECT_EQ(t.tm_mon, 1);
  // "Di" is the German short form of Tuesday and must not match even while the German locale is
  // active.
  EXPECT_EQ(parse_time_string("Di Feb", "%a", &t), nullptr);
  // The locale belongs to the whole process, so it is restored for the tests that run afterwards.
  setlocale(LC_ALL, saved.c_str());
}

}  // namespace
