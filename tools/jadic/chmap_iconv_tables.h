// A whole character-map set built at run time from glibc iconv: a byte map for
// every ISO-8859 part and named code page that iconv converts (the others stay
// empty), two-byte tables from BIG5, EUC-CN and EUC-KR, and the Japanese
// tables of jp_iconv_tables.h. The set is produced in its stored form, byte by
// byte, independently of the engine's writer (tests and benchmarks).
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "jp_iconv_tables.h"  // beside this file
#include "encoding/cjk_maps/jp_map.h"

namespace chmap_iconv {

// One single-byte code page: where the chmap keeps it, its encoding id (0 when
// no id serves it) and the iconv name it is built from.
struct page {
  bool iso;
  uint32_t slot;  // ISO-8859 part, or named slot (the order of chmap.h)
  uint32_t id;
  const char* iconv_name;
};

constexpr uint32_t ISO_COUNT = 17;  // parts 0-16; 0 and 12 stay empty
constexpr uint32_t NAMED_SLOTS = 42;
constexpr uint32_t EXTRA_SLOT = 40;

inline const std::vector<page>& pages() {
  static const std::vector<page> all = {
      {true, 1, 3, "ISO-8859-1"},   {true, 2, 5, "ISO-8859-2"},   {true, 3, 7, "ISO-8859-3"},
      {true, 4, 8, "ISO-8859-4"},   {true, 5, 10, "ISO-8859-5"},  {true, 6, 13, "ISO-8859-6"},
      {true, 7, 16, "ISO-8859-7"},  {true, 8, 18, "ISO-8859-8"},  {true, 9, 20, "ISO-8859-9"},
      {true, 10, 22, "ISO-8859-10"}, {true, 11, 0, "ISO-8859-11"}, {true, 13, 25, "ISO-8859-13"},
      {true, 14, 26, "ISO-8859-14"}, {true, 15, 27, "ISO-8859-15"}, {true, 16, 0, "ISO-8859-16"},
      {false, 0, 28, "CP037"},      {false, 1, 56, "MACINTOSH"},  {false, 2, 15, "CP10004"},
      {false, 3, 52, "CP10006"},    {false, 4, 51, "CP10007"},    {false, 5, 55, "MAC-CENTRALEUROPE"},
      {false, 6, 29, "CP1006"},     {false, 7, 53, "MAC-IS"},     {false, 8, 57, "CP10081"},
      {false, 9, 30, "CP1026"},     {false, 10, 6, "CP1250"},     {false, 11, 11, "CP1251"},
      {false, 12, 4, "CP1252"},     {false, 13, 17, "CP1253"},    {false, 14, 21, "CP1254"},
      {false, 15, 19, "CP1255"},    {false, 16, 14, "CP1256"},    {false, 17, 9, "CP1257"},
      {false, 18, 83, "CP1258"},    {false, 19, 31, "CP424"},     {false, 20, 32, "CP437"},
      {false, 21, 33, "CP500"},     {false, 22, 34, "CP737"},     {false, 23, 35, "CP775"},
      {false, 24, 36, "CP850"},     {false, 25, 37, "CP852"},     {false, 26, 38, "CP855"},
      {false, 27, 39, "CP856"},     {false, 28, 40, "CP857"},     {false, 29, 41, "CP860"},
      {false, 30, 42, "CP861"},     {false, 31, 43, "CP862"},     {false, 32, 44, "CP863"},
      {false, 33, 45, "CP864"},     {false, 34, 46, "CP865"},     {false, 35, 47, "CP866"},
      {false, 36, 48, "CP869"},     {false, 37, 49, "CP874"},     {false, 38, 50, "CP875"},
      {false, 39, 12, "CP878"},     {false, 41, 54, "KOI8-R"},
  };
  return all;
}

// A single-byte code page as iconv converts it.
struct byte_table {
  bool present = false;
  bool decodes[256] = {};       // iconv maps the byte
  uint16_t points[256] = {};    // its unit (0 when iconv has none)
  std::vector<int16_t> encode;  // per unit: the byte iconv gives, -1 none
  uint32_t base = 0;            // reverse table over [base, base + reverse.size())
  std::vector<uint8_t> reverse;
};

inline uint16_t unit_of(const std::string& ucs2le) {
  return (uint16_t)((uint8_t)ucs2le[0] | ((uint8_t)ucs2le[1] << 8));
}

inline bool surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

inline byte_table single_byte_table(const char* name) {
  byte_table t;
  jp_iconv::converter dec("UCS-2LE", name), enc(name, "UCS-2LE");
  if (dec.cd == (iconv_t)-1 || enc.cd == (iconv_t)-1) return t;
  t.present = true;
  std::string out;
  for (uint32_t b = 0; b < 256; b++) {
    if (dec.run(std::string(1, (char)b), &out) && out.size() == 2) {
      t.decodes[b] = true;
      t.points[b] = unit_of(out);
    }
  }
  t.encode.assign(65536, -1);
  uint32_t low = 65536, high = 0;
  for (uint32_t u = 1; u < 65536; u++) {
    if (surrogate(u)) continue;
    if (enc.run(jp_iconv::ucs2le({(uint16_t)u}), &out) && out.size() == 1) {
      t.encode[u] = (uint8_t)out[0];
      if (u < low) low = u;
      high = u;
    }
  }
  if (low <= high) {
    t.base = low;
    t.reverse.assign(high - low + 1, 0);
    for (uint32_t u = low; u <= high; u++)
      if (t.encode[u] >= 0) t.reverse[u - low] = (uint8_t)t.encode[u];
  }
  return t;
}

// A two-byte code table as iconv converts it: code point of each code (byte
// below 0x80, or lead x 256 + trail) and code of each unit.
struct two_byte_table {
  std::vector<uint16_t> points = std::vector<uint16_t>(65536, 0);
  std::vector<int32_t> codes = std::vector<int32_t>(65536, 0);
};

inline two_byte_table two_byte(const char* name) {
  two_byte_table t;
  jp_iconv::converter dec("UCS-2LE", name), enc(name, "UCS-2LE");
  std::string out;
  for (uint32_t b = 0; b < 0x80; b++)
    if (dec.run(std::string(1, (char)b), &out) && out.size() == 2) t.points[b] = unit_of(out);
  for (uint32_t lead = 0x81; lead <= 0xFE; lead++)
    for (uint32_t trail = 0x40; trail <= 0xFE; trail++)
      if (dec.run(std::string{(char)lead, (char)trail}, &out) && out.size() == 2)
        t.points[lead * 256 + trail] = unit_of(out);
  for (uint32_t u = 1; u < 65536; u++) {
    if (surrogate(u) || !enc.run(jp_iconv::ucs2le({(uint16_t)u}), &out)) continue;
    if (out.size() == 1) t.codes[u] = (uint8_t)out[0];
    if (out.size() == 2) t.codes[u] = ((uint8_t)out[0] << 8) | (uint8_t)out[1];
  }
  return t;
}

// Every table, built once per program.
struct tables {
  std::vector<byte_table> iso = std::vector<byte_table>(ISO_COUNT);
  std::vector<byte_table> named = std::vector<byte_table>(NAMED_SLOTS);
  two_byte_table big5, gb, korean;
  std::vector<jp_iconv::jp_char> jp;
};

inline const tables& all_tables() {
  static const tables* t = [] {
    tables* x = new tables;
    for (const page& p : pages()) (p.iso ? x->iso[p.slot] : x->named[p.slot]) = single_byte_table(p.iconv_name);
    x->big5 = two_byte("BIG5");
    x->gb = two_byte("EUC-CN");
    x->korean = two_byte("EUC-KR");
    x->jp = jp_iconv::jis0208_chars();
    return x;
  }();
  return *t;
}

// ---- the stored form

inline void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; i++) s.push_back((char)(v >> (8 * i)));
}

