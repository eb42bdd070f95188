/*
 * Checks the Japanese text converters against tables and expected bytes made with iconv, then
 * checks how the tables are stored. A cached character list feeds a cached set of twelve direction
 * tables; small helpers run one conversion, verify the terminator and copy the result into a
 * standard container before freeing the engine's string. The conversion tests share those cached
 * tables, so a test that needs to alter a table builds a map of its own. The later tests write
 * maps to streams and to memory images, damage some of them, and compare what loads with the
 * source.
 */
#include "encoding/cjk_maps/jp_map.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "jp_iconv_tables.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/stream/stream.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

using namespace jp_iconv;
using units = std::vector<uint16_t>;

// The list is built on the first call and kept, so the reference stays valid for the whole run.
const std::vector<jp_char>& chars() {
  static std::vector<jp_char> c = jis0208_chars();
  return c;
}

// Every table the converters need, built once from iconv.
struct maps {
  // The cached pointers are shared by the tests and not freed here; changing an entry through one
  // of them would alter the outcome of later tests.
  jp_map *sjis_uni, *euc_uni, *jis_uni, *uni_sjis, *uni_euc, *uni_jis;
  jp_map *sjis_euc, *sjis_jis, *euc_sjis, *euc_jis, *jis_euc, *jis_sjis;
};
const maps& m() {
  static maps all = [] {
    const auto& c = chars();
    maps a;
    a.sjis_uni = make_map(c, SJIS, UNICODE);
    // Fills the single-byte half-width katakana in row 0, where entries for one-byte characters
    // are kept. Bytes A1 to DF map to FF61 to FF9F in order: B1 gives FF61 + 10 = FF71, which a
    // decoder case below relies on.
    for (uint32_t b = 0xA1; b <= 0xDF; b++) a.sjis_uni->table[0][b] = (uint16_t)(0xFF61 + b - 0xA1);
    a.euc_uni = make_map(c, EUC, UNICODE);
    a.jis_uni = make_map(c, JIS, UNICODE);
    a.uni_sjis = make_map(c, UNICODE, SJIS);
    a.uni_euc = make_map(c, UNICODE, EUC);
    a.uni_jis = make_map(c, UNICODE, JIS);
    a.sjis_euc = make_map(c, SJIS, EUC);
    a.sjis_jis = make_map(c, SJIS, JIS);
    a.euc_sjis = make_map(c, EUC, SJIS);
    a.euc_jis = make_map(c, EUC, JIS);
    a.jis_euc = make_map(c, JIS, EUC);
    a.jis_sjis = make_map(c, JIS, SJIS);
    return a;
  }();
  return all;
}

units unicode_of(const std::vector<jp_char>& c) {
  units u;
  for (auto& x : c) u.push_back(x.unicode);
  return u;
}

// Runs any of the three decoders, which share one signature, and expects it to return 1. The units
// are copied out before the engine's string is freed.
units decode(int32_t (*fn)(d_ustring*, const char*, uint32_t, const jp_map*), const std::string& in,
             const jp_map* map) {
  d_ustring* out = new_d_ustring(4);
  EXPECT_EQ(fn(out, in.data(), (uint32_t)in.size(), map), 1);
  units u(out->units, out->units + out->length);
  // Reads one unit past the length on purpose: the decoder has to leave a 0 there.
  EXPECT_EQ(out->units[out->length], 0);
  free_d_ustring(out);
  return u;
}

// The text must not be empty, because a count of 0 tells the encoder to read on to a terminator
// instead of reading nothing. When positions is given, it receives for each output byte the index
// of the unit it came from.
std::string encode(const units& u, int32_t kind, const jp_map* map, int_array* positions = nullptr) {
  d_string* out = new_d_string(4);
  unicode_to_bytes_jp_map(positions, out, u.data(), (uint32_t)u.size(), kind, map);
  std::string s(out->buf, out->len);
  EXPECT_EQ(out->buf[out->len], 0);
  free_d_string(out);
  return s;
}

