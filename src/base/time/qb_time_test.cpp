/*
 * Tests calendar values, time differences, the pool that recycles both, and the ISO 8601 text
 * parser. Many calls go through slot_fn, which gives the function behind a slot number under the
 * signature named at the call; a wrong signature there would not be caught by the compiler. Values
 * are mostly compared as one line of text from show, so a single check covers the date, the clock,
 * the weekday and the day of the year. Where an expected result depends on the local zone, the
 * test sets the zone before it makes the value. Records are freed by hand or given back to the
 * pool, whose release ends the pool test.
 */
#include "base/time/qb_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "counting_hooks.h"
#include "entry_fixture.h"
#include "base/time/iso8601.h"
#include "base/dstring/d_string.h"
#include "base/shared/shared_bodies.h"
#include "scoped_env.h"
#include "test_support.h"

namespace {

// Weekdays count from Monday as 0 and days of the year from 1, so 1 January 2024, a Monday, ends
// in "w0 j1".
std::string show(QB_TIME* t) {
  char b[64];
  snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d w%d j%d", t->year, t->month, t->day, t->hour, t->minute,
           t->second, t->weekday, t->julian_day);
  return b;
}

using new_fn = QB_TIME* (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const char*);
using set_fn = void (*)(QB_TIME*, int32_t);

// A constructor that gets no memory returns null (the memory layer reports
// it); it never writes the fields into a record it does not have.
TEST(QbTime, ConstructorsGiveNullWithoutMemory) {
  capture_errors errors;
  set_error_handler_mem(capture_errors::handler);
  {
    // The failing allocator is confined to this block, so the checks below run with memory
    // available again.
    counting_hooks_scope failing(true);
    EXPECT_EQ(new_qb_time(2024, 2, 29, 12, 0, 0, nullptr), nullptr);
    EXPECT_EQ(new_now_qb_time(nullptr), nullptr);
    EXPECT_EQ(new_from_seconds_qb_time(86400, nullptr), nullptr);
  }
  // The handler is put back before the assertion on the count, because a failing ASSERT leaves the
  // test at once and would otherwise leave the capturing handler installed.
  set_error_handler_mem(abort_on_error_mem);
  // One report for each of the three constructors: none fails silently and none reports twice.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].first, 2u);
}

TEST(QbTime, NewValueIsNormalisedAndReadThroughTheSlots) {
  scoped_tz utc("UTC");
  // 2023 is not a leap year, so 29 February carries into 1 March, day 31 + 28 + 1 = 60 of the
  // year.
  QB_TIME* t = slot_fn<new_fn>(1477)(2023, 2, 29, 0, 0, 0, "GMT");
  EXPECT_EQ(show(t), "2023-03-01 00:00:00 w2 j60");
  // The zone stays null although "GMT" was passed.
  EXPECT_EQ(t->zone, nullptr);
  EXPECT_EQ(slot_fn<int32_t (*)(QB_TIME*)>(1426)(t), 60);  // the shared member body
  EXPECT_EQ(slot_fn<int32_t (*)(QB_TIME*)>(1432)(t), 2023);
  EXPECT_EQ(slot_fn<int32_t (*)(QB_TIME*)>(1428)(t), 3);
  EXPECT_EQ(slot_fn<int32_t (*)(QB_TIME*)>(1424)(t), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(QB_TIME*)>(1431)(t), 2);
  // 1 March 2023 is 19417 days after 1 January 1970, and 19417 x 86400 = 1677628800.
  EXPECT_EQ(slot_fn<int64_t (*)(QB_TIME*)>(1430)(t), 1677628800);
  slot_fn<void (*)(QB_TIME*)>(1423)(t);
}

