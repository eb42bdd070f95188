// Character-map sets: the stored body, the file loader and the release.
#include "encoding/chmap/chmap.h"

#include <string.h>

#include "encoding/cjk_maps/jp_map.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t CHMAP_VERSION = 2;
constexpr uint32_t BYTE_MAP_VERSION = 1;
constexpr uint32_t IMAGE_KEY = 0xFFFFFFFFu;
constexpr uint32_t GB_TAB_MARKER_IMAGE = 0xFFFFFFFFu;

// The Japanese tables as the body stores them: record order with EUC-JP to JIS
// before EUC-JP to Shift-JIS.
constexpr uint32_t jp_file_order[CHMAP_JP_TABLES] = {
    CHMAP_EUCJP_TO_UNI, CHMAP_JIS_TO_UNI,   CHMAP_SJIS_TO_UNI,   CHMAP_UNI_TO_EUCJP,
    CHMAP_UNI_TO_JIS,   CHMAP_UNI_TO_SJIS,  CHMAP_EUCJP_TO_JIS,  CHMAP_EUCJP_TO_SJIS,
    CHMAP_JIS_TO_EUCJP, CHMAP_JIS_TO_SJIS,  CHMAP_SJIS_TO_EUCJP, CHMAP_SJIS_TO_JIS,
};

// The stored named slots in body order: every slot but the extra one.
inline uint32_t stored_named_slot(uint32_t k) { return k < CHMAP_EXTRA ? k : k + 1; }

void release_byte_map(byte_map* map, uint32_t owner) {
  if (!map || map->owner != owner) return;
  if (map->ref_count > 1) {
    map->ref_count--;
    return;
  }
  // A rebuild's arrays belong to the mapped image.
  if (map->owner != IMAGE_KEY) {
    free_mem(map->code_points);
    free_mem(map->reverse);
  }
  free_mem(map);
}

// Reads one slot's presence word and, when it announces a map, the map.
byte_map* read_byte_map_slot(FILE* f) { return read_uint32_stream(f) == BYTE_MAP_TAG ? read_byte_map(f) : nullptr; }

int32_t write_byte_map_slot(FILE* f, const byte_map* map) {
  if (!map) return write_uint32_stream(f, QB_ABSENT);
  write_uint32_stream(f, BYTE_MAP_TAG);
  return write_byte_map(f, map);
}

// The ISO-8859 pointer array of count entries read from f. The stream must be
// able to hold the count's presence words before anything is allocated; a
// stream of unknown length grows the array only as entries arrive. False
// when it cannot hold them (*out then null) or no memory.
bool read_iso_maps(FILE* f, uint32_t count, byte_map*** out) {
  *out = nullptr;
  if (!count) return true;
  if (!stream_may_hold(f, (uint64_t)count * 4)) return false;
  bool known = stream_bytes_left(f) != UINT64_MAX;
  uint32_t room = known ? count : (count < 256 ? count : 256);
  byte_map** maps = (byte_map**)alloc_zeroed_mem((uint64_t)room * sizeof(byte_map*));
  if (!maps) return false;
  for (uint32_t i = 0; i < count; i++) {
    if (i == room) {
      uint32_t grown = room > count / 2 ? count : room * 2;
      byte_map** bigger = (byte_map**)realloc_mem(maps, (uint64_t)grown * sizeof(byte_map*));
      if (!bigger) break;
      maps = bigger;
      memset(maps + room, 0, (uint64_t)(grown - room) * sizeof(byte_map*));
      room = grown;
    }
    uint32_t word;
    if (!read_uint32_checked_stream(f, &word)) {
      room = i;  // cut off: the entries read so far are released below
      break;
    }
    if (word == BYTE_MAP_TAG) maps[i] = read_byte_map(f);
  }
  if (room == count) {
    *out = maps;
    return true;
  }
  for (uint32_t i = 0; i < room; i++) release_byte_map(maps[i], 0);
  free_mem(maps);
  return false;
}

}  // namespace

