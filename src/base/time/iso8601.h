// ISO 8601 date and time texts as one comparable number, YYYYMMDDhhmmss.
//
// Accepted: a date part (YYYY, then optionally "-" or "/" and one of MM,
// MM[-/]DD, DDD or Www[-]D), then optionally a time part ([T]hh[[:]mm[[:]ss
// [.fraction][Z]]]); or a time part alone. Every number has exactly the
// digits shown; nothing else (no blanks, no zone offset) is accepted.
#pragma once
#include <stdint.h>

struct iso8601_day {
  uint64_t year;
  uint64_t month;  // 0 when the text gives only the year
  uint64_t day;    // 0 when the text gives no day
};

// The text as year x 10^10 + month x 10^8 + day x 10^6 + hour x 10^4 + minute x 100 + second;
// 0 when it is not accepted.
uint64_t parse_date_iso8601(const char* text);
// Parses the date part at *cursor into day and moves the cursor behind it;
// 0 on success, 1 on failure (cursor and day then unchanged).
int32_t parse_day_iso8601(iso8601_day* day, const char** cursor);
