/*
 * Checks growth, copying, byte order and line reading of 16-bit strings, comparing exact
 * capacities and lengths as well as the units. The growth test carries one string through a chain
 * of calls, so a capacity or length expected late in it depends on the steps before. The stream
 * tests use short temporary or in-memory streams whose bytes are spelled out, and the line reader
 * test passes one byte-order flag from call to call, as callers must.
 */
#include "base/dstrings/d_ustring.h"

#include <gtest/gtest.h>

#include <vector>

#include "entry_fixture.h"
#include "stream_bytes.h"
#include "test_support.h"

namespace {

// Takes exactly length units, so zeros that count towards the length show up in the comparisons.
std::vector<uint16_t> units(const d_ustring* s) { return std::vector<uint16_t>(s->units, s->units + s->length); }

TEST(DUString, GrowthAndUnitsThroughTheEntryTable) {
  auto new_u = slot_fn<d_ustring* (*)(uint32_t)>(280);
  auto append_char = slot_fn<uint32_t (*)(d_ustring*, uint16_t)>(272);
  d_ustring* s = new_u(4);
  EXPECT_EQ(s->capacity, 4u);
  for (uint16_t c : {'a', 'b', 'c'}) append_char(s, c);
  EXPECT_EQ(s->capacity, 4u);
  EXPECT_EQ(append_char(s, 'd'), 4u);  // length 3 of capacity 4: doubled first
  EXPECT_EQ(s->capacity, 8u);
  EXPECT_EQ(units(s), (std::vector<uint16_t>{'a', 'b', 'c', 'd'}));
  // Index 4 is the terminator inside the capacity. Index 8 equals the capacity, so the getter
  // returns 0 without reading the buffer.
  EXPECT_EQ(get_char_d_ustring(s, 4), 0);
  EXPECT_EQ(get_char_d_ustring(s, 8), 0);

  d_ustring* z = new_u(0);
  EXPECT_EQ(append_char(z, 'q'), 1u);  // capacity 0 grows to 2 instead of writing past it
  EXPECT_EQ(z->capacity, 2u);
  EXPECT_EQ(slot_fn<int32_t (*)(d_ustring*, uint32_t)>(274)(z, 50), 1);
  // A reserve grows to exactly the size asked for, with no doubling.
  EXPECT_EQ(z->capacity, 50u);
  EXPECT_EQ(z->units[0], 'q');
  free_d_ustring(z);

  uint16_t more[] = {'x', 'y', 0};
  uint16_t* end = slot_fn<uint16_t* (*)(d_ustring*, const uint16_t*)>(275)(s, more);
  EXPECT_EQ(s->capacity, 8u);  // 4 + 2 + 2 fits
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(end, s->units + 6);
  uint16_t one[] = {'!', 0};
  // Length 6 plus 1 unit needs a capacity of 9 but only 8 is there, hence 6 + 1 + 1002.
  append_d_ustring(s, one);
  EXPECT_EQ(s->capacity, 1009u);  // below length + n + 2: length + n + 1002
  // Cuts the "!" off by hand. The length and the terminator have to change together.
  s->length = 6;
  s->units[6] = 0;
  // The byte 0xE9 must arrive as the unit 0x00E9, with no decoding and no sign extension.
  slot_fn<void (*)(d_ustring*, const char*)>(276)(s, "\xE9!");
  EXPECT_EQ(units(s), (std::vector<uint16_t>{'a', 'b', 'c', 'd', 'x', 'y', 0xE9, '!'}));

  uint16_t src[] = {'h', 'i', 0, 'z'};
  // The copy stops at the 0, so 'z' is not taken, yet the length is the 4 asked for, with the rest
  // filled with zeros.
  EXPECT_EQ(slot_fn<int32_t (*)(d_ustring*, const uint16_t*, uint32_t)>(271)(s, src, 4), 1);
  EXPECT_EQ(s->length, 4u);
  EXPECT_EQ(units(s), (std::vector<uint16_t>{'h', 'i', 0, 0}));
  set_d_ustring(s, more);
  EXPECT_EQ(units(s), (std::vector<uint16_t>{'x', 'y'}));
  slot_fn<void (*)(d_ustring*)>(277)(s);
  EXPECT_EQ(s->length, 0u);
  EXPECT_EQ(s->units[0], 0);

  set_chars_d_ustring(s, "abc");
  EXPECT_EQ(units(s), (std::vector<uint16_t>{'a', 'b', 'c'}));
  // Twice the capacity, 2 * 1009 = 2018, is more than index + 1 = 2001 and wins. The length
  // becomes the index itself.
  EXPECT_NE(set_char_d_ustring(s, 2000, 'w'), nullptr);
  EXPECT_EQ(s->capacity, 2018u);
  EXPECT_EQ(s->length, 2000u);
  // Frozen from here on: both setters must leave the units as they are.
  s->may_grow = 0;
  EXPECT_EQ(set_char_d_ustring(s, 0, 'n'), nullptr);
  set_chars_d_ustring(s, "zz");
  EXPECT_EQ(s->units[0], 'a');
  free_d_ustring(s);
}

TEST(DUString, WritesInEitherByteOrder) {
  d_ustring* s = new_d_ustring(4);
  append_chars_d_ustring(s, "ab");
  FILE* f = tmpfile();
  EXPECT_EQ(slot_fn<uint32_t (*)(const d_ustring*, FILE*, int32_t)>(279)(s, f, 0), 2u);
  EXPECT_EQ(stream_contents(f), (std::vector<uint8_t>{0x00, 0x61, 0x00, 0x62}));
  fclose(f);
  f = tmpfile();
  write_d_ustring(s, f, 1);
  EXPECT_EQ(stream_contents(f), (std::vector<uint8_t>{0x61, 0x00, 0x62, 0x00}));
  fclose(f);

  f = tmpfile();
  write_bin_d_ustring(s, f);
  // Capacity 4 and length 2, then all four units, so the two unused ones appear as zeros: 16 bytes
  // in total.
  EXPECT_EQ(stream_contents(f), (std::vector<uint8_t>{4, 0, 0, 0, 2, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 0}));
  rewind(f);
  d_ustring* back = read_bin_d_ustring(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->capacity, 4u);
  EXPECT_EQ(units(back), (std::vector<uint16_t>{'a', 'b'}));
  fclose(f);
  free_d_ustring(back);
  free_d_ustring(s);
}

// A stream that refuses bytes: the units that went are counted, and the failure reported.
TEST(DUString, WritingIntoAFullStreamStopsAndReports) {
  d_ustring* s = new_d_ustring(4);
  append_chars_d_ustring(s, "abc");
  char room[3];
  FILE* f = fmemopen(room, sizeof room, "w");
  ASSERT_NE(f, nullptr);
  // Unbuffered, so a refused byte shows at the putc that wrote it and not later at a flush.
  setvbuf(f, nullptr, _IONBF, 0);
  capture_errors errors;
  EXPECT_EQ(write_d_ustring(s, f, 1), 1u);  // 'a' whole; 'b' only half fits
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Unable to write to the stream.")));
  fclose(f);
  free_d_ustring(s);
}

TEST(DUString, LineReadersFollowByteOrderMarks) {
  FILE* f = stream_with({0xFF, 0xFE, 0x61, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x62, 0x00});
  d_ustring* s = new_d_ustring(2);
  int32_t le = 0;  // starts big-endian
  auto read_line = slot_fn<int32_t (*)(d_ustring*, FILE*, int32_t*)>(273);
  // FF FE read big-endian flips the flag to little-endian, then 'a' is stored and CR ends the
  // line. The LF behind it is skipped by the next call.
  EXPECT_EQ(read_line(s, f, &le), 1);
  EXPECT_NE(le, 0);
  EXPECT_EQ(s->length, 2u);
  EXPECT_EQ(units(s), (std::vector<uint16_t>{'a', 0}));
  EXPECT_EQ(read_line(s, f, &le), 1);  // the first call to meet the end still gives 1
  EXPECT_EQ(units(s), (std::vector<uint16_t>{'b', 0}));
  // The previous call met the end of the stream, so this one returns 0 and leaves just the counted
  // 0 unit.
  EXPECT_EQ(read_line(s, f, &le), 0);
  EXPECT_EQ(s->length, 1u);
  fclose(f);

  // Without skipping: the line end is kept; an empty line is its line end alone.
  f = stream_with({0x61, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0xFE, 0xFF, 0x00, 0x63});
  // This stream has no mark at its start, so the order is set by hand. The bytes FE FF further on
  // read as 0xFFFE and switch it to big-endian, in which 00 63 is 'c'.
  le = 1;
  EXPECT_EQ(read_line_opt_d_ustring(s, f, &le, 0), 1);
  EXPECT_EQ(units(s), (std::vector<uint16_t>{'a', 13, 0}));
  EXPECT_EQ(s->length, 3u);
  // The CR ended the line before, so the LF of the same pair is now a line of its own.
  EXPECT_EQ(read_line_opt_d_ustring(s, f, &le, 0), 1);
  EXPECT_EQ(units(s), (std::vector<uint16_t>{10, 0}));
  EXPECT_EQ(read_line_opt_d_ustring(s, f, &le, 1), 1);  // a mark in the other order switches to it
  EXPECT_EQ(units(s), (std::vector<uint16_t>{'c', 0}));
  EXPECT_EQ(le, 0);
  fclose(f);
  free_d_ustring(s);

  uint16_t n1[] = {'1', '2', '3', ',', 0};
  uint16_t n2[] = {'x', '1', 0};
  uint16_t n3[] = {'A', '1', 0};
  // The comma ends the number, a text starting with 'x' has no digits and gives 0, and 'A' counts
  // as 10 in base 10, so "A1" is 101.
  EXPECT_EQ(parse_number_d_ustring(n1), 123u);
  EXPECT_EQ(parse_number_d_ustring(n2), 0u);
  EXPECT_EQ(parse_number_d_ustring(n3), 101u);
}

}  // namespace
