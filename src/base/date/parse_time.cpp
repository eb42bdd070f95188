/*
 * Matches an input string against a strptime-style format and stores the values in a tm_win. The
 * entry function hands both strings to a recursive matcher, which walks them side by side, writes
 * fields as it goes and returns where the input stopped, or null. Composite directives call the
 * matcher again with a fixed format on the same record. A shared flag notes that a UTC time was
 * read, and only then does the entry function recompute the derived fields through the C library.
 */
#include "base/date/parse_time.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

namespace {

// The names of the POSIX locale, whatever locale the host has set.
const char* const full_months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const short_months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const full_weekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const short_weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const alt_months[12] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};
const char* const time_format = "%H:%M:%S";
const char* const date_format = "%m/%d/%y";
const char* const date_time_format = "%a %b %e %H:%M:%S %Y";
const char* const full_format = "%a %b %e %H:%M:%S %Z %Y";
const char* const ampm_format = "%I:%M:%S %p";

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Reads at most max digits.
int32_t read_digits(const char** buf, int max) {
  // Without a digit the result would be 0, so callers test the first character beforehand. They
  // ask for at most four digits, which cannot overflow.
  int32_t value = 0;
  while (max-- > 0 && is_digit(**buf)) value = value * 10 + (*(*buf)++ - '0');
  return value;
}

// After a number followed by white space in the input, the format skips to its own
// next white space.
void skip_format_word(const char* buf, const char** fmt) {
  // With input "7 2" and format "%d/%m", the 7 is followed by a space, so "/%m" is skipped and
  // parsing ends with " 2" left over.
  if (is_space(*buf))
    while (**fmt && !is_space(**fmt)) (*fmt)++;
}

// Index of the first name that starts buf (case-insensitive), or -1; *len gets its length.
int match_names(const char* buf, const char* const* a, const char* const* b, int n, size_t* len) {
  for (int i = 0; i < n; i++) {
    *len = strlen(a[i]);
    // The full name is tried before the short one; the other way round, "March" would match as
    // "Mar" and leave "ch" behind.
    if (strncasecmp(buf, a[i], *len) == 0) return i;
    if (b) {
      *len = strlen(b[i]);
      if (strncasecmp(buf, b[i], *len) == 0) return i;
    }
  }
  return -1;
}

