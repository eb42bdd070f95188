// Remainders by a divisor fixed for a run of operations, without a division:
// the string hash reduces after every key byte, and a hardware division per
// byte would dominate interning.
#pragma once
#include <stdint.h>
#include <string.h>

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
// The table is indexed by a multiplicative hash that sends each of the 38
// primes to its own one of 64 slots: one multiply and one load per call
// instead of a binary search over the primes.
inline uint64_t floor_max_over(uint32_t d) {
  static constexpr uint32_t primes[38] = {
      11,      19,      37,      73,      109,     163,     251,      367,      557,      823,
      1237,    1861,    2777,    4177,    6247,    9371,    14057,    21089,    31627,    47431,
      71143,   106721,  160073,  240101,  360163,  540217,  810343,   1215497,  1823231,  2734867,
      4102283, 6153409, 9230113, 13845163, 20830529, 32451169, 49978001, 76916461};
  constexpr uint64_t spread = 0x2a4ccaf89da83dadull;
  struct magic_table {
    uint32_t prime[64];
    uint64_t m[64];
    constexpr magic_table() : prime(), m() {
      for (int i = 0; i < 38; i++) {
        uint32_t slot = (uint32_t)(((uint64_t)primes[i] * spread) >> 58);
        prime[slot] = primes[i];
        m[slot] = UINT64_MAX / primes[i];
      }
    }
  };
  static constexpr magic_table magic;
  // Two primes in one slot would leave a prime without its entry.
  static_assert([] {
    magic_table t;
    for (int i = 0; i < 38; i++)
      if (t.prime[((uint64_t)primes[i] * spread) >> 58] != primes[i]) return false;
    return true;
  }());
  uint32_t slot = (uint32_t)(((uint64_t)d * spread) >> 58);
  return magic.prime[slot] == d ? magic.m[slot] : UINT64_MAX / d;
}

// The string hash of the tables: h = (h x 128 + byte) mod B per byte, on
// wrapping 32-bit values. While B <= 33554431, h x 128 + 255 never wraps, so
// the result is the whole polynomial mod B. Bytes are then gathered eight at
// a time: a word's eight bytes weigh 128^7 ... 128^0 (their sum stays below
// 2^58), the running value is carried over the word by 2^56 mod B, and one
// Barrett step (one correction) reduces. Larger B take the exact per-byte path.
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

  // 2^56 mod B, without a division: 2^56 = q x B + r with q = floor(2^56 / B),
  // and floor((2^64 - 1) / B) >> 8 is q or q - 1 (a correction step decides).
  uint64_t carry56() const {
    uint64_t q = barrett >> 8;
    uint64_t r = ((uint64_t)1 << 56) - q * b;
    while (r >= b) r -= b;
    return r;
  }

  // The eight bytes of w (first byte lowest) as sum byte_j x 128^(7 - j).
  static uint64_t weigh8(uint64_t w) {
    w = ((w & 0x00FF00FF00FF00FFull) << 7) + ((w >> 8) & 0x00FF00FF00FF00FFull);
    w = ((w & 0x0000FFFF0000FFFFull) << 14) + ((w >> 16) & 0x0000FFFF0000FFFFull);
    return ((w & 0xFFFFFFFFull) << 28) + (w >> 32);
  }

  // The first k bytes of p (k < 8) in the top k byte positions of a word: the
  // rest are zero, so weigh8 gives their sum byte_j x 128^(k - 1 - j).
  static uint64_t head_word(const uint8_t* p, uint64_t k, uint64_t n) {
    if (k == 0) return 0;
    uint64_t w;
    if (n >= 8) {
      memcpy(&w, p, 8);
    } else if (k >= 4) {
      uint32_t lo, hi;
      memcpy(&lo, p, 4);
      memcpy(&hi, p + k - 4, 4);
      w = (uint64_t)lo | ((uint64_t)hi << (8 * (k - 4)));
    } else {
      w = (uint64_t)p[0] | ((uint64_t)p[k >> 1] << (8 * (k >> 1))) | ((uint64_t)p[k - 1] << (8 * (k - 1)));
    }
    return w << (8 * (8 - k));
  }

  // Hash of n bytes continuing from h (h < B).
  uint32_t bytes(const uint8_t* p, uint64_t n, uint32_t h) const {
    if (!gathered) {
      for (uint64_t i = 0; i < n; i++) h = per_byte.mod(h * 128u + p[i]);
      return h;
    }
    // The bytes that do not fill a word go first, with h (below 2^25) carried
    // over them in steps that stay below 2^64.
    uint64_t k = n & 7;
    uint64_t x = h;
    if (k > 5) x = (uint64_t)reduce(x << 35) << (7 * (k - 5));
    else x <<= 7 * k;
    x = reduce(x + weigh8(head_word(p, k, n)));
    if (n < 8) return (uint32_t)x;
    uint64_t carry = carry56();
    for (uint64_t i = k; i < n; i += 8) {
      uint64_t w;
      memcpy(&w, p + i, 8);
      x = reduce(x * carry + weigh8(w));
    }
    return (uint32_t)x;
  }

  // Hash of a text up to its NUL; *length = text length + 1.
  uint32_t text(const char* text, uint32_t* length) const {
    uint64_t n = strlen(text);
    *length = (uint32_t)(n + 1);
    return bytes((const uint8_t*)text, n, 0);
  }
};

// Equality of n bytes, a word at a time (the last word overlaps the one
// before): keys are short, and a call of the library's comparison costs more
// than the comparison itself.
inline bool same_key_bytes(const void* left, const void* right, uint64_t n) {
  const char* a = (const char*)left;
  const char* b = (const char*)right;
  if (n >= 8) {
    uint64_t x, y;
    for (uint64_t i = 0; i + 8 < n; i += 8) {
      memcpy(&x, a + i, 8);
      memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    memcpy(&x, a + n - 8, 8);
    memcpy(&y, b + n - 8, 8);
    return x == y;
  }
  if (n >= 4) {
    uint32_t x, y, u, v;
    memcpy(&x, a, 4);
    memcpy(&y, b, 4);
    memcpy(&u, a + n - 4, 4);
    memcpy(&v, b + n - 4, 4);
    return x == y && u == v;
  }
  for (uint64_t i = 0; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}
