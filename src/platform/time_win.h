// Broken-down time in the engine's own record (never the C library's struct
// tm, whose layout differs): nine 32-bit fields in this order.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct tm_win {
  int32_t tm_sec;    // 0-60
  int32_t tm_min;    // 0-59
  int32_t tm_hour;   // 0-23
  int32_t tm_mday;   // 1-31
  int32_t tm_mon;    // 0-11
  int32_t tm_year;   // years since 1900
  int32_t tm_wday;   // 0-6 from Sunday
  int32_t tm_yday;   // 0-365
  int32_t tm_isdst;  // daylight-saving flag
};
static_assert(sizeof(tm_win) == 36);
static_assert(offsetof(tm_win, tm_mday) == 12);
static_assert(offsetof(tm_win, tm_isdst) == 32);

// Fills out with the UTC time of *t (seconds since 1970); returns out, or null
// when the time cannot be converted or an argument is null.
tm_win* gmtime_r_win(const int64_t* t, tm_win* out);
// Fills out with the local time of *t (the current TZ setting); returns out, or
// null when the conversion fails or an argument is null.
tm_win* localtime_r_win(const int64_t* t, tm_win* out);
