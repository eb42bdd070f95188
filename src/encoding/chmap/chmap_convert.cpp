// Conversions between encodings through a character-map set.
#include "encoding/chmap/chmap_convert.h"

#include <string.h>

#include "encoding/chmap/chmap.h"
#include "encoding/cjk_maps/jp_map.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/encoding/encoding.h"
#include "base/error/error.h"
#include "unicode/utf8/utf16.h"
#include "unicode/utf8/utf8.h"

namespace {

// How an encoding id is served.
enum class road : uint8_t { none, single, big5, gb, korean, jis, eucjp, sjis, utf8 };

// The meaning of slot depends on iso: an index into the chmap's iso array when true, into its
// named array when false. The two-byte, Japanese and UTF-8 roads leave it 0, which would read as
// CHMAP_CP037, so kind must be tested before slot is used.
struct encoding_use {
  road kind;
  uint8_t slot;  // ISO-8859 part or named slot of a single-byte code page
  bool iso;
};

// Served encodings by id (ids above 89 serve nothing).
constexpr uint32_t max_id = 89;
// Looks the id up in the ISO-8859 list, then the named pages, then the switch, and the first match
// wins. The linear searches cost nothing at run time, since use_table calls this only while it is
// built as a constant.
constexpr encoding_use served(uint32_t id) {
  struct iso_part {
    uint32_t id, part;
  };
  // Several ids may share one part, as 1 and 3 do with part 1. Parts 11 and 12 have no id here.
  constexpr iso_part iso_parts[] = {{1, 1},  {3, 1},   {5, 2},   {7, 3},   {8, 4},   {10, 5},  {13, 6},
                                    {16, 7}, {18, 8},  {20, 9},  {22, 10}, {25, 13}, {26, 14}, {27, 15}};
  struct named_page {
    uint32_t id, slot;
  };
  // Each of the 41 stored named slots has one id. CHMAP_EXTRA has none, so no conversion reaches
  // that slot.
  constexpr named_page named_pages[] = {
      {28, CHMAP_CP037},   {56, CHMAP_CP10000}, {15, CHMAP_CP10004}, {52, CHMAP_CP10006}, {51, CHMAP_CP10007},
      {55, CHMAP_CP10029}, {29, CHMAP_CP1006},  {53, CHMAP_CP10079}, {57, CHMAP_CP10081}, {30, CHMAP_CP1026},
      {6, CHMAP_CP1250},   {11, CHMAP_CP1251},  {4, CHMAP_CP1252},   {17, CHMAP_CP1253},  {21, CHMAP_CP1254},
      {19, CHMAP_CP1255},  {14, CHMAP_CP1256},  {9, CHMAP_CP1257},   {83, CHMAP_CP1258},  {31, CHMAP_CP424},
      {32, CHMAP_CP437},   {33, CHMAP_CP500},   {34, CHMAP_CP737},   {35, CHMAP_CP775},   {36, CHMAP_CP850},
      {37, CHMAP_CP852},   {38, CHMAP_CP855},   {39, CHMAP_CP856},   {40, CHMAP_CP857},   {41, CHMAP_CP860},
      {42, CHMAP_CP861},   {43, CHMAP_CP862},   {44, CHMAP_CP863},   {45, CHMAP_CP864},   {46, CHMAP_CP865},
      {47, CHMAP_CP866},   {48, CHMAP_CP869},   {49, CHMAP_CP874},   {50, CHMAP_CP875},   {12, CHMAP_CP878},
      {54, CHMAP_KOI8R},
  };
  for (const iso_part& p : iso_parts)
    if (p.id == id) return {road::single, (uint8_t)p.part, true};
  for (const named_page& p : named_pages)
    if (p.id == id) return {road::single, (uint8_t)p.slot, false};
  // Several ids also share one two-byte table: 58 and 66 both use Big5, and five ids use GB.
  switch (id) {
    case 58: case 66: return {road::big5, 0, false};
    case 59: case 60: case 61: case 62: case 65: return {road::gb, 0, false};
    case 79: return {road::korean, 0, false};
    case ENCODING_JIS: return {road::jis, 0, false};
    case ENCODING_EUCJP: return {road::eucjp, 0, false};
    case ENCODING_SJIS: return {road::sjis, 0, false};
    case ENCODING_UTF8: return {road::utf8, 0, false};
    default: return {road::none, 0, false};
  }
}

// Holds the answer of served for every id from 0 to max_id, so a lookup is one array read. A new
// id above 89 needs max_id raised too, or use_of will still answer road::none for it.
struct use_table {
  encoding_use by_id[max_id + 1];
  constexpr use_table() : by_id{} {
    for (uint32_t id = 0; id <= max_id; id++) by_id[id] = served(id);
  }
};
constexpr use_table uses;

// The range test comes first because ids are caller input and by_id has only max_id + 1 entries. A
// larger id gets the same road::none as an unlisted one.
inline encoding_use use_of(uint32_t id) { return id <= max_id ? uses.by_id[id] : encoding_use{road::none, 0, false}; }

// The byte map of a single-byte code page, or null when the chmap lacks it.
const byte_map* byte_map_of(const chmap* cm, encoding_use u) {
  // Valid only for a use whose kind is road::single; the callers test that first. A null result
  // covers a null chmap, a short ISO-8859 list and an empty slot alike.
  if (!cm) return nullptr;
  // Entry n serves part n, so the list must be longer than the part number: ISO-8859-15 needs
  // iso_count of at least 16.
  if (u.iso) return cm->iso && u.slot < cm->iso_count ? cm->iso[u.slot] : nullptr;
  return cm->named[u.slot];
}

// Whatever is neither Big5 nor GB takes the Korean table, so callers pass only the three two-byte
// roads.
const gb_tab* gb_tab_of(const chmap* cm, road r) {
  if (!cm) return nullptr;
  // The count test lets the pair walkers index without bounds checks: a byte pair reaches at most
  // 255 * 256 + 255 = 65535, and a 16-bit unit has the same limit.
  const gb_tab* t = cm->gb[r == road::big5 ? CHMAP_BIG5 : r == road::gb ? CHMAP_GB : CHMAP_KOREAN];
  // A table must cover every 16-bit index.
  return t && t->codes && t->code_points && t->count >= GB_TAB_ENTRIES ? t : nullptr;
}

const jp_map* jp_table(const chmap* cm, uint32_t index) { return cm ? cm->jp[index] : nullptr; }

// The Japanese table that decodes (encode false) or encodes a Japanese road.
uint32_t jp_index(road kind, bool encode) {
  // Whatever is neither JIS nor EUC-JP falls through to Shift-JIS, so only the three Japanese
  // roads may be passed.
  if (kind == road::jis) return encode ? CHMAP_UNI_TO_JIS : CHMAP_JIS_TO_UNI;
  if (kind == road::eucjp) return encode ? CHMAP_UNI_TO_EUCJP : CHMAP_EUCJP_TO_UNI;
  return encode ? CHMAP_UNI_TO_SJIS : CHMAP_SJIS_TO_UNI;
}

// 0 when the encoding id can be decoded (encode false) or encoded through cm;
// else 1 after reporting why: no table serves the id, or cm lacks its table.
// Every conversion checks this before it starts, so that a caller learns
// why nothing was converted, once.
int32_t report_unserved(uint32_t id, const chmap* cm, bool encode) {
  const encoding_use u = use_of(id);
  bool table = true;
  switch (u.kind) {
    case road::none:
      REPORT_ERROR(ERR_ERROR, "No character map converts %s encoding '%s' (id %u)", encode ? "into" : "from",
                   get_name_kind_encoding(id), id);
      return 1;
    // UTF-8 needs no table, so it passes even with a null chmap.
    case road::utf8: return 0;
    case road::single: {
      // ASCII can be decoded through its byte map but is refused as a target.
      // fromuni16_with_len_map_chmap refuses it as well.
      if (encode && id == ENCODING_ASCII) {
        REPORT_ERROR(ERR_ERROR, "No character map converts into encoding '%s' (id %u)", get_name_kind_encoding(id),
                     id);
        return 1;
      }
      const byte_map* m = byte_map_of(cm, u);
      // Decoding reads code_points, so they must be present. Encoding needs only the record,
      // because fromuni_single treats a missing reverse table as one of length 0 and writes
      // spaces.
      table = m && (encode || m->code_points);
      break;
    }
    case road::big5:
    case road::gb:
    case road::korean: table = gb_tab_of(cm, u.kind) != nullptr; break;
    default: table = jp_table(cm, jp_index(u.kind, encode)) != nullptr; break;
  }
  if (table) return 0;
  // A missing chmap and a chmap without the table are reported apart, since the first is a mistake
  // in the call and the second a gap in the data.
  if (!cm)
    REPORT_ERROR(ERR_ERROR, "No character map given to convert %s encoding '%s' (id %u)", encode ? "into" : "from",
                 get_name_kind_encoding(id), id);
  else
    REPORT_ERROR(ERR_ERROR, "The character map has no table for encoding '%s' (id %u)", get_name_kind_encoding(id),
                 id);
  return 1;
}

// A length of 0 means that text ends with a zero byte, so an empty text passed with length 0 must
// still point at a terminator. An explicit length may span zero bytes.
inline uint32_t text_length(const char* text, uint32_t length) { return length ? length : (uint32_t)strlen(text); }

// out cleared and given room for n units and the terminator; null when no memory.
uint16_t* units_room(d_ustring* out, uint32_t n) {
  clear_d_ustring(out);
  // The limit keeps n + 1 from wrapping to 0, which would reserve nothing for a huge text.
  if (n >= UINT32_MAX - 1 || !reserve_d_ustring(out, n + 1)) return nullptr;
  return out->units;
}

// Call only after units_room granted at least k units: the terminator goes to index k, the extra
// place reserved there. Later steps may pass length 0 and then depend on this terminator.
inline void units_done(d_ustring* out, uint32_t k) {
  out->units[k] = 0;
  out->length = k;
}

// out emptied with room for n bytes and the terminator; null when no memory. A
// buffer that already has the room is kept, whatever its size: converters of
// whole files reuse theirs from call to call.
char* bytes_room(d_string* out, uint64_t n) {
  // The comparison is strict so that the terminator at index n fits as well.
  if (out->capacity > n) {
    out->len = 0;
    out->buf[0] = 0;
    return out->buf;
  }
  if (!reset_reserve_d_string(out, n + 1)) return nullptr;
  return out->buf;
}

// k may be smaller than the n given to bytes_room, which is a worst case, but never larger.
inline void bytes_done(d_string* out, uint64_t k) {
  out->buf[k] = 0;
  out->len = k;
}

// These five byte values have no character in Windows-1252. Decoding fails as a whole when one
// occurs, instead of giving units of no meaning.
bool cp1252_hole(const char* text, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    uint8_t b = (uint8_t)text[i];
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) return true;
  }
  return false;
}

