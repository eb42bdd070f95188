/*
 * Checks the lookup from a language name to its numeric code, first on chosen spellings, then over
 * the whole table, and last through the numbered entry table. A name that is not known, empty or
 * null gives 0.
 */
#include "qbltk/language_id/language_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "entry_fixture.h"

namespace {

// Distinct names may share a code, as KOI8U_UKRAINIAN and UIGHUR do with 131. One trailing space
// is accepted after CHINESE but two are not, and the suffix is "UTF8" without an inner hyphen.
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
  for (const row& c : cases) EXPECT_EQ(get_language_code_from_name(c.name), c.code) << '"' << c.name << '"';
  EXPECT_EQ(get_language_code_from_name(nullptr), 0);
}

TEST(LanguageCodes, TableShape) {
  // Every base code but 1 and 145 appears once; UTF-8 codes are base + 150 up to 142.
  std::set<int32_t> codes;
  for (const language_row& r : language_rows) {
    EXPECT_TRUE(codes.insert(r.code).second) << r.name;
    // Above 142 the step of 150 no longer holds: SAMARITAN is 150 and its UTF-8 form 306, so those
    // rows are checked only through the lookup below.
    if (r.code <= 142) {
      EXPECT_EQ(r.utf8_code, r.code + 150) << r.name;
    }
    EXPECT_EQ(get_language_code_from_name((std::string("UTF8_") + r.name).c_str()), r.utf8_code) << r.name;
  }
  // Codes 2 to 150 make 149 values; leaving out 145 gives 148, so together these four checks prove
  // there is no other gap.
  EXPECT_EQ(codes.size(), 148u);
  EXPECT_EQ(*codes.begin(), 2);
  EXPECT_EQ(*codes.rbegin(), 150);
  EXPECT_EQ(codes.count(145), 0u);
}

TEST(LanguageCodes, ThroughTheEntryTable) {
  auto from_name = slot_fn<int32_t (*)(const char*)>(2066);
  EXPECT_EQ(from_name("French"), 3);
  EXPECT_EQ(from_name("klingon"), 0);
}

}  // namespace
