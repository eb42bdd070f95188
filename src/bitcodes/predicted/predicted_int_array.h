// predicted_int_array: unsigned 32-bit values in fixed-width bit fields of one
// bit_vector, read directly by index.
//
// Mode 0 stores the values. Mode 1 stores each value's difference from the
// prediction floor(i x slope), which needs fewer bits when the values grow
// roughly linearly; with the signed flag each entry is a sign bit (1 negative)
// and the magnitude.
//
// File form: u32 0, mode, slope count m, m doubles, n (0 in mode 0), width,
// signed flag, then the bit vector's form. Image: the 48-byte record, the
// slopes at the next multiple of 8, then the bit vector's image.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct bit_vector;
struct plmr;

// First-word marks of an array rebuilt over an image (the slopes and bits stay there).
constexpr uint32_t PREDICTED_OVER_IMAGE = 0xFFFFFFFFu;   // record and vector record its own
constexpr uint32_t PREDICTED_IN_REGION = 0xFFFFFFFEu;    // record and vector record in a region

struct predicted_int_array {
  uint32_t first_word;    // 100000000 when built, 0 when read, or an image mark
  uint32_t mode;          // 0 plain, 1 predicted
  uint32_t slope_count;   // 0 in mode 0, 1 in mode 1
  double* slopes;
  uint32_t n;             // entries (stored in mode 1; 0 in mode 0)
  uint32_t width;         // bits per entry
  uint32_t is_signed;     // 1 when entries carry a sign bit
  bit_vector* bits;       // entry i at bit i x width
};
static_assert(sizeof(predicted_int_array) == 48);
static_assert(offsetof(predicted_int_array, mode) == 4);
static_assert(offsetof(predicted_int_array, slope_count) == 8);
static_assert(offsetof(predicted_int_array, slopes) == 16);
static_assert(offsetof(predicted_int_array, n) == 24);
static_assert(offsetof(predicted_int_array, width) == 28);
static_assert(offsetof(predicted_int_array, is_signed) == 32);
static_assert(offsetof(predicted_int_array, bits) == 40);

// New array holding the n values in the cheaper of the plain and predicted forms;
// null when no memory or the entries would pass 2^32 bits.
predicted_int_array* build_predicted_int_array(const uint32_t* values, uint32_t n);
// The value at index i (entries past the stored bits read as 0).
uint32_t get_predicted_int_array(uint32_t i, const predicted_int_array* a);

// Writes the file form.
void write_predicted_int_array(FILE* stream, const predicted_int_array* a);
// New array read from the stream; null after "Incorrect file type" (code 0) when the
// form is cut off, the mode and slope count are not (0, 0) or (1, 1), or the width
// passes 33.
predicted_int_array* read_predicted_int_array(FILE* stream);

// Bytes of the array's image.
uint64_t get_serialized_size_predicted_int_array(const predicted_int_array* a);
// Copies the array into an image at dest; returns the bytes used.
uint64_t serialize_predicted_int_array(void* dest, const predicted_int_array* a);
// Usable array over an image whose stored pointers move by delta (added when
// direction > 0): the record and the vector record are copies (from region when
// given), the slopes and bits stay in the image. Null after "Incorrect file type".
predicted_int_array* offset_pointers_predicted_int_array_with_plmr(predicted_int_array* image, uint64_t delta,
                                                                   int32_t direction, plmr* region);
// The same, checking every relocated pointer and the bytes it covers against range.
predicted_int_array* offset_pointers_in_range_predicted_int_array(const predicted_int_array* image, image_move move,
                                                                  plmr* region, image_range range);
// Frees the bit vector, the slopes and the record (over an image only what the
// rebuild allocated; nothing when it came from a region); nothing for null.
void free_predicted_int_array(predicted_int_array* a);
