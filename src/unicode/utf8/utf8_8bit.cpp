// UTF-8 to one byte per character with an offset map.
#include "unicode/utf8/utf8_8bit.h"

#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"
#include "unicode/utf8/utf8.h"

namespace {

// Bytes of a 4-byte sequence at p (characters above U+FFFF), or 0.
uint32_t four_byte_sequence(const uint8_t* p) {
  if (p[0] < 0xF0 || p[0] > 0xF4) return 0;
  for (int i = 1; i < 4; i++)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return 4;
}

}  // namespace

uint32_t utf8_to_8bit_d_string(d_string* out, int_array* offsets, const char* text) {
  if (!out) return QB_ABSENT;
  reset_d_string(out);
  uint32_t n = 0, at = 0;
  while (text && text[at]) {
    uint32_t taken = four_byte_sequence((const uint8_t*)text + at);
    uint16_t c = 0x100;
    if (!taken) c = decode_char_utf8(&taken, text + at);
    if (offsets && !set_int_array(offsets, n, (int32_t)at)) return QB_ABSENT;
    // An overlong NUL would cut the converted text: it becomes a space as well.
    char byte = c < 0x100 && c != 0 ? (char)c : ' ';
    if (append_char_d_string(out, byte) != n + 1) return QB_ABSENT;
    n++;
    at += taken;
  }
  if (offsets && !set_int_array(offsets, n, (int32_t)at)) return QB_ABSENT;
  return n;
}
