/*
 * Converts Korean text between Hangul syllables, conjoining jamo and single bytes. One pair of
 * tables, filled together from JAMO_RANGES, maps jamo to bytes and back, and the encoder reads its
 * half; splitting and joining syllables is pure arithmetic and needs no table. The functions that
 * build or append return 0 when memory runs out, which the appending ones notice by the output's
 * length not growing.
 */
#include "cjk/korean/jamo_tables.h"

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"

int32_t new_jamo_code_tables(uint16_t** byte_to_jamo, uint8_t** jamo_to_byte) {
  *byte_to_jamo = (uint16_t*)alloc_zeroed_mem(JAMO_BYTE_COUNT * sizeof(uint16_t));
  *jamo_to_byte = (uint8_t*)alloc_zeroed_mem(JAMO_UNIT_COUNT);
  if (!*byte_to_jamo || !*jamo_to_byte) {
    free_jamo_code_tables(*byte_to_jamo, *jamo_to_byte);
    *byte_to_jamo = nullptr;
    *jamo_to_byte = nullptr;
    return 0;
  }
  for (const jamo_range& r : JAMO_RANGES)
    for (uint32_t u = r.first_unit; u <= r.last_unit; u++) {
      const uint8_t b = (uint8_t)(r.first_byte + (u - r.first_unit));
      (*jamo_to_byte)[u] = b;
      (*byte_to_jamo)[b] = (uint16_t)u;
    }
  return 1;
}

void free_jamo_code_tables(uint16_t* byte_to_jamo, uint8_t* jamo_to_byte) {
  free_mem(byte_to_jamo);
  free_mem(jamo_to_byte);
}

int32_t encode_jamo_bytes(d_string* out, const uint16_t* text, const uint8_t* jamo_to_byte) {
  clear_d_string(out);
  for (uint32_t i = 0; text && text[i]; i++) {
    const uint64_t before = out->len;
    // A unit outside JAMO_RANGES becomes byte 0, as its table entry was never filled.
    if (append_char_d_string(out, (char)jamo_to_byte[text[i]]) == before) return 0;
  }
  return 1;
}

int32_t decompose_hangul(d_ustring* out, const uint16_t* text) {
  clear_d_ustring(out);
  for (uint32_t i = 0; text && text[i]; i++) {
    const uint16_t u = text[i];
    const uint32_t before = out->length;
    if (u < 0xAC00 || u > 0xD7A3) {
      if (append_char_d_ustring(out, u) == before) return 0;
      continue;
    }
    // For U+D55C, s is 10588: lead 18, vowel 0, final 4, giving U+1112 U+1161 U+11AB.
    const uint32_t s = u - 0xAC00u;
    uint32_t n = append_char_d_ustring(out, (uint16_t)(0x1100 + s / 588));
    n = append_char_d_ustring(out, (uint16_t)(0x1161 + (s % 588) / 28));
    if (s % 28) n = append_char_d_ustring(out, (uint16_t)(0x11A7 + s % 28));
    if (n != before + (s % 28 ? 3u : 2u)) return 0;
  }
  return 1;
}

// Appends without clearing out, unlike decompose_hangul.
int32_t compose_hangul(d_ustring* out, const uint16_t* j, uint32_t length) {
  for (uint32_t i = 0; i < length;) {
    const uint32_t before = out->length;
    uint16_t unit = j[i];
    uint32_t used = 1;
    if (j[i] >= 0x1100 && j[i] <= 0x1112 && i + 1 < length && j[i + 1] >= 0x1161 && j[i + 1] <= 0x1175) {
      // U+11A7 stands for no final and adds 0 to the sum below.
      uint32_t t = 0x11A7;
      used = 2;
      if (i + 2 < length && j[i + 2] >= 0x11A8 && j[i + 2] <= 0x11C2) {
        t = j[i + 2];
        used = 3;
      }
      unit = (uint16_t)(0xAC00 + ((j[i] - 0x1100u) * 21 + (j[i + 1] - 0x1161u)) * 28 + (t - 0x11A7u));
    }
    if (append_char_d_ustring(out, unit) == before) return 0;
    i += used;
  }
  return 1;
}
