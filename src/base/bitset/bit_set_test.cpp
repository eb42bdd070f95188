#include "base/bitset/bit_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/shared/shared_bodies.h"

namespace {

TEST(BitSet, SizesGrowthAndMostSignificantBitFirst) {
  bit_set* s = new_bit_set(0);
  EXPECT_EQ(s->size, 1u);
  bit_set* big = new_bit_set(100000);
  EXPECT_EQ(big->size, 12501u);
  free_record_with_buffer(big);

  set_bit_set(s, 0, 1);
  EXPECT_EQ(s->bytes[0], 0x80);
  set_bit_set(s, 7, 1);
  EXPECT_EQ(s->bytes[0], 0x81);
  set_bit_set(s, 8, 1);
  EXPECT_EQ(s->size, 3u);  // 8 / 4 + 1
  EXPECT_EQ(s->bytes[0], 0x81);
  EXPECT_EQ(s->bytes[1], 0x80);
  EXPECT_EQ(test_bit_set(s, 8), 1);
  EXPECT_EQ(test_bit_set(s, 9), 0);
  EXPECT_EQ(test_bit_set(s, 24), 0);
  EXPECT_EQ(s->size, 3u);  // testing never grows
  set_bit_set(s, 8, 2);    // any value but 1 clears
  EXPECT_EQ(test_bit_set(s, 8), 0);
  set_bit_set(s, 7, 0);
  EXPECT_EQ(s->bytes[0], 0x80);
  set_bit_set(s, 1000, 0);  // clearing beyond the size still grows
  EXPECT_EQ(s->size, 251u);
  EXPECT_EQ(test_bit_set(s, 0), 1);
  clear_bit_set(s);
  EXPECT_EQ(s->size, 251u);
  EXPECT_EQ(test_bit_set(s, 0), 0);
  free_record_with_buffer(s);
}

TEST(BitSet, SetBytes) {
  bit_set* s = new_bit_set(90);  // 12 bytes
  ASSERT_EQ(s->size, 12u);
  for (uint32_t i = 0; i < 96; i++) set_bit_set(s, i, 1);
  uint8_t* buffer = s->bytes;
  const uint8_t five[] = {0x01, 0x02, 0x04, 0x08, 0x10};
  set_bytes_bit_set(s, five, 5);
  EXPECT_EQ(s->bytes, buffer);  // kept
  EXPECT_EQ(s->size, 5u);
  EXPECT_EQ(test_bit_set(s, 7), 1);
  EXPECT_EQ(test_bit_set(s, 6), 0);
  EXPECT_EQ(test_bit_set(s, 40), 0);  // bytes 5 to 11 lie beyond the size
  EXPECT_EQ(test_bit_set(s, 95), 0);

  // A short set grows to n + 1 zero-filled bytes, then takes the size n.
  const std::vector<uint8_t> twenty(20, 0xFF);
  set_bytes_bit_set(s, twenty.data(), 20);
  EXPECT_EQ(s->size, 20u);
  EXPECT_EQ(test_bit_set(s, 159), 1);
  EXPECT_EQ(s->bytes[20], 0);  // the extra byte is zero
  free_record_with_buffer(s);
}

}  // namespace
