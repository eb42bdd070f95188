/*
 * Checks the conversions between UTF-8, 16-bit and Latin-1 text, mostly with tables that give the
 * input, the exact output and the position entries. One row is usually run through several shapes
 * of the same conversion (length-limited, NUL-terminated, caller's buffer), so that they are held
 * to the same result. Random text and random byte strings are then compared with iconv, which
 * serves as an independent reference. The later tests cover the 16-bit string and file helpers,
 * and finally reach the conversions through numbered slots instead of by name.
 */
#include "unicode/utf8/utf8.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "entry_fixture.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/utf8/utf16.h"
#include "stream_bytes.h"
#include "texts.h"

namespace {

using units = std::vector<uint16_t>;
using positions = std::vector<int32_t>;

// Copies by length rather than up to a 0 unit, so a converted NUL inside the text is compared and
// the terminator is left out.
units units_of(const d_ustring* s) { return units(s->units, s->units + s->length); }
// Compares only the entries a case lists; it does not prove that the array holds no more.
positions first_entries(const int_array* a, size_t n) {
  positions p;
  for (size_t i = 0; i < n; i++) p.push_back(get_int_array(a, (uint32_t)i));
  return p;
}
// Adds the terminator that the NUL-terminated shapes need. The vector is taken by value, so the
// caller's table row stays without it.
units z(units u) {
  u.push_back(0);
  return u;
}

// Owns the containers of one test.
struct containers {
  // The destructor frees all three, also when a failed ASSERT leaves the test early. The position
  // array starts with a single entry, which FrozenPositionArrayTakesWhatFits relies on.
  d_ustring* u = new_d_ustring(4);
  d_string* s = new_d_string(4);
  int_array* pos = new_int_array(1);
  ~containers() {
    free_d_ustring(u);
    free_d_string(s);
    free_array(pos);
  }
};

// Shared by the 16-bit and the Latin-1 tables; for Latin-1 each element of out holds one output
// byte widened to 16 bits.
struct decode_case {
  std::string in;
  uint32_t length;  // 0: NUL-terminated
  units out;
  positions pos;    // one per unit, then the bytes taken
};

// Pins down the lax decoding. In "x", C0 80, "y" the pair decodes to (0 << 6) | 0 = 0 and takes
// two bytes, so the units are 78, 0, 79 and the positions 0, 1, 3, with 4 as the total.
TEST(Utf8Decode, UnitsAndPositions) {
  const decode_case cases[] = {
      {"a\xC3\xA9", 0, {0x61, 0xE9}, {0, 1, 3}},
      {"x\xC0\x80y", 0, {0x78, 0, 0x79}, {0, 1, 3, 4}},                    // overlong NUL
      {"\xE0\x80\x80", 0, {0}, {0, 3}},                                    // overlong 3-byte NUL
      {"\xF0\x9F\x98\x80", 0, {0xF0, 0x9F, 0x98, 0x80}, {0, 1, 2, 3, 4}},  // 4-byte: one unit per byte
      {"\xE9t", 0, {0xE9, 0x74}, {0, 1, 2}},                               // Latin-1 read as UTF-8
      {"\xED\xA0\x80", 0, {0xD800}, {0, 3}},                               // surrogate decoded as any value
      {"\xE4\xB8\xAD", 0, {0x4E2D}, {0, 3}},
      {"\xDF\xBF\xEF\xBF\xBF", 0, {0x7FF, 0xFFFF}, {0, 2, 5}},
      {"\xC3", 0, {0xC3}, {0, 1}},                                         // cut by the NUL
      {"\xE4\xB8", 0, {0xE4, 0xB8}, {0, 1, 2}},
      {"\xE4\x41\xAD", 0, {0xE4, 0x41, 0xAD}, {0, 1, 2, 3}},               // bad continuation
      {"", 0, {}, {0}},
      {"ab", 1, {0x61}, {0, 1}},                                           // byte limit
      {"\xC3\xA9", 1, {0xC3}, {0, 1}},                                     // character cut by the limit
      {"\xE4\xB8\xAD", 2, {0xE4, 0xB8}, {0, 1, 2}},
      {std::string("a\0b", 3), 3, {0x61, 0, 0x62}, {0, 1, 2, 3}},          // NUL inside the limit
      {"01234567abcdefgh\xC3\xA9", 0,                                    // an ASCII run, then a character
       {'0', '1', '2', '3', '4', '5', '6', '7', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0xE9},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    containers k;
    const units& want = c.out;
    utf8_to_d_ustring_with_pos_len(k.u, k.pos, c.in.data(), c.length);
    EXPECT_EQ(units_of(k.u), want);
    // The terminator lies just past the last counted unit, at index length.
    EXPECT_EQ(k.u->units[k.u->length], 0);
    EXPECT_EQ(first_entries(k.pos, c.pos.size()), c.pos);
    // The shapes below take no limit: they would read on to the NUL and give another result for a
    // limited row.
    if (c.length) continue;
    // The NUL-terminated shapes agree with the length shape.
    utf8_to_d_ustring_with_pos(k.u, nullptr, c.in.c_str());
    EXPECT_EQ(units_of(k.u), want);
    // The returned address is that of the final terminator, not of the first 0 unit; the row with
    // an overlong NUL in the middle tells the two apart.
    uint16_t* end = utf8_to_d_ustring(k.u, c.in.c_str());
    EXPECT_EQ(end, k.u->units + want.size());
    // One unit per input byte plus the terminator is the most a conversion can write. The nonzero
    // fill shows that the terminator is really stored.
    std::vector<uint16_t> buf(c.in.size() + 1, 0xAAAA);
    EXPECT_EQ(utf8_to_utf16_str(buf.data(), c.in.c_str()), 0);
    EXPECT_EQ(units(buf.begin(), buf.begin() + want.size() + 1), z(want));
    EXPECT_EQ(utf8_to_d_ustring_counted(k.u, c.in.c_str()), want.size() + 1);
  }
}

// The decoder tests continuation bytes in order and stops at the first that fails. For E4 alone it
// reads the NUL at p[1] and never p[2]; for E4 B8 it reads p[2], which is the NUL and still inside
// the buffer.
TEST(Utf8Decode, SingleCharacterNeverReadsPastTheNul) {
  // Each buffer ends right after its NUL: ASan catches a read past it.
  const char* texts[] = {"\xC3", "\xE4", "\xE4\xB8", "\xEF\xBF"};
  for (const char* t : texts) {
    size_t n = strlen(t) + 1;
    std::unique_ptr<char[]> exact(new char[n]);
    memcpy(exact.get(), t, n);
    uint32_t taken = 0;
    // The cast matters where char is signed: C3 would otherwise compare as a negative number
    // instead of 0xC3.
    EXPECT_EQ(decode_char_utf8(&taken, exact.get()), (uint8_t)t[0]);
    EXPECT_EQ(taken, 1u);
  }
  uint32_t taken = 0;
  // E4 B8 AD gives (4 << 12) | (0x38 << 6) | 0x2D = 0x4E2D.
  EXPECT_EQ(decode_char_utf8(&taken, "\xE4\xB8\xAD"), 0x4E2D);
  EXPECT_EQ(taken, 3u);
}

// The counted shape overwrites from index 0 without emptying: after "abcdef", converting "xy"
// leaves x, y, 0, d, e, f. The length stays 6, so a caller must use the returned 3 (two units and
// the terminator) to know what is new.
TEST(Utf8Decode, CountedShapeKeepsTheLongerOldLength) {
  containers k;
  utf8_to_d_ustring(k.u, "abcdef");
  EXPECT_EQ(utf8_to_d_ustring_counted(k.u, "xy"), 3u);
  EXPECT_EQ(k.u->length, 6u);
  EXPECT_EQ(k.u->units[0], 'x');
  EXPECT_EQ(k.u->units[2], 0);
  EXPECT_EQ(k.u->units[3], 'd');
}

// Positions run per output byte here, with no closing total: 0x61, 0xE9 gives three bytes from
// units 0, 1, 1. The third row takes the values on both sides of each change in byte count,
// 0x7F/0x80 and 0x7FF/0x800.
TEST(Utf8Encode, BytesAndPositions) {
  struct encode_case {
    units in;
    std::string out;
    positions pos;
  };
  const encode_case cases[] = {
      {{0x61, 0xE9}, "a\xC3\xA9", {0, 1, 1}},
      {{0xD800}, "\xED\xA0\x80", {0, 0, 0}},
      {{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF", {0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4}},
      {{}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    containers k;
    units in = z(c.in);
    char* end = utf16_to_utf8_d_string_with_pos(k.pos, k.s, in.data());
    EXPECT_EQ(text_of(k.s), c.out);
    EXPECT_EQ(end, k.s->buf + c.out.size());
    EXPECT_EQ(*end, 0);
    EXPECT_EQ(first_entries(k.pos, c.pos.size()), c.pos);
    EXPECT_EQ(utf16_to_utf8_d_string(k.s, in.data()), k.s->buf + c.out.size());
    EXPECT_EQ(text_of(k.s), c.out);
    // Three bytes per unit plus the NUL is the worst case that the caller must provide for.
    std::vector<char> buf(3 * c.in.size() + 1, 'Z');
    utf16_to_utf8_str(buf.data(), in.data());
    EXPECT_EQ(std::string(buf.data()), c.out);
    // Encoding unit by unit must reproduce the whole output; total is the offset in it where the
    // next unit's bytes start.
    uint32_t total = 0;
    for (uint16_t v : c.in) {
      // The single-character encoder writes no terminator, so three bytes are enough and the
      // string below is built with an explicit length.
      char one[3];
      uint32_t n = encode_char_utf8(one, v);
      EXPECT_EQ(n, utf8_length_char(v));
      EXPECT_EQ(std::string(one, n), c.out.substr(total, n));
      total += n;
    }
  }
}

// With a count of 3 the 0 unit at index 1 is converted like any other, giving 61 00 C3 A9 from
// units 0, 1, 2, 2. The expected string needs its explicit length 4, or it would end at that NUL.
TEST(Utf8Encode, CountShapesConvertZeroUnits) {
  containers k;
  const uint16_t text[] = {0x61, 0, 0xE9, 0x62, 0};
  utf16_to_utf8_d_string_with_pos_len(k.pos, k.s, text, 3);
  EXPECT_EQ(text_of(k.s), std::string("a\0\xC3\xA9", 4));
  EXPECT_EQ(first_entries(k.pos, 4), (positions{0, 1, 2, 2}));
  utf16_to_utf8_d_string_with_len(k.s, text, 0);  // 0: up to the NUL
  EXPECT_EQ(text_of(k.s), "a");
  utf16_to_utf8_d_string_with_len(k.s, text + 2, 2);
  EXPECT_EQ(text_of(k.s), "\xC3\xA9" "b");
}

// Latin-1 decoding differs from the 16-bit one. C3 41 is taken as a pair and gives (3 << 6) | 1 =
// 0xC1, although 41 is no continuation byte. C4 80 would be 0x100, so C4 gives a space and takes
// one byte, and 80, now a lead of its own, gives another.
TEST(Latin1, FromUtf8) {
  const decode_case cases[] = {
      {"a\xC3\xA9", 0, {0x61, 0xE9}, {0, 1, 3}},
      {"\xC4\x80", 0, {' ', ' '}, {0, 1, 2}},             // outside Latin-1: a space per byte
      {"\xC3\xBF", 0, {0xFF}, {0, 2}},
      {"\xE4\xB8\xAD!", 0, {' ', ' ', ' ', '!'}, {0, 1, 2, 3, 4}},
      {"\xF0\x9F\x98\x80", 0, {' ', ' ', ' ', ' '}, {0, 1, 2, 3, 4}},
      {"ab\xC3", 0, {'a', 'b', ' '}, {0, 1, 2, 3}},      // lead cut by the NUL
      {"\xC3\x41", 0, {0xC1}, {0, 2}},                    // continuation byte not tested
      {"\x80z", 0, {' ', 'z'}, {0, 1, 2}},
      {"\xC3\xA9x", 1, {' '}, {0, 1}},                    // cut by the limit
      {"\xC3\xA9x", 2, {0xE9}, {0, 2}},
      {std::string("\xC3\0x", 3), 3, {' ', 0, 'x'}, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    containers k;
    std::string want;
    for (uint16_t v : c.out) want.push_back((char)v);
    utf8_to_latin1_d_string_with_pos_len(k.s, k.pos, c.in.data(), c.length);
    EXPECT_EQ(text_of(k.s), want);
    EXPECT_EQ(first_entries(k.pos, c.pos.size()), c.pos);
    if (c.length) continue;
    EXPECT_EQ(utf8_to_latin1_d_string_with_pos(k.s, nullptr, c.in.c_str()), k.s->buf + want.size());
    EXPECT_EQ(text_of(k.s), want);
    EXPECT_EQ(utf8_to_latin1_d_string(k.s, c.in.c_str()), k.s->buf + want.size());
    EXPECT_EQ(text_of(k.s), want);
    std::vector<char> buf(c.in.size() + 1, 'Z');
    utf8_to_latin1_str(buf.data(), c.in.c_str());
    // Reading buf up to its first NUL is enough, since no row without a limit expects a 0 byte.
    EXPECT_EQ(std::string(buf.data()), want);
  }
}

TEST(Latin1, ToUtf8) {
  containers k;
  latin1_to_utf8_d_string_with_pos_len(k.s, k.pos, "a\xE9\xFF", 0);
  EXPECT_EQ(text_of(k.s), "a\xC3\xA9\xC3\xBF");
  EXPECT_EQ(first_entries(k.pos, 5), (positions{0, 1, 1, 2, 2}));
  // The count of 2 takes in the NUL and leaves out the "b"; 80 becomes C2 80 and the NUL stays one
  // byte.
  latin1_to_utf8_d_string_with_pos_len(k.s, nullptr, "\x80\0b", 2);
  EXPECT_EQ(text_of(k.s), std::string("\xC2\x80\0", 3));
  EXPECT_EQ(latin1_to_utf8_d_string(k.s, "\xE9t\xE9"), k.s->buf + 5);
  EXPECT_EQ(text_of(k.s), "\xC3\xA9t\xC3\xA9");
  char buf[16];
  latin1_to_utf8_str(buf, "a\xE9");
  EXPECT_STREQ(buf, "a\xC3\xA9");
}

// Refusal is reported by the return value alone: null from the address shapes and 0 from the
// counted one, whose result is at least 1 on success.
TEST(Utf8Containers, FrozenOutputGetsNothing) {
  containers k;
  utf8_to_d_ustring(k.u, "old");
  k.u->may_grow = 0;
  EXPECT_EQ(utf8_to_d_ustring(k.u, "new"), nullptr);
  // The old text is gone even though nothing was converted, because out is emptied before the
  // refusal.
  EXPECT_EQ(k.u->length, 0u);
  EXPECT_EQ(utf8_to_d_ustring_counted(k.u, "new"), 0u);
  k.s->may_grow = 0;
  EXPECT_EQ(utf16_to_utf8_d_string(k.s, U(u"ab")), nullptr);
  EXPECT_EQ(latin1_to_utf8_d_string(k.s, "ab"), nullptr);
  EXPECT_EQ(utf8_to_latin1_d_string(k.s, "ab"), nullptr);
  EXPECT_EQ(k.s->len, 0u);
  k.u->may_grow = 1;
  k.s->may_grow = 1;
}

// A position array that may not grow does not stop the conversion: both units arrive, but of the
// entries 0, 1, 3 only the first is kept.
TEST(Utf8Containers, FrozenPositionArrayTakesWhatFits) {
  containers k;
  freeze_int_array(k.pos);  // one entry
  utf8_to_d_ustring_with_pos(k.u, k.pos, "a\xC3\xA9");
  EXPECT_EQ(units_of(k.u), (units{0x61, 0xE9}));
  EXPECT_EQ(k.pos->size, 1u);
  EXPECT_EQ(get_int_array(k.pos, 0), 0);
  unfreeze_int_array(k.pos);
}

// Valid BMP text (no surrogates) agrees with glibc's iconv both ways.
TEST(Utf8Codec, AgreesWithIconvOnRandomText) {
  // The fixed seed gives the same text on every run, so a failure can be repeated.
  std::mt19937 rng(18);
  std::vector<uint16_t> text;
  for (int i = 0; i < 20000; i++) {
    // A quarter of the draws encode to one byte, a quarter to two and half to three. Zero is never
    // drawn, as it would end the text early.
    uint32_t pick = rng() % 4, v;
    if (pick == 0) v = 1 + rng() % 0x7F;
    else if (pick == 1) v = 0x80 + rng() % 0x780;
    else {
      // Surrogates are drawn again: iconv refuses unpaired ones, while the functions under test
      // encode them one by one.
      do v = 0x800 + rng() % 0xF800; while (v >= 0xD800 && v < 0xE000);
    }
    text.push_back((uint16_t)v);
  }
  text.push_back(0);
  // Naming the byte order keeps iconv from treating a leading FEFF as a mark. The units are passed
  // as they lie in memory, so this assumes a little-endian host.
  iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
  ASSERT_NE(cd, (iconv_t)-1);
  std::string want(text.size() * 3, '\0');
  char* in = (char*)text.data();
  // Counted in bytes and without the terminator, which must not appear in the expected text.
  size_t in_left = (text.size() - 1) * 2;
  char* out = want.data();
  size_t out_left = want.size();
  ASSERT_NE(iconv(cd, &in, &in_left, &out, &out_left), (size_t)-1);
  // iconv lowers out_left by what it writes, so the remainder is the unused tail.
  want.resize(want.size() - out_left);
  iconv_close(cd);

  containers k;
  utf16_to_utf8_d_string(k.s, text.data());
  EXPECT_EQ(text_of(k.s), want);
  utf8_to_d_ustring(k.u, want.c_str());
  EXPECT_EQ(units_of(k.u), units(text.begin(), text.end() - 1));
}

// The strict check stops where glibc's iconv stops: at the first byte of an
// ill-formed or cut sequence.
TEST(Utf8Strict, FirstInvalidByteAgreesWithIconv) {
  // The result is an offset, and the full length means that every character is whole. The strict
  // check refuses what the lax decoder accepts: ED A0 80 after "x" gives 1, where decode_char_utf8
  // would return 0xD800.
  const struct {
    std::string bytes;
    uint64_t want;
  } cases[] = {
      {"plain ascii", 11},
      {"caf\xc3\xa9", 5},
      {"\xff\xfe\xc3\x28", 0},
      {"ab\xc3\x28", 2},
      {"x\xed\xa0\x80", 1},           // an encoded surrogate
      {"\xc0\xaf", 0},                 // an overlong '/'
      {"\xe0\x80\xaf", 0},            // an overlong '/' in three bytes
      {"\xf4\x90\x80\x80", 0},       // above U+10FFFF
      {"\xf0\x9f\x98\x80!", 5},      // four bytes, well formed
      {"ok\xe2\x82", 2},               // cut by the end
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(first_invalid_utf8(c.bytes.data(), c.bytes.size()), c.want) << c.bytes;

  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  ASSERT_NE(cd, (iconv_t)-1);
  std::mt19937 rng(7);
  // Drawing from boundary bytes makes near misses frequent: E0 and ED each change validity between
  // a second byte of 9F and A0, F0 and F4 between 8F and 90.
  const unsigned char pieces[] = {0x41, 0x7F, 0x80, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xA0,
                                  0xED, 0x9F, 0xEF, 0xF0, 0x90, 0xF4, 0x8F, 0xF5, 0xFF};
  for (int round = 0; round < 3000; round++) {
    std::string s;
    for (int k = 0, n = 1 + (int)(rng() % 8); k < n; k++) s += (char)pieces[rng() % sizeof pieces];
    // A call without buffers returns the descriptor to its initial state, so a round that ended in
    // an error cannot affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Each input byte yields at most one four-byte character, so the output never runs out of room
    // and only the input can stop iconv.
    std::vector<char> out(s.size() * 4 + 8);
    char* in = s.data();
    size_t in_left = s.size();
    char* o = out.data();
    size_t out_left = out.size();
    // The return value is ignored because failure is expected here. On an ill-formed or cut
    // sequence iconv leaves in at its first byte, so the bytes consumed equal the offset wanted.
    iconv(cd, &in, &in_left, &o, &out_left);
    EXPECT_EQ(first_invalid_utf8(s.data(), s.size()), (uint64_t)(s.size() - in_left)) << round;
  }
  iconv_close(cd);
}

TEST(Utf16Helpers, StringsAndDigits) {
  uint16_t buf[16];
  EXPECT_EQ(strlen_utf16(U(u"abc")), 3u);
  EXPECT_EQ(strlen_utf16(U(u"")), 0u);
  EXPECT_EQ(strcpy_utf16(buf, U(u"ab")), 0);
  EXPECT_EQ(strcat_utf16(buf, U(u"\u00E9d")), buf);
  EXPECT_EQ(std::u16string((char16_t*)buf), u"ab\u00E9d");
  // A nonzero first unit shows that the copy with count 0 still writes the terminator.
  buf[0] = 'x';
  EXPECT_EQ(strncpy_utf16(buf, U(u"abc"), 0), 0);
  EXPECT_EQ(buf[0], 0);
  // The count limits the units copied and the terminator comes on top: 2 gives "ab". With 5 the
  // copy ends at the source's own terminator.
  strncpy_utf16(buf, U(u"abc"), 2);
  EXPECT_EQ(std::u16string((char16_t*)buf), u"ab");
  strncpy_utf16(buf, U(u"a"), 5);
  EXPECT_EQ(std::u16string((char16_t*)buf), u"a");
  const struct {
    uint32_t unit;
    int32_t letter, alnum;
  } units_table[] = {{'A', 1, 1}, {'z', 1, 1}, {'5', 0, 1}, {'_', 0, 0}, {0xE9, 0, 0}, {0x41 + 0x100, 0, 0}};
  for (const auto& c : units_table) {
    EXPECT_EQ(is_ascii_letter_utf16(c.unit), c.letter) << c.unit;
    EXPECT_EQ(is_ascii_alnum_utf16(c.unit), c.alnum) << c.unit;
  }
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('A'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  // Only capital letters count as hex digits; lower-case ones give -1.
  EXPECT_EQ(hex_digit_value('a'), -1);
  EXPECT_EQ(hex_digit_value('G'), -1);
}

// The rewind is also what allows reading from a stream that was just written to.
std::string file_bytes(FILE* f) {
  rewind(f);
  return read_rest(f);
}

// The flag holds the byte order between calls: 0 reads the high byte first, nonzero the low byte
// first. A mark sets it and is not returned, so FE FF 00 41 read with flag 1 gives 0x41 and leaves
// 0. The value 0xFFFF reports the end, also when a single byte is left over.
TEST(Utf16File, ReadFollowsByteOrderMarks) {
  struct read_case {
    std::string bytes;
    int32_t flag;
    std::vector<uint32_t> units;
    int32_t flag_after;
  };
  const read_case cases[] = {
      {std::string("\xFF\xFE\x41\x00", 4), 0, {0x41, 0xFFFF}, 1},
      {std::string("\xFE\xFF\x00\x41", 4), 0, {0x41, 0xFFFF}, 0},
      {std::string("\xFE\xFF\x00\x41", 4), 1, {0x41, 0xFFFF}, 0},
      {std::string("\x00\x41\xFE\xFF\x00\x42", 6), 0, {0x41, 0x42, 0xFFFF}, 0},  // mark mid-text skipped
      {std::string("\x00\x41\x00", 3), 0, {0x41, 0xFFFF}, 0},                    // a lone last byte
      {"", 0, {0xFFFF}, 0},
  };
  for (const auto& c : cases) {
    FILE* f = stream_with_text(c.bytes);
    int32_t flag = c.flag;
    std::vector<uint32_t> got;
    for (size_t i = 0; i < c.units.size(); i++) got.push_back(read_char_utf16(f, &flag));
    EXPECT_EQ(got, c.units);
    // Only zero or nonzero is compared, as that is all the flag means to this test.
    EXPECT_EQ(flag != 0, c.flag_after != 0);
    fclose(f);
  }
}

// The writer uses the same flag: 0x4E2D goes out as 4E 2D with 0 and as 2D 4E with 1. The string
// writer returns its last unit, or 0 for an empty string.
TEST(Utf16File, WriteBothOrdersWithoutMarkOrTerminator) {
  FILE* f = tmpfile();
  EXPECT_EQ(write_char_utf16(0x4E2D, f, 0), 0x4E2Du);
  EXPECT_EQ(write_char_utf16(0x4E2D, f, 1), 0x4E2Du);
  EXPECT_EQ(write_str_utf16(U(u"a\u00E9"), f, 0), 0xE9);
  EXPECT_EQ(write_str_utf16(U(u""), f, 1), 0);
  EXPECT_EQ(file_bytes(f), std::string("\x4E\x2D\x2D\x4E\x00\x61\x00\xE9", 8));
  fclose(f);

  // A stream that takes no bytes: every write fails.
  FILE* ro = tmpfile();
  // The descriptor is duplicated so that each stream closes its own. Opening it for reading only
  // is what makes the writes fail.
  FILE* r = fdopen(dup(fileno(ro)), "r");
  EXPECT_EQ(write_char_utf16(0x41, r, 0), 0xFFFFu);
  EXPECT_EQ(write_str_utf16(U(u"ab"), r, 0), EOF);
  fclose(r);
  fclose(ro);
}

// The function type is spelled out at each slot number, so argument order needs care: slot 3313
// takes the position array first, slot 3295 the string first.
TEST(Utf8Codec, ThroughTheEntryTable) {
  containers k;
  auto to_units = slot_fn<uint16_t* (*)(d_ustring*, const char*)>(3301);
  EXPECT_EQ(to_units(k.u, "a\xC3\xA9"), k.u->units + 2);
  auto to_utf8 = slot_fn<char* (*)(d_string*, const uint16_t*)>(3296);
  to_utf8(k.s, k.u->units);
  EXPECT_EQ(text_of(k.s), "a\xC3\xA9");
  auto with_pos = slot_fn<char* (*)(int_array*, d_string*, const uint16_t*)>(3313);
  with_pos(k.pos, k.s, U(u"\u4E2D"));
  EXPECT_EQ(first_entries(k.pos, 3), (positions{0, 0, 0}));
  slot_fn<char* (*)(d_string*, const char*)>(3298)(k.s, "\xC3\xA9");
  EXPECT_EQ(text_of(k.s), "\xE9");
  slot_fn<char* (*)(d_string*, int_array*, const char*)>(3295)(k.s, k.pos, "\xC4\x80");
  EXPECT_EQ(text_of(k.s), "  ");
  slot_fn<char* (*)(d_string*, const char*)>(3297)(k.s, "\xE9");
  EXPECT_EQ(text_of(k.s), "\xC3\xA9");

  uint16_t ubuf[8];
  char cbuf[16];
  slot_fn<int32_t (*)(uint16_t*, const char*)>(3309)(ubuf, "\xE4\xB8\xAD");
  EXPECT_EQ(ubuf[0], 0x4E2D);
  EXPECT_EQ(slot_fn<uint32_t (*)(const uint16_t*)>(3292)(ubuf), 1u);
  slot_fn<void (*)(char*, const uint16_t*)>(3311)(cbuf, ubuf);
  EXPECT_STREQ(cbuf, "\xE4\xB8\xAD");
  slot_fn<void (*)(char*, const char*)>(3310)(cbuf, "\xC3\xBF");
  EXPECT_STREQ(cbuf, "\xFF");
  slot_fn<void (*)(char*, const char*)>(3312)(cbuf, "\xFF");
  EXPECT_STREQ(cbuf, "\xC3\xBF");
  slot_fn<int32_t (*)(uint16_t*, const uint16_t*)>(3307)(ubuf, U(u"ab"));
  slot_fn<uint16_t* (*)(uint16_t*, const uint16_t*)>(3306)(ubuf, U(u"cd"));
  // "ab" and "cd" fill units 0 to 3, so writing at ubuf + 4 replaces the terminator; one unit of
  // "xyz" and a new terminator follow.
  slot_fn<int32_t (*)(uint16_t*, const uint16_t*, uint32_t)>(3308)(ubuf + 4, U(u"xyz"), 1);
  EXPECT_EQ(std::u16string((char16_t*)ubuf), u"abcdx");

  FILE* f = tmpfile();
  // Writing 0xFEFF low byte first puts the mark FF FE at the start. The reader begins with flag 0,
  // meets the mark, switches order and returns 'h' from its first call.
  slot_fn<uint32_t (*)(uint32_t, FILE*, int32_t)>(1941)(0xFEFF, f, 1);
  slot_fn<int32_t (*)(const uint16_t*, FILE*, int32_t)>(1942)(U(u"hi"), f, 1);
  rewind(f);
  int32_t flag = 0;
  auto read = slot_fn<uint32_t (*)(FILE*, int32_t*)>(3302);
  EXPECT_EQ(read(f, &flag), (uint32_t)'h');
  EXPECT_NE(flag, 0);
  EXPECT_EQ(read(f, &flag), (uint32_t)'i');
  EXPECT_EQ(read(f, &flag), 0xFFFFu);
  fclose(f);
}

}  // namespace
