// The index's variable-length code for unsigned 32-bit values: 1 to 5 bytes,
// the lead byte's high bits giving the length (0: 1, 10: 2, 110: 3, 1110: 4,
// 1111: 5 with the low four bits ignored), value bytes most significant first.
// The backward form is the same bytes reversed, read from just past the lead
// byte towards lower addresses, so a record can be found from its end.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Bytes the code of value takes (1 to 5).
inline uint32_t vbyte_length(uint32_t value) {
  return value < 0x80u ? 1 : value < 0x4000u ? 2 : value < 0x200000u ? 3 : value < 0x10000000u ? 4 : 5;
}
// Bytes a code whose lead byte is lead takes (1 to 5).
inline uint32_t vbyte_length_of_lead(uint8_t lead) {
  return lead < 0x80u ? 1 : lead < 0xC0u ? 2 : lead < 0xE0u ? 3 : lead < 0xF0u ? 4 : 5;
}

// Writes the forward code of value at buffer (room for 5 bytes); returns its length.
uint32_t encode_vbyte_uint(uint8_t* buffer, uint32_t value);
// Reads a forward code at buffer into *value; returns its length. The caller
// has checked that the length the lead byte announces is there.
uint32_t decode_vbyte_uint(uint32_t* value, const uint8_t* buffer);
// Writes the backward code of value from buffer on (room for 5 bytes), lead
// byte last; returns its length.
uint32_t encode_reverse_vbyte_uint(uint8_t* buffer, uint32_t value);
// Reads a backward code ending just before end into *value; returns its
// length. The caller has checked that the length is there below end.
uint32_t decode_reverse_vbyte_uint(uint32_t* value, const uint8_t* end);

// Forward code at buffer, of which available bytes are there: its length, or
// 0 (value untouched) when the code runs past them. Readers of stored data
// decode through this.
uint32_t decode_vbyte_uint_bounded(uint32_t* value, const uint8_t* buffer, size_t available);
// Backward code ending just before end, with available bytes below end: its
// length, or 0 when the code runs below them.
uint32_t decode_reverse_vbyte_uint_bounded(uint32_t* value, const uint8_t* end, size_t available);