// UINT32_MAX stands for the whole string. An explicit 0 is passed through as it is, since the
// converter takes 0 to mean "up to the first NUL".
std::string convert(const std::string& in, int32_t kind, const jp_map* map, uint32_t length = UINT32_MAX) {
  d_string* out = new_d_string(4);
  // Old content shows whether the converter replaces the target: if it appended, every result
  // would begin with "stale".
  set_d_string(out, "stale");
  convert_jp_map(out, in.data(), length == UINT32_MAX ? (uint32_t)in.size() : length, kind, map);
  std::string s(out->buf, out->len);
  EXPECT_EQ(out->buf[out->len], 0);
  free_d_string(out);
  return s;
}

// Heap copy of the bytes, so that ASan sees a read past their end.
struct exact_bytes {
  char* p;
  explicit exact_bytes(const std::string& s) : p((char*)alloc_mem(s.size() + 1)) {
    memcpy(p, s.data(), s.size());
  }
  ~exact_bytes() { free_mem(p); }
};

TEST(JpMap, AllJis0208CharactersRoundTripLikeIconv) {
  const auto& c = chars();
  // A short or empty list would let the comparisons below pass on next to nothing, so the test
  // stops here in that case.
  ASSERT_GT(c.size(), 6000u);
  std::string sjis = text_of(c, SJIS), euc = text_of(c, EUC), jis = text_of(c, JIS);
  units u = unicode_of(c);

  EXPECT_EQ(decode(sjis_to_unicode_jp_map, sjis, m().sjis_uni), u);
  EXPECT_EQ(decode(eucjp_to_unicode_jp_map, euc, m().euc_uni), u);
  EXPECT_EQ(encode(u, JP_TO_SJIS, m().uni_sjis), sjis);

  std::string iconv_euc, iconv_jis;
  // The qualified name selects the iconv helper rather than the convert defined above; it takes
  // the target encoding first, then the source.
  ASSERT_TRUE(jp_iconv::convert("EUC-JP", "UCS-2LE", ucs2le(u), &iconv_euc));
  EXPECT_EQ(encode(u, JP_TO_EUCJP, m().uni_euc), iconv_euc);

  // ISO-2022-JP: iconv also shifts back at the end, the engine does not.
  units mixed = {'a', 'b'};
  // The ASCII units on both sides exercise the shifts into and out of two-byte mode. Because the
  // text ends in 'z', both encoders are already in one-byte mode at the end, so iconv's closing
  // shift adds nothing and the outputs can be compared byte for byte.
  mixed.insert(mixed.end(), u.begin(), u.end());
  mixed.insert(mixed.end(), {'\n', 'z'});
  ASSERT_TRUE(jp_iconv::convert("ISO-2022-JP", "UCS-2LE", ucs2le(mixed), &iconv_jis));
  std::string ours = encode(mixed, JP_TO_JIS, m().uni_jis);
  EXPECT_EQ(ours, iconv_jis);
  EXPECT_EQ(decode(jis_to_unicode_jp_map, ours, m().jis_uni), mixed);

  EXPECT_EQ(convert(sjis, JP_SJIS_TO_EUCJP, m().sjis_euc), euc);
  EXPECT_EQ(convert(convert(sjis, JP_SJIS_TO_EUCJP, m().sjis_euc), JP_EUCJP_TO_SJIS, m().euc_sjis), sjis);
  // The expected text is one shift sequence followed by the bare pairs, with no shift back at the
  // end. This output then serves as the source for the JIS decoder and both JIS recodings.
  std::string kind1 = convert(sjis, JP_SJIS_TO_JIS, m().sjis_jis);
  EXPECT_EQ(kind1, "\x1B$B" + jis);
  EXPECT_EQ(decode(jis_to_unicode_jp_map, kind1, m().jis_uni), u);
  EXPECT_EQ(convert(euc, JP_EUCJP_TO_JIS, m().euc_jis), kind1);
  EXPECT_EQ(convert(kind1, JP_JIS_TO_EUCJP, m().jis_euc), euc);
  EXPECT_EQ(convert(kind1, JP_JIS_TO_SJIS, m().jis_sjis), sjis);
}

