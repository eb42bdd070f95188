// Japanese code tables built at run time from glibc iconv over JIS X 0208:
// every character that Shift_JIS, EUC-JP and UCS-2 all round-trip, and the
// jp_map tables between those forms (tests and benchmarks).
#pragma once
#include <iconv.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "encoding/cjk_maps/jp_map.h"

namespace jp_iconv {

// One iconv direction, opened once.
struct converter {
  iconv_t cd;
  converter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~converter() {
    if (cd != (iconv_t)-1) iconv_close(cd);
  }
  // Converts in; false when any byte fails.
  bool run(const std::string& in, std::string* out) {
    if (cd == (iconv_t)-1) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out->assign(in.size() * 4 + 16, '\0');
    char* ip = (char*)in.data();
    size_t il = in.size();
    char* op = out->data();
    size_t ol = out->size();
    bool ok = iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && il == 0;
    if (ok) ok = iconv(cd, nullptr, nullptr, &op, &ol) != (size_t)-1;
    out->resize(out->size() - ol);
    return ok;
  }
};

inline bool convert(const char* to, const char* from, const std::string& in, std::string* out) {
  converter c(to, from);
  return c.run(in, out);
}

inline std::string ucs2le(const std::vector<uint16_t>& units) {
  std::string s;
  for (uint16_t u : units) {
    s.push_back((char)(u & 0xFF));
    s.push_back((char)(u >> 8));
  }
  return s;
}

// One character of JIS X 0208 in each form.
struct jp_char {
  uint16_t unicode, sjis, euc, jis;
};

// Every JIS X 0208 character that iconv converts consistently between the forms.
inline std::vector<jp_char> jis0208_chars() {
  std::vector<jp_char> chars;
  converter euc_to_u("UCS-2LE", "EUC-JP"), u_to_sjis("SHIFT_JIS", "UCS-2LE"), u_to_euc("EUC-JP", "UCS-2LE"),
      sjis_to_u("UCS-2LE", "SHIFT_JIS");
  for (uint32_t r = 0x21; r <= 0x7E; r++) {
    for (uint32_t c = 0x21; c <= 0x7E; c++) {
      std::string euc{(char)(r | 0x80), (char)(c | 0x80)}, u, sjis, back, u2;
      if (!euc_to_u.run(euc, &u) || u.size() != 2) continue;
      if (!u_to_sjis.run(u, &sjis) || sjis.size() != 2) continue;
      if (!u_to_euc.run(u, &back) || back != euc) continue;
      if (!sjis_to_u.run(sjis, &u2) || u2 != u) continue;
      uint16_t unit = (uint16_t)((uint8_t)u[0] | ((uint8_t)u[1] << 8));
      chars.push_back({unit, (uint16_t)(((uint8_t)sjis[0] << 8) | (uint8_t)sjis[1]),
                       (uint16_t)(((r | 0x80) << 8) | (c | 0x80)), (uint16_t)((r << 8) | c)});
    }
  }
  return chars;
}

enum form { UNICODE, SJIS, EUC, JIS };

inline uint16_t value_of(const jp_char& c, form f) {
  switch (f) {
    case UNICODE: return c.unicode;
    case SJIS: return c.sjis;
    case EUC: return c.euc;
    default: return c.jis;
  }
}

// A jp_map whose main table maps each character from one form to another; ASCII
// maps to itself in row 0 when from is a byte form. Free with free_jp_map.
inline jp_map* make_map(const std::vector<jp_char>& chars, form from, form to) {
  jp_map* map = new_jp_map();
  map->table = new_maptable();
  for (const jp_char& c : chars) {
    uint16_t k = value_of(c, from);
    map->table[k >> 8][k & 0xFF] = value_of(c, to);
  }
  if (from != UNICODE)
    for (uint32_t b = 1; b < 0x7F; b++) map->table[0][b] = (uint16_t)b;
  return map;
}

// The characters' bytes in a two-byte form, one after another.
inline std::string text_of(const std::vector<jp_char>& chars, form f) {
  std::string s;
  for (const jp_char& c : chars) {
    uint16_t v = value_of(c, f);
    s.push_back((char)(v >> 8));
    s.push_back((char)(v & 0xFF));
  }
  return s;
}

}  // namespace jp_iconv
