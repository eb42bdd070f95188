// Calendar values in the process's local time zone, always normalised
// through the platform's local-time conversion: a change to any field carries
// (month 13 is January of the next year, day 0 the last day of the previous
// month) and weekday and julian_day follow the date.
//
// Representable instants run from 1970-01-01 00:00:00 UTC to 3001-01-01
// 07:59:59 UTC (seconds 0 to 32535244799), and the year must lie in 1969-3001
// before months carry. A change whose result falls outside leaves the value
// as it was. Zone names are accepted everywhere and have no effect.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string;
struct ptr_array;

struct QB_TIME {
  const char* zone;  // always NULL: zone names have no effect
  int32_t year;
  int32_t month;     // 1-12
  int32_t day;       // 1-31
  int32_t hour;      // 0-23
  int32_t minute;    // 0-59
  int32_t second;    // 0-59
  int32_t weekday;   // 0 = Monday ... 6 = Sunday
  int32_t julian_day;  // day of the year, 1-366
};
static_assert(offsetof(QB_TIME, year) == 8);
static_assert(offsetof(QB_TIME, weekday) == 32);
static_assert(offsetof(QB_TIME, julian_day) == 36);  // read by a shared accessor body
static_assert(sizeof(QB_TIME) == 40);

// Six signed amounts, each applied to the field of the same name; never normalised.
struct QB_TIME_DELTA {
  int32_t years;
  int32_t months;
  int32_t days;
  int32_t hours;
  int32_t minutes;
  int32_t seconds;
};
static_assert(sizeof(QB_TIME_DELTA) == 24);
static_assert(offsetof(QB_TIME_DELTA, seconds) == 20);

// Recycles values and deltas, last in first out; the counts tell how many entries are live.
struct qb_time_pool {
  uint32_t time_count;
  ptr_array* times;
  uint32_t delta_count;
  ptr_array* deltas;
};
static_assert(offsetof(qb_time_pool, times) == 8);
static_assert(offsetof(qb_time_pool, delta_count) == 16);
static_assert(offsetof(qb_time_pool, deltas) == 24);
static_assert(sizeof(qb_time_pool) == 32);

// Upper end of the representable range, in seconds since 1970.
constexpr int64_t QB_TIME_MAX_SECONDS = 32535244799LL;

// ---- values

// Returns a new time value for the local date and time given (month 1-12, day 1-31, hour 0-23,
// minute and second 0-59). Fields past their range carry over (month 13 is January of the next
// year, second 60 the next minute) and the weekday and day of the year are filled in. A date
// before 1970 or one that cannot be converted is kept exactly as given, weekday and day of the
// year left 0. zone is ignored and may be null. The caller frees the value with
// free_time_record. Null when no memory.
QB_TIME* new_qb_time(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     const char* zone);
// A new time value set to the current time in the local time zone; free it
// with free_time_record. zone is ignored and may be null. Null when no memory.
QB_TIME* new_now_qb_time(const char* zone);
// Returns a new time value set to the local date and time of seconds since 1970-01-01 00:00:00
// UTC, weekday and day of the year filled in. A number outside 0 to 32535244799 gives a value
// with every field 0. zone is ignored and may be null. The caller frees the value with
// free_time_record. Null when no memory.
QB_TIME* new_from_seconds_qb_time(int64_t seconds, const char* zone);
// Text parsing is not built: always returns null and allocates nothing,
// whatever format, text and zone say (each may be null).
QB_TIME* new_from_text_qb_time(const char* format, const char* text, const char* zone);
// Frees the time value t made by one of the new_*_qb_time operations (not one
// taken from a pool while the pool keeps it); nothing for null.
void free_time_record(QB_TIME* t);