TEST(JpMap, EncoderMarksGetaAndPositions) {
  uint16_t kanji = 0x65E5;  // 日
  std::string sjis_kanji = "\x93\xFA", euc_kanji = "\xC6\xFC";
  // A leading 0xFEFF here and a trailing 0xFFFE in the next check must add no bytes, not even a
  // geta mark.
  EXPECT_EQ(encode({0xFEFF, kanji}, JP_TO_SJIS, m().uni_sjis), sjis_kanji);
  EXPECT_EQ(encode({kanji, 0xFFFE}, JP_TO_EUCJP, m().uni_euc), euc_kanji);
  // U+0100 has no entry: the geta mark of the target; units below 256 stand for themselves
  EXPECT_EQ(encode({0x0100}, JP_TO_SJIS, m().uni_sjis), "\x81\xAC");
  EXPECT_EQ(encode({0x0100}, JP_TO_EUCJP, m().uni_euc), "\xA2\xAE");
  // The count of 3 includes the 0 unit, yet it adds no byte; a written 0 would make the result
  // three bytes long and fail the comparison.
  EXPECT_EQ(encode({'a', 0x00E9, 0}, JP_TO_EUCJP, m().uni_euc), "a\xE9");
  // A kind the encoder doesn't know gives an empty, still terminated string.
  EXPECT_EQ(encode({'a'}, 99, m().uni_euc), "");

  // count 0: up to 0x0000 or 0xFFFF
  d_string* out = new_d_string(4);
  // The 0xFFFF has to end the text before 'y'. The final 0 keeps the read inside the array should
  // 0xFFFF ever stop working as an end mark.
  uint16_t text[] = {'x', kanji, 0xFFFF, 'y', 0};
  unicode_to_bytes_jp_map(nullptr, out, text, 0, JP_TO_SJIS, m().uni_sjis);
  EXPECT_EQ(std::string(out->buf, out->len), "x" + sjis_kanji);
  free_d_string(out);

  // JIS runs: each output byte maps to the unit it came from
  int_array* pos = new_int_array(1);
  // Plants a value well past the 17 bytes the encoder will produce. Reading 0 there afterwards
  // shows that old positions are discarded, not merely overwritten at the front.
  set_int_array(pos, 40, 7);
  std::string jis = encode({'a', kanji, kanji, 'b', 0x0100}, JP_TO_JIS, m().uni_jis, pos);
  EXPECT_EQ(jis, "a\x1B$B\x46\x7C\x46\x7C\x1B(Bb\x1B$B\x81\xAC");
  std::vector<int32_t> expect = {0, 1, 1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4};
  ASSERT_EQ(jis.size(), expect.size());
  for (uint32_t i = 0; i < expect.size(); i++) EXPECT_EQ(get_int_array(pos, i), expect[i]) << i;
  EXPECT_EQ(get_int_array(pos, 40), 0);
  free_array(pos);
}

