// Predicted packed integer arrays: build, read by index, file and image forms.
#include "bitcodes/predicted/predicted_int_array.h"

#include <math.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "bitcodes/bit_vector/bit_vector.h"

namespace {

// True when the n bytes at p lie in the range and p is aligned for what it holds.
template <typename T>
inline bool holds_in_image(image_range r, const T* p, uint64_t n) {
  // Alignment is tested as well as bounds, since reading a T through a misaligned pointer is
  // undefined.
  return ((uintptr_t)p % alignof(T)) == 0 && image_range_holds(r, p, n);
}

// Zero counts as one bit: __builtin_clzll(0) is undefined, and a stored 0 still needs a field. For
// example, 5 gives 64 - 61 = 3.
inline uint32_t bitlen(uint64_t x) { return x ? 64 - (uint32_t)__builtin_clzll(x) : 1; }
// Shifting a 64-bit value by 64 is undefined, hence the separate case.
inline uint64_t low_mask(uint32_t bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }

// The prediction i x slope rounded toward minus infinity (toward zero in the
// building, where slopes are never negative), held within 64 bits.
inline int64_t predict(uint64_t i, double slope) {
  double x = floor((double)i * slope);
  // Written as a negated comparison so that NaN, which a slope read from a file can produce,
  // enters here too and yields 0. Converting a double outside the int64_t range is undefined, so
  // both ends are cut off before the cast.
  if (!(x > -9.0e18)) return x != x ? 0 : INT64_MIN / 2;
  if (x > 9.0e18) return INT64_MAX / 2;
  return (int64_t)x;
}

// Accepts null, so callers that fail before allocating a record can use it too.
predicted_int_array* incorrect(predicted_int_array* a) {
  free_predicted_int_array(a);
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

}  // namespace

// Tries three encodings, costs each in total bits and then packs with the cheapest. For 5, 10, 20,
// 36 the plain width is 6 (24 bits). The smallest ratio is 10, leaving differences 5, 0, 0, 6 in 3
// bits each (12 bits). The mean ratio 10.67 leaves a negative difference and needs 3 bits plus a
// sign (16 bits). The array is stored with slope 10 and width 3.
predicted_int_array* build_predicted_int_array(const uint32_t* values, uint32_t n) {
  // Plain width, and the two candidate slopes: the smallest and the mean ratio v[i] / i.
  uint32_t plain = 0;
  // The starting value also caps the smallest slope: ratios above it leave it in place, and so
  // does an input with no usable ratio.
  double r_min = 100000000.0, sum = 0;
  uint32_t ratios = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t b = bitlen(values[i]);
    if (b > plain) plain = b;
    // Index 0 has no ratio, and its prediction is 0 whatever the slope. Zeros are left out of both
    // the minimum and the mean.
    if (i >= 1 && values[i] != 0) {
      double r = (double)values[i] / i;
      if (r < r_min) r_min = r;
      sum += r;
      ratios++;
    }
  }
  double r_mean = ratios ? sum / ratios : 0;
  // Widths of the differences. A value of 0 after the first makes a minimum-ratio
  // difference negative: that slope is then not a candidate.
  uint32_t min_width = 0, mean_width = 0;
  bool min_usable = true, mean_negative = false;
  for (uint32_t i = 0; i < n; i++) {
    int64_t d = (int64_t)values[i] - predict(i, r_min);
    if (d < 0) min_usable = false;
    else if (bitlen((uint64_t)d) > min_width) min_width = bitlen((uint64_t)d);
    int64_t e = (int64_t)values[i] - predict(i, r_mean);
    if (e < 0) mean_negative = true;
    uint64_t m = e < 0 ? (uint64_t)(-e) : (uint64_t)e;
    if (bitlen(m) > mean_width) mean_width = bitlen(m);
  }
  uint64_t plain_cost = (uint64_t)n * plain;
  // One negative difference costs every entry a sign bit, because all fields share one width.
  uint64_t mean_cost = (uint64_t)n * mean_width + (mean_negative ? n : 0);
  uint64_t min_cost = (uint64_t)n * min_width;

