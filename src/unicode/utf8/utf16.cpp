/*
 * Measures, copies and classifies 16-bit text, and moves units to and from byte streams. Each unit
 * is handled alone, so surrogate pairs are neither joined nor checked. The reader takes the
 * byte-order flag by pointer because a mark in the stream can change it for later calls.
 */
#include "unicode/utf8/utf16.h"

uint32_t strlen_utf16(const uint16_t* text) {
  const uint16_t* p = text;
  while (*p) p++;
  return (uint32_t)(p - text);
}

int32_t strcpy_utf16(uint16_t* dst, const uint16_t* src) {
  while ((*dst++ = *src++) != 0) {
  }
  return 0;
}

// dst needs room for n + 1 units: with n = 3, "abcd" stores three units and the terminator at
// dst[3].
int32_t strncpy_utf16(uint16_t* dst, const uint16_t* src, uint32_t n) {
  uint32_t i = 0;
  for (; i < n && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
  return 0;
}

uint16_t* strcat_utf16(uint16_t* dst, const uint16_t* src) {
  strcpy_utf16(dst + strlen_utf16(dst), src);
  return dst;
}

int32_t is_ascii_letter_utf16(uint32_t unit) {
  return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z');
}

int32_t is_ascii_alnum_utf16(uint32_t unit) { return is_ascii_letter_utf16(unit) || (unit >= '0' && unit <= '9'); }

int32_t hex_digit_value(int32_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

uint32_t read_char_utf16(FILE* stream, int32_t* flag) {
  for (;;) {
    int b0 = fgetc(stream);
    if (b0 == EOF) return 0xFFFF;
    int b1 = fgetc(stream);
    if (b1 == EOF) return 0xFFFF;
    // With flag 0, the bytes FF FE 41 00 first give 0xFFFE, which sets the flag to 1; the next
    // pair then reads as 0x41.
    uint32_t unit = *flag ? (uint32_t)(b0 | (b1 << 8)) : (uint32_t)((b0 << 8) | b1);
    if (unit == 0xFFFE) {
      // A byte-order mark read in the wrong order: the text is in the other one.
      *flag = *flag ? 0 : 1;
      continue;
    }
    if (unit == 0xFEFF) continue;
    return unit;
  }
}

uint32_t write_char_utf16(uint32_t unit, FILE* stream, int32_t flag) {
  int first = flag ? (int)(unit & 0xFF) : (int)((unit >> 8) & 0xFF);
  int second = flag ? (int)((unit >> 8) & 0xFF) : (int)(unit & 0xFF);
  if (fputc(first, stream) == EOF) return 0xFFFF;
  if (fputc(second, stream) == EOF) return 0xFFFF;
  return unit & 0xFFFF;
}

int32_t write_str_utf16(const uint16_t* text, FILE* stream, int32_t flag) {
  int32_t last = 0;
  for (; *text; text++) {
    uint32_t unit = *text;
    int first = flag ? (int)(unit & 0xFF) : (int)(unit >> 8);
    int second = flag ? (int)(unit >> 8) : (int)(unit & 0xFF);
    // A failed write does not stop the loop, so the result tells only how the last attempted byte
    // went, not whether earlier ones succeeded.
    last = fputc(first, stream);
    if (last == EOF) continue;  // the unit's second byte is not tried
    last = fputc(second, stream);
  }
  return last;
}
