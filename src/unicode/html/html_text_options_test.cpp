/*
 * Checks the default table entry by entry, then its effect on decoding.
 */
#include "unicode/html/html_text_options.h"

#include <gtest/gtest.h>

#include <string>

#include "entry_fixture.h"
#include "memory/mem/mem.h"
#include "unicode/html/html_to_text.h"
#include "test_support.h"

namespace {

std::string decoded(const char* text, const uint8_t* options) {
  std::string out(strlen(text) + 1, '#');
  char* end = decode_html_entities_latin1(&out[0], text, options);
  // Cutting at the returned end keeps the "#" fill out of the result.
  return out.substr(0, (size_t)(end - out.data()));
}

}  // namespace

TEST(HtmlTextOptions, DefaultTableBlanksOnlyTheNoBreakSpace) {
  capture_errors errors;
  uint8_t* options = slot_fn<uint8_t* (*)()>(1479)();
  ASSERT_NE(options, nullptr);
  for (int k = 0; k < 256; k++) EXPECT_EQ(options[k], k == 160 ? 1 : 0) << k;
  EXPECT_EQ(decoded("a&nbsp;b&#160;", options), "a b ");
  // Only decoded characters are looked up: a literal byte stays.
  options[233] = 1;
  const std::string literal(1, (char)233);
  // The named and the numeric form both decode to 233 and become spaces, while the literal 233 is
  // kept.
  EXPECT_EQ(decoded(("&eacute;&#233;" + literal).c_str(), options), "  " + literal);
  uint8_t zeros[256] = {};
  // With entry 160 at 0 the reference yields byte 160 itself.
  EXPECT_EQ(decoded("&nbsp;", zeros), std::string(1, (char)160));
  free_mem(options);
  EXPECT_TRUE(errors.empty());
}
