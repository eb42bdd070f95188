// What the configurable summarizer's sources share: the located report, the
// C-locale number readers and the list-file line loop.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "base/dstring/d_string.h"
#include "base/error/error.h"

namespace qbs {

// Source path every message of the configurable summarizer carries.
constexpr const char* SOURCE_PATH = "qbtcat/qb_summarizer/qb_summarizer";

// Reports the formatted message (code 0) under function; returns 1.
#define QBS_REPORT(function, ...) \
  report_located_error(ERR_ERROR, qbs::SOURCE_PATH, __LINE__, (function), new_printf_d_string(__VA_ARGS__))

// The decimal integer text begins with (leading blanks and a sign allowed,
// trailing text ignored); 0 when it is no number, clamped to the i32 range.
int32_t read_int(const char* text);
// The decimal floating-point number text begins with, read in the C locale
// whatever the host's, clamped to the float range; 0 when it is no number.
float read_float(const char* text);
// A copy of text into out with "\a \b \f \n \r \t" replaced by their bytes;
// any other backslash is kept and the byte after it read normally.
void unescape(d_string* out, const char* text, uint64_t n);

}  // namespace qbs