// One byte gives exactly one unit, so the output length is n. The caller must have checked that
// code_points is present, and n is a real length here: 0 gives an empty result.
int32_t touni_single(d_ustring* out, const char* text, uint32_t n, const byte_map* m) {
  uint16_t* u = units_room(out, n);
  if (!u) return 0;
  const uint8_t* b = (const uint8_t*)text;
  const uint16_t* points = m->code_points;
  for (uint32_t i = 0; i < n; i++) u[i] = points[b[i]];
  units_done(out, n);
  return 1;
}

// The two-byte rules' walk: a byte above threshold leads a pair.
int32_t touni_pairs(d_ustring* out, const char* text, uint32_t length, const gb_tab* t, uint8_t threshold) {
  if (!t) return 0;
  uint32_t n = text_length(text, length);
  // Each step consumes at least one byte for one unit, so n units are always enough.
  uint16_t* u = units_room(out, n);
  if (!u) return 0;
  const uint8_t* b = (const uint8_t*)text;
  const uint16_t* points = t->code_points;
  uint32_t k = 0;
  for (uint32_t i = 0; i < n;) {
    uint32_t lead = b[i];
    if (lead > threshold) {
      // A lead as the last byte is paired with trail 0 instead of reading past the text. For bytes
      // A4 40 the index is 164 * 256 + 64 = 42048.
      uint32_t trail = i + 1 < n ? b[i + 1] : 0;
      u[k++] = points[lead * 256 + trail];
      i += 2;
    } else {
      u[k++] = points[lead];
      i++;
    }
  }
  units_done(out, k);
  return 1;
}

