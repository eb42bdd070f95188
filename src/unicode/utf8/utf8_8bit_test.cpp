// UTF-8 to one byte per character: bytes, spaces for wide characters, and the
// offset of every converted byte and of the end in the caller's text.
#include "unicode/utf8/utf8_8bit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "test_support.h"

namespace {

// Each row lists the offset of every converted byte plus one entry for the end: "a", a three-byte
// character and "b" give "a b" with 0, 1, 4, 5.
TEST(Utf8To8bit, OneBytePerCharacterWithOffsets) {
  struct row {
    const char* what;
    std::string text;
    std::string want;
    std::vector<int32_t> offsets;
  } rows[] = {
      {"empty", "", "", {0}},
      {"ascii", "ab c", "ab c", {0, 1, 2, 3, 4}},
      {"latin-1 letter", "d\xC3\xA9j", "d\xE9j", {0, 1, 3, 4}},
      {"above U+00FF", "a\xE2\x82\xAC" "b", "a b", {0, 1, 4, 5}},
      {"above U+FFFF", "\xF0\x9F\x98\x80x", " x", {0, 4, 5}},
      {"stray bytes", "\x80\xFF", "\x80\xFF", {0, 1, 2}},
      {"cut sequence", "a\xE2\x82", "a\xE2\x82", {0, 1, 2, 3}},
      {"overlong NUL", "a\xC0\x80" "b", "a b", {0, 1, 3, 4}},
  };
  d_string_holder out(4);
  // Both containers serve all rows. The conversion resets out but only overwrites offsets from
  // index 0, so entries of a longer earlier row may remain.
  int_array* offsets = new_int_array(2);
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    uint32_t n = utf8_to_8bit_d_string(out.s, offsets, r.text.c_str());
    EXPECT_EQ(n, r.want.size());
    EXPECT_EQ(out.text(), r.want);
    // Only the first n + 1 entries belong to this conversion.
    std::vector<int32_t> got(offsets->items, offsets->items + n + 1);
    EXPECT_EQ(got, r.offsets);
  }
  EXPECT_EQ(utf8_to_8bit_d_string(out.s, nullptr, "xy"), 2u);
  // A null out returns before offsets is touched.
  EXPECT_EQ(utf8_to_8bit_d_string(nullptr, offsets, "xy"), 100000000u);
  free_array(offsets);
}

}  // namespace
