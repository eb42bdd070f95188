#include "platform/time_win.h"

#include <time.h>

namespace {

tm_win* copy_tm(const struct tm& tm, tm_win* out) {
  out->tm_sec = tm.tm_sec;
  out->tm_min = tm.tm_min;
  out->tm_hour = tm.tm_hour;
  out->tm_mday = tm.tm_mday;
  out->tm_mon = tm.tm_mon;
  out->tm_year = tm.tm_year;
  out->tm_wday = tm.tm_wday;
  out->tm_yday = tm.tm_yday;
  out->tm_isdst = tm.tm_isdst;
  return out;
}

}  // namespace

tm_win* gmtime_r_win(const int64_t* t, tm_win* out) {
  if (!t || !out) return nullptr;
  time_t v = (time_t)*t;
  struct tm tm;
  if (!gmtime_r(&v, &tm)) return nullptr;
  return copy_tm(tm, out);
}

tm_win* localtime_r_win(const int64_t* t, tm_win* out) {
  if (!t || !out) return nullptr;
  time_t v = (time_t)*t;
  struct tm tm;
  // localtime_r need not look at TZ again; a host that changed it expects the new zone.
  tzset();
  if (!localtime_r(&v, &tm)) return nullptr;
  return copy_tm(tm, out);
}
