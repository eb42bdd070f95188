/*
 * Turns configuration text into clamped numbers and real control bytes. The only state is a
 * C-locale object made on the first float read and kept for the life of the process.
 */
#include "summarize/configurable/qb_summarizer_internal.h"

#include <float.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>

namespace qbs {

namespace {

locale_t c_numeric() {
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  return c;
}

}  // namespace

int32_t read_int(const char* text) {
  long v = strtol(text, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

float read_float(const char* text) {
  locale_t c = c_numeric();
  double d = c ? strtod_l(text, nullptr, c) : strtod(text, nullptr);
  // Beyond the float range the nearest float is kept (the conversion itself would be undefined).
  if (d > FLT_MAX) return FLT_MAX;
  // A parsed "nan" fails both comparisons and is returned unchanged.
  if (d < -FLT_MAX) return -FLT_MAX;
  return (float)d;
}

void unescape(d_string* out, const char* text, uint64_t n) {
  reset_d_string(out);
  for (uint64_t i = 0; i < n; i++) {
    char c = text[i];
    if (c == '\\' && i + 1 < n) {
      char e = 0;
      switch (text[i + 1]) {
        case 'a': e = 7; break;
        case 'b': e = 8; break;
        case 'f': e = 12; break;
        case 'n': e = 10; break;
        case 'r': e = 13; break;
        case 't': e = 9; break;
        default: break;
      }
      // Only a known letter uses up two input bytes. Given two backslashes and an n, the first
      // backslash is copied alone and the second then pairs with the n to give byte 10.
      if (e) {
        append_char_d_string(out, e);
        i++;
        continue;
      }
    }
    append_char_d_string(out, c);
  }
}

}  // namespace qbs