// A lead byte whose partner lies beyond the length adds no unit: 61 93 FA 93 gives 'a' and 0x65E5.
// A complete pair without an entry gives 0x3013 instead, so 81 FF 21 becomes 0x3013 and '!'. An
// unfinished shift sequence at the end adds nothing either, while an escape followed by an
// ordinary character passes through as a unit.
TEST(JpMap, DecodersStopAtTheEndOfTheirLength) {
  // Texts in exact heap blocks: a read past the given length is an ASan error.
  struct {
    int32_t (*fn)(d_ustring*, const char*, uint32_t, const jp_map*);
    const jp_map* map;
    std::string in;
    units expect;
  } cases[] = {
      {sjis_to_unicode_jp_map, m().sjis_uni, "a\x93\xFA\x93", {'a', 0x65E5}},
      {sjis_to_unicode_jp_map, m().sjis_uni, "\xB1\x81", {0xFF71}},
      {sjis_to_unicode_jp_map, m().sjis_uni, "\x81\xFF!", {0x3013, '!'}},
      {eucjp_to_unicode_jp_map, m().euc_uni, "a\xC6\xFC\xC6", {'a', 0x65E5}},
      {eucjp_to_unicode_jp_map, m().euc_uni, "\xA9\xA1x", {0x3013, 'x'}},
      {jis_to_unicode_jp_map, m().jis_uni, "a\x1B$B\x46\x7C\x46", {'a', 0x65E5}},
      {jis_to_unicode_jp_map, m().jis_uni, "ab\x1B$", {'a', 'b'}},
      {jis_to_unicode_jp_map, m().jis_uni, "ab\x1B", {'a', 'b'}},
      {jis_to_unicode_jp_map, m().jis_uni, "\x1B$B\x29\x21", {0x3013}},
      // NUL-separated texts, each from one-byte mode; the NUL gives a 0 unit
      {jis_to_unicode_jp_map, m().jis_uni, std::string("\x1B$B\x46\x7C\0ab\0", 9), {0x65E5, 0, 'a', 'b', 0}},
      {jis_to_unicode_jp_map, m().jis_uni, std::string("\x1B$\0a", 4), {0, 'a'}},
      // other shift sequences; a newline right after a shift is a newline in one-byte mode
      {jis_to_unicode_jp_map, m().jis_uni, "\x1B$@\x46\x7C\x1B(Jx", {0x65E5, 'x'}},
      {jis_to_unicode_jp_map, m().jis_uni, "\x1B&@\x1B$B\x46\x7C\x1B(Hx", {0x65E5, 'x'}},
      {jis_to_unicode_jp_map, m().jis_uni, "\x1B$B\nab", {'\n', 'a', 'b'}},
      {jis_to_unicode_jp_map, m().jis_uni, "\x1B(Iab\x1Bz", {'a', 'b', 0x1B, 'z'}},
  };
  for (auto& c : cases) {
    // The block must outlive the decoder call; it is freed at the end of each turn.
    exact_bytes b(c.in);
    d_ustring* out = new_d_ustring(1);
    c.fn(out, b.p, (uint32_t)c.in.size(), c.map);
    EXPECT_EQ(units(out->units, out->units + out->length), c.expect) << c.in;
    free_d_ustring(out);
  }
}

TEST(JpMap, ShiftJisTableChoiceAndLastByteRules) {
  // Main table: 'a' and 'b' only; second table: 'c' and one pair.
  jp_map* map = new_jp_map();
  // The first index is the lead byte and the second the trailing byte; single bytes use row 0.
  // With no second table set yet, the checks up to that point involve no choice between tables.
  map->table = new_maptable();
  map->table[0]['a'] = 'A';
  map->table[0]['b'] = 'B';
  EXPECT_EQ(decode(sjis_to_unicode_jp_map, "ab", map), (units{'A', 'B'}));
  // an unmapped last byte ends the text unless it is a newline
  EXPECT_EQ(decode(sjis_to_unicode_jp_map, "abx", map), (units{'A', 'B'}));
  // Here 'x' has no entry but isn't last, so it stands for itself; the newline has no entry either
  // and survives as the exception to the last-byte rule.
  EXPECT_EQ(decode(sjis_to_unicode_jp_map, "ax\n", map), (units{'A', 'x', '\n'}));
  map->second = new_maptable();
  map->second[0]['c'] = 'C';
  // This pair exists in the second table alone, so a text containing it makes the choice scan
  // settle on that table.
  map->second[0x88][0x9F] = 0x4E9C;
  // the choice scan takes ASCII bytes in pairs: "ab" has no entry in either table
  EXPECT_EQ(decode(sjis_to_unicode_jp_map, "abx", map), (units{'A', 'B'}));
  // The pair 88 9F selects the second table for the whole text. It has no entries for 'a' and 'b',
  // so they come out as themselves and not as the main table's 'A' and 'B'.
  EXPECT_EQ(decode(sjis_to_unicode_jp_map, "ab\x88\x9F", map), (units{'a', 'b', 0x4E9C}));
  // the second table is chosen for the whole text; a cut pair still ends it
  EXPECT_EQ(decode(sjis_to_unicode_jp_map, "\x88\x9F" "ab\x88", map), (units{0x4E9C, 'a', 'b'}));
  free_jp_map(map);

  // No main table at all: every entry reads as 0
  jp_map* empty = new_jp_map();
  // 'a' stands for itself, 88 9F and B1 become geta marks, and the final 'z' is dropped because an
  // unmapped last byte ends the text.
  EXPECT_EQ(decode(sjis_to_unicode_jp_map, "a\x88\x9F\xB1z", empty), (units{'a', 0x3013, 0x3013}));
  EXPECT_EQ(decode(eucjp_to_unicode_jp_map, "a\xB0\xA1", empty), (units{'a', 0x3013}));
  EXPECT_EQ(encode({0x65E5, 'q'}, JP_TO_EUCJP, empty), "\xA2\xAEq");
  EXPECT_EQ(convert("\x93\xFAq", JP_SJIS_TO_EUCJP, empty), "\xA2\xAEq");
  free_jp_map(empty);
}