int32_t fromuni_single(d_string* out, int_array* positions, const uint16_t* units, uint32_t n, const byte_map* m) {
  char* o = bytes_room(out, n);
  if (!o) return 0;
  const uint8_t* reverse = m->reverse;
  // A null reverse table counts as length 0, so the loop needs no test of its own for it.
  uint32_t base = m->reverse_base, length = reverse ? m->reverse_length : 0;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t d = (uint32_t)units[i] - base;  // wraps below the base
    // The first test rejects units below the base, whose wrapped d could still pass under a large
    // length. With base 160 and unit 233, d is 73 and reverse[73] is taken. A 0 there, or a unit
    // outside the table, becomes a space.
    uint8_t byte = units[i] >= base && d < length ? reverse[d] : 0;
    o[i] = byte ? (char)byte : ' ';
  }
  bytes_done(out, n);
  // Unit i gives byte i, so the positions are simply 0 to n - 1.
  if (positions)
    for (uint32_t i = 0; i < n; i++) set_int_array(positions, i, (int32_t)i);
  return 1;
}

// The two-byte rules' encoder; gb selects the GB treatment of codes 129-255.
int32_t fromuni_pairs(d_string* out, int_array* positions, const uint16_t* units, uint32_t count, const gb_tab* t,
                      bool gb) {
  if (!t) return 0;
  uint32_t n = count ? count : strlen_utf16(units);
  // Two bytes per unit is the worst case. The product is taken in 64 bits so that a large n does
  // not wrap.
  char* o = bytes_room(out, 2 * (uint64_t)n);
  if (!o) return 0;
  const int32_t* codes = t->codes;
  uint64_t k = 0;
  for (uint32_t i = 0; i < n; i++) {
    // Every 16-bit unit is a valid index because gb_tab_of accepts only tables of at least 65536
    // entries.
    uint32_t code = (uint32_t)codes[units[i]];
    // Codes above 255 are split into lead and trail: 0xA440 is written as A4 40. Both bytes record
    // the same unit index, so either leads back to its source unit.
    if (code > 255) {
      if (positions) set_int_array(positions, (uint32_t)k, (int32_t)i);
      o[k++] = (char)(code >> 8);
      if (positions) set_int_array(positions, (uint32_t)k, (int32_t)i);
      o[k++] = (char)(code & 0xFF);
    } else {
      if (positions) set_int_array(positions, (uint32_t)k, (int32_t)i);
      // In GB text a lone byte above 0x80 would be taken by touni_gb for the lead of a pair and
      // swallow the next byte, so a space is written instead. Code 128 itself is not a lead and
      // stays.
      o[k++] = gb && code > 128 ? ' ' : (char)code;
    }
  }
  bytes_done(out, k);
  return 1;
}

