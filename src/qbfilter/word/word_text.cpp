/*
 * Copies the parts of a Word file's text into separate strings by plain byte ranges. The file must
 * begin with a known signature; a byte of its file header then gives the offset of a second
 * header, whose version word decides where the part lengths stand. The parts lie one after
 * another, so each start is the sum of the lengths before it. Every range goes through one bounds
 * check and then a byte filter that yields ASCII-like text. The Word 6 test stands apart and is
 * not used by the extraction.
 */
#include "qbfilter/word/word_text.h"

#include <string.h>

#include "qbfilter/ascii_fallback.h"
#include "qbstd/dstring/d_string.h"

namespace {

// The length is kept beside the bytes because some signatures contain zero bytes, which would end
// a C string early.
struct signature {
  const char* bytes;
  uint32_t n;
};

constexpr signature WORD_MAGIC[] = {
    {"\x31\xBE\x00\x00", 4},
    {"\x50\x4F\x5E\x51\x60", 5},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8},
    {"\xDB\xA5\x2D\x00\x00\x00", 6},
    {"\xFE\x37\x00\x23", 4},
};

// The version classes of the main stream's header.
enum : uint32_t { CLASS_1 = 1, CLASS_2, CLASS_3, CLASS_4, CLASS_5 };

inline uint32_t u16_at(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
inline uint32_t u32_at(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool begins_with(const char* bytes, uint32_t length, uint32_t at, const char* text, uint32_t n) {
  // Testing length >= at first keeps the unsigned subtraction from wrapping.
  return length >= at && length - at >= n && memcmp(bytes + at, text, n) == 0;
}

// Copies bytes[start, end) when the range is not empty and ends inside the file.
void put_range(d_string* out, const char* bytes, uint32_t length, uint32_t start, uint32_t end) {
  // If start plus a count wraps past 32 bits, end falls below start and nothing is copied. A range
  // ending exactly at the file's end is also left out, since end must be below length.
  if (out && end > start && end < length) append_ascii_fallback_d_string(out, bytes + start, end - start);
}

}  // namespace

int32_t is_word6_document(const char* bytes, uint32_t length) {
  if (!bytes) return 0;
  if (length > 2107 && begins_with(bytes, length, 2080, "Microsoft Word 6.0 Document", 27)) return 1;
  if (length > 2106 && begins_with(bytes, length, 2080, "Documento Microsoft Word 6", 26)) return 1;
  if (length > 2121 && begins_with(bytes, length, 2112, "MSWordDoc", 9)) return 1;
  return 0;
}

int32_t has_word_magic(const char* bytes, uint32_t length) {
  // More than 8 bytes are required so that comparing the longest signature stays inside the data.
  if (!bytes || length <= 8) return 0;
  for (const signature& s : WORD_MAGIC)
    if (memcmp(bytes, s.bytes, s.n) == 0) return 1;
  return 0;
}

void append_ascii_fallback_d_string(d_string* output, const char* bytes, uint32_t count) {
  // Read as unsigned, since with a signed char the bytes from 128 up would be negative and be
  // dropped as controls.
  const uint8_t* p = (const uint8_t*)bytes;
  for (uint32_t i = 0; i < count; i++) {
    uint8_t c = p[i];
    // Tested before the control range, which would otherwise swallow byte 13. A CR LF pair gives
    // two line feeds.
    if (c == 13) {
      append_char_d_string(output, '\n');
    } else if (c < 32 && c != 9 && c != 10) {
      continue;
    } else if (const char* text = ascii_fallback(c)) {
      append_d_string(output, text);
    } else {
      append_char_d_string(output, (char)c);
    }
  }
}

int32_t extract_word_document_text(d_string* main, d_string* footnotes, d_string* headers, d_string* macros,
                                   d_string* annotations, d_string* endnotes, d_string* text_boxes,
                                   d_string* header_text_boxes, const char* bytes, uint32_t length) {
  d_string* outputs[] = {main, footnotes, headers, macros, annotations, endnotes, text_boxes, header_text_boxes};
  for (d_string* s : outputs)
    if (s) reset_d_string(s);
  if (!bytes || !has_word_magic(bytes, length) || length <= 512) return 0;
  const uint8_t* data = (const uint8_t*)bytes;
  // The main stream's header starts in the sector after the file header.
  int32_t l = (int32_t)(1u << (data[30] & 31));
  // A shift of 9 gives offset 512. A shift of 31 turns negative as int32_t and is refused here, as
  // is an offset too near the end for the version word.
  if (l <= 0 || (uint32_t)l + 4 >= length) return 0;
  uint32_t at = (uint32_t)l;
  const uint8_t* fib = data + at;
  uint32_t version_class;
  if (u16_at(fib) == 0x37FE) {
    version_class = CLASS_2;
  } else {
    uint32_t v = u16_at(fib + 2);
    // Any version above 101 other than 103 and 104 lands in CLASS_5, so 102 does too.
    version_class = v < 101 ? CLASS_1 : v == 101 ? CLASS_3 : (v == 103 || v == 104) ? CLASS_4 : CLASS_5;
  }
  // Complex (saved incrementally) or encrypted documents are refused.
  if (at + 12 < length && ((fib[10] & 0x04) || (fib[11] & 0x01))) return 0;
  // Covers the furthest count read below: 76 + 32 = 108 for CLASS_5, 48 + 20 = 68 for CLASS_1, 48
  // + 32 = 80 for the rest.
  uint32_t needed = version_class == CLASS_5 ? 114 : version_class == CLASS_1 ? 68 : 80;
  if (length <= at + needed) return 0;
  uint32_t fc_min = u32_at(fib + 24);
  uint32_t fc_mac = u32_at(fib + 28);
  // Counts in output order: main, footnotes, headers, macros, annotations,
  // endnotes, text boxes, header text boxes.
  uint32_t counts[8];
  if (version_class == CLASS_5) {
    for (uint32_t k = 0; k < 8; k++) counts[k] = u32_at(fib + 76 + 4 * k);
  } else {
    for (uint32_t k = 0; k < 5; k++) counts[k] = u32_at(fib + 48 + 4 * k);
    for (uint32_t k = 5; k < 8; k++) counts[k] = version_class == CLASS_1 ? 0 : u32_at(fib + 48 + 4 * k);
  }
  put_range(main, bytes, length, at + fc_min, at + fc_mac - 1);
  // The later parts start after the main part's count, not at fc_mac.
  uint32_t s = at + fc_min + counts[0];
  for (uint32_t k = 1; k < 8; k++) {
    // Macro text is never copied out.
    if (k != 3) put_range(outputs[k], bytes, length, s, s + counts[k]);
    // Advances for the macro part too; without that, the annotations and all parts after them
    // would start too early.
    s += counts[k];
  }
  return 1;
}