// With JIS as target, a cut pair costs everything after the last newline: C6 FC, newline, "ab", C6
// keeps the first line with its shifts and loses "ab" too. Literals such as "a\xB1" "b" are split
// because the hex escape would otherwise take the 'b' as another digit.
TEST(JpMap, RecodingEndsAndReplacements) {
  struct {
    std::string in;
    int32_t kind;
    const jp_map* map;
    std::string expect;
  } cases[] = {
      // a lone lead byte at the end: dropped (kinds 0, 3), last line dropped (1, 4)
      {"line\n\xC6", JP_EUCJP_TO_JIS, m().euc_jis, "line\n"},
      {"\xC6\xFC\nab\xC6", JP_EUCJP_TO_JIS, m().euc_jis, "\x1B$B\x46\x7C\x1B(B\n"},
      {"ab\x93", JP_SJIS_TO_JIS, m().sjis_jis, ""},
      {"ab\x93", JP_SJIS_TO_EUCJP, m().sjis_euc, "ab"},
      {"ab\xC6", JP_EUCJP_TO_SJIS, m().euc_sjis, "ab"},
      // unmapped pairs
      {"\x81\xFF", JP_SJIS_TO_EUCJP, m().sjis_euc, "\xA2\xAE"},
      {"\x81\xFF", JP_SJIS_TO_JIS, m().sjis_jis, "\x1B$B\x22\x2E"},
      {"\xA9\xA1", JP_EUCJP_TO_SJIS, m().euc_sjis, "\x81\xAC"},
      {"\x1B$B\x29\x21", JP_JIS_TO_EUCJP, m().jis_euc, "\xA2\xAE"},
      {"\x1B$B\x29\x21", JP_JIS_TO_SJIS, m().jis_sjis, "\x81\xAC"},
      // half-width katakana travel in two-byte mode; a single byte without entry is copied
      {"a\xB1" "b", JP_SJIS_TO_JIS, m().sjis_jis, "a\x1B$B\xB1\x1B(Bb"},
      {"a\xB1", JP_SJIS_TO_EUCJP, m().sjis_euc, "a\xB1"},
      {"\x7F\x40", JP_SJIS_TO_EUCJP, m().sjis_euc, "\xA2\xAE"},
      // JIS sources: NUL-separated texts, a 0 byte for an empty one
      {std::string("\x1B$B\x46\x7C\0\0x", 8), JP_JIS_TO_EUCJP, m().jis_euc, std::string("\xC6\xFC\0\0x", 5)},
      {"\x1B$B\x46\x7C\x1B(", JP_JIS_TO_SJIS, m().jis_sjis, "\x93\xFA"},
      // kinds without a recoding
      {"abc", 2, m().sjis_euc, ""},
      {"abc", 5, m().sjis_euc, ""},
      {"abc", 8, m().sjis_euc, ""},
      {"abc", 9, m().sjis_euc, ""},
      {"abc", 10, m().sjis_euc, ""},
  };
  // The rows using 29 21 expect a geta mark, which tests replacement only if that pair really has
  // no entry.
  ASSERT_EQ(get_maptable(m().jis_euc->table, 0x29, 0x21), 0);
  for (auto& c : cases) {
    exact_bytes b(c.in);
    d_string* out = new_d_string(2);
    convert_jp_map(out, b.p, (uint32_t)c.in.size(), c.kind, c.map);
    EXPECT_EQ(std::string(out->buf, out->len), c.expect) << c.kind << " " << c.in;
    free_d_string(out);
  }
  // length 0: up to the first NUL
  EXPECT_EQ(convert(std::string("\x93\xFA" "a\0b", 5), JP_SJIS_TO_EUCJP, m().sjis_euc, 0), "\xC6\xFC" "a");
}