// The pair table and converter mode between two different Japanese encodings.
bool jp_pair(road source, road target, uint32_t* table, int32_t* mode) {
  struct pair {
    road source, target;
    uint32_t table;
    int32_t mode;
  };
  constexpr pair pairs[] = {
      {road::eucjp, road::sjis, CHMAP_EUCJP_TO_SJIS, JP_EUCJP_TO_SJIS},
      {road::eucjp, road::jis, CHMAP_EUCJP_TO_JIS, JP_EUCJP_TO_JIS},
      {road::jis, road::eucjp, CHMAP_JIS_TO_EUCJP, JP_JIS_TO_EUCJP},
      {road::jis, road::sjis, CHMAP_JIS_TO_SJIS, JP_JIS_TO_SJIS},
      {road::sjis, road::eucjp, CHMAP_SJIS_TO_EUCJP, JP_SJIS_TO_EUCJP},
      {road::sjis, road::jis, CHMAP_SJIS_TO_JIS, JP_SJIS_TO_JIS},
  };
  // The six ordered pairs of different Japanese encodings are listed. Equal encodings or any other
  // road give false with table and mode untouched, and map_map then goes through Unicode.
  for (const pair& p : pairs) {
    if (p.source == source && p.target == target) {
      *table = p.table;
      *mode = p.mode;
      return true;
    }
  }
  return false;
}

// UTF-8 of n units into out; 0 when no memory.
int32_t units_to_utf8(d_string* out, const uint16_t* units, uint32_t n) {
  // A 16-bit value takes at most three UTF-8 bytes, as U+20AC does with E2 82 AC, so 3 * n is the
  // upper bound.
  char* o = bytes_room(out, 3 * (uint64_t)n);
  if (!o) return 0;
  uint64_t k = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint16_t u = units[i];
    if (u < 0x80)
      o[k++] = (char)u;
    else
      k += encode_char_utf8(o + k, u);
  }
  bytes_done(out, k);
  return 1;
}

