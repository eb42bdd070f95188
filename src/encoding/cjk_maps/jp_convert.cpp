// Converters between Shift_JIS, EUC-JP, ISO-2022-JP and 16-bit Unicode through
// the tables of a jp_map. None of them reads past the length it is given.
#include <string.h>

#include "encoding/cjk_maps/jp_map.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"

namespace {

constexpr uint16_t geta_unit = 0x3013;  // replacement for an unmapped two-byte character
constexpr uint8_t esc = 0x1B;

inline uint16_t* const* table_of(const jp_map* map) { return map ? map->table : nullptr; }

// 16-bit output written in place into a d_ustring reserved for the worst case.
struct unit_out {
  d_ustring* s;
  uint16_t* p;
  uint32_t k;
  bool begin(d_ustring* out, uint32_t length) {
    s = out;
    k = 0;
    clear_d_ustring(out);
    if (length >= UINT32_MAX - 1 || !reserve_d_ustring(out, length + 1)) {
      p = nullptr;
      return false;
    }
    p = out->units;
    return true;
  }
  void put(uint16_t unit) { p[k++] = unit; }
  void end() {
    if (!p) return;
    p[k] = 0;
    s->length = k;
  }
};

// Byte output written in place into a d_string reserved for the worst case.
struct byte_out {
  d_string* s;
  char* p;
  uint64_t k;
  bool begin(d_string* out, uint64_t capacity) {
    s = out;
    k = 0;
    p = nullptr;
    if (!reset_reserve_d_string(out, capacity)) {
      if (out->capacity) out->buf[0] = 0;
      out->len = 0;
      return false;
    }
    p = out->buf;
    return true;
  }
  void put(uint8_t byte) { p[k++] = (char)byte; }
  // A table value: its high byte, then its low byte, each only when not 0.
  void put_value(uint16_t value) {
    if (value >> 8) put((uint8_t)(value >> 8));
    if (value & 0xFF) put((uint8_t)(value & 0xFF));
  }
  void end() {
    if (!p) return;
    p[k] = 0;
    s->len = k;
  }
};

// ---- ISO-2022-JP escape sequences

struct shift_sequence {
  const char* bytes;
  uint32_t length;
  bool two_byte;  // the mode it enters
};
constexpr shift_sequence shift_sequences[] = {
    {"\x1B$B", 3, true},  {"\x1B$@", 3, true},  {"\x1B$(D", 4, true}, {"\x1B&@\x1B$B", 6, true},
    {"\x1B(B", 3, false}, {"\x1B(J", 3, false}, {"\x1B(H", 3, false}, {"\x1B(I", 3, false},
};

enum class escape_match { none, cut, found };

// Matches the bytes at p (avail of them in this text) against the shift sequences.
escape_match match_shift(const uint8_t* p, uint32_t avail, const shift_sequence** found) {
  bool cut = false;
  for (const shift_sequence& s : shift_sequences) {
    if (avail >= s.length) {
      if (memcmp(p, s.bytes, s.length) == 0) {
        *found = &s;
        return escape_match::found;
      }
    } else if (memcmp(p, s.bytes, avail) == 0) {
      cut = true;
    }
  }
  return cut ? escape_match::cut : escape_match::none;
}

// Walks one ISO-2022-JP text (no NUL inside), starting in one-byte mode; hands
// each one-byte character, newline and two-byte pair to the sink.
template <typename Sink>
void walk_jis_text(const uint8_t* b, uint32_t n, Sink& sink) {
  bool two_byte = false;
  uint32_t i = 0;
  while (i < n) {
    uint8_t c = b[i];
    if (c == esc) {
      const shift_sequence* s = nullptr;
      escape_match m = match_shift(b + i, n - i, &s);
      if (m == escape_match::cut) return;
      if (m == escape_match::found) {
        two_byte = s->two_byte;
        i += s->length;
        // A newline right after a shift sequence is a newline, in one-byte mode.
        if (i < n && b[i] == '\n') {
          sink.newline();
          two_byte = false;
          i++;
        }
        continue;
      }
    }
    if (!two_byte) {
      if (c == '\n')
        sink.newline();
      else
        sink.single(c);
      i++;
      continue;
    }
    if (i + 1 >= n) return;  // a pair cut by the end of the text
    sink.pair(c, b[i + 1]);
    i += 2;
  }
}

// Splits bytes[0..length) into NUL-separated texts; calls text(p, n) per text and
// separator() per NUL.
template <typename Text, typename Separator>
void for_each_nul_text(const uint8_t* b, uint32_t length, Text text, Separator separator) {
  uint32_t start = 0;
  while (start < length) {
    const uint8_t* nul = (const uint8_t*)memchr(b + start, 0, length - start);
    uint32_t end = nul ? (uint32_t)(nul - b) : length;
    text(b + start, end - start);
    if (!nul) break;
    separator();
    start = end + 1;
  }
}

}  // namespace

