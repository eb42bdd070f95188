// The string hash of the tables for texts of at most 31 bytes: the hash and
// the key comparison take no loop and no branch on the text's bytes.
//
// Lookups in large tables wait on memory, and every instruction that waits on
// the key's bytes holds back the lookups the caller issues after it; the
// short path keeps that work small. It gives exactly string_hasher's result.
// The text is read in aligned 16-byte blocks up to the one holding its NUL;
// each block's bytes are weighed where they lie, as groups of four: a group
// at block bytes 4g to 4g + 3 weighs 128^(e - 4 - 4g) mod B, e being where
// the NUL lies in the blocks (negative powers are inverses modulo the prime
// B), and the bytes outside the text are masked off. The weights are stored
// per B and e; a text already moved to the blocks' start (short_text) takes
// the row e = n.
//
// Only the tables' own bucket counts up to 33554431 have stored constants;
// other bucket counts and longer texts take string_hasher.
#pragma once
#include <stdint.h>

#include "containers/hash/hash_fastmod.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace short_text_detail {

// The tables' bucket counts (next_prime_size's list) whose hashes gather words.
constexpr uint32_t PRIMES[36] = {
    11,      19,      37,      73,      109,     163,     251,      367,      557,      823,     1237,    1861,
    2777,    4177,    6247,    9371,    14057,   21089,   31627,    47431,    71143,    106721,  160073,  240101,
    360163,  540217,  810343,  1215497, 1823231, 2734867, 4102283, 6153409, 9230113, 13845163, 20830529, 32451169};

// Sends each prime of the list to its own one of 64 slots.
constexpr uint64_t SPREAD = 0x2a4ccaf89da83dadull;
constexpr uint32_t slot_of(uint32_t b) { return (uint32_t)(((uint64_t)b * SPREAD) >> 58); }

constexpr uint64_t mul_mod(uint64_t a, uint64_t b, uint64_t p) { return a * b % p; }
constexpr uint64_t pow_mod(uint64_t base, uint64_t e, uint64_t p) {
  uint64_t r = 1 % p;
  base %= p;
  for (; e; e >>= 1) {
    if (e & 1) r = mul_mod(r, base, p);
    base = mul_mod(base, base, p);
  }
  return r;
}

}  // namespace short_text_detail

// Constants of one bucket count B.
struct short_text_prime {
  uint64_t barrett;  // floor((2^64 - 1) / B)
  uint32_t prime;    // B
  uint32_t pad;
  // For a NUL at byte e of the blocks, the weight of group g (bytes 4g to
  // 4g + 3): 128^(e - 4 - 4g) mod B. A text of at most 31 bytes starting at
  // byte 0 to 15 of its first block puts its NUL at 46 at most. Rows of 16
  // cells (the last four unused): a row's address is then one shift of e.
  alignas(16) uint32_t weight[48][16];
};

struct short_text_primes {
  short_text_prime entry[36];
  int8_t index[64];  // slot -> entry, or -1
  constexpr short_text_primes() : entry(), index() {
    using namespace short_text_detail;
    for (int s = 0; s < 64; s++) index[s] = -1;
    for (int i = 0; i < 36; i++) {
      uint64_t p = PRIMES[i];
      short_text_prime& e = entry[i];
      e.barrett = UINT64_MAX / p;
      e.prime = (uint32_t)p;
      e.pad = 0;
      uint64_t inverse = pow_mod(128, p - 2, p);  // p is prime and does not divide 128
      // 128^k mod B for k from -48 to 43, at power[k + 48].
      uint64_t power[92] = {};
      power[48] = 1 % p;
      for (int k = 1; k <= 43; k++) power[48 + k] = mul_mod(power[47 + k], 128, p);
      for (int k = 1; k <= 48; k++) power[48 - k] = mul_mod(power[49 - k], inverse, p);
      for (int n = 0; n < 48; n++)
        for (int g = 0; g < 16; g++) e.weight[n][g] = g < 12 ? (uint32_t)power[48 + n - 4 - 4 * g] : 0;
      index[slot_of(PRIMES[i])] = (int8_t)i;
    }
  }
};