// A single-byte code page straight to UTF-8: the same bytes as decoding and
// then encoding, through one table of each byte's UTF-8 form.
int32_t single_to_utf8(d_string* out, const char* text, uint32_t n, const byte_map* m) {
  // Bytes 0 to 2 of a form hold the UTF-8 bytes and byte 3 their number, which is free because a
  // 16-bit code point never needs four bytes.
  char forms[256][4];
  for (uint32_t b = 0; b < 256; b++) forms[b][3] = (char)encode_char_utf8(forms[b], m->code_points[b]);
  char* o = bytes_room(out, 3 * (uint64_t)n);
  if (!o) return 0;
  const uint8_t* p = (const uint8_t*)text;
  uint64_t k = 0;
  for (uint32_t i = 0; i < n; i++) {
    const char* f = forms[p[i]];
    // Always copying three bytes avoids a branch on the length. Surplus bytes are overwritten by
    // the next form or lie after the terminator, and the copy stays inside the 3 * n bytes because
    // k is at most 3 * i.
    memcpy(o + k, f, 3);
    k += (uint8_t)f[3];
  }
  bytes_done(out, k);
  return 1;
}

// A work d_ustring with room for n units and the terminator, not zero-filled
// (road 6 writes every unit it reads); false when no memory.
bool work_units(d_ustring* u, uint32_t n) {
  // Fills in a record on the caller's stack by hand; only units is on the heap, and map_map frees
  // it. The caller must keep n below UINT32_MAX - 2 so that the capacity cannot wrap.
  u->may_grow = 1;
  u->length = 0;
  u->capacity = n + 1;
  u->units = (uint16_t*)alloc_mem(((uint64_t)n + 2) * sizeof(uint16_t));
  if (!u->units) return false;
  u->units[0] = 0;
  return true;
}

