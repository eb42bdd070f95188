/*
 * Converts between local calendar fields and seconds since 1970 with mktime and localtime_r, and
 * uses that round trip to normalise changed time values. A setter copies the record into 64-bit
 * fields, edits the copy and hands it to apply, which writes the record back only when the
 * resulting instant is in range. Deltas stay six independent numbers until shift adds them to such
 * a copy. The pool keeps returned records on two stacks; a taken record belongs to the caller
 * until it is given back. The time zone is process-wide state, so the same fields can mean another
 * instant after TZ changes.
 */
#include "base/time/qb_time.h"

#include <limits.h>
#include <string.h>
#include <time.h>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

// Fields before normalisation, wide enough that additions cannot overflow.
struct fields {
  // Numbered as in QB_TIME (month from 1, Monday 0), not as in struct tm. fields_of fills these by
  // position, so the order here and there must match.
  int64_t year, month, day, hour, minute, second, weekday, julian_day;
};

fields fields_of(const QB_TIME* t) {
  return {t->year, t->month, t->day, t->hour, t->minute, t->second, t->weekday, t->julian_day};
}

// In C++ the remainder keeps the sign of v, so -1 % 7 is -1; adding 7 and reducing again gives 6.
// That is how Sunday, 0 in struct tm, becomes 6 here.
int32_t non_negative_mod7(int64_t v) { return (int32_t)(((v % 7) + 7) % 7); }

bool fits_int(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

// The library's broken-down time of f; false when a field does not fit.
bool to_tm(const fields& f, struct tm* tm) {
  // The offsets are taken off in 64 bits and the results checked before the casts below: hour 23
  // plus 2147483647 is refused here instead of wrapping. The weekday needs no check, as it is
  // reduced to 0-6.
  if (!fits_int(f.year - 1900) || !fits_int(f.month - 1) || !fits_int(f.day) || !fits_int(f.hour) ||
      !fits_int(f.minute) || !fits_int(f.second) || !fits_int(f.julian_day - 1))
    return false;
  // Some platforms add members to struct tm beyond the standard ones; this keeps them from holding
  // garbage.
  memset(tm, 0, sizeof *tm);
  tm->tm_year = (int)(f.year - 1900);
  tm->tm_mon = (int)(f.month - 1);
  tm->tm_mday = (int)f.day;
  tm->tm_hour = (int)f.hour;
  tm->tm_min = (int)f.minute;
  tm->tm_sec = (int)f.second;
  // Sunday is 6 here, and 6 + 1 reduces to the library's 0. mktime ignores this member and
  // tm_yday, but strftime prints from them.
  tm->tm_wday = non_negative_mod7(f.weekday + 1);
  tm->tm_yday = (int)(f.julian_day - 1);
  tm->tm_isdst = -1;  // the library decides from the date
  return true;
}

// Seconds since 1970 of f as mktime computes them; -1 outside the range.
int64_t seconds_of(const fields& f) {
  // This tests the year before any carry. 1969 must pass because month 13 of 1969 is January 1970,
  // and because west of UTC the first instants still fall on 31 December 1969 local time.
  if (f.year < 1969 || f.year > 3001) return -1;
  struct tm tm;
  if (!to_tm(f, &tm)) return -1;
  // mktime carries the fields in its own tm, which is dropped; only the seconds are used. It
  // reports failure as -1, so the test for negative results covers that as well.
  time_t s = mktime(&tm);
  if (s < 0 || s > QB_TIME_MAX_SECONDS) return -1;
  return (int64_t)s;
}

// Sets every field of t from seconds (in range).
void store_seconds(QB_TIME* t, int64_t seconds) {
  time_t s = (time_t)seconds;
  struct tm tm;
  // localtime_r is not bound to re-read TZ as localtime is; keep them alike.
  tzset();
  // On failure nothing has been written yet, so t keeps its old fields.
  if (!localtime_r(&s, &tm)) return;
  t->year = tm.tm_year + 1900;
  t->month = tm.tm_mon + 1;
  t->day = tm.tm_mday;
  t->hour = tm.tm_hour;
  t->minute = tm.tm_min;
  t->second = tm.tm_sec;
  t->weekday = non_negative_mod7(tm.tm_wday - 1);
  t->julian_day = tm.tm_yday + 1;
}

// Normalises f into t; t stays as it was when f lies outside the range.
bool apply(QB_TIME* t, const fields& f) {
  // The carrying comes from going to seconds and back: 31 January 2023 plus one month is handed
  // over as 31 February and comes back as 3 March.
  int64_t s = seconds_of(f);
  if (s < 0) return false;
  store_seconds(t, s);
  return true;
}

bool in_range(int64_t seconds) { return seconds >= 0 && seconds <= QB_TIME_MAX_SECONDS; }

QB_TIME* new_zeroed_time() { return (QB_TIME*)alloc_zeroed_mem(sizeof(QB_TIME)); }

// Leaves weekday and julian_day alone; they are filled in only if a later apply succeeds.
void store_six(QB_TIME* t, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
               int32_t second) {
  t->year = year;
  t->month = month;
  t->day = day;
  t->hour = hour;
  t->minute = minute;
  t->second = second;
}

// Sets a new value to the six fields: normalised, or as given when out of range.
void set_six_new(QB_TIME* t, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                 int32_t second) {
  // Storing before applying is what keeps refused input: for year 1950 apply writes nothing and
  // the six given numbers remain. The setters work on a copy instead, so that a refusal keeps the
  // old value.
  store_six(t, year, month, day, hour, minute, second);
  apply(t, fields_of(t));
}

// sign is 1 or -1 and is multiplied in 64 bits, so even the lowest int32_t amount can be negated.
// All amounts go in before the single apply: 29 February 2024 plus one year and one month gives 29
// March 2025, while normalising after the year would give 1 April.
void shift(QB_TIME* t, int64_t sign, int64_t years, int64_t months, int64_t days, int64_t hours, int64_t minutes,
           int64_t seconds) {
  fields f = fields_of(t);
  f.year += sign * years;
  f.month += sign * months;
  f.day += sign * days;
  f.hour += sign * hours;
  f.minute += sign * minutes;
  f.second += sign * seconds;
  apply(t, f);
}

}  // namespace

