/*
 * Checks a variable-length byte code for 32-bit integers in two layouts: forward, lead byte first,
 * and backward, the same bytes reversed and read from one past their end. Exact byte tables pin
 * the format, a long random stream shows that codes laid end to end can be walked either way, and
 * the bounded decoders must return 0 when a code does not fit.
 */
#include "search/index/vbyte/vbyte.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct code_case {
  uint32_t value;
  std::vector<uint8_t> bytes;
};

TEST(Vbyte, ForwardBytesAtEachLengthBoundary) {
  // The pairs straddle the steps at 7, 14, 21 and 28 value bits. 16383 fills the 14 bits behind
  // the lead marker 10 as BF FF; 16384 is 0x4000 and needs the marker 110, giving C0 40 00.
  const code_case cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x80}},
      {16383, {0xBF, 0xFF}},
      {16384, {0xC0, 0x40, 0x00}},
      {2097151, {0xDF, 0xFF, 0xFF}},
      {2097152, {0xE0, 0x20, 0x00, 0x00}},
      {268435455, {0xEF, 0xFF, 0xFF, 0xFF}},
      {268435456, {0xF0, 0x10, 0x00, 0x00, 0x00}},
      {4294967295u, {0xF0, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const code_case& c : cases) {
    uint8_t buf[8] = {};
    uint32_t n = encode_vbyte_uint(buf, c.value);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + n), c.bytes) << c.value;
    EXPECT_EQ(vbyte_length(c.value), n);
    uint32_t back = 0;
    EXPECT_EQ(decode_vbyte_uint(&back, buf), n);
    EXPECT_EQ(back, c.value);
    // The backward form is the same bytes reversed.
    uint8_t rev[8] = {};
    ASSERT_EQ(encode_reverse_vbyte_uint(rev, c.value), n);
    for (uint32_t i = 0; i < n; i++) EXPECT_EQ(rev[i], buf[n - 1 - i]) << c.value;
  }
}

TEST(Vbyte, BackwardFormOf300AndIgnoredLowBitsOfTheLongLead) {
  uint8_t buf[8] = {};
  ASSERT_EQ(encode_reverse_vbyte_uint(buf, 300), 2u);
  EXPECT_EQ(buf[0], 0x2C);
  EXPECT_EQ(buf[1], 0x81);
  uint32_t v = 0;
  // The backward decoder takes the address one past the code, so the lead it starts from is
  // buf[1]: 0x81 carries 0x01, which with 0x2C makes 0x12C, or 300.
  EXPECT_EQ(decode_reverse_vbyte_uint(&v, buf + 2), 2u);
  EXPECT_EQ(v, 300u);

  const uint8_t f7[] = {0xF7, 0x12, 0x34, 0x56, 0x78};
  const uint8_t f0[] = {0xF0, 0x12, 0x34, 0x56, 0x78};
  uint32_t a = 0, b = 0;
  EXPECT_EQ(decode_vbyte_uint(&a, f7), 5u);
  EXPECT_EQ(decode_vbyte_uint(&b, f0), 5u);
  EXPECT_EQ(a, 0x12345678u);
  EXPECT_EQ(a, b);
  const uint8_t rf7[] = {0x78, 0x56, 0x34, 0x12, 0xF7};
  EXPECT_EQ(decode_reverse_vbyte_uint(&a, rf7 + 5), 5u);
  EXPECT_EQ(a, 0x12345678u);
}

TEST(Vbyte, RandomValuesRoundTripBothWaysInOneStream) {
  std::mt19937 rng(115);
  const uint32_t n = 1000000;
  std::vector<uint32_t> values(n);
  // Shifting by 0 to 31 bits spreads the values over the code lengths; unshifted ones would mostly
  // take 5 bytes.
  for (uint32_t& v : values) v = rng() >> (rng() % 32);
  std::vector<uint8_t> fwd(5ull * n), bwd(5ull * n);
  size_t fl = 0, bl = 0;
  for (uint32_t v : values) {
    fl += encode_vbyte_uint(fwd.data() + fl, v);
    bl += encode_reverse_vbyte_uint(bwd.data() + bl, v);
  }
  ASSERT_EQ(fl, bl);
  size_t pos = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t v;
    uint32_t len = decode_vbyte_uint_bounded(&v, fwd.data() + pos, fl - pos);
    ASSERT_NE(len, 0u);
    ASSERT_EQ(v, values[i]);
    pos += len;
  }
  EXPECT_EQ(pos, fl);
  // Read from the end, the values come back in reverse order. bl is both the end of the unread
  // part and the number of bytes before it, so it must finish at 0.
  for (uint32_t i = n; i-- > 0;) {
    uint32_t v;
    uint32_t len = decode_reverse_vbyte_uint_bounded(&v, bwd.data() + bl, bl);
    ASSERT_NE(len, 0u);
    ASSERT_EQ(v, values[i]);
    bl -= len;
  }
  EXPECT_EQ(bl, 0u);
}

TEST(Vbyte, BoundedDecodeRefusesACodeRunningPastTheBytes) {
  uint8_t buf[8];
  uint32_t n = encode_vbyte_uint(buf, 20000);  // 3 bytes
  ASSERT_EQ(n, 3u);
  uint32_t v = 7;
  EXPECT_EQ(decode_vbyte_uint_bounded(&v, buf, 2), 0u);
  EXPECT_EQ(decode_vbyte_uint_bounded(&v, buf, 0), 0u);
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(decode_vbyte_uint_bounded(&v, buf, 3), 3u);
  EXPECT_EQ(v, 20000u);
  n = encode_reverse_vbyte_uint(buf, 4000000000u);
  EXPECT_EQ(decode_reverse_vbyte_uint_bounded(&v, buf + n, 4), 0u);
  EXPECT_EQ(decode_reverse_vbyte_uint_bounded(&v, buf + n, 5), 5u);
  EXPECT_EQ(v, 4000000000u);

  // No bytes at all: not even the lead byte is read. The buffer ends where the
  // forward read would start and begins where the backward one would, so that
  // the address sanitizer sees any such read.
  std::vector<uint8_t> one = {0x05};
  v = 7;
  EXPECT_EQ(decode_vbyte_uint_bounded(&v, one.data() + one.size(), 0), 0u);
  EXPECT_EQ(decode_reverse_vbyte_uint_bounded(&v, one.data(), 0), 0u);
  EXPECT_EQ(v, 7u);
}

}  // namespace