inline constexpr short_text_primes SHORT_TEXT_PRIMES{};

// Two primes in one slot would leave a prime without its constants.
static_assert([] {
  for (int i = 0; i < 36; i++)
    if (SHORT_TEXT_PRIMES.index[short_text_detail::slot_of(short_text_detail::PRIMES[i])] != i) return false;
  return true;
}());

// The constants of bucket count b, or null when it has none.
inline const short_text_prime* short_text_prime_of(uint32_t b) {
  int8_t i = SHORT_TEXT_PRIMES.index[short_text_detail::slot_of(b)];
  return i >= 0 && SHORT_TEXT_PRIMES.entry[i].prime == b ? &SHORT_TEXT_PRIMES.entry[i] : nullptr;
}

#if defined(__SSE2__)

// A text of at most 31 bytes, as read.
struct short_text {
  __m128i low, high;  // the text's 32 bytes from its start (those after the NUL are whatever followed)
  uint32_t length;    // bytes before the NUL
};

// Reads the text into s; false (s unset) when its first 32 bytes hold no
// NUL. The reads are aligned 16-byte blocks, from the one holding the text's
// first byte up to the one holding its NUL and no further: a block never
// crosses a page, and each block holds bytes of the text (the way the C
// library's own string functions read, which memory checkers accept). Bytes
// of those blocks outside the text are read but never used, so the address
// sanitizer must not check them.
__attribute__((no_sanitize_address)) inline bool read_short_text(const char* text, short_text* s) {
  uintptr_t base = (uintptr_t)text & ~(uintptr_t)15;
  uint32_t off = (uint32_t)((uintptr_t)text - base);
  const __m128i zero = _mm_setzero_si128();
  __m128i c[3] = {_mm_load_si128((const __m128i*)base), zero, zero};
  uint32_t nul = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(c[0], zero)) >> off;
  // The second block, read only when the first holds no NUL of the text,
  // without a branch: otherwise the first is read again and counts as zeros.
  // (The choice goes through the position of the first NUL, which only the
  // text's own bytes decide, never the bytes after it.)
  uint64_t more = 0 - (uint64_t)(__builtin_ctz(nul | 0x10000u) >> 4);
  c[1] = _mm_and_si128(_mm_load_si128((const __m128i*)(base + (16 & more))), _mm_set1_epi64x((long long)more));
  nul |= ((uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(c[1], zero)) << (16 - off)) & (uint32_t)more;
  // A third only for a text of more than 16 bytes that does not start a block.
  if (!nul && off) {
    c[2] = _mm_load_si128((const __m128i*)(base + 32));
    nul = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(c[2], zero)) << (32 - off);
  }
  if (!nul) return false;
  // The blocks moved to the text's start through a buffer on the stack, read
  // back from the text's offset: fewer instructions than shifts in registers,
  // which a lookup waiting on memory needs (the fewer each takes, the more of
  // a caller's following lookups are under way while it waits).
  alignas(16) uint8_t window[48];
  _mm_store_si128((__m128i*)window, c[0]);
  _mm_store_si128((__m128i*)(window + 16), c[1]);
  _mm_store_si128((__m128i*)(window + 32), c[2]);
  s->low = _mm_loadu_si128((const __m128i*)(window + off));
  s->high = _mm_loadu_si128((const __m128i*)(window + off + 16));
  s->length = (uint32_t)__builtin_ctz(nul);
  return true;
}

namespace short_text_detail {

// 48 bytes of ones, then 48 of zeros: the 16 from 48 - e + 16k keep the
// bytes of block k before byte e of the blocks.
alignas(64) inline constexpr uint8_t KEEP_BEFORE[96] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// 16 bytes of zeros, then 16 of ones: the 16 from 16 - off keep the first
// block's bytes from byte off on.
alignas(32) inline constexpr uint8_t KEEP_FROM[32] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Each group of four bytes b0 b1 b2 b3 of v as b0 x 128^3 + b1 x 128^2 + b2 x 128 + b3 in its 32-bit lane.
inline __m128i weigh_groups(__m128i v) {
  __m128i pairs = _mm_add_epi16(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00FF)), 7), _mm_srli_epi16(v, 8));
  return _mm_add_epi32(_mm_slli_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF)), 14), _mm_srli_epi32(pairs, 16));
}