// Returns the year field of the time value t, in local time (2024 for the year 2024). t must
// not be null.
int32_t get_year_qb_time(QB_TIME* t);
// Returns the month field of the time value t, in local time: 1 for January to 12 for December.
// t must not be null.
int32_t get_month_qb_time(QB_TIME* t);
// The day of the month of the time value t (local time zone), 1 to 31.
int32_t get_day_qb_time(QB_TIME* t);
// Returns the hour field of the time value t, in local time: 0 to 23. t must not be null.
int32_t get_hour_qb_time(QB_TIME* t);
// The minute of the time value t (local time zone), 0 to 59. t must not be null.
int32_t get_minute_qb_time(QB_TIME* t);
// The second of the time value t (local time zone), 0 to 59. t must not be null.
int32_t get_second_qb_time(QB_TIME* t);
// The day of the week of the time value t (local time zone), 0 for Monday to 6 for Sunday.
int32_t get_weekday_qb_time(QB_TIME* t);
// The day of the year of the time value t (local time zone), 1 for January 1st to 366.
int32_t get_julian_day_qb_time(QB_TIME* t);
// Seconds since 1970 of the fields; -1 when out of range. The value is not changed.
int64_t get_seconds_qb_time(QB_TIME* t);

// Sets the year of the time value t to year, keeping its month, day and time of day. The other
// fields carry and weekday and day of the year follow; a result outside 1970-01-01 00:00:00 to
// 3001-01-01 07:59:59 UTC leaves t unchanged.
void set_year_qb_time(QB_TIME* t, int32_t year);
// Sets the month of the time value t to month (13 is January of the next year, 0 December of the
// previous one). The other fields carry and weekday and day of the year follow; a result outside
// 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged.
void set_month_qb_time(QB_TIME* t, int32_t month);
// Sets the day of the month of the time value t to day (0 is the last day of the previous month, 32
// may run into the next). The other fields carry and weekday and day of the year follow; a result
// outside 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged.
void set_day_qb_time(QB_TIME* t, int32_t day);
// Sets the hour of the time value t to hour (24 is 00 of the next day, -1 is 23 of the previous
// day). The other fields carry and weekday and day of the year follow; a result outside 1970-01-01
// 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged.
void set_hour_qb_time(QB_TIME* t, int32_t hour);
// Sets the minute of the time value t to minute (60 is the next hour's first minute). The other
// fields carry and weekday and day of the year follow; a result outside 1970-01-01 00:00:00 to
// 3001-01-01 07:59:59 UTC leaves t unchanged.
void set_minute_qb_time(QB_TIME* t, int32_t minute);
// Sets the second of the time value t to second (60 is the next minute's first second). The other
// fields carry and weekday and day of the year follow; a result outside 1970-01-01 00:00:00 to
// 3001-01-01 07:59:59 UTC leaves t unchanged.
void set_second_qb_time(QB_TIME* t, int32_t second);
// Moves the time value t to day weekday (0 = Monday ... 6 = Sunday) of its Monday-to-Sunday week,
// keeping the time of day; other numbers move that many days from Monday. The other fields carry
// and weekday and day of the year follow; a result outside 1970-01-01 00:00:00 to 3001-01-01
// 07:59:59 UTC leaves t unchanged.
void set_weekday_qb_time(QB_TIME* t, int32_t weekday);
// Moves the time value t to day julian_day of its year (1 = January 1st), keeping the time of day;
// a number past the year's last day runs into the next year, 0 or less into the previous one. The
// other fields carry and weekday and day of the year follow; a result outside 1970-01-01 00:00:00
// to 3001-01-01 07:59:59 UTC leaves t unchanged.
void set_julian_day_qb_time(QB_TIME* t, int32_t julian_day);
// Sets year, month, day, hour, minute and second of the time value t at once, then normalises
// (out-of-range fields carry; weekday and day of the year follow); a result outside 1970-01-01
// 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged. t must not be null.
void set_all_qb_time(QB_TIME* t, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                     int32_t second);
// Sets every field of the time value t to the current time in the local time
// zone. t must not be null.
void set_now_qb_time(QB_TIME* t);
// Sets every field of the time value t to the local time of seconds since
// 1970-01-01 00:00:00 UTC; a number outside 0 to 32535244799 leaves t
// unchanged. t must not be null.
void set_seconds_qb_time(QB_TIME* t, int64_t seconds);
// Time zones are not selectable: this only normalises the time value t again in
// the process's local time zone; zone is ignored and may be null. t must not be null.
void set_zone_qb_time(QB_TIME* t, const char* zone);
// Adds each amount (negative amounts subtract) to the matching field of the time value t, then
// normalises once, so months carry into years and so on; a result outside 1970-01-01 00:00:00 to
// 3001-01-01 07:59:59 UTC leaves t unchanged. t must not be null.
void add_qb_time(QB_TIME* t, int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes,
                 int32_t seconds);
