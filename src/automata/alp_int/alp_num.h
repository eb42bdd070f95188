// Numeric alphabets: ids are the numbers themselves. Integer alphabets (type
// 77927) carry 32-bit integer weights, float alphabets (type 77940) the bits
// of 32-bit floats. The weights kind says how weights combine: for integers 0
// and 1 additive, 2 multiplicative; for floats 0 additive, 1 multiplicative.
// The stored form is the header (106, type) alone; readers make integer
// alphabets of kind 1 and float alphabets of kind 0.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct alph_o;

struct alp_num {
  uint32_t refcount;
  int32_t owner;
  uint32_t kind;  // weights kind
};
static_assert(sizeof(alp_num) == 12);

// A new record of that weights kind; null when no memory.
alp_num* new_alp_num(uint32_t kind);
// The record as an integer / float alph_o (no reference taken); null when no memory.
alph_o* init_alp_int(alp_num* n);
alph_o* init_alp_float(alp_num* n);
// A new integer alphabet of kind 1 / float alphabet of kind 0; null when no memory.
alph_o* new_alph_o_int(void);
alph_o* new_alph_o_float(void);
// Check the value against the weights kind (a warning when it does not fit); 1.
uint32_t setEpsilon_alp_int(alph_o* a, uint32_t value);
uint32_t setEpsilon_alp_float(alph_o* a, uint32_t value);
// Reference-counted release of a numeric alphabet (the record by the same rule).
void release_alp_num_alph_o(alph_o* a, int32_t owner);
