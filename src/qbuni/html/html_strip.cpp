/*
 * Removes tags, comments and script blocks from HTML text and turns character references into
 * single Latin-1 bytes or blanks. The byte version is a four-state scan that copies only what it
 * meets in the text state and asks match_reference about each "&" there. The 16-bit version
 * encodes its units as UTF-8, runs the byte version over them and decodes the result. The entity
 * names are indexed by first letter at compile time.
 */
#include "qbuni/html/html_strip.h"

#include <string.h>

#include "qbstd/dstring/d_string.h"
#include "qbstd/dstrings/d_ustring.h"

namespace {

struct entity_name {
  const char* name;
  uint8_t length;
  uint8_t code;
};

#define E(n, c) {n, sizeof(n) - 1, c}
// The four markup names and the ISO 8859-1 names 160-255. No name is a prefix
// of another, so at most one can match at any position.
constexpr entity_name ENTITY_NAMES[] = {
    E("quot", 34), E("amp", 38), E("lt", 60), E("gt", 62),
    E("nbsp", 160), E("iexcl", 161), E("cent", 162), E("pound", 163), E("curren", 164),
    E("yen", 165), E("brvbar", 166), E("sect", 167), E("uml", 168), E("copy", 169),
    E("ordf", 170), E("laquo", 171), E("not", 172), E("shy", 173), E("reg", 174),
    E("macr", 175), E("deg", 176), E("plusmn", 177), E("sup2", 178), E("sup3", 179),
    E("acute", 180), E("micro", 181), E("para", 182), E("middot", 183), E("cedil", 184),
    E("sup1", 185), E("ordm", 186), E("raquo", 187), E("frac14", 188), E("frac12", 189),
    E("frac34", 190), E("iquest", 191), E("Agrave", 192), E("Aacute", 193), E("Acirc", 194),
    E("Atilde", 195), E("Auml", 196), E("Aring", 197), E("AElig", 198), E("Ccedil", 199),
    E("Egrave", 200), E("Eacute", 201), E("Ecirc", 202), E("Euml", 203), E("Igrave", 204),
    E("Iacute", 205), E("Icirc", 206), E("Iuml", 207), E("ETH", 208), E("Ntilde", 209),
    E("Ograve", 210), E("Oacute", 211), E("Ocirc", 212), E("Otilde", 213), E("Ouml", 214),
    E("times", 215), E("Oslash", 216), E("Ugrave", 217), E("Uacute", 218), E("Ucirc", 219),
    E("Uuml", 220), E("Yacute", 221), E("THORN", 222), E("szlig", 223), E("agrave", 224),
    E("aacute", 225), E("acirc", 226), E("atilde", 227), E("auml", 228), E("aring", 229),
    E("aelig", 230), E("ccedil", 231), E("egrave", 232), E("eacute", 233), E("ecirc", 234),
    E("euml", 235), E("igrave", 236), E("iacute", 237), E("icirc", 238), E("iuml", 239),
    E("eth", 240), E("ntilde", 241), E("ograve", 242), E("oacute", 243), E("ocirc", 244),
    E("otilde", 245), E("ouml", 246), E("divide", 247), E("oslash", 248), E("ugrave", 249),
    E("uacute", 250), E("ucirc", 251), E("uuml", 252), E("yacute", 253), E("thorn", 254),
    E("yuml", 255),
};
#undef E
static_assert(sizeof(ENTITY_NAMES) / sizeof(ENTITY_NAMES[0]) == 100);

// Names grouped by first byte, so an "&" tries only the names that can match.
struct name_index {
  // The names starting with byte c are order[start[c]] up to, not including, order[start[c + 1]].
  // The 129th entry gives byte 127 an end as well.
  uint8_t start[129];
  uint8_t order[100];
};

// A counting sort. Seven names start with "A" and none with a smaller byte, so start['A'] is 0 and
// start['C'] is 7, and order[0..6] holds their table indexes 36 to 42.
constexpr name_index build_index() {
  name_index ix{};
  uint32_t counts[128] = {};
  for (const entity_name& e : ENTITY_NAMES) counts[(uint8_t)e.name[0]]++;
  uint32_t at = 0;
  for (uint32_t c = 0; c < 128; c++) {
    ix.start[c] = (uint8_t)at;
    at += counts[c];
  }
  ix.start[128] = (uint8_t)at;
  uint32_t fill[128] = {};
  for (uint32_t i = 0; i < 100; i++) {
    uint32_t c = (uint8_t)ENTITY_NAMES[i].name[0];
    ix.order[ix.start[c] + fill[c]++] = (uint8_t)i;
  }
  return ix;
}
constexpr name_index NAME_INDEX = build_index();

// Tab, line feed, carriage return and 32 to 255. Refusing 0 keeps a terminator out of the output,
// and the upper bound keeps the value inside the 256 blank flags.
inline bool valid_numeric(uint32_t v) { return v == 9 || v == 10 || v == 13 || (v >= 32 && v <= 255); }

// Matches a reference at p (which holds "&"). On a match returns the bytes it
// spans and stores the output byte.
uint32_t match_reference(const char* p, const uint8_t* blank_flags, char* out) {
  uint8_t c = (uint8_t)p[1];
  if (c == '#') {
    const char* d = p + 2;
    // Exactly three digits and a semicolon are required: "&#065;" gives "A", while "&#65;" is left
    // as text. The tests run left to right and stop at the terminator, so nothing beyond it is
    // read.
    if (d[0] >= '0' && d[0] <= '9' && d[1] >= '0' && d[1] <= '9' && d[2] >= '0' && d[2] <= '9' && d[3] == ';') {
      uint32_t v = (uint32_t)(d[0] - '0') * 100 + (uint32_t)(d[1] - '0') * 10 + (uint32_t)(d[2] - '0');
      if (!valid_numeric(v)) return 0;
      *out = blank_flags[v] ? ' ' : (char)v;
      return 6;
    }
    return 0;
  }
  // The index covers only bytes below 128.
  if (c >= 128) return 0;
  for (uint32_t k = NAME_INDEX.start[c]; k < NAME_INDEX.start[c + 1]; k++) {
    const entity_name& e = ENTITY_NAMES[NAME_INDEX.order[k]];
    if (strncmp(p + 1, e.name, e.length) != 0) continue;
    if (p[1 + e.length] == ';') {
      // These two keep their letters whatever the flags say.
      if (e.code == 192 || e.code == 193) *out = (char)e.code;
      else *out = blank_flags[e.code] ? ' ' : (char)e.code;
      return e.length + 2u;
    }
    *out = blank_flags[e.code] ? ' ' : (char)e.code;
    return e.length + 1u;
  }
  return 0;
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
        // Only the all-lower and all-upper spellings end a script; the same holds for its start,
        // so "<Script>" is dropped as a plain tag and its content is kept as text.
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
        // The first ">" ends the tag, even inside a quoted attribute. A tag, comment or script
        // that is never closed swallows the rest of the text.
        if (*p == '>') state = scan_state::text;
        p++;
        break;
      case scan_state::text:
        if (*p == '<') {
          if ((p[1] == 's' || p[1] == 'S') && (strncmp(p, "<script", 7) == 0 || strncmp(p, "<SCRIPT", 7) == 0)) {
            // The rest of the opening tag, attributes included, is skipped as part of the script.
            p += 7;
            state = scan_state::script;
          } else if (p[1] == '!' && strncmp(p, "<!--", 4) == 0) {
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
  // The bytes went into the buffer directly, so the string has to be told its length.
  set_len_d_string(out, (uint64_t)(w - out->buf));
}

void strip_html_markup_d_ustring(d_ustring* out, const uint16_t* units) {
  d_string* utf8 = new_d_string(1000);
  d_string* clean = new_d_string(1000);
  // Without memory the function returns before out is touched.
  if (!utf8 || !clean) {
    free_d_string(utf8);
    free_d_string(clean);
    return;
  }
  uint8_t flags[256];
  // With all flags set, a matched reference becomes a blank, "&amp;" included. The exceptions are
  // "&Agrave;" and "&Aacute;", which leave the lone bytes 192 and 193.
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
      // The surrogate half 0xD83D becomes ED A0 BD.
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
    auto cont = [&](uint64_t j) { return j < n && b[j] >= 128 && b[j] <= 191; };
    uint16_t unit;
    // C3 A9 gives (3 << 6) | 41, which is 0xE9. The continuation checks also keep the reads inside
    // the cleaned string.
    if (c >= 192 && c <= 223 && cont(i + 1)) {
      unit = (uint16_t)(((c & 31) << 6) | (b[i + 1] & 63));
      i += 2;
    } else if (c >= 224 && c <= 239 && cont(i + 1) && cont(i + 2)) {
      unit = (uint16_t)(((c & 15) << 12) | ((b[i + 1] & 63) << 6) | (b[i + 2] & 63));
      i += 3;
    } else {
      // ASCII bytes and bytes that start no complete sequence become units of the same value, so a
      // lone 192 turns into the letter it stands for in Latin-1.
      unit = (uint16_t)c;
      i++;
    }
    set_char_d_ustring(out, k++, unit);
  }
  set_char_d_ustring(out, k, 0);
  free_d_string(utf8);
  free_d_string(clean);
}