// Every form of map_map: the roads in order.
int32_t map_map(d_string* out, int_array* positions, int_array* ends, const char* text, uint32_t length,
                uint32_t target, uint32_t source, const chmap* cm, int_array* work_a, int_array* work_b) {
  // Comes before all checks, so an empty terminated text succeeds with an empty result even for
  // unserved encodings or a null chmap.
  if (length == 0 && text[0] == 0) {
    reset_d_string(out);
    return 1;
  }
  // Only a warning: the conversion still runs, and may change text that the tables do not carry
  // both ways.
  if (target == source) REPORT_ERROR(ERR_WARNING, "Source and target encodings are the same");
  // Latin-1 and UTF-8 convert by rule without a table, so this pair is handled before the null
  // test on cm. A request for ends takes the general road, since these helpers fill only
  // positions.
  if (!ends && ((source == ENCODING_ISO8859_1 && target == ENCODING_UTF8) ||
                (source == ENCODING_UTF8 && target == ENCODING_ISO8859_1))) {
    if (source == ENCODING_ISO8859_1)
      latin1_to_utf8_d_string_with_pos_len(out, positions, text, length);
    else
      utf8_to_latin1_d_string_with_pos_len(out, positions, text, length);
    return 1;
  }
  if (!cm) {
    REPORT_ERROR(ERR_ERROR, "No character map given to convert from encoding '%s' into '%s'",
                 get_name_kind_encoding(source), get_name_kind_encoding(target));
    return 0;
  }
  road from = use_of(source).kind, to = use_of(target).kind;
  uint32_t pair_table;
  int32_t mode;
  // Two different Japanese encodings convert directly with their own table. This road fills
  // neither positions nor ends.
  if (jp_pair(from, to, &pair_table, &mode)) {
    const jp_map* t = jp_table(cm, pair_table);
    if (!t) {
      REPORT_ERROR(ERR_ERROR, "The character map has no table from encoding '%s' into '%s'",
                   get_name_kind_encoding(source), get_name_kind_encoding(target));
      return 0;
    }
    convert_jp_map(out, text, length, mode, t);
    return 1;
  }
  // Both sides are checked before any work, so a bad target is found before the source is decoded.
  // The source is tested first, and one failure gives one report.
  if (report_unserved(source, cm, false) || report_unserved(target, cm, true)) return 0;
  bool want_pos = positions || ends;
  // From here n is the true length and is not 0: an empty text with length 0 has already returned.
  // It can therefore be passed on without being read as "measure the text".
  uint32_t n = text_length(text, length);
  encoding_use from_use = use_of(source);
  // A shortcut for the common case, which skips the 16-bit step. It keeps no offsets, so it is
  // closed to callers wanting positions or ends.
  if (!want_pos && to == road::utf8 && from_use.kind == road::single) {
    const byte_map* m = byte_map_of(cm, from_use);
    // The same CP1252 refusal as in decode, so that the shortcut and the general road accept the
    // same texts.
    if (!m || !m->code_points || (source == ENCODING_CP1252 && cp1252_hole(text, n))) return 0;
    return single_to_utf8(out, text, n, m);
  }
  d_ustring units;
  if (n >= UINT32_MAX - 2 || !work_units(&units, n)) return 0;
  // a will map units to source bytes and b output bytes to units. Work arrays from the caller are
  // reused; otherwise temporary ones are made here and freed at the end.
  int_array* a = want_pos ? (work_a ? work_a : new_int_array(0)) : nullptr;
  int_array* b = want_pos ? (work_b ? work_b : new_int_array(0)) : nullptr;
  int32_t result = 0;
  // If either array could not be made, the conversion is skipped and result stays 0, but the
  // cleanup below still runs.
  if (!want_pos || (a && b)) {
    // Positions compose only over a UTF-8 source (the warning as before for the others).
    if (want_pos && from != road::utf8)
      REPORT_ERROR(ERR_WARNING, "Positions can only be returned for UTF-8. Source encoding is '%s'",
                   get_name_kind_encoding(source));
    // a is withheld for other sources, which also avoids a second warning from touni_map_chmap.
    result = touni_map_chmap(&units, from == road::utf8 ? a : nullptr, text, n, source, cm);
    if (result && !want_pos && to == road::utf8)
      result = units_to_utf8(out, units.units, units.length);
    else if (result)
      result = fromuni16_with_len_map_chmap(out, b, units.units, units.length, target, cm);
    // Positions compose only over a UTF-8 source: other decoders give no unit offsets.
    if (result && want_pos && from == road::utf8) {
      // For "é" and "x" in UTF-8 (C3 A9 78) going to CP1252, a is 0, 2, 3 and b is 0, 1. Output
      // byte 0 then gets position 0 and end 1, output byte 1 position 2 and end 2.
      uint64_t n = strlen(out->buf);
      for (uint64_t i = 0; i < n && i < UINT32_MAX; i++) {
        uint32_t unit = (uint32_t)get_int_array(b, (uint32_t)i);
        if (positions) set_int_array(positions, (uint32_t)i, get_int_array(a, unit));
        // The end is the last source byte of the character, one before the next unit's start. For
        // the last unit this relies on a holding one more entry, the source length.
        if (ends) set_int_array(ends, (uint32_t)i, get_int_array(a, unit + 1) - 1);
      }
    }
  }
  // Arrays lent by the caller stay with the caller; only those made here are freed.
  if (a && a != work_a) free_array(a);
  if (b && b != work_b) free_array(b);
  free_mem(units.units);
  return result;
}

}  // namespace

// ---- the two-byte rules

int32_t touni_big5(d_ustring* out, const char* text, uint32_t length, const gb_tab* table) {
  // Bytes 80 to 9F stand for themselves here, whereas touni_gb takes 81 to 9F as leads. char_bytes
  // repeats both thresholds and must change with them.
  return touni_pairs(out, text, length, table, 0x9F);
}

int32_t touni_gb(d_ustring* out, const char* text, uint32_t length, const gb_tab* table) {
  return touni_pairs(out, text, length, table, 0x80);
}

int32_t fromuni_big5(d_string* out, int_array* positions, const uint16_t* units, uint32_t count,
                     const gb_tab* table) {
  return fromuni_pairs(out, positions, units, count, table, false);
}

int32_t fromuni_gb(d_string* out, int_array* positions, const uint16_t* units, uint32_t count,
                   const gb_tab* table) {
  return fromuni_pairs(out, positions, units, count, table, true);
}

// ---- decoding