  predicted_int_array* a = (predicted_int_array*)alloc_zeroed_mem(sizeof(predicted_int_array));
  if (!a) return nullptr;
  a->first_word = QB_ABSENT;
  double slope = 0;
  // Plain wins ties. With n = 0 all costs are 0, so this branch is taken and the division by n
  // below is never reached.
  if (mean_cost >= plain_cost && (!min_usable || min_cost >= plain_cost)) {
    a->mode = 0;
    a->width = plain;
  } else {
    a->mode = 1;
    a->slope_count = 1;
    a->n = n;
    // On equal cost the minimum slope wins, which needs no sign.
    if (!min_usable || mean_cost < min_cost) {
      slope = r_mean;
      // Divides exactly: the result is mean_width, plus 1 when there is a sign bit.
      a->width = (uint32_t)(mean_cost / n);
      a->is_signed = mean_negative ? 1 : 0;
    } else {
      slope = r_min;
      a->width = min_width;
    }
    a->slopes = (double*)alloc_mem(sizeof(double));
    if (!a->slopes) {
      free_predicted_int_array(a);
      return nullptr;
    }
    a->slopes[0] = slope;
  }
  uint64_t total_bits = (uint64_t)n * a->width;
  // Tested before the narrowing cast below, as the vector takes its bit positions as 32-bit
  // numbers.
  if (total_bits > UINT32_MAX) {
    free_predicted_int_array(a);
    return nullptr;
  }
  a->bits = new_bit_vector((uint32_t)total_bits);
  if (!a->bits) {
    free_predicted_int_array(a);
    return nullptr;
  }
  uint32_t w = a->width;
  for (uint32_t i = 0; i < n; i++) {
    uint64_t entry;
    if (a->mode == 0) {
      entry = values[i];
    } else {
      int64_t d = (int64_t)values[i] - predict(i, slope);
      // Sign and magnitude, not two's complement: with w = 4, a difference of -3 becomes 1000 |
      // 011 = 1011. A signed width is at least 2, so w - 1 is a valid shift. The prediction must
      // be the same one the reader computes, so both go through predict.
      if (a->is_signed)
        entry = d < 0 ? (1ull << (w - 1)) | ((uint64_t)(-d) & low_mask(w - 1)) : (uint64_t)d & low_mask(w - 1);
      else
        entry = (uint64_t)d;
    }
    write_bits_bit_vector(a->bits, (uint32_t)((uint64_t)i * w), w, entry & low_mask(w));
  }
  return a;
}

// Reverses the packing: in the example of the build, index 3 reads 6 at bit 9 and adds the
// prediction 30 to give 36. i is not compared with n, which is 0 in mode 0; in mode 1 an index
// past the end gives the bare prediction.
uint32_t get_predicted_int_array(uint32_t i, const predicted_int_array* a) {
  uint32_t w = a->width;
  uint64_t pos = (uint64_t)i * w;
  // A position beyond 32 bits yields 0 instead of wrapping round to an earlier entry.
  uint64_t entry = pos <= UINT32_MAX ? read_bits_bit_vector(a->bits, (uint32_t)pos, w) : 0;
  int64_t base = a->mode == 1 && a->slope_count >= 1 ? predict(i, a->slopes[0]) : 0;
  // The width test keeps w - 1 from wrapping when the width is 0.
  if (a->is_signed && w > 0) {
    int64_t m = (int64_t)(entry & low_mask(w - 1));
    return (uint32_t)(base + ((entry >> (w - 1)) & 1 ? -m : m));
  }
  return (uint32_t)(base + (int64_t)entry);
}

void write_predicted_int_array(FILE* stream, const predicted_int_array* a) {
  // A literal 0 stands in the place of first_word, so an image mark never reaches a file.
  write_uint32_stream(stream, 0);
  write_uint32_stream(stream, a->mode);
  write_uint32_stream(stream, a->slope_count);
  for (uint32_t k = 0; k < a->slope_count; k++) write_double_stream(stream, a->slopes[k]);
  write_uint32_stream(stream, a->n);
  write_uint32_stream(stream, a->width);
  write_uint32_stream(stream, a->is_signed);
  write_bit_vector(stream, a->bits);
}

namespace {

// Plain arrays carry no slope, predicted ones exactly one; entries fit 33 bits.
inline bool shape_holds(uint32_t mode, uint32_t slopes, uint32_t width) {
  return ((mode == 0 && slopes == 0) || (mode == 1 && slopes == 1)) && width <= 33;
}

}  // namespace

predicted_int_array* read_predicted_int_array(FILE* stream) {
  uint32_t zero, mode, slopes;
  // The slope count is limited before anything is allocated, which is why room for a single double
  // is enough below.
  if (!read_uint32_checked_stream(stream, &zero) || !read_uint32_checked_stream(stream, &mode) ||
      !read_uint32_checked_stream(stream, &slopes) || slopes > 1)
    return incorrect(nullptr);
  // Zeroed memory leaves first_word at 0, so a failure further down frees the record as one that
  // owns its parts.
  predicted_int_array* a = (predicted_int_array*)alloc_zeroed_mem(sizeof(predicted_int_array));
  if (!a) return nullptr;
  a->mode = mode;
  a->slope_count = slopes;
  if (slopes) {
    uint64_t raw;
    a->slopes = (double*)alloc_mem(sizeof(double));
    if (!a->slopes) {
      free_predicted_int_array(a);
      return nullptr;
    }
    if (!read_uint64_checked_stream(stream, &raw)) return incorrect(a);
    // Moves the bit pattern unchanged; a cast from the integer would convert its value instead.
    memcpy(&a->slopes[0], &raw, sizeof raw);
  }
  if (!read_uint32_checked_stream(stream, &a->n) || !read_uint32_checked_stream(stream, &a->width) ||
      !read_uint32_checked_stream(stream, &a->is_signed) || !shape_holds(mode, slopes, a->width))
    return incorrect(a);
  a->bits = read_bit_vector(stream);
  if (!a->bits) {
    free_predicted_int_array(a);
    return nullptr;
  }
  return a;
}

