// hf_ascii: canonical Huffman code over byte values, with a first code per
// length so that it decodes without a tree.
//
// The full form encodes and decodes; the decode-only form lacks the per-symbol
// codes and lengths. Codes are at most 32 bits long.
//
// File form (version 1 full, 2 decode-only): tag 181818, version, n, the
// byte-to-symbol map (256 x u32), the symbol-to-byte table (n bytes), L, first
// codes and counts per length (L + 1 x u32 each), the symbols by length (n
// bytes), then in version 1 the codes and lengths (n x u32 each).
//
// Image: the 72-byte record, the map, the symbol-to-byte table, first codes,
// counts, the per-length pointer table, each non-empty group of symbols, and in
// the full form the codes and lengths; every part at a multiple of 8.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct bit_vector;
struct code_o;
struct plmr;

// Where a code's tables live (the storage member).
enum : uint32_t {
  HF_OWN_TABLES = 0,     // every table allocated for this code
  HF_OVER_IMAGE = 1,     // tables in an image; the record and the per-length table are its own
  HF_IN_REGION = 2,      // tables in an image, record and per-length table in a region: nothing to free
};

struct hf_ascii {
  uint32_t n;             // symbols, 2 to 256
  uint32_t storage;       // HF_OWN_TABLES, HF_OVER_IMAGE or HF_IN_REGION
  uint32_t* symbol_of;    // 256 entries: symbol of each byte, 100000000 for a byte without a code
  uint8_t* byte_of;       // n entries: byte of each symbol
  uint32_t max_length;    // L
  uint32_t* first;        // L + 1 first codes per length; entry 0 holds 100000000
  uint32_t* count;        // L + 1 symbol counts per length
  uint8_t** by_length;    // L + 1 pointers; entry l lists the symbols of length l in code order
  uint32_t* codes;        // n codes (full form only)
  uint32_t* lengths;      // n code lengths (full form only)
};
static_assert(sizeof(hf_ascii) == 72);
static_assert(offsetof(hf_ascii, n) == 0);
static_assert(offsetof(hf_ascii, symbol_of) == 8);
static_assert(offsetof(hf_ascii, byte_of) == 16);
static_assert(offsetof(hf_ascii, max_length) == 24);
static_assert(offsetof(hf_ascii, first) == 32);
static_assert(offsetof(hf_ascii, count) == 40);
static_assert(offsetof(hf_ascii, by_length) == 48);
static_assert(offsetof(hf_ascii, codes) == 56);
static_assert(offsetof(hf_ascii, lengths) == 64);

// New full code for the 256 byte frequencies (every non-zero one is a symbol; at
// least two symbols). Null when no memory, or when a code would exceed 32 bits
// ("Huffman code longer than 32 bits.", code 0).
hf_ascii* build_hf_ascii(const int32_t frequencies[256]);
// Huffman code object (type 181818) owning h; null when no memory.
code_o* new_code_o_hf_ascii(hf_ascii* h);

// Writes the byte's code at pos; returns its length. A byte without a code is
// reported ("Invalid character specified (%oo / %ud / %Xh)\n") and writes nothing;
// a decode-only code writes nothing. Both return 0.
uint32_t encode_bv_hf_ascii(bit_vector* v, uint32_t pos, uint32_t byte, const hf_ascii* h);
// The byte coded at pos; *length gets the code length. Bits that form no code give 0.
uint32_t decode_bv_hf_ascii(const hf_ascii* h, const bit_vector* v, uint32_t pos, uint32_t* length);
// The byte's code length (full form); 0 for a byte without a code.
uint32_t code_length_hf_ascii(uint32_t byte, const hf_ascii* h);
// 16 n + 128 L + 8896.
uint64_t estimate_bits_hf_ascii(const hf_ascii* h);
// 8 x the bytes of the code's tables, each rounded up to 8.
uint64_t size_in_bits_hf_ascii(const hf_ascii* h);
// True when the code has its encoding tables.
inline bool is_full_hf_ascii(const hf_ascii* h) { return h->codes && h->lengths; }

// Writes the full form (version 1); a decode-only code is written as version 2.
void write_hf_ascii(FILE* stream, const hf_ascii* h);
// Writes the decode-only form (version 2).
void write_decode_hf_ascii(FILE* stream, const hf_ascii* h);
// New code read from the stream; null after "The input file is of incorrect type."
// (code 0) for another tag or version, a cut-off form or tables that do not agree.
hf_ascii* read_hf_ascii(FILE* stream);
// Decode-only copy in fresh memory; null when no memory.
hf_ascii* copy_decode_hf_ascii(const hf_ascii* h);

// Bytes of the code's image.
uint64_t get_serialized_size_hf_ascii(const hf_ascii* h);
// Copies the code into an image at dest; returns the bytes used.
uint64_t serialize_hf_ascii(void* dest, const hf_ascii* h);
// Usable code over an image: a copy of the record whose pointers move by delta (added
// when direction > 0) and a fresh per-length table, both from region when given; the
// tables stay in the image. Null after "Incorrect file type" when they do not agree.
hf_ascii* offset_pointers_hf_ascii_with_plmr(hf_ascii* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking every relocated pointer and the bytes it covers against range.
hf_ascii* offset_pointers_in_range_hf_ascii(const hf_ascii* image, image_move move, plmr* region,
                                           image_range range);
// Frees what the code owns (see storage) and the record; nothing for null.
void free_hf_ascii(hf_ascii* h);