// ---- values

QB_TIME* new_qb_time(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     const char* zone) {
  QB_TIME* t = new_zeroed_time();
  if (t) set_six_new(t, year, month, day, hour, minute, second);
  return t;
}

QB_TIME* new_now_qb_time(const char* zone) {
  QB_TIME* t = new_zeroed_time();
  if (t) set_now_qb_time(t);
  return t;
}

QB_TIME* new_from_seconds_qb_time(int64_t seconds, const char* zone) {
  QB_TIME* t = new_zeroed_time();
  if (t) set_seconds_qb_time(t, seconds);
  return t;
}

QB_TIME* new_from_text_qb_time(const char* format, const char* text, const char* zone) { return nullptr; }

void free_time_record(QB_TIME* t) { free_mem(t); }

// The getters read the stored fields without normalising, so a value kept as given when out of
// range reads back unchanged.
int32_t get_year_qb_time(QB_TIME* t) { return t->year; }
int32_t get_month_qb_time(QB_TIME* t) { return t->month; }
int32_t get_day_qb_time(QB_TIME* t) { return t->day; }
int32_t get_hour_qb_time(QB_TIME* t) { return t->hour; }
int32_t get_minute_qb_time(QB_TIME* t) { return t->minute; }
int32_t get_second_qb_time(QB_TIME* t) { return t->second; }
int32_t get_weekday_qb_time(QB_TIME* t) { return t->weekday; }
int32_t get_julian_day_qb_time(QB_TIME* t) { return t->julian_day; }

// No instant is stored; it is worked out from the fields on each call, in the time zone then in
// force. A zeroed value has year 0 and therefore gives -1.
int64_t get_seconds_qb_time(QB_TIME* t) { return seconds_of(fields_of(t)); }

// The day is not clamped to the new month's length: 29 February 2024 set to 2023 becomes 1 March
// 2023.
void set_year_qb_time(QB_TIME* t, int32_t year) {
  fields f = fields_of(t);
  f.year = year;
  apply(t, f);
}
void set_month_qb_time(QB_TIME* t, int32_t month) {
  fields f = fields_of(t);
  f.month = month;
  apply(t, f);
}
void set_day_qb_time(QB_TIME* t, int32_t day) {
  fields f = fields_of(t);
  f.day = day;
  apply(t, f);
}
void set_hour_qb_time(QB_TIME* t, int32_t hour) {
  fields f = fields_of(t);
  f.hour = hour;
  apply(t, f);
}
void set_minute_qb_time(QB_TIME* t, int32_t minute) {
  fields f = fields_of(t);
  f.minute = minute;
  apply(t, f);
}
void set_second_qb_time(QB_TIME* t, int32_t second) {
  fields f = fields_of(t);
  f.second = second;
  apply(t, f);
}

void set_weekday_qb_time(QB_TIME* t, int32_t weekday) {
  fields f = fields_of(t);
  // Moves by the distance from the stored weekday, which must therefore match the date: from
  // Wednesday (2) to Sunday (6) adds 4 days, to Monday (0) takes off 2.
  f.day += (int64_t)weekday - t->weekday;
  apply(t, f);
}

