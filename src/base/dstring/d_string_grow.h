// Growth helpers shared by the d_string sources (not part of the interface).
#pragma once
#include <stdarg.h>
#include <stdint.h>

#include "base/dstring/d_string.h"

namespace dstring_detail {
// Grows s to capacity cap (nothing when cap is not above the capacity): a
// zero-filled buffer from the region or the memory layer with the old bytes
// copied in. *alias, when it points into the old buffer, is moved to the new
// one. 0 when no buffer was obtained (s unchanged).
int grow(d_string* s, uint64_t cap, const void** alias);
// When trigger holds grows to rule_cap; then makes sure need bytes fit. 1, or 0
// (s unchanged) when no buffer was obtained.
int ensure(d_string* s, bool trigger, uint64_t rule_cap, uint64_t need, const void** alias);
// Writes n bytes at pos: the first min(avail, n) from src, the rest zero.
void put_bytes(d_string* s, uint64_t pos, const char* src, uint64_t avail, uint64_t n);
// Position of the first NUL of the buffer (the capacity when there is none).
uint64_t text_end(const d_string* s);
// Appends n bytes (avail from text, the rest zero) at the text end, double-plus-1004 rule.
int append_text_end(d_string* s, const char* text, uint64_t avail, uint64_t n);
// Appends n bytes (avail from text, the rest zero) at the length, four-thirds rule.
int append_four_thirds(d_string* s, const char* text, uint64_t avail, uint64_t n);
// The printf size estimate by the general scan: the arguments fetched by the
// printf grammar first, then the format scanned by the directive table. Gives
// what estimate_printf_d_string gives for every format.
int64_t general_estimate(const char* format, va_list args);
}  // namespace dstring_detail