namespace {

// Bytes of the character starting at b[i] by the road's lead-byte rule (the
// rule its decoder walks by).
inline uint32_t char_bytes(road kind, const uint8_t* b, uint32_t i) {
  // Must agree with the decoders byte for byte, or the positions drift from the units. The result
  // may reach past the text when the last byte is a lead; fill_positions limits that.
  const uint8_t c = b[i];
  switch (kind) {
    case road::big5: return c > 0x9F ? 2 : 1;
    case road::gb:
    case road::korean: return c > 0x80 ? 2 : 1;
    case road::eucjp: return c > 0x7E ? 2 : 1;
    // In Shift-JIS, bytes A1 to DF are the single-byte half-width katakana, which lie between the
    // two ranges of lead bytes.
    case road::sjis: return c <= 0x7E || (c >= 0xA1 && c <= 0xDF) ? 1 : 2;
    default: return 1;
  }
}

// Positions of the units a decoder of the road gave for the n bytes at b:
// the byte offset of each unit, then n.
void fill_positions(int_array* positions, road kind, const char* text, uint32_t n, uint32_t units) {
  // Walks the source again, one character per unit. GB bytes B0 A1 41 give two units and the
  // positions 0, 2, 3.
  const uint8_t* b = (const uint8_t*)text;
  uint32_t i = 0;
  for (uint32_t k = 0; k < units; k++) {
    // The offset is held at n when a cut-off pair at the end has carried i past the text.
    set_int_array(positions, k, (int32_t)(i < n ? i : n));
    if (i < n) i += char_bytes(kind, b, i);
  }
  // The closing entry lets a caller take the end of any unit as the start of the next one minus 1,
  // with no special case for the last.
  set_int_array(positions, units, (int32_t)n);
}

// Roads whose byte offsets follow from a lead-byte rule (ISO-2022-JP's shift
// state does not).
inline bool positions_served(road kind) {
  // UTF-8 is listed although touni_map_chmap hands it to its own decoder first, which fills the
  // positions itself.
  return kind == road::single || kind == road::big5 || kind == road::gb || kind == road::korean ||
         kind == road::eucjp || kind == road::sjis || kind == road::utf8;
}

// Decodes without positions.
int32_t decode(d_ustring* out, const char* text, uint32_t length, uint32_t source, const chmap* cm,
               encoding_use use) {
  // Each road checks its table again and gives 0 without a report; touni_map_chmap has already
  // reported missing tables. A CP1252 text with an undefined byte also ends here with a silent 0.
  switch (use.kind) {
    case road::single: {
      const byte_map* m = byte_map_of(cm, use);
      if (!m || !m->code_points) return 0;
      uint32_t n = text_length(text, length);
      if (source == ENCODING_CP1252 && cp1252_hole(text, n)) return 0;
      return touni_single(out, text, n, m);
    }
    case road::big5: return touni_big5(out, text, length, gb_tab_of(cm, use.kind));
    // Korean shares the GB lead-byte rule for decoding and differs only in its table.
    case road::gb:
    case road::korean: return touni_gb(out, text, length, gb_tab_of(cm, use.kind));
    case road::jis:
    case road::eucjp:
    case road::sjis: {
      const jp_map* m = jp_table(cm, use.kind == road::jis     ? CHMAP_JIS_TO_UNI
                                     : use.kind == road::eucjp ? CHMAP_EUCJP_TO_UNI
                                                               : CHMAP_SJIS_TO_UNI);
      if (!m) return 0;
      uint32_t n = text_length(text, length);
      if (use.kind == road::jis) return jis_to_unicode_jp_map(out, text, n, m);
      if (use.kind == road::eucjp) return eucjp_to_unicode_jp_map(out, text, n, m);
      return sjis_to_unicode_jp_map(out, text, n, m);
    }
    default: return 0;
  }
}

}  // namespace

int32_t touni_map_chmap(d_ustring* out, int_array* positions, const char* text, uint32_t length, uint32_t source,
                        const chmap* cm) {
  encoding_use use = use_of(source);
  if (use.kind == road::utf8) {
    utf8_to_d_ustring_with_pos_len(out, positions, text, length);
    return 1;
  }
  // Asking for positions of ISO-2022-JP only warns: the text is still decoded, and positions is
  // left as it was.
  if (positions && !positions_served(use.kind)) {
    REPORT_ERROR(ERR_WARNING, "Positions can only be returned for UTF-8. Source encoding is '%s'",
                 get_name_kind_encoding(source));
  }
  if (report_unserved(source, cm, false)) return 0;
  const int32_t ok = decode(out, text, length, source, cm, use);
  // Runs after decoding because it needs the number of units produced; a failed decode leaves
  // positions untouched.
  if (ok && positions && positions_served(use.kind))
    fill_positions(positions, use.kind, text, text_length(text, length), out->length);
  return ok;
}