// Uses its own map because it adds a second table, which must not leak into the shared ones.
TEST(JpMap, FileFormRoundTrip) {
  jp_map* map = make_map(chars(), SJIS, UNICODE);
  map->second = new_maptable();
  map->second[0x81][0x40] = 0x1234;
  FILE* f = tmpfile();
  write_bin_jp_map(f, map);
  // The map starts with two 32-bit words, tag and version. Each table has two such words and 256 *
  // 256 entries of 2 bytes, 131072 in all, and a 4-byte flag between the tables announces the
  // second: 262172 bytes together.
  EXPECT_EQ(ftell(f), 8 + 2 * (8 + 131072) + 4);
  // Repositioning is required by C between writing and reading on the same stream.
  rewind(f);
  capture_errors errors;
  jp_map* back = read_bin_jp_map(f);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(errors.empty());
  ASSERT_NE(back->table, nullptr);
  ASSERT_NE(back->second, nullptr);
  // One comparison covers all 256 rows because they lie back to back in a single block starting at
  // row 0.
  EXPECT_EQ(memcmp(back->table[0], map->table[0], 131072), 0);
  EXPECT_EQ(get_maptable(back->second, 0x81, 0x40), 0x1234);
  fclose(f);
  free_jp_map(back);
  free_jp_map(map);
}

TEST(JpMap, MalformedFiles) {
  std::string body(131072, '\x01');
  // With every body byte 01, each entry reads as 0x0101; the lookup at 255, 255 below uses this to
  // show that the table was filled to its last entry.
  std::string table = le32_text(77723743) + le32_text(1) + body;
  struct {
    const char* what;
    std::string bytes;
    // Whether a map comes back at all. A file that ends where the flag word should be still loads,
    // without a second table, but a second table that is announced and then cut short refuses the
    // whole map.
    bool map;
    bool main;
    bool second;
    std::vector<std::string> errors;
  } cases[] = {
      {"wrong tag", le32_text(12) + le32_text(1) + table, false, false, false, {"unknown file type (12)"}},
      {"wrong version", le32_text(2398378) + le32_text(2) + table, false, false, false, {"unknown version (2)"}},
      {"empty", "", false, false, false, {"unknown file type (0)"}},
      // A refused table gives no map: one without it would convert differently.
      {"table tag 5", le32_text(2398378) + le32_text(1) + le32_text(5) + le32_text(1) + body, false, false, false,
       {"incorrect file type (5)"}},
      {"table version 3", le32_text(2398378) + le32_text(1) + le32_text(77723743) + le32_text(3), false, false, false,
       {"unknown version (3)"}},
      {"table cut", le32_text(2398378) + le32_text(1) + table.substr(0, 9000), false, false, false,
       {"incorrect file type (77723743)"}},
      {"no flag word", le32_text(2398378) + le32_text(1) + table, true, true, false, {}},
      {"second cut", le32_text(2398378) + le32_text(1) + table + le32_text(1) + table.substr(0, 100), false, false, false,
       {"incorrect file type (77723743)"}},
      {"second", le32_text(2398378) + le32_text(1) + table + le32_text(1) + table, true, true, true, {}},
  };
  for (auto& c : cases) {
    FILE* f = tmpfile();
    fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    rewind(f);
    // Created anew for each case, so that errors from one file aren't counted against the next.
    capture_errors errors;
    jp_map* map = read_bin_jp_map(f);
    fclose(f);
    EXPECT_EQ(map != nullptr, c.map) << c.what;
    std::vector<std::string> texts;
    for (size_t i = 0; i < errors.size(); i++) {
      EXPECT_EQ(errors[i].first, 0u);
      texts.push_back(errors[i].second);
    }
    EXPECT_EQ(texts, c.errors) << c.what;
    if (map) {
      EXPECT_EQ(map->table != nullptr, c.main) << c.what;
      EXPECT_EQ(map->second != nullptr, c.second) << c.what;
      if (map->table) {
        EXPECT_EQ(get_maptable(map->table, 255, 255), 0x0101);
      }
    }
    // Refused files arrive here with a null map, so the release has to accept null.
    free_jp_map(map);
  }
}

