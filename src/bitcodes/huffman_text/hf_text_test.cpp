/*
 * Checks the written form of coded texts byte by byte and counts the frees that their release
 * makes. Texts are assembled by hand from a code and a bit vector, written to a temporary stream
 * and compared with sizes worked out from the code's n and max_length. The written code and vector
 * are also read back and decoded, and the release test brackets its calls with counting hooks.
 */
#include "bitcodes/huffman_text/hf_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"
#include "counting_hooks.h"
#include "stream_bytes.h"

namespace {

// The bytes are copied out before fclose, because a tmpfile is deleted when it is closed.
std::vector<uint8_t> written(const hf_text* t, int64_t* result) {
  FILE* f = tmpfile();
  *result = write_hf_text(f, t);
  std::vector<uint8_t> b = stream_contents(f);
  fclose(f);
  return b;
}

// Reads little-endian. The top byte is cast before its shift so that a value of 0x80 or more does
// not land in the sign bit of an int.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// Takes over code and bits, which release_hf_text later frees. The zeroed record starts at count
// 0.
hf_text* new_text(hf_ascii* code, bit_vector* bits) {
  hf_text* t = (hf_text*)alloc_zeroed_mem(sizeof(hf_text));
  t->code = code;
  t->bits = bits;
  return t;
}

}  // namespace

TEST(HfText, SizesOfTheWrittenForm) {
  int32_t none[256] = {};
  hf_text* t = new_text(build_hf_ascii(none), new_bit_vector(0));  // n 2, L 1, 1 byte
  int64_t result;
  std::vector<uint8_t> b = written(t, &result);
  // 1064 fixed bytes, 2 * 2 for n, 8 * 1 for the longest length and 1 buffer byte make 1077.
  EXPECT_EQ(b.size(), 1077u);
  EXPECT_EQ(result, 1);
  release_hf_text(t);

  // 10 bits in a 13-byte buffer: the whole buffer goes out.
  t = new_text(build_hf_ascii(none), new_bit_vector(100));
  write_bits_bit_vector(t->bits, 0, 10, 0x3FF);
  b = written(t, &result);
  EXPECT_EQ(result, 13);
  ASSERT_EQ(b.size(), 1064u + 2 * 2 + 8 * 1 + 13);
  // The vector comes last: two 32-bit counts (bits, then bytes) and its 13-byte buffer.
  size_t vector_at = b.size() - 13 - 8;
  EXPECT_EQ(get32(b, vector_at), 10u);
  EXPECT_EQ(get32(b, vector_at + 4), 13u);
  // Bits fill each byte from the top: ten ones give 0xFF and then 0xC0.
  EXPECT_EQ(b[vector_at + 8], 0xFF);
  EXPECT_EQ(b[vector_at + 9], 0xC0);
  EXPECT_EQ(b.back(), 0);
  release_hf_text(t);
}

TEST(HfText, FullCodeIsWrittenDecodeOnly) {
  const std::string text = "the thesaurus keeps its texts coded";
  int32_t freq[256] = {};
  for (unsigned char c : text) freq[c]++;
  hf_ascii* code = build_hf_ascii(freq);
  bit_vector* bits = new_bit_vector(0);
  std::vector<uint32_t> at;
  uint32_t pos = 0;
  // Each character's start bit is kept, so the check below can decode every one on its own.
  for (unsigned char c : text) {
    at.push_back(pos);
    pos += encode_bv_hf_ascii(bits, pos, c, code);
  }
  hf_text* t = new_text(code, bits);
  int64_t result;
  std::vector<uint8_t> b = written(t, &result);
  EXPECT_EQ(get32(b, 0), 30293u);
  EXPECT_EQ(get32(b, 4), 1u);
  EXPECT_EQ(get32(b, 8), 181818u);
  EXPECT_EQ(get32(b, 12), 2u);
  EXPECT_EQ(b.size(), 1064u + 2 * code->n + 8 * code->max_length + bits->byte_size);

  // Skips the 8 bytes of tag and version, so the stream starts at the code.
  FILE* f = stream_with(std::vector<uint8_t>(b.begin() + 8, b.end()));
  hf_ascii* read_code = read_hf_ascii(f);
  bit_vector* read_bits = read_bit_vector(f);
  fclose(f);
  ASSERT_NE(read_code, nullptr);
  ASSERT_NE(read_bits, nullptr);
  EXPECT_FALSE(is_full_hf_ascii(read_code));
  for (size_t i = 0; i < text.size(); i++) {
    uint32_t length;
    EXPECT_EQ(decode_bv_hf_ascii(read_code, read_bits, at[i], &length), (unsigned char)text[i]);
  }
  release_hf_text(new_text(read_code, read_bits));
  release_hf_text(t);
}

TEST(HfText, ReleaseCountsEveryHolder) {
  int32_t freq[256] = {};
  freq['a'] = 3;
  freq['b'] = 1;
  hf_text* t = new_text(build_hf_ascii(freq), new_bit_vector(8));
  t->refcount = 2;
  counting_hooks::install();
  release_hf_text(t);
  EXPECT_EQ(counting_hooks::frees, 0u);
  // Reading t here is valid only because the first release lowered the count and freed nothing.
  EXPECT_EQ(t->refcount, 1u);
  release_hf_text(t);
  // The full code's eight blocks, the vector's buffer and record, and the record.
  EXPECT_EQ(counting_hooks::frees, 8u + 2 + 1);
  counting_hooks::remove();
  // A record no holder counted goes at its first release.
  hf_ascii* full = build_hf_ascii(freq);
  hf_text* fresh = new_text(copy_decode_hf_ascii(full), new_bit_vector(8));
  // Freed before the hooks go in, so only the blocks of the decode-only copy are counted: six,
  // against eight for the full code.
  free_hf_ascii(full);
  counting_hooks::install();
  release_hf_text(fresh);
  EXPECT_EQ(counting_hooks::frees, 6u + 2 + 1);
  counting_hooks::remove();
}