// Returns the first unread input byte, or null on a mismatch. Fields are stored at once, so a
// later mismatch does not undo them. The flag behind utc is only ever raised, so a nested call can
// report to the outermost one.
const char* parse(const char* buf, const char* fmt, tm_win* t, bool* utc) {
  while (*fmt) {
    // Running out of input counts as success even when directives remain: "12" with "%d %m %Y"
    // sets the day alone.
    if (*buf == 0) break;
    char c = *fmt++;
    if (c != '%') {
      // White space in the format accepts any run of it in the input, including none.
      if (is_space(c)) {
        while (is_space(*buf)) buf++;
      } else if (c != *buf++) {
        return nullptr;
      }
      continue;
    }
    bool alt_e = false, alt_o = false;
  directive:
    c = *fmt++;
    size_t len = 0;
    int32_t i;
    switch (c) {
      case 0:
        // Steps back onto the terminator so that the outer loop ends there and does not read past
        // the format.
        fmt--;  // a lone '%' at the end matches a percent sign
        [[fallthrough]];
      case '%':
        if (*buf++ != '%') return nullptr;
        break;
      case '+': if (!(buf = parse(buf, full_format, t, utc))) return nullptr; break;
      case 'c': if (!(buf = parse(buf, date_time_format, t, utc))) return nullptr; break;
      case 'D':
      case 'x': if (!(buf = parse(buf, date_format, t, utc))) return nullptr; break;
      case 'F': if (!(buf = parse(buf, "%Y-%m-%d", t, utc))) return nullptr; break;
      case 'R': if (!(buf = parse(buf, "%H:%M", t, utc))) return nullptr; break;
      case 'r': if (!(buf = parse(buf, ampm_format, t, utc))) return nullptr; break;
      case 'T':
      case 'X': if (!(buf = parse(buf, time_format, t, utc))) return nullptr; break;
      case 'E':
      case 'O':
        // A second modifier ends the directive with nothing matched, and the letter after it is
        // then compared as plain text.
        if (alt_e || alt_o) break;
        (c == 'E' ? alt_e : alt_o) = true;
        goto directive;
      case 'C':
        if (!is_digit(*buf)) return nullptr;
        i = read_digits(&buf, 2);
        if (i < 19) return nullptr;
        // Replaces the whole year: "20" gives 2000 - 1900 = 100.
        t->tm_year = i * 100 - 1900;
        break;
      case 'j':
        if (!is_digit(*buf)) return nullptr;
        i = read_digits(&buf, 3);
        if (i < 1 || i > 366) return nullptr;
        t->tm_yday = i - 1;
        break;
      case 'M':
      case 'S':
        if (*buf == 0 || is_space(*buf)) break;
        if (!is_digit(*buf)) return nullptr;
        i = read_digits(&buf, 2);
        if (c == 'M') {
          if (i > 59) return nullptr;
          t->tm_min = i;
        } else {
          // 60 is accepted to allow for a leap second.
          if (i > 60) return nullptr;
          t->tm_sec = i;
        }
        skip_format_word(buf, &fmt);
        break;
      case 'H':
      case 'I':
      case 'k':
      case 'l':
        if (!is_digit(*buf)) return nullptr;
        i = read_digits(&buf, 2);
        // The 12-hour directives stop at 12, and the number is stored as read; turning it into a
        // 24-hour value is left to %p.
        if (i > ((c == 'H' || c == 'k') ? 23 : 12)) return nullptr;
        t->tm_hour = i;
        skip_format_word(buf, &fmt);
        break;
      // Adjusts the hour already stored, so the hour directive must come earlier in the format. 12
      // AM becomes 0, 12 PM stays 12 and 1 PM becomes 13; a stored hour above 12 is a mismatch.
      case 'p':
        if (strncasecmp(buf, "AM", 2) == 0) {
          if (t->tm_hour > 12) return nullptr;
          if (t->tm_hour == 12) t->tm_hour = 0;
        } else if (strncasecmp(buf, "PM", 2) == 0) {
          if (t->tm_hour > 12) return nullptr;
          if (t->tm_hour != 12) t->tm_hour += 12;
        } else {
          return nullptr;
        }
        buf += 2;
        break;
      case 'A':
      case 'a':
        i = match_names(buf, full_weekdays, short_weekdays, 7, &len);
        if (i < 0) return nullptr;
        t->tm_wday = i;
        buf += len;
        break;
      case 'U':
      case 'W':
        if (!is_digit(*buf)) return nullptr;
        i = read_digits(&buf, 2);
        // The week number is checked and consumed but not stored, since no field holds it.
        if (i > 53) return nullptr;
        skip_format_word(buf, &fmt);
        break;
      case 'w':
        if (!is_digit(*buf)) return nullptr;
        if (*buf - '0' > 6) return nullptr;
        buf++;
        skip_format_word(buf, &fmt);
        break;
      case 'd':
      case 'e':
        if (!is_digit(*buf)) return nullptr;
        i = read_digits(&buf, 2);
        if (i > 31) return nullptr;
        t->tm_mday = i;
        skip_format_word(buf, &fmt);
        break;
      case 'B':
      case 'b':
      case 'h':
        if (alt_o) {
          // With the O modifier only %OB can match, and only full names; %Ob and %Oh always fail.
          i = c == 'B' ? match_names(buf, alt_months, nullptr, 12, &len) : -1;
        } else {
          i = match_names(buf, full_months, short_months, 12, &len);
        }
        if (i < 0) return nullptr;
        t->tm_mon = i;
        buf += len;
        break;
      case 'm':
        if (!is_digit(*buf)) return nullptr;
        i = read_digits(&buf, 2);
        if (i < 1 || i > 12) return nullptr;
        t->tm_mon = i - 1;
        skip_format_word(buf, &fmt);
        break;
      case 's': {
        char* end = nullptr;
        int saved = errno;
        // strtoll reports overflow through errno, so it is cleared first and the caller's value is
        // put back afterwards.
        errno = 0;
        long long n = strtoll(buf, &end, 10);
        bool range = errno == ERANGE;
        errno = saved;
        if (range) return nullptr;
        int64_t secs = n;
        if (!gmtime_r_win(&secs, t)) return nullptr;
        buf = end;
        *utc = true;
        break;
      }
      case 'Y':
      case 'y':
        if (*buf == 0 || is_space(*buf)) break;
        if (!is_digit(*buf)) return nullptr;
        i = read_digits(&buf, c == 'Y' ? 4 : 2);
        if (c == 'Y') i -= 1900;
        // Two-digit years 69 to 99 mean 1969 to 1999, and 00 to 68 mean 2000 to 2068: "05" becomes
        // 105, "69" stays 69.
        if (c == 'y' && i < 69) i += 100;
        // Years before 1900 are refused; 1899 would give -1.
        if (i < 0) return nullptr;
        t->tm_year = i;
        skip_format_word(buf, &fmt);
        break;
      case 'Z': {
        const char* end = buf;
        while (is_upper(*end)) end++;
        size_t n = (size_t)(end - buf);
        if (n == 0) break;
        // Fills tzname from the current TZ setting, which the comparisons below rely on.
        tzset();
        // The lengths must agree too, so "ESTX" does not pass as "EST".
        auto is = [&](const char* name) { return name && strlen(name) == n && strncmp(buf, name, n) == 0; };
        if (is("GMT")) {
          *utc = true;
        } else if (is(tzname[0])) {
          t->tm_isdst = 0;
        } else if (is(tzname[1])) {
          t->tm_isdst = 1;
        } else {
          return nullptr;
        }
        buf = end;
        break;
      }
      default:
        break;  // unknown directives match nothing
    }
  }
  return buf;
}

}  // namespace

char* parse_time_string(const char* input, const char* format, tm_win* t) {
  if (!input || !format || !t) return nullptr;
  bool utc = false;
  const char* end = parse(input, format, t, &utc);
  // A mismatch skips the normalisation, so a partly filled record is left as the matcher wrote it.
  if (end && utc) {
    // The filled-in fields are taken as local time and converted back, so only the
    // derived fields (weekday, day of year, daylight flag) change.
    struct tm local = {};
    local.tm_sec = t->tm_sec;
    local.tm_min = t->tm_min;
    local.tm_hour = t->tm_hour;
    local.tm_mday = t->tm_mday;
    local.tm_mon = t->tm_mon;
    local.tm_year = t->tm_year;
    local.tm_wday = t->tm_wday;
    local.tm_yday = t->tm_yday;
    local.tm_isdst = t->tm_isdst;
    // mktime ignores the weekday and day of year it is given and works them out from the date.
    int64_t secs = (int64_t)mktime(&local);
    localtime_r_win(&secs, t);
  }
  return (char*)end;
}
