#include "base/time/iso8601.h"

namespace {

constexpr int MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool is_leap(uint64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int month_length(uint64_t y, int month) { return month == 2 && is_leap(y) ? 29 : MONTH_DAYS[month - 1]; }

// Reads exactly n digits at p into *v; false when any is not a digit.
bool digits(const char* p, int n, uint64_t* v) {
  uint64_t x = 0;
  for (int i = 0; i < n; i++) {
    if (p[i] < '0' || p[i] > '9') return false;
    x = x * 10 + (uint64_t)(p[i] - '0');
  }
  *v = x;
  return true;
}

bool is_date_end(char c) { return c == 0 || c == 'T'; }
bool is_separator(char c) { return c == '-' || c == '/'; }

// ISO weekday (1 = Monday ... 7 = Sunday) of 4 January of year y.
uint64_t iso_weekday_jan4(uint64_t y) {
  // Sakamoto's rule, with January counted in the previous year.
  uint64_t py = y - 1;
  uint64_t w = (py + py / 4 - py / 100 + py / 400 + 0 + 4) % 7;  // 0 = Sunday
  return w == 0 ? 7 : w;
}

// Turns a day of the year (0 = January 0) into month and day.
void ordinal_to_date(uint64_t y, uint64_t doy, uint64_t* month, uint64_t* day) {
  int m = 1;
  while (m < 12 && doy > (uint64_t)month_length(y, m)) doy -= (uint64_t)month_length(y, m++);
  *month = (uint64_t)m;
  *day = doy;
}

// MM, or MM[-/]DD, at p; the end of the form in *end.
bool calendar_form(uint64_t y, const char* p, uint64_t* month, uint64_t* day, const char** end) {
  uint64_t m, d;
  if (!digits(p, 2, &m) || m < 1 || m > 12) return false;
  p += 2;
  if (*p == 0) {
    *month = m;
    *day = 0;
    *end = p;
    return true;
  }
  if (is_separator(*p)) p++;
  if (!digits(p, 2, &d) || d > (uint64_t)month_length(y, (int)m) || !is_date_end(p[2])) return false;
  *month = m;
  *day = d;
  *end = p + 2;
  return true;
}

// DDD at p.
bool ordinal_form(uint64_t y, const char* p, uint64_t* month, uint64_t* day, const char** end) {
  uint64_t doy;
  if (!digits(p, 3, &doy) || !is_date_end(p[3]) || doy > (is_leap(y) ? 366u : 365u)) return false;
  ordinal_to_date(y, doy, month, day);
  *end = p + 3;
  return true;
}

// Www[-]D at p.
bool week_form(uint64_t y, const char* p, uint64_t* month, uint64_t* day, const char** end) {
  uint64_t week, wd;
  if (*p != 'W' || !digits(p + 1, 2, &week) || week > 53) return false;
  p += 3;
  if (*p == '-') p++;
  if (!digits(p, 1, &wd) || wd < 1 || wd > 7 || !is_date_end(p[1])) return false;
  int64_t doy = 7 * (int64_t)week + (int64_t)wd - (int64_t)(iso_weekday_jan4(y) + 3);
  if (doy < 0 || doy > (is_leap(y) ? 366 : 365)) return false;
  ordinal_to_date(y, (uint64_t)doy, month, day);
  *end = p + 1;
  return true;
}

// [T]hh[[:]mm[[:]ss[.fraction][Z]]] up to the end of the text.
bool time_part(const char* p, uint64_t* h, uint64_t* m, uint64_t* s) {
  *h = *m = *s = 0;
  if (*p == 'T') p++;
  if (!digits(p, 2, h) || *h >= 24) return false;
  p += 2;
  if (*p == 0) return true;
  if (*p == ':') p++;
  if (!digits(p, 2, m) || *m >= 60) return false;
  p += 2;
  if (*p == 0) return true;
  if (*p == ':') p++;
  if (!digits(p, 2, s) || *s >= 60) return false;
  p += 2;
  if (*p == '.') {
    p++;
    while (*p >= '0' && *p <= '9') p++;
  }
  if (*p == 'Z') p++;
  return *p == 0;
}

}  // namespace

int32_t parse_day_iso8601(iso8601_day* day, const char** cursor) {
  const char* p = *cursor;
  uint64_t y, month = 0, d = 0;
  if (!digits(p, 4, &y)) return 1;
  p += 4;
  if (*p != 0) {
    if (is_separator(*p)) p++;
    const char* end;
    if (!calendar_form(y, p, &month, &d, &end) && !ordinal_form(y, p, &month, &d, &end) &&
        !week_form(y, p, &month, &d, &end))
      return 1;
    p = end;
  }
  day->year = y;
  day->month = month;
  day->day = d;
  *cursor = p;
  return 0;
}

uint64_t parse_date_iso8601(const char* text) {
  iso8601_day day = {0, 0, 0};
  const char* p = text;
  parse_day_iso8601(&day, &p);  // when refused, the whole text is read as a time
  uint64_t h = 0, m = 0, s = 0;
  if (*p != 0 && !time_part(p, &h, &m, &s)) return 0;
  if (p == text && *p == 0) return 0;
  return day.year * 10000000000ULL + day.month * 100000000ULL + day.day * 1000000ULL + h * 10000 + m * 100 + s;
}
