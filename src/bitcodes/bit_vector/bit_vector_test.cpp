#include "bitcodes/bit_vector/bit_vector.h"

#include <gtest/gtest.h>
#include <string.h>

#include <random>

#include "entry_fixture.h"
#include "base/array/ptr_array.h"
#include "bitcodes/bitcodes_test_util.h"
#include "test_support.h"

using namespace qbzp_test;

namespace {

// A vector of exactly byte_size bytes.
bit_vector* sized(uint32_t byte_size) { return new_bit_vector((byte_size - 1) * 8); }

}  // namespace

TEST(BitVector, NewVectorsAndSingleBits) {
  bit_vector* v = new_bit_vector(0);
  EXPECT_EQ(v->byte_size, 1u);
  EXPECT_EQ(v->data[0], 0);
  EXPECT_EQ(v->bits_used, 0u);
  free_array(v);

  v = new_bit_vector(16);
  EXPECT_EQ(v->byte_size, 3u);
  set_bit_vector(v, 0, 1);
  EXPECT_EQ(v->data[0], 128);
  set_bit_vector(v, 9, 7);  // any non-zero value sets
  EXPECT_EQ(v->data[1], 64);
  EXPECT_EQ(get_bit_vector(v, 9), 1u);
  EXPECT_EQ(get_bit_vector(v, 8), 0u);
  EXPECT_EQ(get_bit_vector(v, 1000), 0u);  // past the buffer
  EXPECT_EQ(v->bits_used, 10u);

  // Clearing never lowers bits used, but a cleared bit past it still raises it.
  set_bit_vector(v, 0, 0);
  EXPECT_EQ(v->data[0], 0);
  EXPECT_EQ(v->bits_used, 10u);
  set_bit_vector(v, 12, 0);
  EXPECT_EQ(v->bits_used, 13u);
  free_array(v);
}

TEST(BitVector, GrowthRule) {
  struct Case {
    uint32_t bytes, bit, grown;
  } cases[] = {
      {2, 100, 13},   // 13 needed is more than 2 x 1.3
      {10, 15, 10},   // fits
      {10, 87, 13},   // 10 x 1.3 = 13 is enough for byte 10
      {10, 80, 13},   // 11 needed, 13 given
      {100, 820, 130},
      {1, 8, 2},      // 1.3 truncates to 1: the needed size wins
  };
  for (const Case& c : cases) {
    bit_vector* v = sized(c.bytes);
    for (uint32_t i = 0; i < c.bytes; i++) v->data[i] = (uint8_t)(i + 1);
    set_bit_vector(v, c.bit, 1);
    EXPECT_EQ(v->byte_size, c.grown) << c.bytes << " " << c.bit;
    for (uint32_t i = 0; i < c.grown; i++) {
      uint8_t expect = i < c.bytes ? (uint8_t)(i + 1) : 0;
      if (i == c.bit / 8) expect |= (uint8_t)(128 >> (c.bit % 8));
      EXPECT_EQ(v->data[i], expect) << c.bytes << " " << c.bit << " byte " << i;
    }
    free_array(v);
  }
}

