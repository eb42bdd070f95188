// Test helpers of the character-map tests: the iconv-built chmap, read once
// per program from its stored form, and texts in and out of the engine's strings.
#pragma once
#include <stdio.h>

#include <string>
#include <vector>

#include "chmap_iconv_tables.h"
#include "encoding/chmap/chmap.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "stream_bytes.h"

namespace chmap_test {

inline const std::string& iconv_body() {
  static const std::string b = chmap_iconv::body();
  return b;
}

// The chmap read from iconv_body(); kept for the whole program.
inline chmap* iconv_chmap() {
  static chmap* cm = [] {
    FILE* f = stream_with_text(iconv_body());
    chmap* m = read_chmap(f);
    fclose(f);
    return m;
  }();
  return cm;
}

inline std::string text_of(const d_string* s) { return std::string(s->buf, s->len); }

inline std::vector<uint16_t> units_of(const d_ustring* u) { return std::vector<uint16_t>(u->units, u->units + u->length); }

// NUL-terminated copy of units.
inline std::vector<uint16_t> z(std::vector<uint16_t> units) {
  units.push_back(0);
  return units;
}

// The first n entries of an int_array.
inline std::vector<int32_t> entries(const int_array* a, size_t n) {
  std::vector<int32_t> v;
  for (size_t i = 0; i < n; i++) v.push_back(get_int_array(a, (uint32_t)i));
  return v;
}

}  // namespace chmap_test