// Subtracts each amount (negative amounts add) from the matching field of the time value t, then
// normalises once; a result outside 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC leaves t
// unchanged. t must not be null.
void subtract_qb_time(QB_TIME* t, int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes,
                      int32_t seconds);
// Adds the six amounts of delta d to the matching fields of the time value t, then normalises once;
// a result outside 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC leaves t unchanged. t and d must
// not be null; d is not changed.
void add_delta_qb_time(QB_TIME* t, QB_TIME_DELTA* d);
// Subtracts the six amounts of delta d from the matching fields of the time value t, then
// normalises once; a result outside 1970-01-01 00:00:00 to 3001-01-01 07:59:59 UTC leaves t
// unchanged. t and d must not be null; d is not changed.
void subtract_delta_qb_time(QB_TIME* t, QB_TIME_DELTA* d);
// Formats the value with strftime (the process's locale) into out; returns out's buffer,
// empty when the format expands to nothing.
char* format_qb_time(QB_TIME* t, const char* format, d_string* out);
// Replaces the text of out with every field of the time value t, as
// "<QB_TIME year=%d month=%d day=%d hour=%d minute=%d second=%d weekday=%d
// julian_day=%d>", and returns out's text (owned by out). t and out must not be null.
char* print_qb_time(QB_TIME* t, d_string* out);
// Kept so that hosts built against an older entry table still link: it has no function, takes
// nothing, changes nothing and always returns -1.
int32_t reserved_qb_time(void);

// ---- deltas

// A new time delta with all six amounts 0; free it with free_qb_time_delta.
// Null when no memory.
QB_TIME_DELTA* new_qb_time_delta(void);
// Sets all six amounts of delta d to 0 and returns 0. d must not be null.
int32_t clear_qb_time_delta(QB_TIME_DELTA* d);
// Frees the delta d made by new_qb_time_delta (not one a pool still keeps);
// nothing for null.
void free_qb_time_delta(QB_TIME_DELTA* d);
// Returns the number of days stored in the time delta d, as it was set: it may be negative and
// is never normalised into months. d must not be null.
int32_t get_days_qb_time_delta(QB_TIME_DELTA* d);
// The number of hours of the time delta d (may be negative or past 23; never normalised).
int32_t get_hours_qb_time_delta(QB_TIME_DELTA* d);
// The number of minutes of the time delta d (may be negative or past 59; never normalised).
int32_t get_minutes_qb_time_delta(QB_TIME_DELTA* d);
// The number of seconds of the time delta d (may be negative or past 59; never normalised).
int32_t get_seconds_qb_time_delta(QB_TIME_DELTA* d);
// Sets the number of days of the time delta d to days, as given (any sign, never normalised).
void set_days_qb_time_delta(QB_TIME_DELTA* d, int32_t days);
// Sets the number of hours of the time delta d to hours, as given (any sign, never normalised).
void set_hours_qb_time_delta(QB_TIME_DELTA* d, int32_t hours);
// Sets the number of minutes of the time delta d to minutes, as given (any sign, never
// normalised).
void set_minutes_qb_time_delta(QB_TIME_DELTA* d, int32_t minutes);
// Sets each amount of delta d to the field of time value a minus that field
// of b (years, months, days, hours, minutes, seconds), each on its own and never
// normalised: 1 March minus 28 February gives months 1, days -27. No argument
// may be null.
void set_difference_qb_time_delta(QB_TIME_DELTA* d, QB_TIME* a, QB_TIME* b);
// Replaces the text of out with the six amounts of delta d, as
// "<QB_TIME_DELTA years=%d months=%d days=%d hours=%d minutes=%d seconds=%d>",
// and returns out's text (owned by out). d and out must not be null.
char* print_qb_time_delta(QB_TIME_DELTA* d, d_string* out);
// The number of years of the time delta d (may be negative; never normalised).
// d must not be null.
int32_t get_years_qb_time_delta(QB_TIME_DELTA* d);
// The number of months of the time delta d (may be negative or past 11; never
// normalised). d must not be null.
int32_t get_months_qb_time_delta(QB_TIME_DELTA* d);
// Sets the number of years of the time delta d to years, as given (any sign,
// never normalised). d must not be null.
void set_years_qb_time_delta(QB_TIME_DELTA* d, int32_t years);
// Sets the number of months of the time delta d to months, as given (any sign,
// never normalised). d must not be null.
void set_months_qb_time_delta(QB_TIME_DELTA* d, int32_t months);
// Sets the number of seconds of the time delta d to seconds, as given (any
// sign, never normalised). d must not be null.
void set_seconds_qb_time_delta(QB_TIME_DELTA* d, int32_t seconds);

