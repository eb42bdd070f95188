/*
 * Orders two raw records by reading their keys at fixed byte offsets and returning at the first
 * key that differs. A reversed numeric key is made by swapping the arguments of the key
 * comparison, a reversed text key by negating its result. When the keys tie, the record addresses
 * decide, so these comparisons give 0 only for one and the same record; the sort expression
 * variant hands the whole decision on instead.
 */
#include "search/rank/ranked_search/hit_compare.h"

#include <string.h>

#include "search/query/sort_expr/sortexpr_compare.h"

namespace {

constexpr float FLOAT_TOLERANCE = 1e-5f;

// Copying the bytes lets a record start at any address, with no alignment needed for the word.
inline uint32_t word(const void* r, uint32_t i) {
  uint32_t v;
  memcpy(&v, (const uint8_t*)r + 4 * i, 4);
  return v;
}

inline float real(const void* r, uint32_t i) {
  float v;
  memcpy(&v, (const uint8_t*)r + 4 * i, 4);
  return v;
}

// 1 when first lies at the lower address, -1 at the higher, 0 for the same record.
inline int32_t by_address(const void* a, const void* b) {
  uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
  return x < y ? 1 : x > y ? -1 : 0;
}

inline int32_t normal(uint32_t x, uint32_t y) { return x > y ? 1 : x < y ? -1 : 0; }

inline int32_t normal_float(float x, float y) {
  // With 0.500005 against 0.5 the difference is about 5e-6, so the result is 0 and the next key or
  // the address decides. A NaN difference fails both tests and also counts as equal.
  float d = x - y;
  if (d > FLOAT_TOLERANCE) return 1;
  if (d < -FLOAT_TOLERANCE) return -1;
  return 0;
}

// Byte order of the two texts (unsigned bytes); *length the first text's bytes.
int32_t text_order(const void* a, const void* b, size_t* length) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  size_t i = 0;
  while (x[i] && x[i] == y[i]) i++;
  // Equal bytes here mean both texts ended together. Otherwise the shorter text sorts lower, since
  // its NUL is the smaller byte: "ab" against "abc" gives -1. The length is written only for equal
  // texts, so callers may use it only after a 0.
  if (x[i] == y[i]) {
    *length = i;
    return 0;
  }
  return x[i] < y[i] ? -1 : 1;
}

inline uint32_t number_after_text(const void* r, size_t length) {
  uint32_t v;
  // The extra 1 steps over the NUL: after "abc" the number starts at byte 4. It can fall on any
  // address, hence the copy.
  memcpy(&v, (const uint8_t*)r + length + 1, 4);
  return v;
}

}  // namespace

int32_t compare_uint_qix(const void* a, const void* b) {
  if (int32_t c = normal(word(a, 0), word(b, 0))) return c;
  return -by_address(a, b);
}

// Exact opposite of compare_uint_qix, address step included, because that one negates by_address
// and this one does not.
int32_t compare_uint_reversed_qix(const void* a, const void* b) {
  if (int32_t c = normal(word(b, 0), word(a, 0))) return c;
  return by_address(a, b);
}

int32_t compare_uint_pair_qix(const void* a, const void* b) {
  if (int32_t c = normal(word(a, 0), word(b, 0))) return c;
  if (int32_t c = normal(word(a, 1), word(b, 1))) return c;
  return by_address(a, b);
}

int32_t compare_uint_pair_second_reversed_qix(const void* a, const void* b) {
  if (int32_t c = normal(word(a, 0), word(b, 0))) return c;
  // Only the second key is swapped: (5,2) against (5,7) ties on 5, then compares 7 with 2 and
  // gives 1.
  if (int32_t c = normal(word(b, 1), word(a, 1))) return c;
  return by_address(a, b);
}

int32_t compare_uint_pair_first_reversed_qix(const void* a, const void* b) {
  if (int32_t c = normal(word(b, 0), word(a, 0))) return c;
  if (int32_t c = normal(word(a, 1), word(b, 1))) return c;
  return by_address(a, b);
}

int32_t compare_uint_then_two_uints_reversed_qix(const void* a, const void* b) {
  if (int32_t c = normal(word(a, 0), word(b, 0))) return c;
  if (int32_t c = normal(word(b, 1), word(a, 1))) return c;
  if (int32_t c = normal(word(b, 2), word(a, 2))) return c;
  return by_address(a, b);
}

int32_t compare_float_qix(const void* a, const void* b) {
  if (int32_t c = normal_float(real(a, 0), real(b, 0))) return c;
  return by_address(a, b);
}

// Only the key order turns here; ties fall to the address just as in compare_float_qix.
int32_t compare_float_reversed_qix(const void* a, const void* b) {
  if (int32_t c = normal_float(real(b, 0), real(a, 0))) return c;
  return by_address(a, b);
}

int32_t compare_uint_then_float_qix(const void* a, const void* b) {
  if (int32_t c = normal(word(a, 0), word(b, 0))) return c;
  if (int32_t c = normal_float(real(a, 1), real(b, 1))) return c;
  return by_address(a, b);
}

int32_t compare_uint_reversed_then_float_qix(const void* a, const void* b) {
  if (int32_t c = normal(word(b, 0), word(a, 0))) return c;
  if (int32_t c = normal_float(real(a, 1), real(b, 1))) return c;
  return by_address(a, b);
}

int32_t compare_two_uints_then_float_qix(const void* a, const void* b) {
  if (int32_t c = normal(word(a, 0), word(b, 0))) return c;
  if (int32_t c = normal(word(a, 1), word(b, 1))) return c;
  if (int32_t c = normal_float(real(a, 2), real(b, 2))) return c;
  return by_address(a, b);
}

int32_t compare_uint_then_uint_reversed_then_float_qix(const void* a, const void* b) {
  if (int32_t c = normal(word(a, 0), word(b, 0))) return c;
  if (int32_t c = normal(word(b, 1), word(a, 1))) return c;
  if (int32_t c = normal_float(real(a, 2), real(b, 2))) return c;
  return by_address(a, b);
}

int32_t compare_text_qix(const void* a, const void* b) {
  size_t n;
  if (int32_t c = text_order(a, b, &n)) return c;
  return by_address(a, b);
}

int32_t compare_text_reversed_qix(const void* a, const void* b) {
  size_t n;
  if (int32_t c = text_order(a, b, &n)) return -c;
  return by_address(a, b);
}

int32_t compare_text_then_uint_qix(const void* a, const void* b) {
  size_t n = 0;
  if (int32_t c = text_order(a, b, &n)) return c;
  if (int32_t c = normal(number_after_text(a, n), number_after_text(b, n))) return c;
  return by_address(a, b);
}

int32_t compare_text_reversed_then_uint_qix(const void* a, const void* b) {
  size_t n = 0;
  if (int32_t c = text_order(a, b, &n)) return -c;
  // The number keeps normal order although the text is reversed. Both reads use n, which is valid
  // for both records because their texts are equal.
  if (int32_t c = normal(number_after_text(a, n), number_after_text(b, n))) return c;
  return by_address(a, b);
}

int32_t compare_by_sort_expression_qix(const void* a, const void* b) { return compare_sort_values_sortexpr(a, b); }
