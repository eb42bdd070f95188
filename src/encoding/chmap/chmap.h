// chmap: the character-map set. Every table the engine converts text with
// between its encodings and 16-bit Unicode: twelve Japanese tables (jp_map),
// three two-byte code tables (gb_tab: Big5, GB, Korean) and one byte_map per
// single-byte code page (the ISO-8859 parts by number, then 41 named code
// pages and one extra slot that no file carries).
//
// Stored body (little-endian): u32 29347938, u32 version (2 written; 1 and 2
// read); the twelve Japanese tables in their own stored form, in record order
// except that EUC-JP to JIS comes before EUC-JP to Shift-JIS; the three
// gb_tab, each 65536 pairs (u32 code point of code i, u32 code of code point
// i); version 2 only: u32 ISO-8859 count n, n entries and then the 41 named
// slots, each u32 82793431 and a byte-map body, or u32 100000000 for none.
// Byte-map body: u32 82793431, u32 1, 256 u16 code points, u32 reverse base,
// u32 further word, u32 reverse length, reverse-length bytes.
//
// A chmap file: optional integrity prefix (u32 1212121212, u32 checksum), u32
// file word (not checked), u32 29347938, the body.
//
// Sharing: a chmap owns its Japanese and two-byte tables; each byte_map has a
// count and owner key of its own and is released under the chmap's key. A
// release naming another owner does nothing; a count above 1 drops by one;
// otherwise everything goes. read_chmap gives count 0 and owner 0.
//
// Memory image: the record, each present Japanese table, each present gb_tab
// (record, codes, code points), the ISO-8859 pointer array and its maps, then
// every present named slot (record, code points, reverse table); every part at
// the next multiple of 8, every stored address the writer's buffer address,
// and each record copy's image base its own address. A rebuild over a mapped
// image copies only the records (owner key -1, gb_tab marker -1); the arrays
// stay in the mapping. A rebuild made in a region goes with the region; one
// made on the heap is given back with release_chmap under key -1, which then
// frees only what the rebuild made.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct jp_map;
struct plmr;

constexpr uint32_t CHMAP_TAG = 29347938;
constexpr uint32_t BYTE_MAP_TAG = 82793431;
// Entries of each gb_tab array.
constexpr uint32_t GB_TAB_ENTRIES = 65536;

// Japanese tables, in record order.
enum : uint32_t {
  CHMAP_EUCJP_TO_UNI,
  CHMAP_JIS_TO_UNI,
  CHMAP_SJIS_TO_UNI,
  CHMAP_UNI_TO_EUCJP,
  CHMAP_UNI_TO_JIS,
  CHMAP_UNI_TO_SJIS,
  CHMAP_EUCJP_TO_SJIS,
  CHMAP_EUCJP_TO_JIS,
  CHMAP_JIS_TO_EUCJP,
  CHMAP_JIS_TO_SJIS,
  CHMAP_SJIS_TO_EUCJP,
  CHMAP_SJIS_TO_JIS,
  CHMAP_JP_TABLES
};
// Two-byte tables.
enum : uint32_t { CHMAP_BIG5, CHMAP_GB, CHMAP_KOREAN, CHMAP_GB_TABLES };
// Named byte-map slots: CP037 ... CP878 in the order of their names compared
// as text, the extra slot, KOI8-R.
enum : uint32_t {
  CHMAP_CP037, CHMAP_CP10000, CHMAP_CP10004, CHMAP_CP10006, CHMAP_CP10007, CHMAP_CP10029,
  CHMAP_CP1006, CHMAP_CP10079, CHMAP_CP10081, CHMAP_CP1026, CHMAP_CP1250, CHMAP_CP1251,
  CHMAP_CP1252, CHMAP_CP1253, CHMAP_CP1254, CHMAP_CP1255, CHMAP_CP1256, CHMAP_CP1257,
  CHMAP_CP1258, CHMAP_CP424, CHMAP_CP437, CHMAP_CP500, CHMAP_CP737, CHMAP_CP775,
  CHMAP_CP850, CHMAP_CP852, CHMAP_CP855, CHMAP_CP856, CHMAP_CP857, CHMAP_CP860,
  CHMAP_CP861, CHMAP_CP862, CHMAP_CP863, CHMAP_CP864, CHMAP_CP865, CHMAP_CP866,
  CHMAP_CP869, CHMAP_CP874, CHMAP_CP875, CHMAP_CP878, CHMAP_EXTRA, CHMAP_KOI8R,
  CHMAP_NAMED_SLOTS
};
// Named slots that a stored body carries (all but the extra one).
constexpr uint32_t CHMAP_STORED_NAMED = 41;

struct byte_map {
  uint32_t ref_count;
  uint32_t owner;          // -1 when rebuilt over an image
  uint64_t image_base;     // its own address in an image; kept by a rebuild
  uint16_t* code_points;   // 256: the code point of each byte value
  uint32_t reverse_base;   // lowest code point the reverse table covers
  uint32_t further;        // carried along; no conversion reads it
  uint32_t reverse_length;
  uint32_t pad;
  uint8_t* reverse;        // reverse_length bytes: the byte of code point base + i, 0 none
};
static_assert(sizeof(byte_map) == 48);
static_assert(offsetof(byte_map, image_base) == 8);
static_assert(offsetof(byte_map, code_points) == 16);
static_assert(offsetof(byte_map, reverse_base) == 24);
static_assert(offsetof(byte_map, further) == 28);
static_assert(offsetof(byte_map, reverse_length) == 32);
static_assert(offsetof(byte_map, reverse) == 40);

