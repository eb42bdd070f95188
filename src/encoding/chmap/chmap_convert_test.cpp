/*
 * Checks the character-map conversions against tables and conversions taken from iconv. Page-wide
 * and table-wide tests build a text from what iconv can map, convert it through a chmap and
 * compare the bytes or units. Others compare source offsets, the captured reports and the results
 * at the edges. Two tests that need tables with chosen gaps build their own chmap instead of using
 * the shared iconv_chmap(). Reports are seen only while a capture_errors object is alive, so each
 * test creates one before the calls it judges and clears it between groups of calls.
 */
#include "encoding/chmap/chmap_convert.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "chmap_iconv_tables.h"
#include "entry_fixture.h"
#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_test_util.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "test_support.h"

namespace {

using namespace chmap_test;
using chmap_iconv::all_tables;
using chmap_iconv::page;

// The conversions as a host reaches them.
using touni16_fn = int32_t (*)(d_ustring*, const char*, uint32_t, uint32_t, const chmap*);
using fromuni16_fn = int32_t (*)(d_string*, const uint16_t*, uint32_t, const chmap*);
using map_map_fn = int32_t (*)(d_string*, const char*, uint32_t, uint32_t, const chmap*);
using map_map_len_pos_fn = int32_t (*)(d_string*, int_array*, int_array*, const char*, uint32_t, uint32_t,
                                       uint32_t, const chmap*, int_array*, int_array*);
touni16_fn touni16() { return slot_fn<touni16_fn>(93); }
fromuni16_fn fromuni16() { return slot_fn<fromuni16_fn>(1853); }
// The target id comes before the source id here and in map_map_len_pos. Both are uint32_t, so
// swapped arguments still compile and convert the wrong way round.
map_map_fn map_map() { return slot_fn<map_map_fn>(80); }
map_map_len_pos_fn map_map_len_pos() { return slot_fn<map_map_len_pos_fn>(81); }

// A slot number means something only together with the iso flag: the same number indexes two
// different arrays, one for ISO-8859 parts and one for named pages.
const chmap_iconv::byte_table& table_of(const page& p) {
  return p.iso ? all_tables().iso[p.slot] : all_tables().named[p.slot];
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failed conversion the caller therefore still gets a string and goes on to compare it.
std::string iconv_to(const char* to, const char* from, const std::string& in) {
  std::string out;
  EXPECT_TRUE(jp_iconv::convert(to, from, in, &out)) << from << " -> " << to;
  return out;
}

// Every served code page that iconv converts.
std::vector<page> served_pages() {
  std::vector<page> v;
  for (const page& p : chmap_iconv::pages())
    if (p.id && table_of(p).present) v.push_back(p);
  return v;
}

// The lower bound also protects the tests that loop over served_pages(): with an empty list their
// loops would run zero times and pass without checking anything.
TEST(ChmapConvert, EveryServedCodePageOfIconvIsThere) {
  ASSERT_NE(iconv_chmap(), nullptr);
  // glibc lacks a few Macintosh and IBM pages; the rest must all be served.
  EXPECT_GE(served_pages().size(), 45u);
}

TEST(ChmapConvert, SingleByteDecodingMatchesIconv) {
  capture_errors errors;
  d_ustring* u = new_d_ustring(8);
  for (const page& p : served_pages()) {
    const auto& t = table_of(p);
    std::string text;
    std::vector<uint16_t> expected;
    // Bytes the page leaves undefined are skipped in both the text and the expected units, which
    // keeps the two in step. One such byte in CP1252 would make the whole text fail to decode.
    for (uint32_t b = 0; b < 256; b++) {
      if (!t.decodes[b]) continue;
      text.push_back((char)b);  // byte 0 too: the length covers it
      expected.push_back(t.points[b]);
    }
    ASSERT_EQ(touni16()(u, text.data(), (uint32_t)text.size(), p.id, iconv_chmap()), 1) << p.iconv_name;
    EXPECT_EQ(units_of(u), expected) << p.iconv_name;
  }
  // ascii decodes as ISO-8859-1.
  ASSERT_EQ(touni16()(u, "a\xe9", 0, ENCODING_ASCII, iconv_chmap()), 1);
  EXPECT_EQ(units_of(u), (std::vector<uint16_t>{'a', 0xE9}));
  free_d_ustring(u);
  EXPECT_TRUE(errors.empty());
}

TEST(ChmapConvert, SingleByteEncodingMatchesIconvAndSpacesTheRest) {
  // Holds the 16-bit values from 1 up without the surrogates, 65535 - 2048 = 63487 units, and then
  // the 0 that ends the text for fromuni16. Value 0 cannot be tested here because it would end the
  // text at once.
  std::vector<uint16_t> units;
  for (uint32_t c = 1; c < 65536; c++)
    if (!chmap_iconv::surrogate(c)) units.push_back((uint16_t)c);
  units.push_back(0);
  d_string_holder out;
  for (const page& p : served_pages()) {
    const auto& t = table_of(p);
    ASSERT_EQ(fromuni16()(out.s, units.data(), p.id, iconv_chmap()), 1) << p.iconv_name;
    std::string got = out.text();
    // A single-byte target gives exactly one byte per unit, a space included, so the sizes must
    // agree. This has to be an ASSERT, since the loop below indexes got by unit position.
    ASSERT_EQ(got.size(), units.size() - 1) << p.iconv_name;
    size_t wrong = 0;
    for (size_t i = 0; i + 1 < units.size(); i++) {
      // A negative entry means the page has no byte for the unit, and a space is expected. Both
      // sides are cast to uint8_t because a plain char may be signed, and 0xE9 would then compare
      // as a negative number. Mismatches are counted so that a broken page gives one message, not
      // thousands.
      int16_t e = t.encode[units[i]];
      if ((uint8_t)got[i] != (e >= 0 ? (uint8_t)e : 0x20)) wrong++;
    }
    EXPECT_EQ(wrong, 0u) << p.iconv_name;
  }
  // ascii is no target.
  capture_errors errors;
  EXPECT_EQ(fromuni16()(out.s, units.data(), ENCODING_ASCII, iconv_chmap()), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("No character map converts into encoding 'ascii' (id 1)")));
}

TEST(ChmapConvert, CodePageTextToUtf8IsByteIdenticalToIconv) {
  std::mt19937 rng(40);
  d_string_holder out;
  for (const page& p : served_pages()) {
    // iconv composes the combining marks of these two pages with the letter before them.
    if (p.id == 19 || p.id == 83) continue;
    const auto& t = table_of(p);
    std::string text;
    // Each round adds every decodable byte once in a new order, so a byte is tried beside
    // different neighbours. Byte 0 is left out because map_map stops at the first NUL. The fixed
    // seed makes a failure repeatable.
    for (int round = 0; round < 4; round++) {
      std::string chars;
      for (uint32_t b = 1; b < 256; b++)
        if (t.decodes[b]) chars.push_back((char)b);
      std::shuffle(chars.begin(), chars.end(), rng);
      text += chars;
    }
    ASSERT_EQ(map_map()(out.s, text.c_str(), ENCODING_UTF8, p.id, iconv_chmap()), 1) << p.iconv_name;
    EXPECT_EQ(out.text(), iconv_to("UTF-8", p.iconv_name, text)) << p.iconv_name;
  }
}

// Two-byte codes whose code point iconv maps back to the same code.
std::string round_trip_codes(const chmap_iconv::two_byte_table& t, std::vector<uint16_t>* units) {
  std::string text;
  // Codes without a code point are skipped, and so are duplicates: when two codes share a code
  // point, iconv encodes it to just one of them, and the other could not survive a round trip. The
  // lead byte is written first, so 0xB0A1 becomes B0 A1.
  for (uint32_t code = 0x8100; code < 65536; code++) {
    uint16_t u = t.points[code];
    if (!u || (uint32_t)t.codes[u] != code) continue;
    text.push_back((char)(code >> 8));
    text.push_back((char)(code & 0xFF));
    units->push_back(u);
  }
  return text;
}

TEST(ChmapConvert, TwoByteCodesRoundTripAsIconvMapsThem) {
  struct table_case {
    uint32_t id;
    const chmap_iconv::two_byte_table* t;
    const char* iconv_name;
  } cases[] = {{58, &all_tables().big5, "BIG5"}, {59, &all_tables().gb, "EUC-CN"}, {79, &all_tables().korean, "EUC-KR"}};
  d_ustring* u = new_d_ustring(8);
  d_string_holder out;
  for (const table_case& c : cases) {
    std::vector<uint16_t> expected;
    // round_trip_codes appends to expected while this line builds the text, so the units for the
    // ASCII prefix and suffix can be added only afterwards, at the front and at the back.
    std::string text = "ab " + round_trip_codes(*c.t, &expected) + " z";
    expected.insert(expected.begin(), {'a', 'b', ' '});
    expected.insert(expected.end(), {' ', 'z'});
    ASSERT_GT(expected.size(), 2000u) << c.iconv_name;
    ASSERT_EQ(touni16()(u, text.c_str(), 0, c.id, iconv_chmap()), 1) << c.iconv_name;
    EXPECT_EQ(units_of(u), expected) << c.iconv_name;
    // Encodes the decoder's own buffer, so this step also relies on the 0 unit that touni16 leaves
    // after the last character.
    ASSERT_EQ(fromuni16()(out.s, u->units, c.id, iconv_chmap()), 1) << c.iconv_name;
    EXPECT_EQ(out.text(), text) << c.iconv_name;
    ASSERT_EQ(map_map()(out.s, text.c_str(), ENCODING_UTF8, c.id, iconv_chmap()), 1);
    EXPECT_EQ(out.text(), iconv_to("UTF-8", c.iconv_name, text)) << c.iconv_name;
  }
  free_d_ustring(u);
}

TEST(ChmapConvert, JapanesePairsAndRoundTripsMatchIconv) {
  const auto& chars = all_tables().jp;
  // The EUC-JP text is the common origin: iconv derives the expected Shift-JIS and UTF-8 from it.
  // The conversions below then cover the direct pair table, decoding to 16-bit units and encoding
  // from them.
  std::string euc = "x " + jp_iconv::text_of(chars, jp_iconv::EUC) + "\n", sjis, utf8;
  ASSERT_TRUE(jp_iconv::convert("SHIFT_JIS", "EUC-JP", euc, &sjis));
  ASSERT_TRUE(jp_iconv::convert("UTF-8", "EUC-JP", euc, &utf8));
  d_string_holder out;
  ASSERT_EQ(map_map()(out.s, euc.c_str(), ENCODING_SJIS, ENCODING_EUCJP, iconv_chmap()), 1);
  EXPECT_EQ(out.text(), sjis);
  ASSERT_EQ(map_map()(out.s, euc.c_str(), ENCODING_UTF8, ENCODING_EUCJP, iconv_chmap()), 1);
  EXPECT_EQ(out.text(), utf8);
  ASSERT_EQ(map_map()(out.s, utf8.c_str(), ENCODING_SJIS, ENCODING_UTF8, iconv_chmap()), 1);
  EXPECT_EQ(out.text(), sjis);
  // The pair tables give no positions, even when asked.
  int_array* pos = new_int_array(4);
  // 77 is a marker. A fresh entry could hold 0, which is also a valid offset, so an unwanted write
  // might go unnoticed.
  set_int_array(pos, 0, 77);
  capture_errors errors;
  ASSERT_EQ(map_map_len_pos()(out.s, pos, nullptr, euc.c_str(), 0, ENCODING_SJIS, ENCODING_EUCJP, iconv_chmap(),
                              nullptr, nullptr),
            1);
  EXPECT_EQ(out.text(), sjis);
  EXPECT_EQ(get_int_array(pos, 0), 77);
  EXPECT_TRUE(errors.empty());
  free_array(pos);
}

TEST(ChmapConvert, HostPositionsAndEndOffsetsFromUtf8) {
  d_string_holder out;
  int_array* pos = new_int_array(1);
  int_array* ends = new_int_array(1);
  int_array* a = new_int_array(1);
  int_array* b = new_int_array(1);
  const char text[] = "a\xc3\xa9\xe2\x82\xac";
  ASSERT_EQ(map_map_len_pos()(out.s, pos, ends, text, 6, ENCODING_CP1252, ENCODING_UTF8, iconv_chmap(), a, b), 1);
  EXPECT_EQ(out.text(), "a\xe9\x80");
  // The text has 'a' at byte 0, a two-byte character at 1-2 and a three-byte one at 3-5. Each
  // becomes one CP1252 byte, so the starts are 0, 1, 3 and the ends 0, 2, 5.
  EXPECT_EQ(entries(pos, 3), (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(entries(ends, 3), (std::vector<int32_t>{0, 2, 5}));
  // Without end offsets Latin-1 takes its direct road, with the same positions.
  ASSERT_EQ(slot_fn<int32_t (*)(d_string*, int_array*, int_array*, const char*, uint32_t, uint32_t, const chmap*,
                                int_array*, int_array*)>(82)(out.s, pos, nullptr, text, ENCODING_ISO8859_1,
                                                             ENCODING_UTF8, nullptr, nullptr, nullptr),
            1);
  EXPECT_EQ(out.text(), "a\xe9   ");  // outside Latin-1: a space per byte
  // The last character lies outside Latin-1 and gives three spaces, each with the offset of its
  // own source byte (3, 4, 5) instead of the character's start three times.
  EXPECT_EQ(entries(pos, 5), (std::vector<int32_t>{0, 1, 3, 4, 5}));
  // Work arrays left out are made for the call.
  ASSERT_EQ(map_map_len_pos()(out.s, pos, ends, text, 0, ENCODING_CP1252, ENCODING_UTF8, iconv_chmap(), nullptr,
                              nullptr),
            1);
  EXPECT_EQ(entries(ends, 3), (std::vector<int32_t>{0, 2, 5}));
  for (int_array* x : {pos, ends, a, b}) free_array(x);
}

TEST(ChmapConvert, PositionsFromAnotherSourceWarnAndStayUnwritten) {
  capture_errors errors;
  d_string_holder out;
  int_array* pos = new_int_array(4);
  int_array* ends = new_int_array(4);
  // The result is four bytes long, two UTF-8 bytes for each Cyrillic letter, so a conversion that
  // did write positions would overwrite all four markers.
  for (uint32_t i = 0; i < 4; i++) set_int_array(pos, i, 77), set_int_array(ends, i, 77);
  ASSERT_EQ(map_map_len_pos()(out.s, pos, ends, "\xb0\xb1", 0, ENCODING_UTF8, 10, iconv_chmap(), nullptr, nullptr),
            1);
  EXPECT_EQ(out.text(), "\xd0\x90\xd0\x91");
  EXPECT_EQ(entries(pos, 4), (std::vector<int32_t>(4, 77)));
  EXPECT_EQ(entries(ends, 4), (std::vector<int32_t>(4, 77)));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Positions can only be returned for UTF-8. Source encoding is 'iso8859-5'")));
  free_array(pos);
  free_array(ends);
}

// The byte offset of each character of text in encoding name, as iconv
// consumes the input one 16-bit unit at a time, then the length.
std::vector<int32_t> iconv_offsets(const char* name, const std::string& text) {
  std::vector<int32_t> out;
  // The byte order is named explicitly because plain UTF-16 output may begin with a byte-order
  // mark, which would take the first two-byte slot and shift the offsets.
  iconv_t cd = iconv_open("UTF-16LE", name);
  EXPECT_NE(cd, (iconv_t)-1) << name;
  if (cd == (iconv_t)-1) return out;
  char* in = (char*)text.data();
  size_t left = text.size();
  while (left > 0) {
    out.push_back((int32_t)(text.size() - left));
    char unit[2];
    char* o = unit;
    size_t room = 2;
    // With room for one unit, iconv stops with an error after each character while more input
    // remains, and that is expected. An error with the room still 2 means nothing was produced, as
    // for an invalid byte, and without the break the loop would never end.
    if (iconv(cd, &in, &left, &o, &room) == (size_t)-1 && room == 2) break;
  }
  iconv_close(cd);
  out.push_back((int32_t)text.size());
  return out;
}

TEST(ChmapConvert, PositionsOfTheTwoByteFamiliesAndCodePagesMatchIconv) {
  capture_errors errors;
  struct row {
    uint32_t id;
    const char* iconv_name;
    const char* utf8;
  };
  // Each row mixes one-byte and two-byte characters where the encoding has both, so the offsets
  // advance unevenly. In the Shift-JIS row the half-width katakana take one byte each, giving 0,
  // 1, 3, 5, 6, 7, 8, 9, 11 and the length 13.
  const row rows[] = {
      {ENCODING_BIG5, "BIG5", "A\u4e2d\u6587 b\u3002\u570b"},
      {ENCODING_GB, "EUC-CN", "A\u4e2d\u6587 b\u3002\u56fd"},
      {ENCODING_EUCKR, "EUC-KR", "A\ud55c\uad6d b\uc5b4"},
      {ENCODING_EUCJP, "EUC-JP", "A\u65e5\u672c b\u304b\u306a"},
      {ENCODING_SJIS, "SHIFT_JIS", "A\u65e5\u672c b\uff76\uff85\u304b\u306a"},
      {ENCODING_CP1252, "CP1252", "A\u00e9 b\u20ac"},
  };
  d_ustring* u = new_d_ustring(16);
  int_array* pos = new_int_array(4);
  for (const row& r : rows) {
    const std::string bytes = iconv_to(r.iconv_name, "UTF-8", r.utf8);
    const std::vector<int32_t> expected = iconv_offsets(r.iconv_name, bytes);
    ASSERT_EQ(touni_map_chmap(u, pos, bytes.data(), (uint32_t)bytes.size(), r.id, iconv_chmap()), 1) << r.iconv_name;
    // One entry more than there are units: the closing entry holds the length of the text.
    EXPECT_EQ(u->length + 1, expected.size()) << r.iconv_name;
    EXPECT_EQ(entries(pos, expected.size()), expected) << r.iconv_name;
  }
  EXPECT_TRUE(errors.empty());
  // ISO-2022-JP's offsets depend on its shift state: the warning, no positions.
  clear_int_array(pos);
  set_int_array(pos, 0, 77);
  ASSERT_EQ(touni_map_chmap(u, pos, "\x1b$B$+\x1b(B", 0, ENCODING_JIS, iconv_chmap()), 1);
  EXPECT_EQ(get_int_array(pos, 0), 77);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 1u);
  free_array(pos);
  free_d_ustring(u);
}

TEST(ChmapConvert, EdgeCasesOfTheRoads) {
  capture_errors errors;
  d_string_holder out;
  d_ustring* u = new_d_ustring(4);
  chmap* cm = iconv_chmap();
  // CP1252 holes refuse the text, with or without a length (a fault of the
  // text, not of the call: no report).
  EXPECT_EQ(touni16()(u, "a\x81" "b", 3, ENCODING_CP1252, cm), 0);
  // The literal is split because a hex escape takes every hex digit that follows, so "\x81b" would
  // be read as one oversized character.
  EXPECT_EQ(touni16()(u, "a\x81" "b", 0, ENCODING_CP1252, cm), 0);
  EXPECT_EQ(map_map()(out.s, "a\x9d", ENCODING_UTF8, ENCODING_CP1252, cm), 0);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(touni16()(u, "\x80", 1, ENCODING_CP1252, cm), 1);
  EXPECT_EQ(units_of(u), std::vector<uint16_t>{0x20AC});
  // A length keeps embedded NUL bytes as 0 units.
  ASSERT_EQ(touni16()(u, "a\0b", 3, 11, cm), 1);
  EXPECT_EQ(units_of(u), (std::vector<uint16_t>{'a', 0, 'b'}));
  // Latin-1 and UTF-8 need no chmap.
  ASSERT_EQ(map_map()(out.s, "abc\xe9", ENCODING_UTF8, ENCODING_ISO8859_1, nullptr), 1);
  EXPECT_EQ(out.text(), "abc\xc3\xa9");
  EXPECT_EQ(map_map()(out.s, "abc", ENCODING_UTF8, 11, nullptr), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("No character map given to convert from encoding 'cp1251' into 'utf8'")));
  errors.clear();
  // Equal ids warn and still convert.
  ASSERT_EQ(map_map()(out.s, "\xc0\xff", 11, 11, cm), 1);
  EXPECT_EQ(out.text(), "\xc0\xff");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(1u, std::string("Source and target encodings are the same")));
  errors.clear();
  // ascii is a source only; unserved ids fail, each call with one report.
  EXPECT_EQ(map_map()(out.s, "abc", ENCODING_ASCII, ENCODING_UTF8, cm), 0);
  EXPECT_EQ(errors.size(), 1u);
  errors.clear();
  // Each id is used once as a source and once as a target, so two reports are expected, the "from"
  // one first.
  for (uint32_t id : {0u, 23u, 63u, 77u, 84u, 89u, 200u}) {
    EXPECT_EQ(touni16()(u, "abc", 0, id, cm), 0) << id;
    EXPECT_EQ(map_map()(out.s, "abc", id, ENCODING_UTF8, cm), 0) << id;
    ASSERT_EQ(errors.size(), 2u) << id;
    const std::string name = get_name_kind_encoding(id), number = std::to_string(id);
    EXPECT_EQ(errors[0].second, "No character map converts from encoding '" + name + "' (id " + number + ")");
    EXPECT_EQ(errors[1].second, "No character map converts into encoding '" + name + "' (id " + number + ")");
    errors.clear();
  }
  // An empty text converts to nothing in every form.
  set_d_string(out.s, "old");
  EXPECT_EQ(map_map()(out.s, "", 11, ENCODING_UTF8, nullptr), 1);
  EXPECT_EQ(out.text(), "");
  // Succeeds with ids no table serves and a null chmap, so an empty text must be settled before
  // either is checked.
  EXPECT_EQ(map_map_len_pos()(out.s, nullptr, nullptr, "", 0, 0, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(slot_fn<int32_t (*)(d_string*, const char*, uint32_t, uint32_t, uint32_t, const chmap*)>(79)(
                out.s, "", 0, 11, 4, cm),
            1);
  // A Big5 lead byte at the end pairs with trail 0.
  ASSERT_EQ(touni16()(u, "a\xa4", 0, 58, cm), 1);
  // The lead 0xA4 with trail 0 is looked up as code 0xA400, and the expected unit is whatever the
  // table holds there.
  EXPECT_EQ(units_of(u), (std::vector<uint16_t>{'a', all_tables().big5.points[0xA400]}));
  free_d_ustring(u);
}

// A chmap of empty tables (every code and code point 0) but two-byte rules to try.
chmap* blank_two_byte_chmap() {
  // Zeroed memory leaves every table pointer null except the gb entries filled below. The caller
  // frees the result with release_chmap.
  chmap* cm = (chmap*)alloc_zeroed_mem(sizeof(chmap));
  FILE* f = tmpfile();
  for (uint32_t k = 0; k < CHMAP_GB_TABLES; k++) cm->gb[k] = read_gb_tab(f);
  fclose(f);
  return cm;
}

TEST(ChmapConvert, TwoByteRulesForSmallCodes) {
  chmap* cm = blank_two_byte_chmap();
  cm->gb[CHMAP_GB]->codes[0x4E00] = 200;
  // ASCII goes through the table too: without its own entry 'a' would have code 0 and come out as
  // a NUL byte.
  cm->gb[CHMAP_GB]->codes['a'] = 'a';
  cm->gb[CHMAP_BIG5]->codes['a'] = 'a';
  cm->gb[CHMAP_KOREAN]->codes[0x4E01] = 0xB0A1;
  cm->gb[CHMAP_KOREAN]->codes['a'] = 'a';
  const uint16_t units[] = {'a', 0x4E00, 0x4E01, 'a', 0};
  d_string_holder out;
  ASSERT_EQ(fromuni16()(out.s, units, 59, cm), 1);
  EXPECT_EQ(out.text(), std::string("a \0a", 4));  // 200 is a space, code 0 a NUL byte
  ASSERT_EQ(fromuni16()(out.s, units, 58, cm), 1);
  EXPECT_EQ(out.text(), std::string("a\0\0a", 4));
  ASSERT_EQ(fromuni16()(out.s, units, 79, cm), 1);  // Korean encodes by the Big5 rule
  EXPECT_EQ(out.text(), std::string("a\0\xb0\xa1" "a", 5));
  int_array* pos = new_int_array(1);
  ASSERT_EQ(fromuni16_with_pos_map_chmap(out.s, pos, units, 79, cm), 1);
  // Unit 2 encodes to the pair B0 A1, so its index appears twice; the other units give one byte
  // each.
  EXPECT_EQ(entries(pos, 5), (std::vector<int32_t>{0, 1, 2, 2, 3}));
  free_array(pos);
  // Tables the chmap lacks serve nothing, and each call says which is missing.
  release_chmap(cm, 0);
  cm = (chmap*)alloc_zeroed_mem(sizeof(chmap));
  d_ustring* u = new_d_ustring(2);
  capture_errors errors;
  for (uint32_t id : {58u, 59u, 79u, 67u, 75u, 76u, 3u, 4u, 11u}) {
    EXPECT_EQ(touni16()(u, "ab", 0, id, cm), 0) << id;
    EXPECT_EQ(fromuni16()(out.s, units, id, cm), 0) << id;
    // Latin-1 and UTF-8 convert between themselves without a table, so map_map would succeed here.
    // That id is left with two reports where the others have three.
    const bool latin1 = id == ENCODING_ISO8859_1;
    if (!latin1) {
      EXPECT_EQ(map_map()(out.s, "ab", id, 85, cm), 0) << id;
    }
    const std::string missing = std::string("The character map has no table for encoding '") +
                                get_name_kind_encoding(id) + "' (id " + std::to_string(id) + ")";
    ASSERT_EQ(errors.size(), latin1 ? 2u : 3u) << id;
    for (size_t e = 0; e < errors.size(); e++) EXPECT_EQ(errors[e], std::make_pair(0u, missing)) << id;
    errors.clear();
  }
  EXPECT_EQ(map_map()(out.s, "ab", ENCODING_SJIS, ENCODING_EUCJP, cm), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].second, "The character map has no table from encoding 'eucjp' into 'sjis'");
  free_d_ustring(u);
  release_chmap(cm, 0);
}

}  // namespace
