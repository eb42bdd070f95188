// MD5 through OpenSSL; MD4 (RFC 1320) and DES encryption (FIPS 46-3) of our own.
#include <openssl/evp.h>
#include <stdio.h>
#include <string.h>

#include "http/auth/auth_http.h"

namespace {

// ---- MD4

inline uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// Mixes one 64-byte block into h in three rounds of 16 steps. Each round has its own mixing
// function, word order and rotation amounts.
void md4_block(uint32_t h[4], const uint8_t* p) {
  uint32_t x[16];
  // Words are little-endian: bytes 01 02 03 04 become 0x04030201.
  for (int i = 0; i < 16; i++)
    x[i] = (uint32_t)p[4 * i] | (uint32_t)p[4 * i + 1] << 8 | (uint32_t)p[4 * i + 2] << 16 | (uint32_t)p[4 * i + 3] << 24;
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  static constexpr int r1[4] = {3, 7, 11, 19}, r2[4] = {3, 5, 9, 13}, r3[4] = {3, 9, 11, 15};
  for (int i = 0; i < 16; i++) {
    // Picks the bit of c where b has a 1, and the bit of d where it has a 0.
    uint32_t f = (b & c) | (~b & d);
    uint32_t t = rotl(a + f + x[i], r1[i % 4]);
    // The four variables change roles at each step, and the new word becomes b. Sixteen steps are
    // four full turns, so the next round starts with the roles aligned.
    a = d, d = c, c = b, b = t;
  }
  for (int i = 0; i < 16; i++) {
    // Walks the words by columns of a 4 by 4 grid: 0, 4, 8, 12, then 1, 5 and so on.
    int k = (i % 4) * 4 + i / 4;
    // Majority: a bit is set when at least two of b, c and d have it.
    uint32_t g = (b & c) | (b & d) | (c & d);
    uint32_t t = rotl(a + g + x[k] + 0x5A827999u, r2[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  // Each entry is its index with the four bits reversed, so 1 gives 8 and 3 gives 12.
  static constexpr int order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; i++) {
    uint32_t hh = b ^ c ^ d;
    uint32_t t = rotl(a + hh + x[order3[i]] + 0x6ED9EBA1u, r3[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d;
}

// ---- DES

constexpr uint8_t IP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22,
                            14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                            27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of IP: IP moves bit 58 to place 1, and entry 58 here is 1.
constexpr uint8_t FP[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31, 38, 6, 46, 14, 54, 22,
                            62, 30, 37, 5, 45, 13, 53, 21, 61, 29, 36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11,
                            51, 19, 59, 27, 34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25};
// Widens 32 bits to 48: each group of six is four bits plus the neighbour on either side, wrapping
// round at the ends.
constexpr uint8_t E[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                           12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                           22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr uint8_t P[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                           2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Leaves out bits 8, 16, up to 64, so the low bit of each key byte has no effect. The first 28
// entries fill c, the rest d.
constexpr uint8_t PC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                             35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                             46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t PC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                             26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                             51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, so c and d end the schedule where they began.
constexpr uint8_t SHIFTS[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is four rows of 16 stored flat, hence the index row * 16 + col.
constexpr uint8_t S[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7, 0, 15, 7,  4,  14, 2,  13, 1,  10, 6, 12, 11,
     9,  5,  3,  8, 4,  1,  14, 8,  13, 6,  2,  11, 15, 12, 9, 7, 3, 10, 5,  0,  15, 12, 8,  2,  4,  9, 1,  7,
     5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3, 13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10,
     6,  9,  11, 5,  0,  14, 7,  11, 10, 4, 13, 1,  5,  8, 12, 6,  9, 3,  2,  15, 13, 8,  10, 1,  3,  15, 4, 2,
     11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,  13, 7, 0,  9,  3,  4,  6,  10, 2,  8, 5,  14,
     12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7, 1,  10, 13, 0,  6,  9, 8,  7,
     4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2, 8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15, 0,  3,  4, 7, 2,  12,
     1,  10, 14, 9,  10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14, 5,  2,  8,  4,  3,  15, 0,  6,  10, 1, 13, 8,
     9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,  13, 1,  5, 0, 15, 10,
     3,  9,  8, 6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3,  0,  14, 11, 8,  12, 7,  1, 14, 2, 13,
     6,  15, 0, 9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12, 9,  5,  6, 1, 13, 14,
     0,  11, 3,  8,  9, 14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,  4,  3,  2,  12, 9, 5, 15, 10,
     11, 14, 1,  7,  6, 0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,  13, 0,  11, 7,  4,  9,  1,  10, 14, 3, 5,  12,
     2,  15, 8,  6,  1,  4, 11, 13, 12, 3,  7, 14, 10, 15, 6, 8,  0,  5,  9,  2,  6,  11, 13, 8,  1,  4, 10, 7,
     9,  5,  0,  15, 14, 2, 3,  12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,  7,  4,  12, 5, 6,  11,
     0,  14, 9,  2, 7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8, 13,
     15, 12, 9,  0, 3,  5,  6,  11}};

// Bit i (1 = the top bit) of a value of `width` bits, moved through a table.
uint64_t permute(uint64_t in, int in_width, const uint8_t* table, int out_width) {
  uint64_t out = 0;
  // Table entries count from 1 at the top, so each must lie in 1..in_width to keep the shift
  // valid. With a width of 32, entry 32 shifts by 0 and takes the lowest bit.
  for (int i = 0; i < out_width; i++) out = out << 1 | ((in >> (in_width - table[i])) & 1);
  return out;
}

// Derives all 16 round keys first, then runs the 16 rounds on the two halves of the block. Block
// and key hold their first byte in the top bits.
uint64_t des_encrypt(uint64_t block, uint64_t key64) {
  uint64_t k56 = permute(key64, 64, PC1, 56);
  uint32_t c = (uint32_t)(k56 >> 28) & 0xFFFFFFF, d = (uint32_t)k56 & 0xFFFFFFF;
  uint64_t sub[16];
  for (int r = 0; r < 16; r++) {
    for (int s = 0; s < SHIFTS[r]; s++) {
      // Rotates within 28 bits: the mask drops the bit pushed out at the top and c >> 27 returns
      // it at the bottom, so 0x8000000 becomes 1.
      c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
    }
    sub[r] = permute((uint64_t)c << 28 | d, 56, PC2, 48);
  }
  uint64_t b = permute(block, 64, IP, 64);
  uint32_t l = (uint32_t)(b >> 32), rr = (uint32_t)b;
  for (int r = 0; r < 16; r++) {
    uint64_t x = permute(rr, 32, E, 48) ^ sub[r];
    uint32_t f = 0;
    for (int s = 0; s < 8; s++) {
      uint32_t six = (uint32_t)(x >> (42 - 6 * s)) & 63;
      // The outer two bits choose the row and the inner four the column. For six = 27 (011011)
      // that is row 1, column 13, where the first box holds 5.
      uint32_t row = (six >> 4 & 2) | (six & 1), col = six >> 1 & 15;
      f = f << 4 | S[s][row * 16 + col];
    }
    f = (uint32_t)permute(f, 32, P, 32);
    uint32_t t = l ^ f;
    l = rr;
    rr = t;
  }
  // The halves go in with rr on top, which undoes the swap made by the last round.
  return permute((uint64_t)rr << 32 | l, 64, FP, 64);
}

}  // namespace

// Writes 16 bytes to out; they are all zero when OpenSSL reports a failure.
void md5_http(uint8_t* out, const void* data, uint32_t length) {
  unsigned int n = 16;
  if (EVP_Digest(data, length, out, &n, EVP_md5(), nullptr) != 1) memset(out, 0, 16);
}

void md4_http(uint8_t* out, const void* data, uint64_t length) {
  uint32_t h[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  const uint8_t* p = (const uint8_t*)data;
  uint64_t left = length;
  for (; left >= 64; left -= 64, p += 64) md4_block(h, p);
  // At most 63 bytes are left over, so two blocks have room for them, the 0x80 marker and the
  // eight length bytes.
  uint8_t tail[128] = {};
  memcpy(tail, p, left);
  tail[left] = 0x80;
  // 55 bytes left plus the marker and the length make exactly 64; with 56 a second block is
  // needed.
  uint64_t tail_len = left < 56 ? 64 : 128;
  uint64_t bits = length * 8;
  // The length in bits goes last, low byte first: for a 3-byte message tail[56] is 24 and the
  // other seven are 0.
  for (int i = 0; i < 8; i++) tail[tail_len - 8 + i] = (uint8_t)(bits >> (8 * i));
  md4_block(h, tail);
  if (tail_len == 128) md4_block(h, tail + 64);
  for (int i = 0; i < 16; i++) out[i] = (uint8_t)(h[i / 4] >> (8 * (i % 4)));
}

// Encrypts one 8-byte block under a 7-byte key and returns 1. A direction other than 1 returns 0
// and leaves out untouched. Block and key are read in full before out is written, so out may be
// the same buffer as block.
int32_t des_block_http(uint8_t* out, const uint8_t* block, const uint8_t* key, int32_t direction) {
  if (direction != 1) {
    fputs("des decryption is not available.\n", stdout);
    return 0;
  }
  // The 56 key bits spread over eight bytes, seven in each, the low bit (parity) left 0.
  uint64_t bits56 = 0;
  for (int i = 0; i < 7; i++) bits56 = bits56 << 8 | key[i];
  uint64_t key64 = 0;
  // Group i is the next seven bits from the top: a key of FF followed by zeros becomes FE 80 and
  // then zeros.
  for (int i = 0; i < 8; i++) key64 = key64 << 8 | (((bits56 >> (49 - 7 * i)) & 0x7F) << 1);
  uint64_t b = 0;
  for (int i = 0; i < 8; i++) b = b << 8 | block[i];
  uint64_t c = des_encrypt(b, key64);
  for (int i = 0; i < 8; i++) out[i] = (uint8_t)(c >> (56 - 8 * i));
  return 1;
}