int32_t touni16_map_chmap(d_ustring* out, const char* text, uint32_t length, uint32_t source, const chmap* cm) {
  return touni_map_chmap(out, nullptr, text, length, source, cm);
}

// ---- encoding

int32_t fromuni16_with_len_map_chmap(d_string* out, int_array* positions, const uint16_t* units, uint32_t count,
                                     uint32_t target, const chmap* cm) {
  // Reports an unserved target before out is touched, so out keeps its old content in that case.
  if (report_unserved(target, cm, true)) return 0;
  encoding_use use = use_of(target);
  switch (use.kind) {
    case road::single: {
      if (target == ENCODING_ASCII) return 0;
      const byte_map* m = byte_map_of(cm, use);
      if (!m) return 0;
      // A count of 0 means zero-terminated units, and fromuni_single needs the real number, so it
      // is measured here. The pair encoders measure for themselves.
      return fromuni_single(out, positions, units, count ? count : strlen_utf16(units), m);
    }
    case road::big5:
    // Korean decodes like GB but encodes by the Big5 rule, so codes 129 to 255 are written as
    // single bytes and not replaced by spaces.
    case road::korean: return fromuni_big5(out, positions, units, count, gb_tab_of(cm, use.kind));
    case road::gb: return fromuni_gb(out, positions, units, count, gb_tab_of(cm, use.kind));
    case road::jis:
    case road::eucjp:
    case road::sjis: {
      const jp_map* m = jp_table(cm, use.kind == road::jis     ? CHMAP_UNI_TO_JIS
                                     : use.kind == road::eucjp ? CHMAP_UNI_TO_EUCJP
                                                               : CHMAP_UNI_TO_SJIS);
      if (!m) return 0;
      int32_t kind = use.kind == road::jis ? JP_TO_JIS : use.kind == road::eucjp ? JP_TO_EUCJP : JP_TO_SJIS;
      unicode_to_bytes_jp_map(positions, out, units, count ? count : strlen_utf16(units), kind, m);
      return 1;
    }
    case road::utf8:
      if (positions)
        utf16_to_utf8_d_string_with_pos_len(positions, out, units, count);
      else
        utf16_to_utf8_d_string_with_len(out, units, count);
      return 1;
    default: return 0;
  }
}

int32_t fromuni16_map_chmap(d_string* out, const uint16_t* units, uint32_t target, const chmap* cm) {
  return fromuni16_with_len_map_chmap(out, nullptr, units, 0, target, cm);
}

int32_t fromuni16_with_pos_map_chmap(d_string* out, int_array* positions, const uint16_t* units, uint32_t target,
                                     const chmap* cm) {
  return fromuni16_with_len_map_chmap(out, positions, units, 0, target, cm);
}

// ---- converting

int32_t check_encodings_chmap(uint32_t source, uint32_t target, const chmap* cm) {
  // Turns the sense round: report_unserved gives 1 for a failure, this gives 1 when both encodings
  // are served. The source is tested first, and a failure there leaves the target unchecked, so at
  // most one report is made.
  return report_unserved(source, cm, false) || report_unserved(target, cm, true) ? 0 : 1;
}

int32_t map_map_chmap_with_len(d_string* out, const char* text, uint32_t length, uint32_t target, uint32_t source,
                               const chmap* cm) {
  return map_map(out, nullptr, nullptr, text, length, target, source, cm, nullptr, nullptr);
}

int32_t map_map_chmap(d_string* out, const char* text, uint32_t target, uint32_t source, const chmap* cm) {
  return map_map(out, nullptr, nullptr, text, 0, target, source, cm, nullptr, nullptr);
}

int32_t map_map_chmap_with_len_pos(d_string* out, int_array* positions, int_array* ends, const char* text,
                                   uint32_t length, uint32_t target, uint32_t source, const chmap* cm,
                                   int_array* work_a, int_array* work_b) {
  return map_map(out, positions, ends, text, length, target, source, cm, work_a, work_b);
}

int32_t map_map_chmap_with_pos(d_string* out, int_array* positions, int_array* ends, const char* text,
                               uint32_t target, uint32_t source, const chmap* cm, int_array* work_a,
                               int_array* work_b) {
  return map_map(out, positions, ends, text, 0, target, source, cm, work_a, work_b);
}