// ---- pool (one thread at a time)

// Returns a new empty pool that recycles time values and time deltas (for one thread at a
// time), each list with room for 4 to start with; the caller frees it with free_qb_time_pool.
// Null when no memory (nothing kept).
qb_time_pool* new_qb_time_pool(void);
// Frees pool with every value and delta given back to it; values and deltas
// still taken out are the caller's to free. Nothing for null.
void free_qb_time_pool(qb_time_pool* pool);
// A pooled (or new) value set to the current time; null when no memory is left
// (as for the other two takers).
QB_TIME* take_now_qb_time_pool(qb_time_pool* pool, const char* zone);
// A time value from pool (the last given back, else a new one) set to the local
// time of seconds since 1970-01-01 00:00:00 UTC; a number out of range leaves
// a reused value as it was and a new one zeroed. zone is ignored. Null when no
// memory. Give it back with give_back_qb_time_pool. pool must not be null.
QB_TIME* take_seconds_qb_time_pool(qb_time_pool* pool, int64_t seconds, const char* zone);
// A time value from pool (the last given back, else a new one) set to the six
// fields and normalised; fields out of range are kept as given. zone is
// ignored. Null when no memory. Give it back with give_back_qb_time_pool. pool
// must not be null.
QB_TIME* take_qb_time_pool(qb_time_pool* pool, int32_t year, int32_t month, int32_t day, int32_t hour,
                           int32_t minute, int32_t second, const char* zone);
// Text parsing is not built: always returns null and leaves pool unchanged,
// whatever the other arguments say.
QB_TIME* take_parsed_qb_time_pool(qb_time_pool* pool, const char* format, const char* text, const char* zone);
// Gives the time value t back to pool for reuse by its next take (the pool then
// owns it and frees it with itself); t is freed at once when the pool's list
// cannot grow. Nothing for a null t; pool must not be null.
void give_back_qb_time_pool(qb_time_pool* pool, QB_TIME* t);
// A delta from pool (the last given back, else a new one) with all six
// amounts 0; null when no memory. Give it back with
// give_back_delta_qb_time_pool. pool must not be null.
QB_TIME_DELTA* take_delta_qb_time_pool(qb_time_pool* pool);
// Gives the delta d back to pool for reuse by its next take (the pool then
// owns it and frees it with itself); d is freed at once when the pool's list
// cannot grow. Nothing for a null d; pool must not be null.
void give_back_delta_qb_time_pool(qb_time_pool* pool, QB_TIME_DELTA* d);
