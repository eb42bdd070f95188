/*
 * Packs unsigned 32-bit values into one to five bytes and reads them back, from either end of the
 * code. Encoders choose the length by the size of the value and mark it in the lead byte; decoders
 * branch on that byte alone. The limits in the encoders, the decoders and the header's length
 * functions must therefore agree, or a reader would lose its place in the data. The bounded
 * decoders check the announced length first and then call the plain ones.
 */
#include "search/index/vbyte/vbyte.h"

uint32_t encode_vbyte_uint(uint8_t* b, uint32_t v) {
  if (v < 0x80u) {
    b[0] = (uint8_t)v;
    return 1;
  }
  // Two bytes hold 14 bits: 300 is 0x12C, giving 0x81 0x2C.
  if (v < 0x4000u) {
    b[0] = (uint8_t)(0x80u | v >> 8);
    b[1] = (uint8_t)v;
    return 2;
  }
  if (v < 0x200000u) {
    b[0] = (uint8_t)(0xC0u | v >> 16);
    b[1] = (uint8_t)(v >> 8);
    b[2] = (uint8_t)v;
    return 3;
  }
  if (v < 0x10000000u) {
    b[0] = (uint8_t)(0xE0u | v >> 24);
    b[1] = (uint8_t)(v >> 16);
    b[2] = (uint8_t)(v >> 8);
    b[3] = (uint8_t)v;
    return 4;
  }
  // From 0x10000000 up the lead byte carries no value bits, so all 32 follow in four bytes.
  b[0] = 0xF0;
  b[1] = (uint8_t)(v >> 24);
  b[2] = (uint8_t)(v >> 16);
  b[3] = (uint8_t)(v >> 8);
  b[4] = (uint8_t)v;
  return 5;
}

uint32_t decode_vbyte_uint(uint32_t* value, const uint8_t* b) {
  uint32_t lead = b[0];
  if (lead < 0x80u) {
    *value = lead;
    return 1;
  }
  // Masking drops the length bits: 0x81 0x2C gives 0x01 << 8 | 0x2C, which is 300.
  if (lead < 0xC0u) {
    *value = (lead & 0x3Fu) << 8 | b[1];
    return 2;
  }
  if (lead < 0xE0u) {
    *value = (lead & 0x1Fu) << 16 | (uint32_t)b[1] << 8 | b[2];
    return 3;
  }
  if (lead < 0xF0u) {
    *value = (lead & 0x0Fu) << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
    return 4;
  }
  *value = (uint32_t)b[1] << 24 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 8 | b[4];
  return 5;
}

uint32_t encode_reverse_vbyte_uint(uint8_t* b, uint32_t v) {
  if (v < 0x80u) {
    b[0] = (uint8_t)v;
    return 1;
  }
  // The same 300 is stored as 0x2C 0x81, with the lead byte at the higher address.
  if (v < 0x4000u) {
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(0x80u | v >> 8);
    return 2;
  }
  if (v < 0x200000u) {
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
    b[2] = (uint8_t)(0xC0u | v >> 16);
    return 3;
  }
  if (v < 0x10000000u) {
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
    b[2] = (uint8_t)(v >> 16);
    b[3] = (uint8_t)(0xE0u | v >> 24);
    return 4;
  }
  b[0] = (uint8_t)v;
  b[1] = (uint8_t)(v >> 8);
  b[2] = (uint8_t)(v >> 16);
  b[3] = (uint8_t)(v >> 24);
  b[4] = 0xF0;
  return 5;
}

uint32_t decode_reverse_vbyte_uint(uint32_t* value, const uint8_t* e) {
  // e points one past the code, so the lead byte is e[-1] and the value bytes follow downwards.
  uint32_t lead = e[-1];
  if (lead < 0x80u) {
    *value = lead;
    return 1;
  }
  if (lead < 0xC0u) {
    *value = (lead & 0x3Fu) << 8 | e[-2];
    return 2;
  }
  if (lead < 0xE0u) {
    *value = (lead & 0x1Fu) << 16 | (uint32_t)e[-2] << 8 | e[-3];
    return 3;
  }
  if (lead < 0xF0u) {
    *value = (lead & 0x0Fu) << 24 | (uint32_t)e[-2] << 16 | (uint32_t)e[-3] << 8 | e[-4];
    return 4;
  }
  *value = (uint32_t)e[-2] << 24 | (uint32_t)e[-3] << 16 | (uint32_t)e[-4] << 8 | e[-5];
  return 5;
}

uint32_t decode_vbyte_uint_bounded(uint32_t* value, const uint8_t* b, size_t available) {
  // The zero test must come first, as reading the lead byte already needs one byte. A lead of 0xE0
  // announces 4 bytes, so with 3 available the result is 0.
  if (available == 0 || vbyte_length_of_lead(b[0]) > available) return 0;
  return decode_vbyte_uint(value, b);
}

uint32_t decode_reverse_vbyte_uint_bounded(uint32_t* value, const uint8_t* e, size_t available) {
  if (available == 0 || vbyte_length_of_lead(e[-1]) > available) return 0;
  return decode_reverse_vbyte_uint(value, e);
}