TEST(JpMap, ImagesMovedAndRelocatedConvertAsTheOriginal) {
  const auto& c = chars();
  std::string sjis = text_of(c, SJIS);
  jp_map* map = make_map(c, SJIS, UNICODE);
  map->table[0x12] = nullptr;  // an absent row (its block stays in row 0's allocation)
  map->second = new_maptable();
  map->second[0x88][0x9F] = 0x4E9C;
  uint64_t size = size_serialized_jp_map(map);
  // A 48-byte record, then for each table 256 row pointers of 8 bytes and its rows of 512 bytes.
  // The absent row takes no space, hence 255 rows in the first table; the total is 265776 bytes.
  EXPECT_EQ(size, 48 + 2048 + 255 * 512 + 2048 + 256 * 512);
  uint8_t* first = (uint8_t*)alloc_mem(size);
  EXPECT_EQ(serialize_jp_map(first, map), size);
  // The image records the address it was written at; the distance it has moved is later worked out
  // from this.
  EXPECT_EQ(((jp_map*)first)->base, first);
  // Starting 8 bytes into the block keeps the image aligned for its pointers, but the block must
  // then be freed through second - 8.
  uint8_t* second = (uint8_t*)alloc_mem(size + 8) + 8;
  memcpy(second, first, size);
  memset(first, 0xEE, size);  // the copy must not point back into the first image

  // The pointers in the copy still hold addresses within the first image. The move is the distance
  // and direction from the recorded base to where the copy now lies.
  image_move move = image_move_between(((jp_map*)second)->base, second);
  jp_map* heap = offset_pointers_jp_map((jp_map*)second, move.magnitude, move.direction, nullptr);
  ASSERT_NE(heap, nullptr);
  plmr* region = new_plmr(4096);
  jp_map* in_region =
      offset_pointers_in_range_jp_map((jp_map*)second, move, region, {second, second + size});
  ASSERT_NE(in_region, nullptr);
  units expect = decode(sjis_to_unicode_jp_map, sjis, map);
  EXPECT_EQ(decode(sjis_to_unicode_jp_map, sjis, heap), expect);
  EXPECT_EQ(decode(sjis_to_unicode_jp_map, sjis, in_region), expect);
  EXPECT_EQ(get_maptable(heap->second, 0x88, 0x9F), 0x4E9C);
  EXPECT_EQ(get_maptable(heap->table, 0x12, 0x34), 0);
  // The image in second is used again below, so releasing this map must leave the image's memory
  // alone.
  free_jp_map(heap);
  free_jp_map(in_region);  // the region owns it
  free_plmr(region);

  // a row pointer outside the image is refused
  uint16_t** rows = (uint16_t**)offset_pointer(((jp_map*)second)->table, move.magnitude, move.direction);
  // Stored pointers are in terms of the old base, so the bad one is too: base + size lands on
  // second + size once moved, just past the last byte of the image.
  rows[5] = (uint16_t*)((uint8_t*)((jp_map*)second)->base + size);
  {
    capture_errors errors;
    EXPECT_EQ(offset_pointers_in_range_jp_map((jp_map*)second, move, nullptr, {second, second + size}), nullptr);
    // Stops the test unless there is exactly one error, as the next check reads the first.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "Incorrect file type");
  }
  free_mem(first);
  free_mem(second - 8);
  // Puts the row pointer back to its place in the shared block: 0x12 rows of 256 entries are
  // 0x1200 entries past row 0.
  map->table[0x12] = map->table[0] + 0x1200;
  free_jp_map(map);
}

// The result is the last byte written as an unsigned value, so FF comes back as 255 and not as a
// negative number; an empty text gives 0. The position of 3 shows that neither call wrote a
// terminator.
TEST(JpMap, WriteTextStream) {
  FILE* f = tmpfile();
  EXPECT_EQ(write_text_stream(f, ""), 0);
  EXPECT_EQ(write_text_stream(f, "ab\xFF"), 0xFF);
  EXPECT_EQ(ftell(f), 3);
  fclose(f);
}

}  // namespace
