// The texts of the engine's strings and string lists as STL values, for
// comparisons in tests.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"

// A UTF-16 literal as the engine's 16-bit units.
inline const uint16_t* U(const char16_t* s) { return (const uint16_t*)s; }

// The bytes of s, embedded NULs included.
inline std::string text_of(const d_string* s) { return std::string(s->buf, s->len); }

// Every text of l in order.
inline std::vector<std::string> texts_of(const d_strings* l) {
  std::vector<std::string> v;
  for (uint32_t i = 0; i < l->count; i++) v.push_back(get_d_strings(nullptr, l, i));
  return v;
}