int32_t sjis_to_unicode_jp_map(d_ustring* out, const char* bytes, uint32_t length, const jp_map* map) {
  unit_out o;
  if (!o.begin(out, length)) return 1;
  const uint8_t* b = (const uint8_t*)bytes;
  uint16_t* const* main = table_of(map);
  uint16_t* const* t = main;
  // The second table serves the whole text when some character has an entry
  // only there.
  if (map && map->second) {
    uint16_t* const* second = map->second;
    uint32_t i = 0;
    while (i < length) {
      uint8_t c = b[i];
      uint32_t h = 0, l = c;
      if (c >= 0xA1 && c <= 0xDF) {
        i++;
      } else {
        if (i + 1 >= length) break;
        h = c;
        l = b[i + 1];
        i += 2;
      }
      if (!get_maptable(main, h, l) && get_maptable(second, h, l)) {
        t = second;
        break;
      }
    }
  }
  bool with_main = t == main;
  uint32_t i = 0;
  while (i < length) {
    uint8_t c = b[i];
    if (c <= 0x7E) {
      uint16_t v = get_maptable(t, 0, c);
      if (!v) {
        if (with_main && i + 1 == length && c != '\n') break;
        v = c;
      }
      o.put(v);
      i++;
    } else if (c >= 0xA1 && c <= 0xDF) {
      uint16_t v = get_maptable(t, 0, c);
      o.put(v ? v : geta_unit);
      i++;
    } else {
      if (i + 1 >= length) break;
      uint16_t v = get_maptable(t, c, b[i + 1]);
      o.put(v ? v : geta_unit);
      i += 2;
    }
  }
  o.end();
  return 1;
}

int32_t eucjp_to_unicode_jp_map(d_ustring* out, const char* bytes, uint32_t length, const jp_map* map) {
  unit_out o;
  if (!o.begin(out, length)) return 1;
  const uint8_t* b = (const uint8_t*)bytes;
  uint16_t* const* t = table_of(map);
  uint32_t i = 0;
  while (i < length) {
    uint8_t c = b[i];
    if (c > 0x7E) {
      if (i + 1 >= length) break;
      uint16_t v = get_maptable(t, c, b[i + 1]);
      o.put(v ? v : geta_unit);
      i += 2;
    } else {
      uint16_t v = get_maptable(t, 0, c);
      o.put(v ? v : c);
      i++;
    }
  }
  o.end();
  return 1;
}

int32_t jis_to_unicode_jp_map(d_ustring* out, const char* bytes, uint32_t length, const jp_map* map) {
  unit_out o;
  if (!o.begin(out, length)) return 1;
  struct sink {
    unit_out* o;
    uint16_t* const* t;
    void single(uint8_t c) {
      uint16_t v = get_maptable(t, 0, c);
      o->put(v ? v : c);
    }
    void newline() { o->put(0x000A); }
    void pair(uint8_t h, uint8_t l) {
      uint16_t v = get_maptable(t, h, l);
      o->put(v ? v : geta_unit);
    }
  } s{&o, table_of(map)};
  for_each_nul_text(
      (const uint8_t*)bytes, length, [&](const uint8_t* p, uint32_t n) { walk_jis_text(p, n, s); },
      [&] { o.put(0); });
  o.end();
  return 1;
}

void unicode_to_bytes_jp_map(int_array* positions, d_string* out, const uint16_t* units, uint32_t count,
                             int32_t kind, const jp_map* map) {
  if (kind != JP_TO_SJIS && kind != JP_TO_EUCJP && kind != JP_TO_JIS) return;
  uint64_t n = count;
  if (n == 0)
    while (units[n] != 0x0000 && units[n] != 0xFFFF) n++;
  // Worst case per unit: a shift sequence and two bytes.
  byte_out o;
  if (!o.begin(out, (kind == JP_TO_JIS ? 5 : 2) * n + 1)) return;
  if (positions) clear_int_array(positions);
  uint16_t* const* t = table_of(map);
  const bool jis = kind == JP_TO_JIS;
  const uint8_t geta_high = kind == JP_TO_EUCJP ? 0xA2 : 0x81;
  const uint8_t geta_low = kind == JP_TO_EUCJP ? 0xAE : 0xAC;
  bool two_byte = false;
  for (uint64_t i = 0; i < n; i++) {
    uint16_t u = units[i];
    if (u == 0xFEFF || u == 0xFFFE) continue;
    uint16_t v = get_maptable(t, u >> 8, u & 0xFF);
    uint8_t high = 0, low = 0;
    bool two = false;
    if (v >= 256) {
      high = (uint8_t)(v >> 8);
      low = (uint8_t)v;
      two = true;
    } else if (v) {
      low = (uint8_t)v;
    } else if (u < 256) {
      if (u == 0) continue;
      low = (uint8_t)u;
    } else {
      high = geta_high;
      low = geta_low;
      two = true;
    }
    uint64_t first = o.k;
    if (jis && two != two_byte) {
      o.put(esc);
      o.put(two ? '$' : '(');
      o.put('B');
      two_byte = two;
    }
    if (two) o.put(high);
    o.put(low);
    if (positions)
      for (uint64_t k = first; k < o.k; k++) set_int_array(positions, (uint32_t)k, (int32_t)i);
  }
  o.end();
}

