#include "filters/html_clean/html_entity.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <set>
#include <string>

#include "entry_fixture.h"
#include "filters/html_clean/html_entity_names.h"
#include "test_support.h"

namespace {

typedef int32_t (*decode_fn)(d_string*, const char*, uint32_t*, const uint8_t*);

struct decoded {
  int32_t result;
  uint32_t span;
  std::string bytes;
};

// Slot 1363, as a host reaches it.
decoded single(const std::string& text, const uint8_t* options = nullptr) {
  d_string_holder work(4);
  decoded d{0, 0, ""};
  d.result = slot_fn<decode_fn>(1363)(work.s, text.c_str(), &d.span, options);
  d.bytes = work.text();
  return d;
}

decoded utf8(const std::string& text) {
  d_string_holder work(4);
  decoded d{0, 0, ""};
  d.result = decode_html_entity_with_mode(work.s, text.c_str(), &d.span, nullptr, 1);
  d.bytes = work.text();
  return d;
}

std::string hex(const std::string& s) {
  std::string out;
  char b[4];
  for (unsigned char c : s) {
    snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}

TEST(HtmlEntity, SpansAndReplacementsInBothModes) {
  struct row {
    std::string text;
    int32_t result;
    uint32_t span;
    std::string single;  // one byte, no options
    std::string utf8;
  };
  const std::string nul(1, '\0');
  const row rows[] = {
      {"&#65;x", 1, 5, "A", "A"},
      {"&#65x", 1, 4, "A", "A"},
      {"&#x41;", 1, 6, "A", "A"},
      {"&#X41z", 1, 5, "A", "A"},
      {"&#xe9;", 1, 6, "\xE9", "\xC3\xA9"},
      {"&#;", 0, 1, "&", "&"},
      {"&#x;", 0, 1, "&", "&"},
      {"&#xZ", 0, 1, "&", "&"},
      {"&", 0, 1, "&", "&"},
      {"&x", 0, 1, "&", "&"},
      {"&#", 0, 1, "&", "&"},
      {"&#x", 0, 1, "&", "&"},
      {"x&amp;", 0, 1, "x", "x"},
      {"&#0;", 1, 4, nul, nul},
      {"&#255;", 1, 6, "\xFF", "\xC3\xBF"},
      {"&#256;", 1, 6, " ", "\xC4\x80"},
      {"&#x7FF;", 1, 7, " ", "\xDF\xBF"},      // the last two-byte character
      {"&#x800;", 1, 7, " ", "\xE0\xA0\x80"},  // the first three-byte one
      {"&#x10FFFF;", 1, 10, " ", "\xF4\x8F\xBF\xBF"},
      {"&#x1FFFFF;", 1, 10, " ", "\xF7\xBF\xBF\xBF"},
      {"&#x200000;", 1, 10, " ", ""},
      {"&#xD800;", 1, 8, " ", "\xED\xA0\x80"},
      {"&#4294967361;", 1, 13, "A", "A"},  // 2^32 + 65 wraps to 65
      {"&#00000000000000000000065", 1, 25, "A", "A"},
      {"&amp", 1, 4, "&", "&"},
      {"&ampx", 1, 4, "&", "&"},
      {"&amp;", 1, 5, "&", "&"},
      {"&AMP;", 0, 1, "&", "&"},
      {"&Amp;", 0, 1, "&", "&"},
      {"&nbsp;", 1, 6, "\xA0", "\xC2\xA0"},
      {"&apos;", 1, 6, "'", "'"},
      {"&sum;", 1, 5, " ", "\xE2\x88\x91"},
      {"&prod;", 1, 6, " ", "\xE2\x88\x8F"},
      {"&euro;", 1, 6, " ", "\xE2\x82\xAC"},
      {"&notin;", 1, 7, " ", "\xE2\x88\x89"},
      {"&notin", 1, 4, "\xAC", "\xC2\xAC"},
      {"&notinx", 1, 4, "\xAC", "\xC2\xAC"},
      {"&noti", 1, 4, "\xAC", "\xC2\xAC"},
      {"&sup1", 1, 5, "\xB9", "\xC2\xB9"},
      {"&sup", 1, 4, " ", "\xE2\x8A\x83"},
      {"&sigmaf", 1, 7, " ", "\xCF\x82"},
      {"&sigma;", 1, 7, " ", "\xCF\x83"},
      {"&eacute;", 1, 8, "\xE9", "\xC3\xA9"},
      {"&Eacute;", 1, 8, "\xC9", "\xC3\x89"},
  };
  for (const row& r : rows) {
    decoded s = single(r.text), u = utf8(r.text);
    EXPECT_EQ(s.result, r.result) << r.text;
    EXPECT_EQ(s.span, r.span) << r.text;
    EXPECT_EQ(hex(s.bytes), hex(r.single)) << r.text;
    EXPECT_EQ(u.result, r.result) << r.text;
    EXPECT_EQ(u.span, r.span) << r.text;
    EXPECT_EQ(hex(u.bytes), hex(r.utf8)) << r.text;
  }
}

TEST(HtmlEntity, OptionsTurnDecodedBytesIntoSpacesInSingleByteModeOnly) {
  uint8_t options[256] = {};
  options[160] = 1;
  EXPECT_EQ(single("&nbsp;", options).bytes, " ");
  EXPECT_EQ(single("&#160;", options).bytes, " ");
  EXPECT_EQ(single("&eacute;", options).bytes, "\xE9");
  options[233] = 1;
  decoded d = single("&eacute;", options);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.span, 8u);
  EXPECT_EQ(d.bytes, " ");
  d_string_holder work(4);
  uint32_t span = 0;
  EXPECT_EQ(decode_html_entity_with_mode(work.s, "&eacute;", &span, options, 1), 1);
  EXPECT_EQ(work.text(), "\xC3\xA9");
}

// Every HTML 4.01 name as python3's html.entities knows it, with and without
// its ";": the code point, the span, the single byte and the UTF-8 bytes.
TEST(HtmlEntity, EveryStandardNameAgreesWithPython) {
  FILE* p = popen(
      "python3 -c 'import html.entities as h\n"
      "for n, c in sorted(h.name2codepoint.items()): print(n, c, chr(c).encode(\"utf-8\").hex().upper())'",
      "r");
  ASSERT_NE(p, nullptr);
  std::map<std::string, std::pair<uint32_t, std::string>> names;
  char name[32], code_hex[16];
  uint32_t code;
  while (fscanf(p, "%31s %u %15s", name, &code, code_hex) == 3) names[name] = {code, code_hex};
  ASSERT_EQ(pclose(p), 0) << "python3 is needed for this test";
  ASSERT_EQ(names.size(), 252u);

  std::set<std::string> ours;
  for (uint32_t i = 0; i < HTML4_ENTITY_NAME_COUNT; i++) ours.insert(HTML_ENTITY_NAMES[i].name);
  EXPECT_EQ(ours.size(), 252u);
  for (const auto& [n, v] : names) {
    EXPECT_TRUE(ours.count(n)) << n;
    const uint32_t cp = v.first;
    const std::string single_byte = cp > 255 ? " " : std::string(1, (char)cp);
    decoded closed = single("&" + n + ";"), closed_utf8 = utf8("&" + n + ";");
    EXPECT_EQ(closed.result, 1) << n;
    EXPECT_EQ(closed.span, n.size() + 2) << n;
    EXPECT_EQ(hex(closed.bytes), hex(single_byte)) << n;
    EXPECT_EQ(hex(closed_utf8.bytes), v.second) << n;
    decoded bare = single("&" + n), bare_utf8 = utf8("&" + n);
    EXPECT_EQ(bare.result, 1) << n;
    if (n == "notin") {
      EXPECT_EQ(bare.span, 4u);
      EXPECT_EQ(hex(bare_utf8.bytes), "C2AC");
      continue;
    }
    EXPECT_EQ(bare.span, n.size() + 1) << n;
    EXPECT_EQ(hex(bare.bytes), hex(single_byte)) << n;
    EXPECT_EQ(hex(bare_utf8.bytes), v.second) << n;
  }
}

}  // namespace
