// Remainders by a divisor fixed for a run of operations, without a division:
// the string hash reduces after every key byte, and a hardware division per
// byte would dominate interning.
#pragma once
#include <stdint.h>

// a mod d for every 32-bit a and d (Lemire, Kaser and Kurz, "Faster remainder
// by direct computation", 2019).
struct fastmod32 {
  uint64_t m;
  uint32_t d;
  explicit fastmod32(uint32_t divisor) : m(UINT64_MAX / divisor + 1), d(divisor) {}
  // From floor((2^64 - 1) / divisor) already known: saves the division.
  fastmod32(uint64_t floor_max_over_d, uint32_t divisor) : m(floor_max_over_d + 1), d(divisor) {}
  uint32_t mod(uint32_t a) const {
    uint64_t low = m * a;
    return (uint32_t)(((unsigned __int128)low * d) >> 64);
  }
};

// floor((2^64 - 1) / d). The bucket counts of the tables are the primes that
// size them, so those come from a table instead of a 64-bit division per lookup.
inline uint64_t floor_max_over(uint32_t d) {
  static constexpr uint32_t primes[38] = {
      11,      19,      37,      73,      109,     163,     251,      367,      557,      823,
      1237,    1861,    2777,    4177,    6247,    9371,    14057,    21089,    31627,    47431,
      71143,   106721,  160073,  240101,  360163,  540217,  810343,   1215497,  1823231,  2734867,
      4102283, 6153409, 9230113, 13845163, 20830529, 32451169, 49978001, 76916461};
  struct magic_table {
    uint64_t m[38];
    constexpr magic_table() : m() {
      for (int i = 0; i < 38; i++) m[i] = UINT64_MAX / primes[i];
    }
  };
  static constexpr magic_table magic;
  uint32_t lo = 0, hi = 38;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (primes[mid] < d)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < 38 && primes[lo] == d ? magic.m[lo] : UINT64_MAX / d;
}

// The string hash of the tables: h = (h x 128 + byte) mod B per byte, on
// wrapping 32-bit values. While B <= 33554431, h x 128 + 255 never wraps, so
// the result is the whole polynomial mod B: bytes are then gathered five at a
// time in 64 bits and reduced once (Barrett, one correction step). Larger B
// take the exact per-byte path.
struct string_hasher {
  uint64_t barrett;  // floor((2^64 - 1) / B)
  fastmod32 per_byte;
  uint32_t b;
  bool gathered;
  explicit string_hasher(uint32_t divisor)
      : barrett(floor_max_over(divisor)), per_byte(barrett, divisor), b(divisor), gathered(divisor <= 33554431u) {}

  uint32_t reduce(uint64_t x) const {
    uint64_t q = (uint64_t)(((unsigned __int128)x * barrett) >> 64);
    uint64_t r = x - q * b;
    return (uint32_t)(r >= b ? r - b : r);
  }
  uint32_t mod(uint32_t a) const { return per_byte.mod(a); }

  // Hash of n bytes continuing from h (h < B).
  uint32_t bytes(const uint8_t* p, uint64_t n, uint32_t h) const {
    if (!gathered) {
      for (uint64_t i = 0; i < n; i++) h = per_byte.mod(h * 128u + p[i]);
      return h;
    }
    uint64_t x = h;
    uint64_t i = 0;
    for (; i + 5 <= n; i += 5)
      x = reduce((x << 35) + ((uint64_t)p[i] << 28) + ((uint64_t)p[i + 1] << 21) + ((uint64_t)p[i + 2] << 14) +
                 ((uint64_t)p[i + 3] << 7) + p[i + 4]);
    for (; i < n; i++) x = (x << 7) + p[i];
    return reduce(x);
  }

  // Hash of a text up to its NUL; *length = text length + 1.
  uint32_t text(const char* text, uint32_t* length) const {
    const uint8_t* p = (const uint8_t*)text;
    uint32_t i = 0;
    if (!gathered) {
      uint32_t h = 0;
      for (; p[i]; i++) h = per_byte.mod(h * 128u + p[i]);
      *length = i + 1;
      return h;
    }
    uint64_t x = 0;
    for (uint32_t k = 0; p[i]; i++) {
      x = (x << 7) + p[i];
      if (++k == 5) {
        x = reduce(x);
        k = 0;
      }
    }
    *length = i + 1;
    return reduce(x);
  }
};
