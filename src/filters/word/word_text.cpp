#include "filters/word/word_text.h"

#include <string.h>

#include "filters/ascii_fallback.h"
#include "filters/word/compound_file.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "unicode/utf8/utf8.h"

namespace {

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

// Why a document gives no text.
const char* const ENCRYPTED = "Encrypted Word documents unsupported. No text read.";
const char* const COMPLEX = "Complex Word 6 documents unsupported. No text read.";
const char* const DAMAGED = "Damaged Word document. No text read.";
const char* const NOT_WORD = "Not a Word document. No text read.";

// The version classes of the main stream's header.
enum : uint32_t { CLASS_1 = 1, CLASS_2, CLASS_3, CLASS_4, CLASS_5 };

inline uint32_t u16_at(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
inline uint32_t u32_at(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// True when a main stream header begins with the identifier of a Word version
// that stores its text in a compound file (6 and 95, 97 and later, Word for the
// Macintosh). Its flags mean something only then: the bytes of a damaged file
// say nothing about encryption.
bool has_word_ident(const uint8_t* fib) {
  const uint32_t ident = u16_at(fib);
  return ident == 0xA5EC || ident == 0xA5DC || ident == 0xA5DB || ident == 0x37FE;
}

bool begins_with(const char* bytes, uint32_t length, uint32_t at, const char* text, uint32_t n) {
  return length >= at && length - at >= n && memcmp(bytes + at, text, n) == 0;
}

// Copies bytes[start, end) when the range is not empty and ends inside the file.
void put_range(d_string* out, const char* bytes, uint32_t length, uint32_t start, uint32_t end) {
  if (out && end > start && end < length) append_ascii_fallback_d_string(out, bytes + start, end - start);
}

}  // namespace

// ---- characters of the text

void append_char_word(d_string* out, word_text_state* state, uint32_t c, bool eight_bit) {
  // Field codes: what stands between a field's begin mark and its separator (or
  // its end, without one) is the field's instruction, not text.
  if (c == 0x13) {
    if (state->depth < WORD_FIELD_DEPTH) state->instruction |= 1u << state->depth;
    state->depth++;
    return;
  }
  if (c == 0x14 || c == 0x15) {
    if (state->depth > 0 && state->depth <= WORD_FIELD_DEPTH) state->instruction &= ~(1u << (state->depth - 1));
    if (c == 0x15 && state->depth > 0) state->depth--;
    return;
  }
  if (state->instruction) return;
  switch (c) {
    case 13: c = '\n'; break;
    // A cell's or row's end, a line break and a page break keep the words apart.
    case 7: c = '\t'; break;
    case 11:
    case 12: c = '\n'; break;
    case 30: c = '-'; break;  // non-breaking hyphen
    default: break;
  }
  if (c < 32 && c != 9 && c != 10) return;
  if (eight_bit) {
    if (const char* text = ascii_fallback(c)) {
      append_d_string(out, text);
      return;
    }
  }
  char b[4];
  const uint32_t n = encode_code_point_utf8(b, c);
  append_bytes_d_string(out, b, n);
}

int32_t is_word6_document(const char* bytes, uint32_t length) {
  if (!bytes) return 0;
  if (length > 2107 && begins_with(bytes, length, 2080, "Microsoft Word 6.0 Document", 27)) return 1;
  if (length > 2106 && begins_with(bytes, length, 2080, "Documento Microsoft Word 6", 26)) return 1;
  if (length > 2121 && begins_with(bytes, length, 2112, "MSWordDoc", 9)) return 1;
  return 0;
}

int32_t has_word_magic(const char* bytes, uint32_t length) {
  if (!bytes || length <= 8) return 0;
  for (const signature& s : WORD_MAGIC)
    if (memcmp(bytes, s.bytes, s.n) == 0) return 1;
  return 0;
}

void append_ascii_fallback_d_string(d_string* output, const char* bytes, uint32_t count) {
  const uint8_t* p = (const uint8_t*)bytes;
  word_text_state state{};
  for (uint32_t i = 0; i < count; i++) append_char_word(output, &state, p[i], true);
}

namespace {

// The text ranges that the main stream's header at bytes[at] names, copied as
// 8-bit text: 1, or 0 when the document is refused (complex or encrypted: fail
// says which, when given) or its header is cut short.
int32_t read_ranges(d_string* const outputs[8], const char* bytes, uint32_t length, uint32_t at,
                    const char** fail) {
  const uint8_t* data = (const uint8_t*)bytes;
  const uint8_t* fib = data + at;
  uint32_t version_class;
  if (u16_at(fib) == 0x37FE) {
    version_class = CLASS_2;
  } else {
    uint32_t v = u16_at(fib + 2);
    version_class = v < 101 ? CLASS_1 : v == 101 ? CLASS_3 : (v == 103 || v == 104) ? CLASS_4 : CLASS_5;
  }
  // Complex (saved incrementally) or encrypted documents are refused.
  if (at + 12 < length && ((fib[10] & 0x04) || (fib[11] & 0x01))) {
    *fail = (fib[11] & 0x01) ? ENCRYPTED : COMPLEX;
    return 0;
  }
  uint32_t needed = version_class == CLASS_5 ? 114 : version_class == CLASS_1 ? 68 : 80;
  if (length <= at + needed) {
    *fail = DAMAGED;
    return 0;
  }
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
  put_range(outputs[0], bytes, length, at + fc_min, at + fc_mac - 1);
  uint32_t s = at + fc_min + counts[0];
  for (uint32_t k = 1; k < 8; k++) {
    // Macro text is never copied out.
    if (k != 3) put_range(outputs[k], bytes, length, s, s + counts[k]);
    s += counts[k];
  }
  return 1;
}

// Word 97 and later: the pieces of the text that the piece table in the table
// stream lists, 8-bit (compressed) or 16-bit each, sent by character position
// to the part of the document that holds it. 1, or 0 (fail says why).
int32_t read_pieces(d_string* const outputs[8], compound_file* file, const d_string* stream, d_string* table,
                    const char** fail) {
  *fail = DAMAGED;
  const uint8_t* w = (const uint8_t*)stream->buf;
  const uint64_t n = stream->len;
  const uint32_t flags = u16_at(w + 10);
  const uint64_t rgw = 34, csw = u16_at(w + 32);
  if (rgw + 2 * csw + 2 > n) return 0;
  const uint64_t cslw = u16_at(w + rgw + 2 * csw), lw = rgw + 2 * csw + 2;
  if (cslw < 11 || lw + 4 * cslw + 2 > n) return 0;
  const uint64_t blob = lw + 4 * cslw + 2, pairs = u16_at(w + lw + 4 * cslw);
  if (pairs < 34 || blob + 34 * 8 > n) return 0;
  // Part lengths in character positions, in output order.
  uint64_t bound[9] = {0};
  for (uint32_t k = 0; k < 8; k++) bound[k + 1] = bound[k] + u32_at(w + lw + 12 + 4 * k);
  const uint32_t clx = u32_at(w + blob + 33 * 8), clx_length = u32_at(w + blob + 33 * 8 + 4);
  if (read_compound_stream(file, (flags & 0x0200) ? "1Table" : "0Table", table) != 1) return 0;
  const uint8_t* t = (const uint8_t*)table->buf;
  const uint64_t end = (uint64_t)clx + clx_length;
  if (end > table->len) return 0;
  // Formatting runs come first; the piece table follows them.
  uint64_t pos = clx;
  while (pos + 3 <= end && t[pos] == 1) pos += 3 + u16_at(t + pos + 1);
  if (pos + 5 > end || t[pos] != 2) return 0;
  const uint64_t plc = pos + 5, plc_length = u32_at(t + pos + 1);
  if (plc_length < 4 || plc + plc_length > end) return 0;
  const uint64_t pieces = (plc_length - 4) / 12;
  const uint8_t* cps = t + plc;
  const uint8_t* descriptors = t + plc + 4 * (pieces + 1);
  word_text_state states[8] = {};
  uint32_t part = 0;
  for (uint64_t i = 0; i < pieces; i++) {
    const uint64_t first = u32_at(cps + 4 * i), last = u32_at(cps + 4 * (i + 1));
    if (last <= first) continue;
    const uint32_t fc = u32_at(descriptors + 8 * i + 2);
    const bool compressed = (fc & 0x40000000u) != 0;
    const uint64_t at = compressed ? (fc & 0x3FFFFFFFu) / 2 : (fc & 0x3FFFFFFFu);
    const uint64_t width = compressed ? 1 : 2;
    if (at + (last - first) * width > n) return 0;
    for (uint64_t cp = first; cp < last && cp < bound[8]; cp++) {
      while (cp >= bound[part + 1]) part++;
      if (cp < bound[part] || !outputs[part] || part == 3) continue;  // macro text is never copied out
      const uint8_t* c = w + at + (cp - first) * width;
      uint32_t code = compressed ? c[0] : u16_at(c);
      if (!compressed && code >= 0xD800 && code < 0xDC00 && cp + 1 < last) {
        const uint32_t low = u16_at(c + 2);
        if (low >= 0xDC00 && low < 0xE000) {
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          cp++;
        }
      }
      append_char_word(outputs[part], &states[part], code, compressed);
    }
    part = 0;
  }
  return 1;
}

void warn(const char* text) { report_error_text(ERR_WARNING, text); }

}  // namespace

int32_t extract_word_document_text(d_string* main, d_string* footnotes, d_string* headers, d_string* macros,
                                   d_string* annotations, d_string* endnotes, d_string* text_boxes,
                                   d_string* header_text_boxes, const char* bytes, uint32_t length) {
  d_string* const outputs[8] = {main,     footnotes,  headers,   macros, annotations,
                                endnotes, text_boxes, header_text_boxes};
  for (d_string* s : outputs)
    if (s) reset_d_string(s);
  if (!bytes || !has_word_magic(bytes, length) || length <= 512) return 0;
  const char* fail = nullptr;
  int32_t result = 0;
  // A compound file: the main stream is the one named WordDocument, wherever
  // its sectors lie.
  compound_file file;
  const int32_t opened = open_compound_file(&file, (const uint8_t*)bytes, length);
  if (opened == 1) {
    d_string* stream = new_d_string(4096);
    d_string* table = new_d_string(4096);
    const int32_t found = stream && table ? read_compound_stream(&file, "WordDocument", stream) : -1;
    if (found == 0) {
      fail = NOT_WORD;
    } else if (found == 2 || (found == 1 && stream->len < 154)) {
      fail = DAMAGED;
    } else if (found == 1) {
      const uint8_t* w = (const uint8_t*)stream->buf;
      if (!has_word_ident(w)) fail = DAMAGED;
      else if (u16_at(w + 10) & 0x0100) fail = ENCRYPTED;
      // Word 97 and later list their text in a piece table; earlier versions
      // store it in one range of the main stream.
      else if (u16_at(w) == 0xA5EC && u16_at(w + 2) >= 193) result = read_pieces(outputs, &file, stream, table, &fail);
      else result = read_ranges(outputs, stream->buf, (uint32_t)stream->len, 0, &fail);
    }
    free_d_string(stream);
    free_d_string(table);
  }
  close_compound_file(&file);
  if (opened == 0) {
    // Not a compound file this reader follows: the main stream is taken to
    // start in the sector after the file's header.
    const uint8_t* data = (const uint8_t*)bytes;
    int32_t l = (int32_t)(1u << (data[30] & 31));
    // A file with the compound-file signature whose structure cannot be
    // followed is damaged (cut short, overwritten): its first sector is read
    // only when it holds a Word header.
    const bool compound = memcmp(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
    if (l > 0 && (uint32_t)l + 4 < length && (!compound || has_word_ident(data + l)))
      result = read_ranges(outputs, bytes, length, (uint32_t)l, &fail);
    else fail = DAMAGED;
  }
  if (!result) {
    for (d_string* s : outputs)
      if (s) reset_d_string(s);
    if (fail) warn(fail);
  }
  return result;
}
