// ASCII stand-ins for the Windows-1252 punctuation codes 128 to 159 and for
// 169 and 174, used where 8-bit document text is made readable as ASCII
// (Word text, PDF strings). Every other code has none and is kept as it is.
#pragma once
#include <stdint.h>

namespace ascii_fallback_detail {

// Codes 128 to 159, in order.
constexpr const char* HIGH_CONTROLS[32] = {
    "EUR", "?",  ",",  "f",  "\"", "...", "+",  "++", "^",  "0/00", "S(", "<",  "OE", "?",  "Z(", "?",
    "?",   "'",  "'",  "\"", "\"", "*",   "-",  "--", "~",  "TM",   "s(", ">",  "oe", "?",  "z(", "Y\"",
};

}  // namespace ascii_fallback_detail

// The ASCII text that replaces code, or null when the code has none.
constexpr const char* ascii_fallback(uint32_t code) {
  if (code >= 128 && code <= 159) return ascii_fallback_detail::HIGH_CONTROLS[code - 128];
  if (code == 169) return "(C)";
  if (code == 174) return "(R)";
  return nullptr;
}

static_assert(ascii_fallback(133)[2] == '.' && ascii_fallback(146)[0] == '\'' && ascii_fallback(153)[1] == 'M');
static_assert(ascii_fallback(127) == nullptr && ascii_fallback(160) == nullptr);