inline uint64_t reduce(const short_text_prime& c, uint64_t x) {
  uint64_t q = (uint64_t)(((unsigned __int128)x * c.barrett) >> 64);
  uint64_t r = x - q * c.prime;
  return r >= c.prime ? r - c.prime : r;
}

// The weighed groups of one block times their weights, summed per 64-bit
// lane: lanes 0 and 2 by even's lanes 0 and 2, lanes 1 and 3 by odd's lanes 0 and 2.
inline __m128i weigh_block(__m128i groups, __m128i even, __m128i odd) {
  return _mm_add_epi64(_mm_mul_epu32(groups, even), _mm_mul_epu32(_mm_srli_epi64(groups, 32), odd));
}
// The same with the block's four weights in w's lanes.
inline __m128i weigh_block(__m128i groups, __m128i w) { return weigh_block(groups, w, _mm_srli_epi64(w, 32)); }

// Group values stay below 2^29 and weights below 2^25: twelve products sum below 2^58.
inline uint32_t sum_mod(const short_text_prime& c, __m128i sum) {
  sum = _mm_add_epi64(sum, _mm_shuffle_epi32(sum, 0x4E));  // the high lane moved down without a copy
  return (uint32_t)reduce(c, (uint64_t)_mm_cvtsi128_si64(sum));
}

}  // namespace short_text_detail

// The text's hash modulo c's B: string_hasher(B).text's result.
inline uint32_t short_text_hash(const short_text_prime& c, const short_text& s) {
  using namespace short_text_detail;
  const uint8_t* keep = KEEP_BEFORE + 48 - s.length;
  __m128i low = weigh_groups(_mm_and_si128(s.low, _mm_loadu_si128((const __m128i*)keep)));
  __m128i high = weigh_groups(_mm_and_si128(s.high, _mm_loadu_si128((const __m128i*)(keep + 16))));
  // The odd groups' weights read one cell on: one load instead of a move.
  const uint32_t* w = c.weight[s.length];
  return sum_mod(c, _mm_add_epi64(weigh_block(low, _mm_load_si128((const __m128i*)w), _mm_loadu_si128((const __m128i*)(w + 1))),
                                  weigh_block(high, _mm_load_si128((const __m128i*)(w + 4)), _mm_loadu_si128((const __m128i*)(w + 5)))));
}

// The first two aligned blocks of a text where it lies, as read_short_text
// reads them: c0 holds the text's first byte (at off), c1 the next block, or
// c0 again when c0 holds the text's NUL (the weights and compares drop every
// byte from the NUL on); from keeps the bytes from off on. e is the place of
// the text's first NUL in the two blocks, or 32 when they hold none.
struct short_text_blocks {
  uintptr_t base;
  uint32_t off;
  uint32_t e;
  __m128i from, c0, c1;
};

__attribute__((no_sanitize_address)) inline void locate_short_text(const char* text, short_text_blocks* b) {
  using namespace short_text_detail;
  b->base = (uintptr_t)text & ~(uintptr_t)15;
  b->off = (uint32_t)((uintptr_t)text - b->base);
  const __m128i zero = _mm_setzero_si128();
  // The NULs are found where they lie in the blocks (bit i: byte i of the
  // blocks), those before the text masked off, so that no shift waits on off.
  b->from = _mm_loadu_si128((const __m128i*)(KEEP_FROM + 16 - b->off));
  b->c0 = _mm_load_si128((const __m128i*)b->base);
  uint32_t nul0 = (uint32_t)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(b->c0, zero), b->from));
  // Every choice goes through the position of the first NUL, never through
  // the NUL bits after it: the bytes after the text may lie outside its
  // allocation, and a memory checker counts them as unset (a test of the
  // whole mask for zero would let them decide).
  uint32_t first = (uint32_t)__builtin_ctz(nul0 | 0x10000u);
  b->c1 = _mm_load_si128((const __m128i*)(b->base + (first & 16)));
  uint64_t nul = nul0 | ((uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(b->c1, zero)) << 16) | (1ull << 32);
  b->e = (uint32_t)__builtin_ctzll(nul);
}