inline void put_byte_map(std::string& s, const byte_table& t) {
  if (!t.present) {
    put32(s, 100000000);
    return;
  }
  put32(s, 82793431);  // presence word
  put32(s, 82793431);  // the map's own tag
  put32(s, 1);
  for (uint32_t b = 0; b < 256; b++) {
    s.push_back((char)(t.points[b] & 0xFF));
    s.push_back((char)(t.points[b] >> 8));
  }
  put32(s, t.base);
  put32(s, 0);
  put32(s, (uint32_t)t.reverse.size());
  s.append((const char*)t.reverse.data(), t.reverse.size());
}

inline void put_two_byte(std::string& s, const two_byte_table& t) {
  for (uint32_t i = 0; i < 65536; i++) {
    put32(s, t.points[i]);
    put32(s, (uint32_t)t.codes[i]);
  }
}

// The stored form of one jp_map (through the engine's own Japanese table writer).
inline std::string jp_map_form(const jp_map* m) {
  FILE* f = tmpfile();
  write_bin_jp_map(f, m);
  long n = ftell(f);
  std::string s(n > 0 ? (size_t)n : 0, '\0');
  rewind(f);
  if (n > 0 && fread(&s[0], 1, s.size(), f) != s.size()) s.clear();
  fclose(f);
  return s;
}

// The twelve Japanese tables in body order (EUC-JP to JIS before EUC-JP to Shift-JIS).
inline std::string jp_forms(const std::vector<jp_iconv::jp_char>& chars) {
  using namespace jp_iconv;
  const form order[12][2] = {{EUC, UNICODE}, {JIS, UNICODE}, {SJIS, UNICODE}, {UNICODE, EUC},
                             {UNICODE, JIS}, {UNICODE, SJIS}, {EUC, JIS},     {EUC, SJIS},
                             {JIS, EUC},     {JIS, SJIS},     {SJIS, EUC},    {SJIS, JIS}};
  std::string s;
  for (const auto& pair : order) {
    jp_map* m = make_map(chars, pair[0], pair[1]);
    s += jp_map_form(m);
    free_jp_map(m);
  }
  return s;
}

// A version 2 body (version 1: no byte maps at all).
inline std::string body(uint32_t version = 2) {
  const tables& t = all_tables();
  std::string s;
  put32(s, 29347938);
  put32(s, version);
  s += jp_forms(t.jp);
  put_two_byte(s, t.big5);
  put_two_byte(s, t.gb);
  put_two_byte(s, t.korean);
  if (version == 1) return s;
  put32(s, ISO_COUNT);
  for (uint32_t i = 0; i < ISO_COUNT; i++) put_byte_map(s, t.iso[i]);
  for (uint32_t k = 0; k < NAMED_SLOTS; k++)
    if (k != EXTRA_SLOT) put_byte_map(s, t.named[k]);
  return s;
}

// A chmap file: the header (file word, tag), then the body.
inline std::string file(const std::string& body_bytes) {
  std::string s;
  put32(s, 7);
  put32(s, 29347938);
  return s + body_bytes;
}

}  // namespace chmap_iconv