// Changing one field out of its usual range must carry into the larger fields and refresh the
// weekday and the day of the year. Day 0 of March 2024 is 29 February, and day 367 of a 366-day
// year is 1 January of the next. A month added to 31 January gives 31 February, which runs two
// days past the 29th to 2 March; it is not cut to the month's end.
TEST(QbTime, ChangesCarryThroughTheCalendar) {
  scoped_tz utc("UTC");
  struct row {
    const char* what;
    int32_t y, mo, d, h, mi, s;
    uint32_t slot;  // a setter; 0 for add_qb_time of one month
    int32_t value;
    const char* want;
  } rows[] = {
      {"day 0", 2024, 3, 15, 0, 0, 0, 1434, 0, "2024-02-29 00:00:00 w3 j60"},
      {"month 13", 2024, 5, 10, 0, 0, 0, 1440, 13, "2025-01-10 00:00:00 w4 j10"},
      {"monday of the week", 2024, 3, 17, 0, 0, 0, 1447, 0, "2024-03-11 00:00:00 w0 j71"},
      {"sunday of the week", 2024, 3, 11, 9, 0, 0, 1447, 6, "2024-03-17 09:00:00 w6 j77"},
      {"day of year 1", 2024, 3, 17, 0, 0, 0, 1438, 1, "2024-01-01 00:00:00 w0 j1"},
      {"day of year 367", 2024, 3, 17, 0, 0, 0, 1438, 367, "2025-01-01 00:00:00 w2 j1"},
      {"hour -1", 2024, 1, 1, 5, 0, 0, 1437, -1, "2023-12-31 23:00:00 w6 j365"},
      {"minute 90", 2024, 1, 1, 5, 0, 0, 1439, 90, "2024-01-01 06:30:00 w0 j1"},
      {"second 3600", 2024, 1, 1, 5, 0, 0, 1442, 3600, "2024-01-01 06:00:00 w0 j1"},
      {"year 2000 from a leap day", 2024, 2, 29, 0, 0, 0, 1449, 2001, "2001-03-01 00:00:00 w3 j60"},
      {"one month from 31 January", 2024, 1, 31, 0, 0, 0, 0, 1, "2024-03-02 00:00:00 w5 j62"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new value for each row keeps one row's change from reaching the next.
    QB_TIME* t = new_qb_time(r.y, r.mo, r.d, r.h, r.mi, r.s, nullptr);
    // Slot 0 marks the row that has no setter; its value goes in as the months argument, with the
    // other amounts zero.
    if (r.slot)
      slot_fn<set_fn>(r.slot)(t, r.value);
    else
      slot_fn<void (*)(QB_TIME*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>(1450)(t, 0, r.value, 0, 0, 0,
                                                                                               0);
    EXPECT_EQ(show(t), r.want);
    free_time_record(t);
  }
}

TEST(QbTime, ADayAcrossTheSpringChangeKeepsTheWallClock) {
  // The rule puts clocks forward on the last Sunday of March, here 31 March 2024, so the day added
  // below spans the change.
  scoped_tz cet("CET-1CEST,M3.5.0,M10.5.0/3");
  QB_TIME* t = new_qb_time(2024, 3, 30, 12, 0, 0, "GMT");
  int64_t before = get_seconds_qb_time(t);
  add_qb_time(t, 0, 0, 1, 0, 0, 0);
  EXPECT_EQ(show(t), "2024-03-31 12:00:00 w6 j91");
  // Noon on the 30th is 11:00 UTC and noon on the 31st is 10:00 UTC. Adding 86400 seconds instead
  // of a calendar day would have given 13:00.
  EXPECT_EQ(get_seconds_qb_time(t) - before, 23 * 3600);  // the day had 23 hours
  subtract_qb_time(t, 0, 0, 1, 0, 0, 0);
  EXPECT_EQ(show(t), "2024-03-30 12:00:00 w5 j90");
  free_time_record(t);
}

// A change that would leave the range is dropped whole: the value keeps its old fields instead of
// being cut to the nearest limit. The text saved in was is therefore compared again after each
// refused call.
TEST(QbTime, ValuesStayInsideTheRange) {
  scoped_tz utc("UTC");
  QB_TIME* t = new_qb_time(2024, 3, 15, 10, 0, 0, nullptr);
  std::string was = show(t);
  slot_fn<set_fn>(1449)(t, 3002);
  EXPECT_EQ(show(t), was);
  set_year_qb_time(t, 1969);  // a year that passes the first check, an instant before 1970
  EXPECT_EQ(show(t), was);
  add_qb_time(t, 1000, 0, 0, 0, 0, 0);
  EXPECT_EQ(show(t), was);
  add_qb_time(t, 0, 0, 0, 0, 0, INT32_MAX);  // about 68 years: still inside
  EXPECT_EQ(t->year, 2092);
  // Taking off the same number of seconds returns to the exact start, which also shows that the
  // large addition lost nothing.
  subtract_qb_time(t, 0, 0, 0, 0, 0, INT32_MAX);
  EXPECT_EQ(show(t), was);
  // Both amounts are the largest int32_t, so adding them to the year and month in 32 bits would
  // overflow before any range check could refuse the result.
  add_qb_time(t, INT32_MAX, INT32_MAX, 0, 0, 0, 0);  // no overflow, no change
  EXPECT_EQ(show(t), was);
  // These are the nearest values outside the range on either side, -1 and one past the maximum.
  set_seconds_qb_time(t, -1);
  set_seconds_qb_time(t, QB_TIME_MAX_SECONDS + 1);
  EXPECT_EQ(show(t), was);

  // A value holding fields out of range reports -1 and keeps them.
  t->year = 3002;
  EXPECT_EQ(get_seconds_qb_time(t), -1);
  t->year = 1969;
  t->month = 13;  // the year passes its check before the month carries into 1970
  // Month 13 of 1969 is January 1970, so the fields mean 15 January at 10:00: 14 whole days plus
  // 36000 seconds.
  EXPECT_EQ(get_seconds_qb_time(t), 14 * 86400 + 36000);
  free_time_record(t);

  QB_TIME* last = new_from_seconds_qb_time(QB_TIME_MAX_SECONDS, nullptr);
  EXPECT_EQ(show(last), "3001-01-01 07:59:59 w3 j1");
  EXPECT_EQ(get_seconds_qb_time(last), QB_TIME_MAX_SECONDS);
  // One second past the last instant is refused, as is one second before the first one further
  // down.
  add_qb_time(last, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(show(last), "3001-01-01 07:59:59 w3 j1");
  free_time_record(last);

  QB_TIME* first = slot_fn<QB_TIME* (*)(int64_t, const char*)>(1422)(0, "GMT");
  EXPECT_EQ(show(first), "1970-01-01 00:00:00 w3 j1");
  subtract_qb_time(first, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(show(first), "1970-01-01 00:00:00 w3 j1");
  free_time_record(first);

  // The constructor does not refuse a year out of range as the setter does; the record exists and
  // only the conversion to seconds reports it.
  QB_TIME* outside = new_qb_time(3002, 1, 1, 0, 0, 0, nullptr);  // kept as given
  EXPECT_EQ(outside->year, 3002);
  EXPECT_EQ(get_seconds_qb_time(outside), -1);
  free_time_record(outside);
  EXPECT_EQ(slot_fn<QB_TIME* (*)(const char*, const char*, const char*)>(1421)("%Y", "2024", "GMT"), nullptr);
  EXPECT_EQ(slot_fn<int32_t (*)()>(1435)(), -1);
}

TEST(QbTime, NowFollowsTheClock) {
  // The value is taken between two readings of the clock, so a second that passes during the test
  // cannot make it fail.
  time_t before = time(nullptr);
  QB_TIME* t = slot_fn<QB_TIME* (*)(const char*)>(1476)("GMT");
  int64_t s = get_seconds_qb_time(t);
  EXPECT_GE(s, (int64_t)before);
  EXPECT_LE(s, (int64_t)time(nullptr));
  free_time_record(t);
}

TEST(QbTime, FormatAndPrint) {
  scoped_tz utc("UTC");
  QB_TIME* t = new_qb_time(2024, 3, 1, 0, 0, 0, nullptr);
  d_string* s = new_d_string(0);
  using format_fn = char* (*)(QB_TIME*, const char*, d_string*);
  EXPECT_STREQ(slot_fn<format_fn>(1436)(t, "%Y-%m-%d %H:%M:%S %j %a", s), "2024-03-01 00:00:00 061 Fri");
  // The length counts the 27 characters written, without the closing zero.
  EXPECT_EQ(s->len, 27u);
  // Longer than four times the format: the buffer doubles until it fits.
  EXPECT_STREQ(format_qb_time(t, "%c", s), "Fri Mar  1 00:00:00 2024");
  EXPECT_STREQ(format_qb_time(t, "%a, %d %b %Y %H:%M:%S GMT", s), "Fri, 01 Mar 2024 00:00:00 GMT");
  EXPECT_STREQ(format_qb_time(t, "%p", s), "AM");
  // Old text in the string shows that formatting replaces the content and does not append to it.
  set_d_string(s, "old");
  EXPECT_STREQ(format_qb_time(t, "%P%P", s), "amam");
  EXPECT_STREQ(slot_fn<char* (*)(QB_TIME*, d_string*)>(1441)(t, s),
               "<QB_TIME year=2024 month=3 day=1 hour=0 minute=0 second=0 weekday=4 julian_day=61>");

  QB_TIME* b = new_qb_time(2024, 2, 29, 23, 59, 0, nullptr);
  QB_TIME_DELTA* d = slot_fn<QB_TIME_DELTA* (*)()>(1419)();
  // The delta is t minus b field by field, with nothing borrowed between fields: the times are one
  // minute apart, yet the days are 1 - 29 = -28 and the hours 0 - 23 = -23.
  slot_fn<void (*)(QB_TIME_DELTA*, QB_TIME*, QB_TIME*)>(1462)(d, t, b);
  EXPECT_STREQ(slot_fn<char* (*)(QB_TIME_DELTA*, d_string*)>(1465)(d, s),
               "<QB_TIME_DELTA years=0 months=1 days=-28 hours=-23 minutes=-59 seconds=0>");
  free_time_record(b);
  free_qb_time_delta(d);
  free_time_record(t);
  free_d_string(s);
}

TEST(QbTime, FormatThatExpandsToNothingLeavesTheStringEmpty) {
  QB_TIME* t = new_qb_time(2024, 3, 1, 0, 0, 0, nullptr);
  d_string* s = new_d_string(10);
  // The zone name of a value whose daylight saving is undecided is empty: every
  // attempt writes nothing, however large the buffer.
  for (const char* format : {"", "%Z", "%Z%Z%Z"}) {
    // Old text is put back before each format, so an empty result proves the string was cleared
    // and not merely left empty by the round before.
    set_d_string(s, "previous");
    EXPECT_STREQ(format_qb_time(t, format, s), "") << format;
    EXPECT_EQ(s->len, 0u);
  }
  free_d_string(s);
  free_time_record(t);
}

TEST(QbTimeDelta, FieldsThroughSlotsAndSharedBodies) {
  scoped_tz utc("UTC");
  QB_TIME_DELTA* d = new_qb_time_delta();
  slot_fn<void (*)(QB_TIME_DELTA*, int32_t)>(1467)(d, 1);   // years
  slot_fn<void (*)(QB_TIME_DELTA*, int32_t)>(1464)(d, 2);   // months
  slot_fn<void (*)(QB_TIME_DELTA*, int32_t)>(1460)(d, 3);   // days
  slot_fn<void (*)(QB_TIME_DELTA*, int32_t)>(1461)(d, 4);   // hours
  slot_fn<void (*)(QB_TIME_DELTA*, int32_t)>(1463)(d, 5);   // minutes
  slot_fn<void (*)(QB_TIME_DELTA*, int32_t)>(1466)(d, 6);   // seconds
  int32_t got[6];
  // The getters are listed in the order of the setters above, years to seconds. The values 1 to 6
  // all differ, so a slot bound to the wrong field shows up.
  const uint32_t getters[6] = {1459, 1457, 1454, 1455, 1456, 1458};
  for (int i = 0; i < 6; i++) got[i] = slot_fn<int32_t (*)(QB_TIME_DELTA*)>(getters[i])(d);
  for (int i = 0; i < 6; i++) EXPECT_EQ(got[i], i + 1);

  QB_TIME* t = new_qb_time(2023, 1, 1, 0, 0, 0, nullptr);
  slot_fn<void (*)(QB_TIME*, QB_TIME_DELTA*)>(1444)(t, d);
  // Adding the delta to 1 January 2023 moves each field by its own amount, giving 4 March 2024 at
  // 04:05:06, day 31 + 29 + 4 = 64.
  EXPECT_EQ(show(t), "2024-03-04 04:05:06 w0 j64");
  slot_fn<void (*)(QB_TIME*, QB_TIME_DELTA*)>(1445)(t, d);
  EXPECT_EQ(show(t), "2023-01-01 00:00:00 w6 j1");

  EXPECT_EQ(slot_fn<int32_t (*)(QB_TIME_DELTA*)>(1452)(d), 0);
  // The fields are joined with OR, which is zero only when all six are zero; a sum could hide
  // values that cancel.
  EXPECT_EQ(d->years | d->months | d->days | d->hours | d->minutes | d->seconds, 0);
  slot_fn<void (*)(QB_TIME_DELTA*)>(1453)(d);
  free_time_record(t);
}

TEST(QbTimePool, RecyclesValuesAndDeltas) {
  scoped_tz utc("UTC");
  qb_time_pool* pool = slot_fn<qb_time_pool* (*)()>(1420)();
  using take_fn = QB_TIME* (*)(qb_time_pool*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const char*);
  QB_TIME* a = slot_fn<take_fn>(1475)(pool, 2024, 2, 30, 0, 0, 0, "GMT");
  EXPECT_EQ(show(a), "2024-03-01 00:00:00 w4 j61");
  slot_fn<void (*)(qb_time_pool*, QB_TIME*)>(1472)(pool, a);
  EXPECT_EQ(pool->time_count, 1u);
  QB_TIME* b = slot_fn<QB_TIME* (*)(qb_time_pool*, int64_t, const char*)>(1471)(pool, 86400, "GMT");
  // The pool hands out the record just given back, and the next line shows that its old date is
  // fully replaced.
  EXPECT_EQ(b, a);
  EXPECT_EQ(show(b), "1970-01-02 00:00:00 w4 j2");
  QB_TIME* c = slot_fn<QB_TIME* (*)(qb_time_pool*, const char*)>(1474)(pool, "GMT");
  // The one pooled record is in use again as b, so this take has to produce another.
  EXPECT_NE(c, a);
  EXPECT_EQ(slot_fn<QB_TIME* (*)(qb_time_pool*, const char*, const char*, const char*)>(1470)(pool, "%Y", "2024", 0),
            nullptr);
  // Last in, first out, past the list's first room.
  QB_TIME* many[6];
  for (auto& m : many) m = take_now_qb_time_pool(pool, nullptr);
  for (auto* m : many) give_back_qb_time_pool(pool, m);
  EXPECT_EQ(take_now_qb_time_pool(pool, nullptr), many[5]);
  give_back_qb_time_pool(pool, many[5]);
  give_back_qb_time_pool(pool, b);
  give_back_qb_time_pool(pool, c);

  QB_TIME_DELTA* d = slot_fn<QB_TIME_DELTA* (*)(qb_time_pool*)>(1469)(pool);
  // Non-zero fields are left in the delta on purpose, so that the next take must clear them.
  d->days = 9;
  d->seconds = -3;
  // Slot 2879 gives a delta back just as slot 1473 does.
  slot_fn<void (*)(qb_time_pool*, QB_TIME_DELTA*)>(2879)(pool, d);
  EXPECT_EQ(pool->delta_count, 1u);
  QB_TIME_DELTA* e = take_delta_qb_time_pool(pool);
  EXPECT_EQ(e, d);
  EXPECT_EQ(e->days | e->seconds, 0);
  slot_fn<void (*)(qb_time_pool*, QB_TIME_DELTA*)>(1473)(pool, e);
  EXPECT_EQ(pool->delta_count, 1u);
  // Giving back nothing leaves the pool as it was: the next take is still a delta.
  slot_fn<void (*)(qb_time_pool*, QB_TIME_DELTA*)>(1473)(pool, nullptr);
  give_back_qb_time_pool(pool, nullptr);
  EXPECT_EQ(pool->delta_count, 1u);
  // The six records of many, then b and c, make eight; the null added none.
  EXPECT_EQ(pool->time_count, 8u);
  QB_TIME_DELTA* f = take_delta_qb_time_pool(pool);
  ASSERT_EQ(f, e);
  // The pool frees just what it holds, so the delta goes back before the release.
  give_back_delta_qb_time_pool(pool, f);
  slot_fn<void (*)(qb_time_pool*)>(1468)(pool);  // frees all it holds (ASan checks)
}

// A result is the decimal number YYYYMMDDhhmmss, with zeros for parts the text lacks, and 0 means
// refused. Week 10 of 2024 starts on Monday 4 March, so 2024-W10-2, 2024-065 and 2024-03-05 all
// give 20240305000000. A fraction of a second is dropped; a closing Z is accepted, but an offset
// such as +01:00 is refused.
TEST(Iso8601, AcceptedAndRefusedTexts) {
  struct row {
    const char* text;
    uint64_t want;
  } rows[] = {
      {"2024-03-05", 20240305000000ULL},
      {"20240305T1230", 20240305123000ULL},
      {"2024-W10-2", 20240305000000ULL},
      {"2024W102", 20240305000000ULL},
      {"2024-065", 20240305000000ULL},
      {"12:30:00", 123000ULL},
      {"T0930", 93000ULL},
      {"2024", 20240000000000ULL},
      {"2024-366", 20241231000000ULL},
      {"2024-02-29", 20240229000000ULL},
      {"2024/03/05T10:20:30Z", 20240305102030ULL},
      {"2024-03-05T10:20:30.125", 20240305102030ULL},
      {"2024-03-05T10:20:30.5Z", 20240305102030ULL},
      {"2024-03", 20240300000000ULL},
      {"2024-03-00", 20240300000000ULL},
      {"2024-000", 20240100000000ULL},
      {"2024-W01-1", 20240101000000ULL},    // 4 January 2024 is a Thursday
      {"2021-W00-4", 20210100000000ULL},    // day of year 0: January 0
      {"2021-W00-5", 20210101000000ULL},
      {"2024-03-05T10", 20240305100000ULL},
      {"2024-03-05T", 0},
      {"2024-03-05T10:20:30+01:00", 0},
      {"2023-02-29", 0},
      {"2023-366", 0},
      {"2024/3/5", 0},
      {"2024-13", 0},
      {"2024-W54-1", 0},
      {"2024-W10-8", 0},
      {"2021-W00-3", 0},                    // in the previous year
      {"2020-W53-7", 0},                    // day 368: in the next year
      {"2024-03-05 10:20", 0},
      {"24:00", 0},
      {"12:60", 0},
      {"2024-03-051", 0},
      {"", 0},
      {"T", 0},
  };
  for (const row& r : rows) EXPECT_EQ(parse_date_iso8601(r.text), r.want) << r.text;
}

TEST(Iso8601, DayParserMovesTheCursorOnlyOnSuccess) {
  // The fields start at 7, a value none of them should end with, so each check below proves a
  // write.
  iso8601_day d = {7, 7, 7};
  const char* text = "2024-W10-2T12";
  const char* p = text;
  EXPECT_EQ(parse_day_iso8601(&d, &p), 0);
  EXPECT_EQ(d.year, 2024u);
  EXPECT_EQ(d.month, 3u);
  EXPECT_EQ(d.day, 5u);
  // The cursor stops at the first character after the day, ready for a time parser to go on from
  // T.
  EXPECT_STREQ(p, "T12");
  const char* bad = "2023-02-29";
  p = bad;
  EXPECT_EQ(parse_day_iso8601(&d, &p), 1);
  EXPECT_EQ(p, bad);
  // The failed parse of a 2023 date has not overwritten the year from the successful one.
  EXPECT_EQ(d.year, 2024u);
}

}  // namespace