// ---- byte maps

byte_map* read_byte_map(FILE* f) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != BYTE_MAP_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  if (version != BYTE_MAP_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  uint16_t code_points[256];
  bool whole = true;
  for (uint32_t b = 0; b < 256 && whole; b++) {
    int lo = getc(f), hi = lo == EOF ? EOF : getc(f);
    whole = hi != EOF;
    code_points[b] = whole ? (uint16_t)(lo | (hi << 8)) : 0;
  }
  uint32_t base = 0, further = 0, length = 0;
  whole = whole && read_uint32_checked_stream(f, &base) && read_uint32_checked_stream(f, &further) &&
          read_uint32_checked_stream(f, &length);
  // The reverse table is read only as far as the stream holds it.
  uint8_t* reverse = whole && length ? (uint8_t*)read_alloc_stream(f, length, length) : nullptr;
  if (!whole || (length && !reverse)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  byte_map* map = (byte_map*)alloc_zeroed_mem(sizeof(byte_map));
  uint16_t* points = (uint16_t*)alloc_mem(sizeof code_points);
  if (!map || !points) {
    free_mem(map);
    free_mem(points);
    free_mem(reverse);
    return nullptr;
  }
  memcpy(points, code_points, sizeof code_points);
  map->code_points = points;
  map->reverse_base = base;
  map->further = further;
  map->reverse_length = length;
  map->reverse = reverse;
  return map;
}

int32_t write_byte_map(FILE* f, const byte_map* map) {
  write_header_stream(f, BYTE_MAP_TAG, BYTE_MAP_VERSION);
  for (uint32_t b = 0; b < 256; b++) write_uint16_stream(f, map->code_points ? map->code_points[b] : 0);
  write_uint32_stream(f, map->reverse_base);
  write_uint32_stream(f, map->further);
  int32_t r = write_uint32_stream(f, map->reverse_length);
  for (uint32_t i = 0; i < map->reverse_length; i++) r = write_uint8_stream(f, map->reverse ? map->reverse[i] : 0);
  return r;
}

// ---- two-byte tables

gb_tab* read_gb_tab(FILE* f) {
  gb_tab* t = (gb_tab*)alloc_zeroed_mem(sizeof(gb_tab));
  int32_t* codes = (int32_t*)alloc_zeroed_mem(GB_TAB_ENTRIES * sizeof(int32_t));
  uint16_t* points = (uint16_t*)alloc_zeroed_mem(GB_TAB_ENTRIES * sizeof(uint16_t));
  if (!t || !codes || !points) {
    free_mem(t);
    free_mem(codes);
    free_mem(points);
    return nullptr;
  }
  t->count = GB_TAB_ENTRIES;
  t->codes = codes;
  t->code_points = points;
  // Pairs arrive in pieces; a piece cut short leaves the rest zero.
  constexpr uint32_t piece = 2048;
  uint32_t pairs[2 * piece];
  for (uint32_t i = 0; i < GB_TAB_ENTRIES; i += piece) {
    uint64_t got = read_uint32_block_stream(f, pairs, 2 * piece) / 2;
    for (uint64_t k = 0; k < got; k++) {
      points[i + k] = (uint16_t)pairs[2 * k];
      codes[i + k] = (int32_t)pairs[2 * k + 1];
    }
    if (got < piece) break;
  }
  return t;
}

int32_t write_gb_tab(FILE* f, const gb_tab* table) {
  constexpr uint32_t piece = 2048;
  uint32_t pairs[2 * piece];
  int32_t r = 0;
  for (uint32_t i = 0; i < GB_TAB_ENTRIES; i += piece) {
    for (uint32_t k = 0; k < piece; k++) {
      bool have = i + k < table->count;
      pairs[2 * k] = have && table->code_points ? table->code_points[i + k] : 0;
      pairs[2 * k + 1] = have && table->codes ? (uint32_t)table->codes[i + k] : 0;
    }
    r = write_uint32_block_stream(f, pairs, 2 * piece) == 2 * piece ? 1 : EOF;
  }
  return r;
}

void free_gb_tab(gb_tab* table) {
  if (!table) return;
  if (table->marker != GB_TAB_MARKER_IMAGE) {
    free_mem(table->codes);
    free_mem(table->code_points);
  }
  free_mem(table);
}

// ---- the set

chmap* read_chmap(FILE* f) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != CHMAP_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (version != 1 && version != CHMAP_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  chmap* cm = (chmap*)alloc_zeroed_mem(sizeof(chmap));
  if (!cm) return nullptr;
  for (uint32_t k = 0; k < CHMAP_JP_TABLES; k++) cm->jp[jp_file_order[k]] = read_bin_jp_map(f);
  for (uint32_t k = 0; k < CHMAP_GB_TABLES; k++) {
    cm->gb[k] = read_gb_tab(f);
    if (!cm->gb[k]) {
      release_chmap(cm, 0);
      return nullptr;
    }
  }
  if (version == 1) return cm;
  uint32_t count = 0;
  if (!read_uint32_checked_stream(f, &count) || !read_iso_maps(f, count, &cm->iso)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", count);
    release_chmap(cm, 0);
    return nullptr;
  }
  cm->iso_count = count;
  for (uint32_t k = 0; k < CHMAP_STORED_NAMED; k++) cm->named[stored_named_slot(k)] = read_byte_map_slot(f);
  return cm;
}

int32_t write_chmap(FILE* f, const chmap* cm) {
  write_header_stream(f, CHMAP_TAG, CHMAP_VERSION);
  for (uint32_t k = 0; k < CHMAP_JP_TABLES; k++) {
    const jp_map* m = cm->jp[jp_file_order[k]];
    if (m) {
      write_bin_jp_map(f, m);
    } else {
      // An empty slot is written as an empty table, so the body stays readable.
      jp_map empty{};
      write_bin_jp_map(f, &empty);
    }
  }
  for (uint32_t k = 0; k < CHMAP_GB_TABLES; k++) {
    gb_tab empty{};
    write_gb_tab(f, cm->gb[k] ? cm->gb[k] : &empty);
  }
  int32_t r = write_uint32_stream(f, cm->iso_count);
  for (uint32_t i = 0; i < cm->iso_count; i++) r = write_byte_map_slot(f, cm->iso ? cm->iso[i] : nullptr);
  for (uint32_t k = 0; k < CHMAP_STORED_NAMED; k++) r = write_byte_map_slot(f, cm->named[stored_named_slot(k)]);
  return r;
}

void release_chmap(chmap* cm, uint32_t owner) {
  if (!cm || cm->owner != owner) return;
  if (cm->ref_count > 1) {
    cm->ref_count--;
    return;
  }
  // A rebuild made in a region goes with its region.
  if (cm->owner == IMAGE_KEY && cm->in_region) return;
  for (uint32_t k = 0; k < CHMAP_JP_TABLES; k++)
    if (cm->jp[k]) free_jp_map(cm->jp[k]);
  for (uint32_t k = 0; k < CHMAP_GB_TABLES; k++) free_gb_tab(cm->gb[k]);
  if (cm->iso) {
    for (uint32_t i = 0; i < cm->iso_count; i++) release_byte_map(cm->iso[i], owner);
    free_mem(cm->iso);
  }
  for (uint32_t k = 0; k < CHMAP_NAMED_SLOTS; k++) release_byte_map(cm->named[k], owner);
  free_mem(cm);
}

chmap* load_chmap(const char* path) {
  FILE* f = open_checked_model_file(path, CHMAP_TAG, nullptr);
  if (!f) return nullptr;
  chmap* cm = read_chmap(f);
  close_file_cookies(f);
  return cm;
}