TEST(BitVector, ReadAndWriteBitFields) {
  bit_vector* v = sized(1);
  v->data[0] = 0x60;  // 0110 0000
  EXPECT_EQ(read_bits_bit_vector(v, 1, 3), 6u);
  EXPECT_EQ(read_bits_bit_vector(v, 0, 0), 0u);
  EXPECT_EQ(read_bits_bit_vector(v, 4, 12), 0u);  // runs past the buffer into zeros
  free_array(v);

  // Fields written at every alignment read back, agree with the single bits, and
  // grow the buffer exactly as setting the bits one by one would.
  std::mt19937_64 rng(7);
  bit_vector* fields = sized(2);
  bit_vector* single = sized(2);
  std::vector<std::pair<uint32_t, uint64_t>> written_fields;
  uint32_t pos = 0;
  for (int k = 0; k < 400; k++) {
    uint32_t count = (uint32_t)(rng() % 65);
    uint64_t value = rng() & (count == 64 ? ~0ull : (1ull << count) - 1);
    write_bits_bit_vector(fields, pos, count, value | (count < 64 ? (rng() << count) : 0));  // high bits ignored
    for (uint32_t i = 0; i < count; i++) set_bit_vector(single, pos + i, (int32_t)((value >> (count - 1 - i)) & 1));
    EXPECT_EQ(fields->byte_size, single->byte_size) << k;
    written_fields.push_back({count, value});
    pos += count;
  }
  EXPECT_EQ(fields->bits_used, single->bits_used);
  EXPECT_EQ(memcmp(fields->data, single->data, fields->byte_size), 0);
  pos = 0;
  for (auto& [count, value] : written_fields) {
    EXPECT_EQ(read_bits_bit_vector(fields, pos, count), value);
    pos += count;
  }
  free_array(fields);
  free_array(single);
}

// Every field of every width at every position of vectors of 9 to 17 bytes (where
// the eight-byte load and its ninth byte meet the buffer's end) equals the bits
// read one by one, zeros past the end.
TEST(BitVector, FieldsAgreeWithSingleBitsNearTheEnd) {
  std::mt19937 rng(11);
  for (uint32_t bytes = 9; bytes <= 17; bytes++) {
    bit_vector* v = sized(bytes);
    ASSERT_EQ(v->byte_size, bytes);
    for (uint32_t i = 0; i < bytes; i++) v->data[i] = (uint8_t)rng();
    for (uint32_t pos = 0; pos < 8 * bytes + 8; pos++) {
      for (uint32_t count = 1; count <= 64; count++) {
        uint64_t want = 0;
        for (uint32_t i = 0; i < count; i++) want = (want << 1) | get_bit_vector(v, pos + i);
        ASSERT_EQ(read_bits_bit_vector(v, pos, count), want) << bytes << " bytes, at " << pos << ", " << count;
      }
    }
    free_array(v);
  }
}

TEST(BitVector, GrowShrinkAndPrint) {
  capture_errors errors;
  bit_vector* v = new_bit_vector(100);  // 13 bytes
  set_bit_vector(v, 3, 1);
  grow_bit_vector(v, 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], std::make_pair(0u, std::string("the new size 1 is smaller than the original size 13")));
  EXPECT_EQ(v->byte_size, 13u);
  grow_bit_vector(v, 20);
  EXPECT_EQ(v->byte_size, 20u);
  EXPECT_EQ(v->data[0], 0x10);
  EXPECT_EQ(v->data[19], 0);
  shrink_bit_vector(v, 30);  // not smaller: nothing
  EXPECT_EQ(v->byte_size, 20u);
  shrink_bit_vector(v, 1);
  EXPECT_EQ(v->byte_size, 1u);
  EXPECT_EQ(v->data[0], 0x10);
  EXPECT_EQ(v->bits_used, 4u);

  FILE* f = tmpfile();
  print_bits_bit_vector(f, v, 2, 4);
  std::vector<uint8_t> b = bytes_of(f);
  EXPECT_EQ(std::string(b.begin(), b.end()), "0100\n");
  fclose(f);
  free_array(v);
}

TEST(BitVector, FileFormRoundTrip) {
  bit_vector* v = sized(13);
  write_bits_bit_vector(v, 0, 10, 0x2A5);
  std::vector<uint8_t> b = written([&](FILE* f) { EXPECT_EQ(write_bit_vector(f, v), 13); });
  ASSERT_EQ(b.size(), 21u);
  EXPECT_EQ(get32(b, 0), 10u);
  EXPECT_EQ(get32(b, 4), 13u);  // the whole buffer, not the bits used rounded up
  EXPECT_EQ(b[8], 0xA9);
  EXPECT_EQ(b[9], 0x40);

  FILE* f = stream_with(b);
  bit_vector* r = read_bit_vector(f);
  fclose(f);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bits_used, 10u);
  EXPECT_EQ(r->byte_size, 13u);
  EXPECT_EQ(memcmp(r->data, v->data, 13), 0);
  free_array(r);
  free_array(v);

  // A wrapped caller buffer is owned: written like any other, freed with the vector.
  uint8_t* buffer = (uint8_t*)alloc_zeroed_mem(3);
  buffer[2] = 0xFF;
  bit_vector* w = wrap_bit_vector(buffer, 3);
  EXPECT_EQ(w->bits_used, 0u);
  EXPECT_EQ(read_bits_bit_vector(w, 16, 8), 0xFFu);
  free_array(w);
}

