// mul_hf: a read-only automaton kept whole in one bit vector, every state
// type, label and arrival coded by code objects and decoded while iterating.
//
// The block of state i starts at bit positions[i] and ends at positions[i+1]
// (entry N is the total): the state's type (type code), then per transition
// the labels of bands 0 .. D-1 (one label code per band) and arrival - i
// (arrival code, signed form). States are numbered 0 to N - 1.
//
// Stream form (u32 unless said): 28343, 2 (version), D, the props record, 0,
// N, T, the bit vector, the type code, D label codes, the arrival code, the
// position table, the source's type code, then per band 1 and the alphabet's
// stored form, or 100000000.
//
// Memory image: this 88-byte record, then at each next multiple of 8 the
// props image, the bit vector image, the type code image, the label-code
// reference array and each label code's image, the arrival code image, the
// position table image, the alphabet reference array and each present
// alphabet's image.
//
// Reference counted under the owner-key rule. A record rebuilt over an image
// has owner key -1, reads its bits, codes and positions in the image and
// frees only what its rebuild made (all of it from the heap).
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct alph_o;
struct at_l13;
struct bit_vector;
struct code_o;
struct fso_props;
struct fsobject;
struct plmr;
struct predicted_int_array;

constexpr uint32_t MUL_HF_TAG = 28343;
constexpr uint32_t MUL_HF_VERSION = 2;
// Most bands a reader accepts (per-band tables are made before their bytes arrive).
constexpr uint32_t MUL_HF_MAX_BANDS = 4096;

struct mul_hf {
  uint32_t refcount;
  int32_t owner;  // -1 when rebuilt over an image
  fso_props* props;  // owned, D bands
  uint32_t reserved;  // written as 0
  uint32_t nb_states;
  uint32_t nb_transitions;
  uint32_t dimension;  // D bands
  bit_vector* bits;
  code_o* type_code;
  code_o** label_codes;  // D codes
  code_o* arrival_code;
  predicted_int_array* positions;  // N + 1 bit offsets
  uint32_t source_type;  // type code of the automaton it was made from
  uint32_t pad;
  alph_o** alphs;  // D entries, each may be null
};
static_assert(sizeof(mul_hf) == 88);
static_assert(offsetof(mul_hf, props) == 8);
static_assert(offsetof(mul_hf, reserved) == 16);
static_assert(offsetof(mul_hf, nb_states) == 20);
static_assert(offsetof(mul_hf, nb_transitions) == 24);
static_assert(offsetof(mul_hf, dimension) == 28);
static_assert(offsetof(mul_hf, bits) == 32);
static_assert(offsetof(mul_hf, type_code) == 40);
static_assert(offsetof(mul_hf, label_codes) == 48);
static_assert(offsetof(mul_hf, arrival_code) == 56);
static_assert(offsetof(mul_hf, positions) == 64);
static_assert(offsetof(mul_hf, source_type) == 72);
static_assert(offsetof(mul_hf, alphs) == 80);

// ---- building

// An empty record for D bands (props for D bands, empty alphabet and label-code
// arrays); null when no memory.
mul_hf* new_mul_hf(uint32_t dimension);
// The one-band coded form of a (count 0); null when no memory or a value cannot be coded.
mul_hf* at_l13_to_mul_hf(at_l13* a);

// ---- stored form and lifetime

void write_mul_hf(FILE* stream, mul_hf* m);
// A new record (count 0), a reference taken on every code and alphabet read. A
// wrong first word is reported ("Incorrect file type.") and reading goes on; null
// after "Unknown version.", or after "Incorrect file type." for a body whose
// counts, codes, positions or alphabets do not hold together or pass the stream.
mul_hf* read_mul_hf(FILE* stream);
// Owner-key rule; at the last reference free_mul_hf.
void release_mul_hf(mul_hf* m, int32_t owner);
// Releases the codes under the record's key, frees the props, bits and positions,
// releases the alphabets and frees the record, whatever the count.
void free_mul_hf(mul_hf* m);

// ---- memory images

uint64_t serialized_size_mul_hf(mul_hf* m);
// Writes the image at block (8-aligned); the bytes written, 0 after a code's report
// when one of its codes has no image form.
uint64_t serialize_mul_hf(void* block, mul_hf* m);
// A usable record over an image (owner -1, count 0); region is not used (the
// rebuild's parts come from the heap). Trusts the image.
mul_hf* offset_pointers_mul_hf_with_plmr(void* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking every block against the mapped range and where the record's
// counts put it; null after "Incorrect file type." when one is off.
mul_hf* offset_pointers_in_range_mul_hf(void* image, image_move move, image_range range);

// ---- FSO binding (type code 28343)

// An FSO over m (a reference taken when m's owner key is 0); null when no memory.
fsobject* fso_from_mul_hf(mul_hf* m);
fsobject* blank_fso_mul_hf(void);
// A usable FSO (owner -1, counts N and T) over an FSO image of a mul_hf.
fsobject* offset_pointers_fso_mul_hf_with_plmr(fsobject* image, uint64_t delta, int32_t direction, plmr* region);
fsobject* offset_pointers_fso_in_range_mul_hf(fsobject* image, image_move move, image_range range);
