/*
 * Checks the encoding names and the UTF-8 position map, mostly through functions fetched by slot
 * number with slot_fn, and in places by direct call. Tables of cases cover spellings, ids without
 * a name and malformed text, and one loop compares the canonical names with the accepted ones.
 */
#include "base/encoding/encoding.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {

using lookup_fn = uint32_t (*)(const char*);
using set_name_fn = void (*)(d_string*, uint32_t);
using print_fn = int32_t (*)(FILE*);
using map_fn = void (*)(const char*, int_array*);

TEST(Encoding, LookupThroughEntryTable) {
  auto lookup = slot_fn<lookup_fn>(1922);
  struct {
    const char* name;
    uint32_t id;
  } cases[] = {
      {"utf-8", 85}, {"UTF-8", 85}, {"Utf8", 85}, {"utf8", 85},
      {"windows-1252", 4}, {"CP1252", 4}, {"KS", 79}, {"euckr", 79},
      {"ASCII", 1}, {"Latin-1", 3}, {"TIS620", 23}, {"koi8-U", 89}, {"Koi8", 54},
      {"cp878", 12}, {"EUC-CN", 59}, {"SJS", 76}, {"unicode", 84},
      // no trimming, no prefixes, no names outside the table
      {"latin10", 0}, {"iso8859-12", 0}, {"utf8 ", 0}, {"utf", 0}, {"KOI8-R", 0},
      {"", 0}, {" utf8", 0}, {"latin-10", 0},
  };
  for (auto& c : cases) EXPECT_EQ(lookup(c.name), c.id) << c.name;
  // The null name is passed to the function directly rather than through the slot.
  EXPECT_EQ(lookup_kind_encoding(nullptr), 0u);
}

TEST(Encoding, NamesThroughEntryTable) {
  auto set_name = slot_fn<set_name_fn>(2587);
  auto lookup = slot_fn<lookup_fn>(1922);
  // One string serves all the cases, so a shorter name following a longer one, such as "xx" after
  // "euckr", also checks that the text and length are replaced.
  d_string* s = new_d_string(4);
  struct {
    uint32_t id;
    const char* name;
  } cases[] = {{80, "euckr"}, {81, "euckr"}, {82, "euckr"}, {79, "euckr"}, {0, "xx"},
               {2, "xx"},     {28, "xx"},    {90, "xx"},    {12, "xx"},    {85, "utf8"},
               {84, "ucs2"},  {3, "iso8859-1"}, {89, "koi8u"}, {0xFFFFFFFFu, "xx"}};
  for (auto& c : cases) {
    set_name(s, c.id);
    EXPECT_STREQ(s->buf, c.name) << c.id;
    EXPECT_EQ(s->len, strlen(c.name));
    EXPECT_STREQ(get_name_kind_encoding(c.id), c.name);
  }
  // Id 81 writes "euckr", which is accepted for id 79 only.
  set_name(s, 81);
  EXPECT_EQ(lookup(s->buf), 79u);
  free_d_string(s);
}

TEST(Encoding, EveryCanonicalNameLooksUpToAnIdWithThatName) {
  // A canonical name other than "xx" must be accepted and lead back to the same name.
  for (uint32_t id = 0; id <= 90; id++) {
    // The loop runs to 90, one past the last table entry, to include the range test.
    const char* name = get_name_kind_encoding(id);
    if (strcmp(name, "xx") == 0) continue;
    uint32_t back = lookup_kind_encoding(name);
    EXPECT_NE(back, 0u) << id;
    // Compares names, not ids, since 80 to 82 lead back to 79.
    EXPECT_STREQ(get_name_kind_encoding(back), name) << id;
  }
}

TEST(Encoding, PrintableListThroughEntryTable) {
  auto print = slot_fn<print_fn>(1894);
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_GT(print(f), 0);
  // A stream opened for update needs repositioning between writing and reading.
  rewind(f);
  std::vector<std::string> lines;
  // Names in the list are far shorter than 64 bytes, so one fgets call takes a whole line.
  char line[64];
  std::string all;
  while (fgets(line, sizeof line, f)) {
    all += line;
    std::string l(line);
    ASSERT_EQ(l.back(), '\n');
    lines.push_back(l.substr(0, l.size() - 1));
  }
  fclose(f);
  ASSERT_EQ(lines.size(), 80u);
  EXPECT_EQ(lines.front(), "ASCII");
  EXPECT_EQ(lines.back(), "UTF-8");
  EXPECT_NE(all.find("KOI8-R\nKOI8-U\nKS\nKSC\nLatin-1\n"), std::string::npos);
  EXPECT_NE(all.find("Latin-9\nLatin-10\nSJIS\n"), std::string::npos);
  EXPECT_EQ(all.find('\r'), std::string::npos);
}

// Returns the entries for each byte of text plus the closing one, after checking that the entries
// beyond them are 0.
std::vector<int32_t> positions(const char* text) {
  auto map = slot_fn<map_fn>(2588);
  int_array* a = new_int_array(1);
  set_int_array(a, 7, 99);  // stale entries are cleared
  map(text, a);
  std::vector<int32_t> out;
  // The extra 1 is the closing entry, the character count; a null text has that entry alone.
  uint32_t n = text ? (uint32_t)strlen(text) + 1 : 1;
  for (uint32_t i = 0; i < n; i++) out.push_back(get_int_array(a, i));
  for (uint32_t i = n; i < a->size; i++) EXPECT_EQ(a->items[i], 0) << i;
  free_array(a);
  return out;
}

TEST(Encoding, Utf8PositionMap) {
  using v = std::vector<int32_t>;
  EXPECT_EQ(positions("a\xC3\xA9"), (v{0, 1, 1, 2}));
  EXPECT_EQ(positions(nullptr), (v{0}));
  EXPECT_EQ(positions(""), (v{0}));
  // cut by the terminator: the walk stops at the NUL
  EXPECT_EQ(positions("a\xE2\x82"), (v{0, 1, 1, 2}));
  // 0xF8 announces five bytes but only two are there, so both belong to character 0 and the count
  // is 1.
  EXPECT_EQ(positions("\xF8\x80"), (v{0, 0, 1}));
  // a stray continuation byte and 0xFE/0xFF count as characters of their own
  EXPECT_EQ(positions("\x80\xFF\xFE" "b"), (v{0, 1, 2, 3, 4}));
  // Characters of four, one and three bytes: eight byte entries, then the count 3.
  EXPECT_EQ(positions("\xF0\x9F\x98\x80x\xE2\x82\xAC"), (v{0, 0, 0, 0, 1, 2, 2, 2, 3}));
  EXPECT_EQ(positions("\xFC\x80\x80\x80\x80\x80z"), (v{0, 0, 0, 0, 0, 0, 1, 2}));
}

}  // namespace