// The hash modulo c's B of a text of at most 31 bytes, weighed in the blocks
// where it lies (no move to its start), and *length = its length + 1; false
// (nothing set) when its first 32 bytes hold no NUL. Reads as read_short_text.
__attribute__((no_sanitize_address)) inline bool short_text_hash_in_place(const short_text_prime& c, const char* text,
                                                                          uint32_t* hash, uint32_t* length) {
  using namespace short_text_detail;
  short_text_blocks b;
  locate_short_text(text, &b);
  const uintptr_t base = b.base;
  const uint32_t off = b.off;
  const __m128i from = b.from, c0 = b.c0, c1 = b.c1;
  const __m128i zero = _mm_setzero_si128();
  uint32_t e = b.e;
  __m128i c2 = zero;
  if (e == 32) {
    // No NUL in the first two blocks: a third only for a text that does not
    // start a block, and only a NUL before byte off of it ends a text of at
    // most 31 bytes.
    if (!off) return false;
    c2 = _mm_load_si128((const __m128i*)(base + 32));
    uint32_t last = (uint32_t)__builtin_ctz(
        (uint32_t)_mm_movemask_epi8(_mm_andnot_si128(from, _mm_cmpeq_epi8(c2, zero))) | 0x10000u);
    if (last >= off) return false;
    e = 32 + last;
  }
  uint32_t n = e - off;
  const uint8_t* keep = KEEP_BEFORE + 48 - e;
  __m128i m0 = _mm_and_si128(_mm_loadu_si128((const __m128i*)keep), from);
  const __m128i* w = (const __m128i*)c.weight[e];
  __m128i sum = _mm_add_epi64(weigh_block(weigh_groups(_mm_and_si128(c0, m0)), _mm_load_si128(w)),
                              weigh_block(weigh_groups(_mm_and_si128(c1, _mm_loadu_si128((const __m128i*)(keep + 16)))),
                                          _mm_load_si128(w + 1)));
  if (e >= 32)
    sum = _mm_add_epi64(sum, weigh_block(weigh_groups(_mm_and_si128(c2, _mm_loadu_si128((const __m128i*)(keep + 32)))),
                                         _mm_load_si128(w + 2)));
  *hash = sum_mod(c, sum);
  *length = n + 1;
  return true;
}

// Whether the 32 bytes at stored (all readable) begin with s's text and its NUL.
inline bool same_short_text(const char* stored, const short_text& s) {
  __m128i low = _mm_loadu_si128((const __m128i*)stored);
  __m128i high = _mm_loadu_si128((const __m128i*)(stored + 16));
  uint64_t equal = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(low, s.low)) |
                   ((uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(high, s.high)) << 16);
  return (~equal & ((2ull << s.length) - 1)) == 0;
}

#else

struct short_text {
  uint32_t length;
};
inline bool read_short_text(const char*, short_text*) { return false; }
inline uint32_t short_text_hash(const short_text_prime&, const short_text&) { return 0; }
inline bool short_text_hash_in_place(const short_text_prime&, const char*, uint32_t*, uint32_t*) { return false; }
inline bool same_short_text(const char*, const short_text&) { return false; }

#endif

// string_hasher(b).text, kept out of line: inlined, its registers would be
// saved and restored on every lookup, short texts included.
__attribute__((noinline)) inline uint32_t hash_long_text(const char* text, uint32_t b, uint32_t* length) {
  return string_hasher(b).text(text, length);
}

// The text's hash modulo b and *length = its length + 1: the short path when it
// applies, else string_hasher. Inlined: a call would sit between a lookup's
// key read and its bucket.
__attribute__((always_inline)) inline uint32_t hash_text_any(const char* text, uint32_t b, uint32_t* length) {
  const short_text_prime* c = short_text_prime_of(b);
  uint32_t hash;
  if (c && short_text_hash_in_place(*c, text, &hash, length)) return hash;
  return hash_long_text(text, b, length);
}
