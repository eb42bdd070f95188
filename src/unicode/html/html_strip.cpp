/*
 * Drops markup and decodes references in one forward pass over a NUL-terminated byte text. The
 * 16-bit version encodes its units as UTF-8, runs the same pass with every flag set, and decodes
 * the result, so both follow the same markup rules. That works because every byte of a multi-byte
 * sequence is 128 or more and can't be taken for markup.
 */
#include "unicode/html/html_strip.h"

#include <string.h>

#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "unicode/html/html_reference.h"

namespace {

// Matches a reference at p (which holds "&"). On a match returns the bytes it
// spans and stores the output byte. The stripper keeps "&Agrave;" and
// "&Aacute;" as letters whatever the flags say.
uint32_t match_reference(const char* p, const uint8_t* blank_flags, char* out) {
  uint8_t code = 0;
  // No length is needed, since the matcher stops at the first byte that differs, the NUL included.
  uint32_t used = match_html_reference(p, UINT64_MAX, &code);
  if (!used) return 0;
  // Only the named form with ";" is kept: "&Agrave" and "&#192;" also give code 192 but obey the
  // flags.
  bool kept = (code == 192 || code == 193) && p[1] != '#' && p[used - 1] == ';';
  *out = !kept && blank_flags[code] ? ' ' : (char)code;
  return used;
}

enum class scan_state { text, tag, script, comment };

}  // namespace

void strip_html_markup_d_string(d_string* out, const char* text, const uint8_t* blank_flags) {
  uint64_t n = strlen(text);
  reserve_d_string(out, n + 1000);
  // The output never outgrows the text, so it is written straight into the buffer.
  char* w = out->buf;
  const char* p = text;
  scan_state state = scan_state::text;
  while (*p) {
    switch (state) {
      case scan_state::script:
        // Only these two spellings end a script; with "</script >" the rest of the text is
        // dropped.
        if (p[0] == '<' && p[1] == '/' && (strncmp(p, "</script>", 9) == 0 || strncmp(p, "</SCRIPT>", 9) == 0)) {
          p += 9;
          state = scan_state::text;
        } else {
          p++;
        }
        break;
      case scan_state::comment:
        if (strncmp(p, "-->", 3) == 0) {
          p += 3;
          state = scan_state::text;
        } else {
          p++;
        }
        break;
      case scan_state::tag:
        // The first ">" ends the tag even inside quotes, so <a title="x>y"> leaves y"> as text.
        if (*p == '>') state = scan_state::text;
        p++;
        break;
      case scan_state::text:
        if (*p == '<') {
          // Script and comment openings are tested before the general tag case, which would
          // otherwise take every "<". The rest of the opening script tag is dropped as part of the
          // script. "<Script" counts as a plain tag, so its body stays.
          if ((p[1] == 's' || p[1] == 'S') && (strncmp(p, "<script", 7) == 0 || strncmp(p, "<SCRIPT", 7) == 0)) {
            p += 7;
            state = scan_state::script;
          } else if (p[1] == '!' && strncmp(p, "<!--", 4) == 0) {
            // The dashes of the opening are consumed here and can't serve the closing too:
            // "<!-->x-->y" leaves "y".
            p += 4;
            state = scan_state::comment;
          } else {
            p++;
            state = scan_state::tag;
          }
        } else if (*p == '&') {
          char byte;
          uint32_t used = match_reference(p, blank_flags, &byte);
          if (used) {
            *w++ = byte;
            // The decoded byte isn't scanned again, so "&amp;lt;" comes out as "&lt;" and a
            // decoded "<" opens no tag.
            p += used;
          } else {
            *w++ = '&';
            p++;
          }
        } else {
          *w++ = *p++;
        }
        break;
    }
  }
  *w = 0;
  set_len_d_string(out, (uint64_t)(w - out->buf));
}

void strip_html_markup_d_ustring(d_ustring* out, const uint16_t* units) {
  d_string* utf8 = new_d_string(1000);
  d_string* clean = new_d_string(1000);
  // Without memory for both buffers, out keeps its old content.
  if (!utf8 || !clean) {
    free_d_string(utf8);
    free_d_string(clean);
    return;
  }
  uint8_t flags[256];
  memset(flags, 1, sizeof flags);
  // Each unit on its own: surrogate halves become three-byte sequences that the
  // decoding below turns back into the same halves.
  for (const uint16_t* u = units; *u; u++) {
    uint32_t v = *u;
    if (v < 0x80) {
      append_char_d_string(utf8, (char)v);
    } else if (v < 0x800) {
      append_char_d_string(utf8, (char)(0xC0 | (v >> 6)));
      append_char_d_string(utf8, (char)(0x80 | (v & 0x3F)));
    } else {
      // U+4E2D becomes E4 B8 AD.
      append_char_d_string(utf8, (char)(0xE0 | (v >> 12)));
      append_char_d_string(utf8, (char)(0x80 | ((v >> 6) & 0x3F)));
      append_char_d_string(utf8, (char)(0x80 | (v & 0x3F)));
    }
  }
  strip_html_markup_d_string(clean, utf8->buf, flags);
  clear_d_ustring(out);
  const uint8_t* b = (const uint8_t*)clean->buf;
  uint64_t n = clean->len;
  uint32_t k = 0;
  for (uint64_t i = 0; i < n;) {
    uint32_t c = b[i];
    // The bound on j keeps a lead byte at the very end from reading past the buffer.
    auto cont = [&](uint64_t j) { return j < n && b[j] >= 128 && b[j] <= 191; };
    uint16_t unit;
    if (c >= 192 && c <= 223 && cont(i + 1)) {
      unit = (uint16_t)(((c & 31) << 6) | (b[i + 1] & 63));
      i += 2;
    } else if (c >= 224 && c <= 239 && cont(i + 1) && cont(i + 2)) {
      unit = (uint16_t)(((c & 15) << 12) | ((b[i + 1] & 63) << 6) | (b[i + 2] & 63));
      i += 3;
    } else {
      // ASCII bytes and the kept references land here. Bytes C0 and C1 come only from "&Agrave;"
      // and "&Aacute;", as the encoder's two-byte leads start at C2, and no continuation byte can
      // follow them, so each becomes one unit.
      unit = (uint16_t)c;
      i++;
    }
    set_char_d_ustring(out, k++, unit);
  }
  set_char_d_ustring(out, k, 0);
  free_d_string(utf8);
  free_d_string(clean);
}
