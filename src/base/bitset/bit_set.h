// bit_set: a growable set of bit numbers, most significant bit first: bit i
// lives in byte i / 8 under the mask 128 >> (i % 8). Bit numbers are below 2^31.
//
// A set has no release operation: its holder frees the byte buffer and the
// record (free_record_with_buffer does both).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct bit_set {
  uint8_t* bytes;  // heap memory only
  uint32_t size;   // bytes that count as part of the set
};
static_assert(sizeof(bit_set) == 16);
static_assert(offsetof(bit_set, size) == 8);

// Masks that set and clear bit i % 8 of a byte.
extern const uint8_t BIT_SET_MASKS[8];
extern const uint8_t BIT_CLEAR_MASKS[8];

// New set able to hold bits 0 to n: n / 8 + 1 zero bytes. Null when no memory.
bit_set* new_bit_set(uint32_t n);
// Zeroes every byte; the size is kept.
void clear_bit_set(bit_set* s);
// Sets bit i when value is 1, clears it otherwise. When byte i / 8 is not below the
// size the set first grows to i / 4 + 1 bytes (nothing is stored when no memory).
void set_bit_set(bit_set* s, uint32_t i, int32_t value);
// 1 when bit i is set; 0 when it is clear or lies beyond the size.
int32_t test_bit_set(const bit_set* s, uint32_t i);
// Copies n bytes over the start of the set (growing first to exactly n + 1 bytes when
// the size is below n + 1); the size becomes n. Nothing when no memory.
void set_bytes_bit_set(bit_set* s, const void* bytes, uint32_t n);
