#include "unicode/utf8/utf8.h"

#include <string.h>

#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/utf8/utf16.h"

namespace {

// ---- container access
//
// Each container shape sizes its output once, from a bound computed before the
// conversion, then converts in one loop over raw buffers. Growth to a new
// capacity follows the containers' own rule: at least double.

constexpr uint64_t ASCII_MASK = 0x8080808080808080ull;

uint64_t grown(uint64_t capacity, uint64_t need) { return need > 2 * capacity ? need : 2 * capacity; }

// Room for n units (terminator included) in out; false when out may not grow or no memory.
bool room_units(d_ustring* out, uint64_t n) {
  if (!out->may_grow) return false;
  if (out->capacity >= n) return true;
  uint64_t want = grown(out->capacity, n);
  if (want > UINT32_MAX) want = n;
  if (n > UINT32_MAX) return false;
  return reserve_d_ustring(out, (uint32_t)want) && out->capacity >= n;
}

// Room for n bytes (terminator included) in out; false when out may not grow or no memory.
bool room_bytes(d_string* out, uint64_t n) {
  if (!out->may_grow) return false;
  if (out->capacity >= n) return true;
  return reserve_d_string(out, grown(out->capacity, n)) && out->capacity >= n;
}

// The position entries that can be written: the array is grown to n entries
// when it may grow; a frozen or short one takes what it has room for.
struct pos_sink {
  int32_t* items;
  uint32_t room;
};

pos_sink pos_room(int_array* pos, uint64_t n) {
  if (!pos) return {nullptr, 0};
  if (pos->size < n && pos->may_grow && n <= UINT32_MAX) ensure_size_int_array(pos, (uint32_t)n);
  return {pos->items, pos->size};
}

inline void put_pos(const pos_sink& s, uint64_t k, uint32_t value) {
  if (k < s.room) s.items[k] = (int32_t)value;
}

// ---- UTF-8 to 16-bit over [p, end): the strict decoder, never reading at or
// past end. Returns the units written; out has room for end - p units.
template <bool WithPos>
uint64_t decode_units(uint16_t* out, const pos_sink& pos, const uint8_t* begin, const uint8_t* end) {
  const uint8_t* p = begin;
  uint64_t k = 0;
  while (p < end) {
    if (!WithPos && end - p >= 8) {
      uint64_t w;
      memcpy(&w, p, 8);
      if ((w & ASCII_MASK) == 0) {
        for (int i = 0; i < 8; i++) out[k + i] = p[i];
        k += 8;
        p += 8;
        continue;
      }
    }
    uint8_t c = *p;
    uint32_t n = 1;
    uint16_t v = c;
    if (c >= 0xC0 && c < 0xE0) {
      if (end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        v = (uint16_t)(((c & 0x1F) << 6) | (p[1] & 0x3F));
        n = 2;
      }
    } else if (c >= 0xE0 && c < 0xF0) {
      if (end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        v = (uint16_t)(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        n = 3;
      }
    }
    if (WithPos) put_pos(pos, k, (uint32_t)(p - begin));
    out[k++] = v;
    p += n;
  }
  if (WithPos) put_pos(pos, k, (uint32_t)(p - begin));
  return k;
}

uint64_t decode_units_any(uint16_t* out, const pos_sink& pos, const uint8_t* begin, const uint8_t* end) {
  return pos.items ? decode_units<true>(out, pos, begin, end) : decode_units<false>(out, pos, begin, end);
}

// ---- 16-bit to UTF-8 over n units. Returns the bytes written; out has room.
template <bool WithPos>
uint64_t encode_units(char* out, const pos_sink& pos, const uint16_t* text, uint64_t n) {
  uint64_t j = 0;
  for (uint64_t i = 0; i < n; i++) {
    uint16_t v = text[i];
    uint32_t len = encode_char_utf8(out + j, v);
    if (WithPos)
      for (uint32_t b = 0; b < len; b++) put_pos(pos, j + b, (uint32_t)i);
    j += len;
  }
  return j;
}

uint64_t utf8_bytes_of(const uint16_t* text, uint64_t n) {
  uint64_t total = 0;
  for (uint64_t i = 0; i < n; i++) total += utf8_length_char(text[i]);
  return total;
}

// ---- UTF-8 to Latin-1 over [p, end): the lax decoder.
uint64_t decode_latin1(uint8_t* out, const pos_sink& pos, const uint8_t* begin, const uint8_t* end) {
  const uint8_t* p = begin;
  uint64_t k = 0;
  while (p < end) {
    uint8_t c = *p;
    uint32_t n = 1;
    uint8_t v = ' ';
    if (c < 0x80) {
      v = c;
    } else if (c >= 0xC0 && c < 0xE0) {
      if (end - p >= 2 && p[1] != 0) {
        uint32_t value = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        if (value <= 0xFF) {
          v = (uint8_t)value;
          n = 2;
        }
      }
    } else if (c >= 0xE0 && c < 0xF0) {
      if (end - p >= 3 && p[1] != 0 && p[2] != 0) {
        uint32_t value = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        if (value <= 0xFF) {
          v = (uint8_t)value;
          n = 3;
        }
      }
    }
    put_pos(pos, k, (uint32_t)(p - begin));
    out[k++] = v;
    p += n;
  }
  put_pos(pos, k, (uint32_t)(p - begin));
  return k;
}

// ---- Latin-1 to UTF-8 over n bytes.
uint64_t encode_latin1(uint8_t* out, const pos_sink& pos, const uint8_t* text, uint64_t n) {
  uint64_t j = 0;
  for (uint64_t i = 0; i < n; i++) {
    uint8_t c = text[i];
    if (c < 0x80) {
      put_pos(pos, j, (uint32_t)i);
      out[j++] = c;
    } else {
      put_pos(pos, j, (uint32_t)i);
      put_pos(pos, j + 1, (uint32_t)i);
      out[j++] = (uint8_t)(0xC0 | (c >> 6));
      out[j++] = (uint8_t)(0x80 | (c & 0x3F));
    }
  }
  return j;
}

uint64_t latin1_utf8_bytes_of(const uint8_t* text, uint64_t n) {
  uint64_t total = n;
  for (uint64_t i = 0; i < n; i++) total += text[i] >> 7;
  return total;
}

// ---- shared bodies of the container shapes

// Converts into out from index 0 and terminates; null when out may not grow.
uint16_t* units_into(d_ustring* out, int_array* pos, const char* text, uint64_t length) {
  const uint8_t* p = (const uint8_t*)text;
  if (!room_units(out, length + 1)) return nullptr;
  pos_sink ps = pos_room(pos, length + 1);
  uint64_t k = decode_units_any(out->units, ps, p, p + length);
  out->units[k] = 0;
  if (k > out->length) out->length = (uint32_t)k;
  return out->units + k;
}

// Empties out, then converts; null when out may not grow.
uint16_t* units_emptied(d_ustring* out, int_array* pos, const char* text, uint64_t length) {
  clear_d_ustring(out);
  uint16_t* end = units_into(out, pos, text, length);
  if (end) out->length = (uint32_t)(end - out->units);
  return end;
}

char* utf8_from_units(int_array* pos, d_string* out, const uint16_t* text, uint64_t n) {
  reset_d_string(out);
  uint64_t bytes = utf8_bytes_of(text, n);
  if (!room_bytes(out, bytes + 1)) return nullptr;
  pos_sink ps = pos_room(pos, bytes);
  uint64_t j = ps.items ? encode_units<true>(out->buf, ps, text, n) : encode_units<false>(out->buf, ps, text, n);
  out->buf[j] = 0;
  out->len = j;
  return out->buf + j;
}

char* latin1_from_utf8(d_string* out, int_array* pos, const char* text, uint64_t length) {
  reset_d_string(out);
  if (!room_bytes(out, length + 1)) return nullptr;
  pos_sink ps = pos_room(pos, length + 1);
  const uint8_t* p = (const uint8_t*)text;
  uint64_t k = decode_latin1((uint8_t*)out->buf, ps, p, p + length);
  out->buf[k] = 0;
  out->len = k;
  return out->buf + k;
}

char* utf8_from_latin1(d_string* out, int_array* pos, const char* text, uint64_t n) {
  reset_d_string(out);
  const uint8_t* p = (const uint8_t*)text;
  uint64_t bytes = latin1_utf8_bytes_of(p, n);
  if (!room_bytes(out, bytes + 1)) return nullptr;
  pos_sink ps = pos_room(pos, bytes);
  uint64_t j = encode_latin1((uint8_t*)out->buf, ps, p, n);
  out->buf[j] = 0;
  out->len = j;
  return out->buf + j;
}

uint64_t units_count(const uint16_t* text, uint32_t count) { return count ? count : strlen_utf16(text); }
uint64_t bytes_count(const char* text, uint32_t length) { return length ? length : strlen(text); }

const pos_sink NO_POS = {nullptr, 0};

}  // namespace

// ---- UTF-8 to 16-bit

int32_t utf8_to_utf16_str(uint16_t* out, const char* text) {
  const uint8_t* p = (const uint8_t*)text;
  uint64_t k = decode_units<false>(out, NO_POS, p, p + strlen(text));
  out[k] = 0;
  return 0;
}

uint16_t* utf8_to_d_ustring(d_ustring* out, const char* text) {
  return units_emptied(out, nullptr, text, strlen(text));
}

uint32_t utf8_to_d_ustring_counted(d_ustring* out, const char* text) {
  uint16_t* end = units_into(out, nullptr, text, strlen(text));
  return end ? (uint32_t)(end - out->units) + 1 : 0;
}

void utf8_to_d_ustring_with_pos(d_ustring* out, int_array* pos, const char* text) {
  units_emptied(out, pos, text, strlen(text));
}

void utf8_to_d_ustring_with_pos_len(d_ustring* out, int_array* pos, const char* text, uint32_t length) {
  units_emptied(out, pos, text, bytes_count(text, length));
}

// ---- 16-bit to UTF-8

void utf16_to_utf8_str(char* out, const uint16_t* text) {
  uint64_t j = encode_units<false>(out, NO_POS, text, strlen_utf16(text));
  out[j] = 0;
}

char* utf16_to_utf8_d_string(d_string* out, const uint16_t* text) {
  return utf8_from_units(nullptr, out, text, strlen_utf16(text));
}

void utf16_to_utf8_d_string_with_len(d_string* out, const uint16_t* text, uint32_t count) {
  utf8_from_units(nullptr, out, text, units_count(text, count));
}

char* utf16_to_utf8_d_string_with_pos(int_array* pos, d_string* out, const uint16_t* text) {
  return utf8_from_units(pos, out, text, strlen_utf16(text));
}

void utf16_to_utf8_d_string_with_pos_len(int_array* pos, d_string* out, const uint16_t* text, uint32_t count) {
  utf8_from_units(pos, out, text, units_count(text, count));
}

// ---- UTF-8 to Latin-1

void utf8_to_latin1_str(char* out, const char* text) {
  const uint8_t* p = (const uint8_t*)text;
  uint64_t k = decode_latin1((uint8_t*)out, NO_POS, p, p + strlen(text));
  out[k] = 0;
}

char* utf8_to_latin1_d_string(d_string* out, const char* text) {
  return latin1_from_utf8(out, nullptr, text, strlen(text));
}

char* utf8_to_latin1_d_string_with_pos(d_string* out, int_array* pos, const char* text) {
  return latin1_from_utf8(out, pos, text, strlen(text));
}

void utf8_to_latin1_d_string_with_pos_len(d_string* out, int_array* pos, const char* text, uint32_t length) {
  latin1_from_utf8(out, pos, text, bytes_count(text, length));
}

// ---- Latin-1 to UTF-8

void latin1_to_utf8_str(char* out, const char* text) {
  uint64_t j = encode_latin1((uint8_t*)out, NO_POS, (const uint8_t*)text, strlen(text));
  out[j] = 0;
}

char* latin1_to_utf8_d_string(d_string* out, const char* text) {
  return utf8_from_latin1(out, nullptr, text, strlen(text));
}

void latin1_to_utf8_d_string_with_pos_len(d_string* out, int_array* pos, const char* text, uint32_t count) {
  utf8_from_latin1(out, pos, text, bytes_count(text, count));
}

uint64_t first_invalid_utf8(const char* text, uint64_t length) {
  const unsigned char* s = (const unsigned char*)text;
  uint64_t i = 0;
  while (i < length) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    // The lead byte fixes the sequence's length and the range its second byte may take.
    uint32_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else return i;
    if (length - i < n) return i;
    if (s[i + 1] < lo || s[i + 1] > hi) return i;
    for (uint32_t k = 2; k < n; k++)
      if ((s[i + k] & 0xC0) != 0x80) return i;
    i += n;
  }
  return length;
}