uint64_t get_serialized_size_predicted_int_array(const predicted_int_array* a) {
  return sizeof(predicted_int_array) + align8_size(8ull * a->slope_count) + get_serialized_size_bit_vector(a->bits);
}

// dest must be aligned to 8 and hold get_serialized_size_predicted_int_array bytes. With one slope
// the slopes start at 48 and the vector at 56; without one the vector starts at 48. The stored
// pointers are addresses inside dest, so an image used elsewhere needs them moved.
uint64_t serialize_predicted_int_array(void* dest, const predicted_int_array* a) {
  uint8_t* out = (uint8_t*)dest;
  uint64_t slopes_bytes = 8ull * a->slope_count;
  double* slopes = a->slope_count ? (double*)(out + sizeof(predicted_int_array)) : nullptr;
  bit_vector* bits = (bit_vector*)(out + sizeof(predicted_int_array) + slopes_bytes);
  // Clears the gaps at bytes 12 to 15 and 36 to 39, which the field copies do not reach.
  memset(out, 0, sizeof(predicted_int_array));
  memcpy(out + offsetof(predicted_int_array, first_word), &a->first_word, 4);
  memcpy(out + offsetof(predicted_int_array, mode), &a->mode, 4);
  memcpy(out + offsetof(predicted_int_array, slope_count), &a->slope_count, 4);
  memcpy(out + offsetof(predicted_int_array, slopes), &slopes, sizeof slopes);
  memcpy(out + offsetof(predicted_int_array, n), &a->n, 4);
  memcpy(out + offsetof(predicted_int_array, width), &a->width, 4);
  memcpy(out + offsetof(predicted_int_array, is_signed), &a->is_signed, 4);
  memcpy(out + offsetof(predicted_int_array, bits), &bits, sizeof bits);
  if (slopes) memcpy(slopes, a->slopes, slopes_bytes);
  return sizeof(predicted_int_array) + slopes_bytes + serialize_bit_vector(bits, a->bits);
}

// Checks from the record outward, so each pointer is moved and tested before it is followed. The
// image itself is not changed, and it must outlive the result, whose slopes and bits point into
// it.
predicted_int_array* offset_pointers_in_range_predicted_int_array(const predicted_int_array* image, image_move move,
                                                                  plmr* region, image_range range) {
  // Null stays null; moved by delta it would look like a real address.
  auto moved = [&](const void* p) -> void* { return p ? offset_pointer(p, move.magnitude, move.direction) : nullptr; };
  if (!holds_in_image(range, image, sizeof(predicted_int_array)) ||
      !shape_holds(image->mode, image->slope_count, image->width))
    return incorrect(nullptr);
  double* slopes = (double*)moved(image->slopes);
  const bit_vector* stored = (const bit_vector*)moved(image->bits);
  if ((image->slope_count && (!slopes || !holds_in_image(range, slopes, 8ull * image->slope_count))) || !stored ||
      !holds_in_image(range, stored, sizeof(bit_vector)))
    return incorrect(nullptr);
  uint8_t* data = (uint8_t*)moved(stored->data);
  // An empty vector may lack a buffer, but a non-zero byte_size needs one.
  if ((stored->byte_size && !data) || (data && !image_range_holds(range, data, stored->byte_size)))
    return incorrect(nullptr);
  predicted_int_array* a;
  bit_vector* bits;
  if (region) {
    a = (predicted_int_array*)plmr_alloc(region, sizeof(predicted_int_array));
    bits = (bit_vector*)plmr_alloc(region, sizeof(bit_vector));
    // Nothing is freed here, since blocks taken from the region belong to it.
    if (!a || !bits) return nullptr;
  } else {
    a = (predicted_int_array*)alloc_mem(sizeof(predicted_int_array));
    bits = (bit_vector*)alloc_mem(sizeof(bit_vector));
    if (!a || !bits) {
      free_mem(a);
      free_mem(bits);
      return nullptr;
    }
  }
  memcpy(a, image, sizeof(predicted_int_array));
  memcpy(bits, stored, sizeof(bit_vector));
  // The copied record still holds the address as stored, so the moved one replaces it.
  bits->data = data;
  // The mark tells free_predicted_int_array which parts this array owns.
  a->first_word = region ? PREDICTED_IN_REGION : PREDICTED_OVER_IMAGE;
  a->slopes = slopes;
  a->bits = bits;
  return a;
}

predicted_int_array* offset_pointers_predicted_int_array_with_plmr(predicted_int_array* image, uint64_t delta,
                                                                   int32_t direction, plmr* region) {
  // Passes an empty range; the alignment and shape checks run all the same.
  return offset_pointers_in_range_predicted_int_array(image, image_move{delta, direction}, region,
                                                      image_range{nullptr, nullptr});
}

void free_predicted_int_array(predicted_int_array* a) {
  if (!a || a->first_word == PREDICTED_IN_REGION) return;
  if (a->first_word == PREDICTED_OVER_IMAGE) {
    // Uses free_mem, not free_array, which would free the vector's buffer as well.
    free_mem(a->bits);  // the buffer and the slopes stay in the image
  } else {
    free_array(a->bits);
    free_mem(a->slopes);
  }
  free_mem(a);
}