namespace {

// Shift_JIS or EUC-JP source to EUC-JP, Shift_JIS or JIS output.
void convert_two_byte_source(byte_out& o, const uint8_t* b, uint32_t n, bool sjis_source, bool jis_target,
                             uint8_t geta_high, uint8_t geta_low, uint16_t* const* t) {
  bool two_byte = false;
  auto shift = [&](bool two) {
    if (!jis_target || two == two_byte) return;
    o.put(esc);
    o.put(two ? '$' : '(');
    o.put('B');
    two_byte = two;
  };
  uint32_t i = 0;
  while (i < n) {
    uint8_t c = b[i];
    bool pair = c > 0x7E && !(sjis_source && c >= 0xA1 && c <= 0xDF);
    if (pair) {
      if (i + 1 >= n) {
        // A lead byte cut by the end: dropped; JIS output also loses its last,
        // incomplete line.
        if (jis_target) {
          const char* nl = (const char*)memrchr(o.p, '\n', o.k);
          o.k = nl ? (uint64_t)(nl - o.p) + 1 : 0;
        }
        break;
      }
      uint16_t v = get_maptable(t, c, b[i + 1]);
      shift(true);
      if (v) {
        o.put_value(v);
      } else {
        o.put(geta_high);
        o.put(geta_low);
      }
      i += 2;
      continue;
    }
    // Half-width katakana of Shift_JIS travel as two-byte characters in JIS.
    shift(sjis_source && c >= 0xA1 && c <= 0xDF);
    uint16_t v = get_maptable(t, 0, c);
    if (v)
      o.put_value(v);
    else
      o.put(c);
    i++;
  }
}

// One ISO-2022-JP text to EUC-JP or Shift_JIS.
struct jis_recode_sink {
  byte_out* o;
  uint16_t* const* t;
  uint8_t geta_high, geta_low;
  void single(uint8_t c) {
    uint16_t v = get_maptable(t, 0, c);
    if (v)
      o->put_value(v);
    else
      o->put(c);
  }
  void newline() { o->put('\n'); }
  void pair(uint8_t h, uint8_t l) {
    uint16_t v = get_maptable(t, h, l);
    if (v) {
      o->put_value(v);
    } else {
      o->put(geta_high);
      o->put(geta_low);
    }
  }
};

}  // namespace

void convert_jp_map(d_string* out, const char* bytes, uint32_t length, int32_t kind, const jp_map* map) {
  const uint8_t* b = (const uint8_t*)bytes;
  uint64_t n = length ? length : strlen(bytes);
  bool known = kind == JP_SJIS_TO_EUCJP || kind == JP_SJIS_TO_JIS || kind == JP_EUCJP_TO_SJIS ||
               kind == JP_EUCJP_TO_JIS || kind == JP_JIS_TO_EUCJP || kind == JP_JIS_TO_SJIS;
  bool jis_target = kind == JP_SJIS_TO_JIS || kind == JP_EUCJP_TO_JIS;
  byte_out o;
  if (!o.begin(out, known ? (jis_target ? 5 : 2) * n + 1 : 1)) return;
  uint16_t* const* t = table_of(map);
  switch (kind) {
    case JP_SJIS_TO_EUCJP:
      convert_two_byte_source(o, b, (uint32_t)n, true, false, 0xA2, 0xAE, t);
      break;
    case JP_SJIS_TO_JIS:
      convert_two_byte_source(o, b, (uint32_t)n, true, true, 0x22, 0x2E, t);
      break;
    case JP_EUCJP_TO_SJIS:
      convert_two_byte_source(o, b, (uint32_t)n, false, false, 0x81, 0xAC, t);
      break;
    case JP_EUCJP_TO_JIS:
      convert_two_byte_source(o, b, (uint32_t)n, false, true, 0x22, 0x2E, t);
      break;
    case JP_JIS_TO_EUCJP:
    case JP_JIS_TO_SJIS: {
      // An unmapped pair becomes the target's own geta mark.
      jis_recode_sink s{&o, t, (uint8_t)(kind == JP_JIS_TO_EUCJP ? 0xA2 : 0x81),
                        (uint8_t)(kind == JP_JIS_TO_EUCJP ? 0xAE : 0xAC)};
      for_each_nul_text(
          b, (uint32_t)n, [&](const uint8_t* p, uint32_t m) { walk_jis_text(p, m, s); }, [&] { o.put(0); });
      break;
    }
    default:
      break;
  }
  o.end();
}