void set_julian_day_qb_time(QB_TIME* t, int32_t julian_day) {
  fields f = fields_of(t);
  // Same method with the day of the year: 1 March 2023 is day 60, so asking for day 1 gives March
  // day 1 - 59 = -58, which normalises to 1 January.
  f.day += (int64_t)julian_day - t->julian_day;
  apply(t, f);
}

void set_all_qb_time(QB_TIME* t, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                     int32_t second) {
  // Changing the six together avoids carries in between: going from 31 January to 15 April by
  // set_month first would land on 1 May, and set_day would then give 15 May.
  fields f = fields_of(t);
  f.year = year;
  f.month = month;
  f.day = day;
  f.hour = hour;
  f.minute = minute;
  f.second = second;
  apply(t, f);
}

// If time fails it returns -1, which the range check refuses, leaving t unchanged.
void set_now_qb_time(QB_TIME* t) { set_seconds_qb_time(t, (int64_t)time(nullptr)); }

void set_seconds_qb_time(QB_TIME* t, int64_t seconds) {
  if (in_range(seconds)) store_seconds(t, seconds);
}

void set_zone_qb_time(QB_TIME* t, const char* zone) { apply(t, fields_of(t)); }

void add_qb_time(QB_TIME* t, int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes,
                 int32_t seconds) {
  shift(t, 1, years, months, days, hours, minutes, seconds);
}

void subtract_qb_time(QB_TIME* t, int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes,
                      int32_t seconds) {
  shift(t, -1, years, months, days, hours, minutes, seconds);
}

void add_delta_qb_time(QB_TIME* t, QB_TIME_DELTA* d) {
  shift(t, 1, d->years, d->months, d->days, d->hours, d->minutes, d->seconds);
}

// Does not always undo add_delta_qb_time, since each call normalises: 31 January 2023 plus one
// month is 3 March, and minus one month is then 3 February.
void subtract_delta_qb_time(QB_TIME* t, QB_TIME_DELTA* d) {
  shift(t, -1, d->years, d->months, d->days, d->hours, d->minutes, d->seconds);
}

char* format_qb_time(QB_TIME* t, const char* format, d_string* out) {
  struct tm tm;
  if (!to_tm(fields_of(t), &tm)) return reset_d_string(out);
  // First guess of four bytes per format character plus the terminator. "%c" starts at 9 bytes and
  // may grow to 18, 36 and 72.
  uint64_t n = 4 * (uint64_t)strlen(format) + 1;
  // strftime returns 0 both for a buffer that is too small and for an empty result, so the retries
  // are bounded.
  for (int attempt = 0; attempt < 4; attempt++, n *= 2) {
    reset_d_string(out);
    if (!reserve_d_string(out, n)) break;
    size_t written = strftime(out->buf, n, format, &tm);
    if (written) {
      set_len_d_string(out, written);
      return out->buf;
    }
  }
  // After a 0 from strftime the buffer's content is unspecified, so it is emptied before being
  // returned.
  return reset_d_string(out);
}

char* print_qb_time(QB_TIME* t, d_string* out) {
  set_printf_d_string(out, "<QB_TIME year=%d month=%d day=%d hour=%d minute=%d second=%d weekday=%d julian_day=%d>",
                      t->year, t->month, t->day, t->hour, t->minute, t->second, t->weekday, t->julian_day);
  return out->buf;
}

int32_t reserved_qb_time(void) { return -1; }

// ---- deltas

QB_TIME_DELTA* new_qb_time_delta(void) { return (QB_TIME_DELTA*)alloc_zeroed_mem(sizeof(QB_TIME_DELTA)); }

int32_t clear_qb_time_delta(QB_TIME_DELTA* d) {
  memset(d, 0, sizeof *d);
  return 0;
}

void free_qb_time_delta(QB_TIME_DELTA* d) { free_mem(d); }

int32_t get_days_qb_time_delta(QB_TIME_DELTA* d) { return d->days; }
int32_t get_hours_qb_time_delta(QB_TIME_DELTA* d) { return d->hours; }
int32_t get_minutes_qb_time_delta(QB_TIME_DELTA* d) { return d->minutes; }
int32_t get_seconds_qb_time_delta(QB_TIME_DELTA* d) { return d->seconds; }
void set_days_qb_time_delta(QB_TIME_DELTA* d, int32_t days) { d->days = days; }
void set_hours_qb_time_delta(QB_TIME_DELTA* d, int32_t hours) { d->hours = hours; }
void set_minutes_qb_time_delta(QB_TIME_DELTA* d, int32_t minutes) { d->minutes = minutes; }
// The host's slots reach these through the shared member bodies; engine code uses these.
int32_t get_years_qb_time_delta(QB_TIME_DELTA* d) { return d->years; }
int32_t get_months_qb_time_delta(QB_TIME_DELTA* d) { return d->months; }
void set_years_qb_time_delta(QB_TIME_DELTA* d, int32_t years) { d->years = years; }
void set_months_qb_time_delta(QB_TIME_DELTA* d, int32_t months) { d->months = months; }
void set_seconds_qb_time_delta(QB_TIME_DELTA* d, int32_t seconds) { d->seconds = seconds; }

