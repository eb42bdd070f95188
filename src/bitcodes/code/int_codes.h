// Integer codes for signed 32-bit values, and the choice of the cheapest one.
//
// alpha (99993): the most frequent value is the single bit 1; any other value
// is 0 and a fixed-width field (a sign bit and the magnitude in signed mode).
// alpha_n (99994): a Huffman code over the indexes of the N most frequent
// values, index N being the escape followed by the value in a fixed width.
// delta (38344) and gamma (38384344): Elias codes of |v| + z, after a sign bit
// when the values have both signs.
//
// bitlen(x) = floor_log2(x) + 1 for x > 0, and bitlen(0) = 1. Magnitudes are
// taken in 64 bits, so INT32_MIN codes like any other value.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct bit_vector;
struct code_o;
struct hf_ascii;

// alpha parameters: 12 bytes.
struct alpha_params {
  uint32_t is_unsigned;   // 1 when no value is negative
  int32_t frequent;       // the value coded by the bit 1; 100000000 when none
  uint32_t width;         // w: bits after the leading 0 (sign bit included)
};
static_assert(sizeof(alpha_params) == 12);
static_assert(offsetof(alpha_params, frequent) == 4);
static_assert(offsetof(alpha_params, width) == 8);

// alpha_n parameters: 40 bytes (also their image record).
struct alpha_n_params {
  uint32_t state;         // 0 new, 1 built, 2 read from a file
  uint32_t count;         // N, table values (at most 255); N is also the escape index
  int32_t* values;        // N values, least frequent first; entries never filled are 0
  hf_ascii* code;         // Huffman code over the indexes 0 to N
  uint32_t is_unsigned;   // 1 when no value is negative
  uint32_t width;         // w of escaped values
  uint64_t reserved;      // 0
};
static_assert(sizeof(alpha_n_params) == 40);
static_assert(offsetof(alpha_n_params, count) == 4);
static_assert(offsetof(alpha_n_params, values) == 8);
static_assert(offsetof(alpha_n_params, code) == 16);
static_assert(offsetof(alpha_n_params, is_unsigned) == 24);
static_assert(offsetof(alpha_n_params, width) == 28);

// delta and gamma parameters: a reference-counted record released with release_code_o.
struct elias_params {
  uint32_t refcount;
  int32_t owner;
  uint8_t zero_offset;    // z: 1 when some value is 0 (magnitudes are coded as |v| + z)
  uint8_t is_unsigned;    // u: 1 when all non-zero values have one sign
  uint8_t positive;       // s: that sign, 1 positive
};
static_assert(sizeof(elias_params) == 12);
static_assert(offsetof(elias_params, zero_offset) == 8);
static_assert(offsetof(elias_params, is_unsigned) == 9);
static_assert(offsetof(elias_params, positive) == 10);

// The number of halvings that bring x down to 1; 0 for 0.
uint32_t floor_log2(uint32_t x);

// ---- choice

// The cheapest code object for the values: alpha, delta or gamma, and at level 1 or
// more alpha_n with N = 2 or 5, at level 2 or more also 10 or 100. No values give the
// alpha code of no values. Null when no memory.
code_o* build_best_code_o(const int32_t* values, uint32_t count, uint32_t level);

// Total bits of the alpha code of the values.
uint64_t cost_alpha(const int32_t* values, uint32_t count);
// Total bits of the alpha_n code with N table values, its table estimate included;
// 0 when the table cannot be built.
uint64_t cost_alpha_n(const int32_t* values, uint32_t count, uint32_t n);
// Average bits per value of the delta code (12 bits of parameters included); 0 for no values.
double cost_delta(const int32_t* values, uint32_t count);
// Average bits per value of the gamma code; 0 for no values.
double cost_gamma(const int32_t* values, uint32_t count);

// ---- parameters

// alpha parameters of the values; null when no memory.
alpha_params* build_alpha_params(const int32_t* values, uint32_t count);
// alpha_n table of at most n values and its Huffman code (state 1); null when no
// memory or n above 255.
alpha_n_params* build_alpha_n(const int32_t* values, uint32_t count, uint32_t n);
// delta and gamma parameters of the values (count 0, owner 0); null when no memory.
elias_params* build_elias_params(const int32_t* values, uint32_t count);
// Frees the table, the Huffman code and the record; nothing for null.
void free_alpha_n_params(alpha_n_params* p);

// ---- file forms (after the u32 code type id)

// u32 unsigned flag, u32 frequent value, u32 width; null after "Incorrect file type"
// when cut off or the width exceeds 33.
alpha_params* read_alpha(FILE* stream);
// u32 version 1, N, N values, unsigned flag, width, decode-only Huffman code. Null after
// "Unknown version number." or "Incorrect file type" (code 0), or the Huffman reader's report.
alpha_n_params* read_alpha_n(FILE* stream);
// u32 version 2, bytes u, s, z. Null after "Uknown version." or "Incorrect file type".
elias_params* read_delta(FILE* stream);
// u32 version (106 written, 102 or more read), bytes z, u, s. Null after
// "Unknown object version." or "Incorrect file type".
elias_params* read_gamma(FILE* stream);

// ---- code objects and their encode / decode slots

// Code object of the type owning the parameters (every slot filled); null when no memory.
code_o* new_code_o_alpha(alpha_params* p);
code_o* new_code_o_alpha_n(alpha_n_params* p);
code_o* new_code_o_delta(elias_params* p);
code_o* new_code_o_gamma(elias_params* p);

uint32_t encode_alpha(code_o* c, bit_vector* v, uint32_t pos, int32_t value);
int32_t decode_alpha(code_o* c, const bit_vector* v, uint32_t pos, uint32_t* length);
uint32_t encode_alpha_n(code_o* c, bit_vector* v, uint32_t pos, int32_t value);
int32_t decode_alpha_n(code_o* c, const bit_vector* v, uint32_t pos, uint32_t* length);
uint32_t encode_delta(code_o* c, bit_vector* v, uint32_t pos, int32_t value);
int32_t decode_delta(code_o* c, const bit_vector* v, uint32_t pos, uint32_t* length);
uint32_t encode_gamma(code_o* c, bit_vector* v, uint32_t pos, int32_t value);
int32_t decode_gamma(code_o* c, const bit_vector* v, uint32_t pos, uint32_t* length);
