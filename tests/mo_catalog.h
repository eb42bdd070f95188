// The translated texts of the machine's message catalogues, the sample text
// the segmentation agreement tests read.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>

#include "test_support.h"

// The msgstr texts of a GNU .mo file, one a line; empty for a file that is
// not one.
inline std::string mo_translations(const std::string& path) {
  const std::string mo = file_text(path);
  std::string out;
  if (mo.size() < 20) return out;
  auto word = [&](size_t at) -> uint32_t {
    if (at + 4 > mo.size()) return 0;
    uint32_t w;
    memcpy(&w, mo.data() + at, 4);
    return w;
  };
  if (word(0) != 0x950412DEu) return out;
  const uint32_t count = word(8), table = word(16);
  for (uint32_t i = 0; i < count; i++) {
    const uint32_t length = word(table + 8 * (size_t)i), offset = word(table + 8 * (size_t)i + 4);
    if ((uint64_t)offset + length > mo.size()) continue;
    out.append(mo, offset, length);
    out += '\n';
  }
  return out;
}