struct gb_tab {
  uint32_t marker;         // 0, or -1 when rebuilt over an image
  uint32_t pad0;
  uint64_t image_base;     // its own address in an image; kept by a rebuild
  uint64_t reserved[3];
  uint32_t count;          // 65536
  uint32_t pad1;
  int32_t* codes;          // per code point: > 255 two bytes (lead << 8 | trail), else one byte; 0 none
  uint16_t* code_points;   // per code (lead x 256 + trail, or the byte itself)
};
static_assert(sizeof(gb_tab) == 64);
static_assert(offsetof(gb_tab, image_base) == 8);
static_assert(offsetof(gb_tab, count) == 40);
static_assert(offsetof(gb_tab, codes) == 48);
static_assert(offsetof(gb_tab, code_points) == 56);

struct chmap {
  uint32_t ref_count;
  uint32_t owner;                  // -1 when rebuilt over an image
  uint64_t image_base;             // the image's address in an image; kept by a rebuild
  jp_map* jp[CHMAP_JP_TABLES];
  gb_tab* gb[CHMAP_GB_TABLES];
  uint32_t iso_count;
  uint32_t in_region;              // a rebuild made in a region (which owns it)
  byte_map** iso;                  // iso_count entries, entry n serving ISO-8859-n; any may be null
  byte_map* named[CHMAP_NAMED_SLOTS];
};
static_assert(sizeof(chmap) == 488);
static_assert(offsetof(chmap, image_base) == 8);
static_assert(offsetof(chmap, jp) == 16);
static_assert(offsetof(chmap, gb) == 112);
static_assert(offsetof(chmap, iso_count) == 136);
static_assert(offsetof(chmap, iso) == 144);
static_assert(offsetof(chmap, named) == 152);

// ---- files and streams

// Opens and reads the chmap file at path (its integrity prefix checked when
// present) and returns the character-map set with count 0 and owner key 0; the
// caller gives it back with release_chmap under key 0. Returns null after
// reporting "Unable to open %s.", "Corrupted file: %s.\n", "Unknown file type in
// %s.", "Incorrect file type (%u)\n" (a wrong body tag or a damaged ISO-8859
// table list) or "Unknown version (%u)\n". A Japanese table or byte map that
// fails to read is reported and leaves its slot empty; the set still loads.
chmap* load_chmap(const char* path);
// Reads a body; null after "Incorrect file type (%u)\n" (wrong tag, or an
// ISO-8859 count the stream cannot hold) or "Unknown version (%u)\n". A
// Japanese table or byte map that fails is reported and leaves its slot empty.
chmap* read_chmap(FILE* f);
// Writes the body (version 2); returns the result of the last write.
int32_t write_chmap(FILE* f, const chmap* cm);
// Releases one hold on the character-map set cm under the owner key owner.
// Nothing happens for a null cm or a key that is not cm's owner. For the owner,
// a count greater than 1 drops by one; otherwise the set is freed with its
// Japanese and two-byte tables and its byte maps released under that key.
// A rebuild over a memory image (key -1) frees only what the rebuild made, and
// nothing when it lives in a region.
void release_chmap(chmap* cm, uint32_t owner);

// Reads a byte-map body; null after "Incorrect file type." (wrong tag, a body
// cut short or a reverse length the stream cannot hold) or "Unknown version".
byte_map* read_byte_map(FILE* f);
// Writes a byte-map body; returns the result of the last write.
int32_t write_byte_map(FILE* f, const byte_map* map);

// Reads 65536 pairs into a new table; pairs cut off by the end of the stream
// stay 0. Null only when no memory.
gb_tab* read_gb_tab(FILE* f);
// Writes the 65536 pairs; returns the result of the last write.
int32_t write_gb_tab(FILE* f, const gb_tab* table);
// Frees both arrays (not those of a rebuild) and the record; nothing for null.
void free_gb_tab(gb_tab* table);

// ---- memory images

uint64_t get_serialized_size_chmap(const chmap* cm);
// Writes the image at buffer (8-aligned); returns its size.
uint64_t serialize_chmap(void* buffer, const chmap* cm);
uint64_t get_serialized_size_byte_map(const byte_map* map);
uint64_t serialize_byte_map(void* buffer, const byte_map* map);
uint64_t get_serialized_size_gb_tab(const gb_tab* table);
uint64_t serialize_gb_tab(void* buffer, const gb_tab* table);

// A chmap over the image record at image, every address moved by delta
// (added when direction > 0); records from region, else the heap. Trusts the
// image; null when no memory.
chmap* clone_chmap(const chmap* image, uint64_t delta, int32_t direction, plmr* region);
// The same, checking every record, table and array against the mapped range;
// null after "Incorrect file type" when one falls outside.
chmap* clone_chmap_in_range(const chmap* image, image_move move, plmr* region, image_range range);
byte_map* clone_byte_map(const byte_map* image, uint64_t delta, int32_t direction, plmr* region);
byte_map* clone_byte_map_in_range(const byte_map* image, image_move move, plmr* region, image_range range);
gb_tab* clone_gb_tab(const gb_tab* image, uint64_t delta, int32_t direction, plmr* region);
gb_tab* clone_gb_tab_in_range(const gb_tab* image, image_move move, plmr* region, image_range range);