// Adding the result to b restores a's six fields before normalising: 28 February plus 1 month and
// -27 days is month 3, day 1.
void set_difference_qb_time_delta(QB_TIME_DELTA* d, QB_TIME* a, QB_TIME* b) {
  d->years = a->year - b->year;
  d->months = a->month - b->month;
  d->days = a->day - b->day;
  d->hours = a->hour - b->hour;
  d->minutes = a->minute - b->minute;
  d->seconds = a->second - b->second;
}

char* print_qb_time_delta(QB_TIME_DELTA* d, d_string* out) {
  set_printf_d_string(out, "<QB_TIME_DELTA years=%d months=%d days=%d hours=%d minutes=%d seconds=%d>", d->years,
                      d->months, d->days, d->hours, d->minutes, d->seconds);
  return out->buf;
}

// ---- pool

namespace {

// Live entries sit at indexes 0 to time_count - 1, so the count drops first and then names the
// last one. A reused record still holds its old fields; the callers set them.
QB_TIME* take_time(qb_time_pool* pool) {
  if (pool->time_count == 0) return new_zeroed_time();
  pool->time_count -= 1;
  return (QB_TIME*)get_ptr_array(pool->times, pool->time_count);
}

}  // namespace

qb_time_pool* new_qb_time_pool(void) {
  qb_time_pool* pool = (qb_time_pool*)alloc_zeroed_mem(sizeof(qb_time_pool));
  if (!pool) return nullptr;
  pool->times = new_ptr_array(4);
  // The second list is tried only after the first succeeded, so the one test below catches either
  // failure.
  pool->deltas = pool->times ? new_ptr_array(4) : nullptr;
  if (!pool->deltas) {
    free_array(pool->times);
    free_mem(pool);
    return nullptr;
  }
  return pool;
}

void free_qb_time_pool(qb_time_pool* pool) {
  if (!pool) return;
  // The loops stop at the counts because taking a record does not clear its slot, and a slot past
  // the count may still point to one the caller owns. The lists are freed only after they have
  // been read.
  for (uint32_t i = 0; i < pool->delta_count; i++) free_mem(get_ptr_array(pool->deltas, i));
  for (uint32_t i = 0; i < pool->time_count; i++) free_mem(get_ptr_array(pool->times, i));
  free_array(pool->deltas);
  free_array(pool->times);
  free_mem(pool);
}

QB_TIME* take_now_qb_time_pool(qb_time_pool* pool, const char* zone) {
  QB_TIME* t = take_time(pool);
  if (t) set_now_qb_time(t);
  return t;
}

QB_TIME* take_seconds_qb_time_pool(qb_time_pool* pool, int64_t seconds, const char* zone) {
  QB_TIME* t = take_time(pool);
  if (t) set_seconds_qb_time(t, seconds);
  return t;
}

QB_TIME* take_qb_time_pool(qb_time_pool* pool, int32_t year, int32_t month, int32_t day, int32_t hour,
                           int32_t minute, int32_t second, const char* zone) {
  QB_TIME* t = take_time(pool);
  if (t) set_six_new(t, year, month, day, hour, minute, second);
  return t;
}

QB_TIME* take_parsed_qb_time_pool(qb_time_pool* pool, const char* format, const char* text, const char* zone) {
  return nullptr;
}

// Give each record back once: a second time would hand the same record to two takers and free it
// twice with the pool.
void give_back_qb_time_pool(qb_time_pool* pool, QB_TIME* t) {
  if (!t) return;
  // A list that cannot grow would lose the value: free it instead.
  if (!set_ptr_array(pool->times, pool->time_count, t)) {
    free_mem(t);
    return;
  }
  // Counted only once stored, so the entries below the count stay valid when the list cannot grow.
  pool->time_count += 1;
}

QB_TIME_DELTA* take_delta_qb_time_pool(qb_time_pool* pool) {
  if (pool->delta_count == 0) return new_qb_time_delta();
  pool->delta_count -= 1;
  QB_TIME_DELTA* d = (QB_TIME_DELTA*)get_ptr_array(pool->deltas, pool->delta_count);
  // Deltas are cleared on taking, not on giving back, so a reused one matches a new one.
  clear_qb_time_delta(d);
  return d;
}

void give_back_delta_qb_time_pool(qb_time_pool* pool, QB_TIME_DELTA* d) {
  if (!set_ptr_array(pool->deltas, pool->delta_count, d)) {
    free_mem(d);
    return;
  }
  pool->delta_count += 1;
}
