// code_o: a code object. It writes values into a bit_vector as variable-length
// bit strings and reads them back; the code's own data sits in its parameters.
//
// A record of operation slots, filled by each code type; callers never test
// the type, they call the slot. Operations take the code object first. Empty
// slots are null: the Huffman code has no encode2/decode2 and no answer_one;
// alpha_n has no answer_one; delta and gamma have no serialize.
//
// Release: below a count of 2 the parameters and the record are freed,
// otherwise the count goes down; no owner key is checked. A code rebuilt over
// a memory image carries owner key -1 and frees only what it allocated itself.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct bit_vector;
struct code_o;

// Code type ids.
constexpr uint32_t CODE_HF_ASCII = 181818;   // canonical Huffman code over bytes
constexpr uint32_t CODE_ALPHA = 99993;       // one bit for the frequent value, fixed width otherwise
constexpr uint32_t CODE_ALPHA_N = 99994;     // Huffman code over the most frequent values, with an escape
constexpr uint32_t CODE_DELTA = 38344;       // Elias delta
constexpr uint32_t CODE_GAMMA = 38384344;    // Elias gamma

typedef void (*code_write_fn)(code_o* c, FILE* stream);
// 1 when the form was read and the parameters attached, else 0 (reported).
typedef int32_t (*code_read_fn)(code_o* c, FILE* stream);
typedef uint64_t (*code_size_fn)(code_o* c);
// Bits written at pos; 0 when the value cannot be coded.
typedef uint32_t (*code_encode_fn)(code_o* c, bit_vector* v, uint32_t pos, int32_t value);
// The value at pos; *length gets the bits it took.
typedef int32_t (*code_decode_fn)(code_o* c, const bit_vector* v, uint32_t pos, uint32_t* length);
typedef void (*code_release_fn)(code_o* c, int32_t owner);
typedef code_o* (*code_compact_fn)(code_o* c);
typedef int32_t (*code_answer_fn)(code_o* c);
typedef uint64_t (*code_serialize_fn)(code_o* c, void* dest);

struct code_o {
  uint32_t refcount;
  int32_t owner;
  code_write_fn write;                // writes the type id, then the code's file form
  code_read_fn read;                  // reads the file form after the type id
  code_size_fn serialized_size;       // bytes serialize uses
  code_size_fn size_in_bits;          // bits of the code's own tables (Huffman only)
  code_encode_fn encode;
  code_decode_fn decode;
  code_encode_fn encode2;
  code_decode_fn decode2;
  code_release_fn release;
  code_compact_fn compact;            // the code object to keep (outlives a mapped image)
  code_answer_fn answer_one;          // answers 1
  void* parameters;                   // hf_ascii, alpha_params, alpha_n_params or elias_params
  uint32_t type;                      // code type id; 100000000 when none
  code_serialize_fn serialize;        // copies the code into an image; returns bytes used
};
static_assert(sizeof(code_o) == 120);
static_assert(offsetof(code_o, refcount) == 0);
static_assert(offsetof(code_o, owner) == 4);
static_assert(offsetof(code_o, write) == 8);
static_assert(offsetof(code_o, read) == 16);
static_assert(offsetof(code_o, serialized_size) == 24);
static_assert(offsetof(code_o, size_in_bits) == 32);
static_assert(offsetof(code_o, encode) == 40);
static_assert(offsetof(code_o, decode) == 48);
static_assert(offsetof(code_o, encode2) == 56);
static_assert(offsetof(code_o, decode2) == 64);
static_assert(offsetof(code_o, release) == 72);
static_assert(offsetof(code_o, compact) == 80);
static_assert(offsetof(code_o, answer_one) == 88);
static_assert(offsetof(code_o, parameters) == 96);
static_assert(offsetof(code_o, type) == 104);
static_assert(offsetof(code_o, serialize) == 112);

// New all-zero code object with type 100000000; null when no memory.
code_o* new_code_o(void);
// Reads a u32 type id and the code's form; null after "ADD MESSAGE." (code 0) for an
// unknown id, or after the code reader's own report.
code_o* read_code_o(FILE* stream);
// Copies the code into an image at dest; 0 after "ADD MESSAGE." when it has no serialize.
uint64_t serialize_code_o(void* dest, code_o* c);
// Usable code object (owner -1) over an image of a Huffman or alpha code; each stored
// pointer moves by delta (added when direction > 0). Null after "ADD MESSAGE." for
// another type, or "Incorrect file type" when the tables do not hold together.
code_o* offset_pointers_code_o(code_o* image, uint64_t delta, int32_t direction);
// The same, checking every relocated pointer and the bytes it covers against range.
code_o* offset_pointers_in_range_code_o(const code_o* image, image_move move, image_range range);

// Releases a reference-counted record {u32 count; u32 owner; ...} that owns no members:
// at a count of 1 or less it is freed whatever the key; otherwise the count goes down
// when owner equals the record's key. Nothing for null.
void release_code_o(void* record, int32_t owner);
