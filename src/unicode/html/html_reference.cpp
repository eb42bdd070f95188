/*
 * Recognizes a single character reference at an "&" and gives its byte and its length. The numeric
 * form is computed from its three digits, while names are looked up in a table through an index on
 * their first byte. Table and index are compile-time constants, so there is no setup call and no
 * state between calls. Nothing is stored in *code unless a reference matches.
 */
#include "unicode/html/html_reference.h"

namespace {

struct entity_name {
  const char* name;
  // Length without the closing NUL, so that a name can be compared inside running text.
  uint8_t length;
  uint8_t code;
};

// sizeof counts the NUL of the literal, hence the - 1: "quot" gives 4. The argument has to be a
// string literal, as a pointer would give the pointer's size.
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
// The index below has the count 100 written into its array and its loop, so adding a name means
// changing those too.
static_assert(sizeof(ENTITY_NAMES) / sizeof(ENTITY_NAMES[0]) == 100);

// Names grouped by first byte, so an "&" tries only the names that can match.
struct name_index {
  // Names beginning with byte c are order[start[c]] up to, but not including, order[start[c + 1]].
  // The 129th entry closes the range of byte 127.
  uint8_t start[129];
  uint8_t order[100];
};

// A counting sort: count the names for each first byte, turn the counts into start positions, then
// drop each table index into its range. For "l" the range holds 2 (lt) and 15 (laquo), in table
// order.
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

inline bool valid_numeric(uint32_t v) { return v == 9 || v == 10 || v == 13 || (v >= 32 && v <= 255); }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when the n bytes of name follow at p within available bytes; stops at
// the first difference, so a NUL-terminated text is never read past its end.
inline bool names_at(const char* p, uint64_t available, const char* name, uint32_t n) {
  if (available < n) return false;
  for (uint32_t i = 0; i < n; i++)
    if (p[i] != name[i]) return false;
  return true;
}

}  // namespace

uint32_t match_html_reference(const char* p, uint64_t available, uint8_t* code) {
  if (available < 2) return 0;
  uint8_t c = (uint8_t)p[1];
  if (c == '#') {
    // "&#ddd;" is exactly six bytes long, so a shorter rest can't hold one.
    if (available < 6) return 0;
    const char* d = p + 2;
    // The tests run left to right and stop at the first failure, so a NUL among the digits ends
    // the reading there. "&#0391;" fails because its fourth digit stands where ";" must be.
    if (!(is_digit(d[0]) && is_digit(d[1]) && is_digit(d[2]) && d[3] == ';')) return 0;
    uint32_t v = (uint32_t)(d[0] - '0') * 100 + (uint32_t)(d[1] - '0') * 10 + (uint32_t)(d[2] - '0');
    if (!valid_numeric(v)) return 0;
    *code = (uint8_t)v;
    return 6;
  }
  // The index covers bytes 0 to 127 only; a larger c would read outside start.
  if (c >= 128) return 0;
  for (uint32_t k = NAME_INDEX.start[c]; k < NAME_INDEX.start[c + 1]; k++) {
    const entity_name& e = ENTITY_NAMES[NAME_INDEX.order[k]];
    if (!names_at(p + 1, available - 1, e.name, e.length)) continue;
    *code = e.code;
    // The form with ";" wins over the bare name.
    if (available > 1u + e.length && p[1 + e.length] == ';') return e.length + 2u;
    return e.length + 1u;
  }
  return 0;
}