TEST(BitVector, MalformedFilesGiveNull) {
  std::vector<uint8_t> whole;
  put32(whole, 20);
  put32(whole, 3);
  whole.insert(whole.end(), {1, 2, 3});
  std::vector<uint8_t> huge;
  put32(huge, 8);
  put32(huge, 0xFFFFFFF0u);
  huge.push_back(1);
  std::vector<std::vector<uint8_t>> cases = {{}, {20, 0, 0}, {20, 0, 0, 0, 3, 0}, huge};
  for (size_t cut = 0; cut < whole.size(); cut++) cases.emplace_back(whole.begin(), whole.begin() + cut);
  for (const auto& c : cases) {
    capture_errors errors;
    FILE* f = stream_with(c);
    EXPECT_EQ(read_bit_vector(f), nullptr) << c.size();
    fclose(f);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::make_pair(0u, std::string("Incorrect file type")));
  }
  // An empty buffer is a genuine vector: no bytes, and every bit reads 0.
  std::vector<uint8_t> empty;
  put32(empty, 0);
  put32(empty, 0);
  FILE* f = stream_with(empty);
  bit_vector* v = read_bit_vector(f);
  fclose(f);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->byte_size, 0u);
  EXPECT_EQ(get_bit_vector(v, 0), 0u);
  EXPECT_EQ(get_serialized_size_bit_vector(v), 24u);
  set_bit_vector(v, 3, 1);  // grows from nothing
  EXPECT_EQ(v->byte_size, 1u);
  EXPECT_EQ(v->data[0], 0x10);
  free_array(v);
}

TEST(BitVector, ImageCopiesRecordAndBuffer) {
  bit_vector* v = sized(13);
  write_bits_bit_vector(v, 3, 20, 0xABCDE);
  ASSERT_EQ(get_serialized_size_bit_vector(v), 24u + 16u);
  std::vector<uint64_t> image(6, ~0ull);
  EXPECT_EQ(serialize_bit_vector(image.data(), v), 40u);
  bit_vector copy;
  memcpy(&copy, image.data(), sizeof copy);
  EXPECT_EQ(copy.bits_used, 23u);
  EXPECT_EQ(copy.byte_size, 13u);
  EXPECT_EQ((void*)copy.data, (void*)((uint8_t*)image.data() + 24));
  EXPECT_EQ(read_bits_bit_vector(&copy, 3, 20), 0xABCDEu);
  EXPECT_EQ(((uint8_t*)image.data())[24 + 13], 0);  // padding is zero
  EXPECT_EQ(((uint8_t*)image.data())[4], 0);        // so is the record's
  free_array(v);
}

TEST(BitVectorEntry, SharedArraySlotsServeBitVectors) {
  auto count = slot_fn<uint32_t (*)(void*)>(270);
  auto release = slot_fn<void (*)(void*)>(269);
  bit_vector* v = new_bit_vector(100);
  EXPECT_EQ(count(v), 13u);
  uint8_t* buffer = v->data;
  {
    free_recorder hooks;
    release(v);
    ASSERT_EQ(free_recorder::freed().size(), 2u);
    EXPECT_EQ(free_recorder::freed()[0], (void*)buffer);
    EXPECT_EQ(free_recorder::freed()[1], (void*)v);
  }
}
