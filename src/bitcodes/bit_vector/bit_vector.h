// bit_vector: a growable sequence of bits, most significant bit first.
//
// Bit i lives in byte i / 8 under the mask 128 >> (i mod 8), so bit 0 is the
// top bit of byte 0. Bytes beyond what was written are zero, and reads past
// the buffer give 0 bits. The vector owns its buffer; it is freed with the
// common release of array records, free_array (buffer, then record).
//
// Images: the 24-byte record, then the buffer at offset 24 (padded to 8);
// the record's data member holds the copied buffer's address.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct bit_vector {
  uint32_t bits_used;   // one more than the highest bit position ever written
  uint8_t* data;        // owned buffer (null only for an empty vector read back)
  uint32_t byte_size;   // bytes of data
};
static_assert(sizeof(bit_vector) == 24);
static_assert(offsetof(bit_vector, bits_used) == 0);
static_assert(offsetof(bit_vector, data) == 8);
static_assert(offsetof(bit_vector, byte_size) == 16);

// New vector with a zeroed buffer of bits / 8 + 1 bytes; null when no memory.
bit_vector* new_bit_vector(uint32_t bits);
// New vector over buffer (byte_size bytes, not copied: the vector owns and frees it).
bit_vector* wrap_bit_vector(uint8_t* buffer, uint32_t byte_size);

// Sets (value != 0) or clears bit i, growing the buffer to the larger of
// 1.3 x its size and i / 8 + 1 when i lies beyond it. Bits used only rises.
void set_bit_vector(bit_vector* v, uint32_t i, int32_t value);
// Bit i (1 or 0); 0 past the buffer.
inline uint32_t get_bit_vector(const bit_vector* v, uint32_t i) {
  uint32_t byte = i >> 3;
  if (byte >= v->byte_size) return 0;
  return (v->data[byte] >> (7 - (i & 7))) & 1u;
}
// Replaces the buffer by a zero-filled one of new_size bytes holding the old
// bytes. A smaller size is reported and the vector is left as it is.
void grow_bit_vector(bit_vector* v, uint32_t new_size);
// Cuts the buffer to new_size bytes when that is below its size; bits used stays.
void shrink_bit_vector(bit_vector* v, uint32_t new_size);
// Writes count bits from first as '1' and '0', then a newline.
void print_bits_bit_vector(FILE* out, const bit_vector* v, uint32_t first, uint32_t count);

// Reads count bits (at most 64) from position pos, the first one most significant.
uint64_t read_bits_bit_vector(const bit_vector* v, uint32_t pos, uint32_t count);
// Writes the count low bits (at most 64) of value from position pos, most
// significant first, growing the buffer as set_bit_vector would.
void write_bits_bit_vector(bit_vector* v, uint32_t pos, uint32_t count, uint64_t value);

// Writes bits used, byte size and the buffer; returns the buffer bytes written.
int64_t write_bit_vector(FILE* stream, const bit_vector* v);
// New vector read from the stream (buffer of exactly the stored size); null after
// "Incorrect file type" (code 0) when the form is cut off.
bit_vector* read_bit_vector(FILE* stream);

// Bytes the vector takes in an image: 24, plus the byte size rounded up to 8.
uint64_t get_serialized_size_bit_vector(const bit_vector* v);
// Copies the vector into an image at dest; returns the bytes used.
uint64_t serialize_bit_vector(void* dest, const bit_vector* v);
