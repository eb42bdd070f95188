/*
 * Checks the language-code lookups in both directions: names and short codes to numbers, and
 * numbers back to names and short codes. Fixed example lists pin the awkward cases, while loops
 * over language_rows check the rules that hold across the table. The functions are called both
 * directly and through numbered entry slots. Output strings are reused from code to code, so every
 * call has to replace the text left by the one before.
 */
#include "base/language_codes/language_codes.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

#include "entry_fixture.h"
#include "test_support.h"

namespace {

// Several rows can answer to one string, and the first match wins: "ga" gives 67 although OGHAM,
// code 149, has the same short code.
TEST(LanguageCodes, NamesShortCodesAndUtf8Forms) {
  struct row {
    const char* name;
    int32_t code;
  } cases[] = {
      {"english", 2}, {"English", 2}, {"EN", 2}, {"en", 2}, {"ENGLISH", 2},
      {"UTF8_english", 152}, {"english-utf8", 152}, {"ENGLISH-UTF-8", 0},
      {"SYRIAC-UTF8", 296}, {"YORUBA", 141}, {"KOI8U_UKRAINIAN", 131}, {"UIGHUR", 131},
      {"YI", 140}, {"ii", 147}, {"YI-UTF8", 302}, {"CHINESE (SIMPLIFIED)", 0},
      {"CHINESE ", 16}, {"CHINESE  ", 0}, {"ga", 67}, {"rw", 72}, {"rn", 74}, {"???", 55},
      {"russian", 15}, {"ru", 15}, {"UTF8_RUSSIAN", 165}, {"RUSSIAN-KOI8R", 142},
      {"iso8859-5_russian", 141}, {"UKRAINIAN-ISO8859-5", 147}, {"CHEROKEE", 148},
      {"chr", 148}, {"OGHAM-UTF8", 304}, {"SAMARITAN", 150}, {"UTF8_SAMARITAN", 306},
      {"tg", 119}, {"tk", 129}, {"vls", 52}, {"ENGLIS", 0}, {"ENGLISHX", 0}, {"", 0},
      // Only ASCII letters fold: a Latin-1 capital does not match its small form.
      {"\xC9NGLISH", 0},
  };
  // The quotes in the failure message make trailing spaces visible, which is all that separates
  // "CHINESE " (16) from "CHINESE  " (0).
  for (const row& c : cases) EXPECT_EQ(get_language_code_from_name(c.name), c.code) << '"' << c.name << '"';
  EXPECT_EQ(get_language_code_from_name(nullptr), 0);
}

TEST(LanguageCodes, TableShape) {
  // Every base code but 1 and 145 appears once; UTF-8 codes are base + 150 up to 142.
  std::set<int32_t> codes;
  for (const language_row& r : language_rows) {
    // insert reports false in second when the code is already in the set, so a duplicate fails
    // here under its row's name.
    EXPECT_TRUE(codes.insert(r.code).second) << r.name;
    // Above 142 the offset no longer holds: YI is 147, but its UTF-8 code is 302, not 297.
    if (r.code <= 142) {
      EXPECT_EQ(r.utf8_code, r.code + 150) << r.name;
    }
    EXPECT_EQ(get_language_code_from_name((std::string("UTF8_") + r.name).c_str()), r.utf8_code) << r.name;
  }
  // The range 2 to 150 has 149 codes; leaving out 145 gives 148. Together with the smallest, the
  // largest and the missing code, this size fixes the exact set.
  EXPECT_EQ(codes.size(), 148u);
  EXPECT_EQ(*codes.begin(), 2);
  EXPECT_EQ(*codes.rbegin(), 150);
  EXPECT_EQ(codes.count(145), 0u);
}

TEST(LanguageCodes, ThroughTheEntryTable) {
  capture_errors errors;
  // The slot number carries no type, so each function type spelled here must match the signature
  // of the function in that slot.
  auto from_name = slot_fn<int32_t (*)(const char*)>(2066);
  auto name_of = slot_fn<void (*)(d_string*, int32_t)>(2064);
  auto short_of = slot_fn<const char* (*)(int32_t)>(2065);
  auto short_into = slot_fn<void (*)(d_string*, int32_t)>(2063);
  struct forward {
    const char* name;
    int32_t code;
  } names[] = {
      {"english", 2}, {"English", 2}, {"EN", 2}, {"en", 2}, {"UTF8_english", 152}, {"english-utf8", 152},
      {"ENGLISH-UTF-8", 0}, {"ga", 67}, {"rw", 72}, {"rn", 74}, {"???", 55}, {"YI", 140}, {"ii", 147},
      {"YI-UTF8", 302}, {"SYRIAC-UTF8", 296}, {"YORUBA", 141}, {"KOI8U_UKRAINIAN", 131}, {"UIGHUR", 131},
      {"CHINESE ", 16}, {"CHINESE  ", 0}, {"CHINESE (SIMPLIFIED)", 0}, {"klingon", 0},
  };
  for (const forward& c : names) EXPECT_EQ(from_name(c.name), c.code) << '"' << c.name << '"';

  // Unknown codes are taken from the gaps and just past both ends. 295 is 145 + 150, yet it has a
  // name, though 145 has none.
  struct backward {
    int32_t code;
    const char* name;
    const char* short_code;
  } codes[] = {
      {141, "RUSSIAN", "ru"}, {142, "RUSSIAN", "ru"}, {291, "YORUBA", "yo"}, {131, "UKRAINIAN", "uk"},
      {147, "UKRAINIAN", "uk"}, {281, "UIGHUR", "ug"}, {302, "YI", "ii"}, {296, "SYRIAC", "syr"},
      {293, "CHINESE (SIMPLIFIED)", "zh"}, {294, "CHINESE (TRADITIONAL)", "zh"}, {295, "CYRILLIC", "xx"},
      {299, "LIMBU", "xx"}, {300, "TAI LE", "xx"}, {305, "OLD GERMANIC(RUNIC)", "xx"}, {2, "ENGLISH", "en"},
      {152, "ENGLISH", "en"}, {306, "SAMARITAN", "sam"}, {55, "GALLA", "???"}, {149, "OGHAM", "ga"},
      {0, "DIDED_UNKNOWN_LANGUAGE", "xx"}, {1, "DIDED_UNKNOWN_LANGUAGE", "xx"},
      {145, "DIDED_UNKNOWN_LANGUAGE", "xx"}, {151, "DIDED_UNKNOWN_LANGUAGE", "xx"},
      {298, "DIDED_UNKNOWN_LANGUAGE", "xx"}, {-1, "DIDED_UNKNOWN_LANGUAGE", "xx"},
      {307, "DIDED_UNKNOWN_LANGUAGE", "xx"}, {295 + 150, "DIDED_UNKNOWN_LANGUAGE", "xx"},
  };
  d_string_holder out(4), short_out(4);
  for (const backward& c : codes) {
    name_of(out.s, c.code);
    EXPECT_EQ(out.text(), c.name) << c.code;
    EXPECT_EQ(out.s->len, strlen(c.name)) << c.code;
    EXPECT_STREQ(short_of(c.code), c.short_code) << c.code;
    short_into(short_out.s, c.code);
    EXPECT_EQ(short_out.text(), c.short_code) << c.code;
    // The filler is not NUL, so the comparison below depends on the copied terminator. A
    // three-letter code such as "syr" uses all four bytes.
    char buffer[4] = {'#', '#', '#', '#'};
    // This compares addresses, not text: both functions must return the same constant.
    EXPECT_EQ(copy_language_short_code(buffer, c.code), short_of(c.code));
    EXPECT_STREQ(buffer, c.short_code) << c.code;
  }
  // Unknown names and codes are ordinary results, so none of the calls above may report an error.
  EXPECT_TRUE(errors.empty());
}

// Every row's name and its "UTF8_" form lead to its codes and back to the
// name, except YI, whose name is YIDDISH's short code.
TEST(LanguageCodes, EveryRowRoundTrips) {
  d_string_holder out(4);
  for (const language_row& r : language_rows) {
    std::string utf8 = std::string("UTF8_") + r.name;
    EXPECT_EQ(get_language_code_from_name(utf8.c_str()), r.utf8_code) << r.name;
    if (r.code != 147) {
      EXPECT_EQ(get_language_code_from_name(r.name), r.code) << r.name;
    }
    // Shared codes name back as the code page's language; their UTF-8 codes do not.
    bool shared = r.code == 131 || r.code == 141 || r.code == 142 || r.code == 147;
    // Base code 141 belongs to the YORUBA row but names back as RUSSIAN; only 291 gives YORUBA.
    get_language_name_from_code(out.s, r.code);
    if (!shared) {
      EXPECT_EQ(out.text(), r.name) << r.code;
      EXPECT_STREQ(get_language_short_code(r.code), r.short_code) << r.code;
    }
    get_language_name_from_code(out.s, r.utf8_code);
    EXPECT_EQ(out.text(), r.name) << r.utf8_code;
    EXPECT_STREQ(get_language_short_code(r.utf8_code), r.short_code) << r.utf8_code;
  }
  // Null outputs are ignored.
  get_language_name_from_code(nullptr, 2);
  get_language_short_code_d_string(nullptr, 2);
  // The short code is still returned when there is no buffer to fill.
  EXPECT_STREQ(copy_language_short_code(nullptr, 3), "fr");
}

}  // namespace
