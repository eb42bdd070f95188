// jp_map: the Japanese code tables of the character-map set and the
// converters between Shift_JIS, EUC-JP, JIS (ISO-2022-JP) and 16-bit Unicode.
//
// A map table is 65536 u16 values in one block with 256 row pointers: entry
// [h][l] is value 256 h + l. 0 means no mapping; a value below 256 stands for
// one byte, one of 256 or more for two bytes, high byte first. A jp_map holds
// a main table and an optional second one (Shift_JIS decoding falls back to
// it for texts the main table cannot decode). A map whose main table is
// missing converts as if every entry were 0.
//
// File form: u32 2398378, u32 1, the main table (u32 77723743, u32 1, 65536
// u16), u32 flag (1 when a second table follows), then the second table.
//
// Memory image: the 48-byte record with slot 0 holding the image's own
// address, then each present table as its 2048-byte row array followed by one
// 512-byte block per present row, every part at a multiple of 8. A record
// rebuilt over an image keeps the image's address in slot 0 and the region
// that holds the rebuilt parts (or null) in slot 1; its rows stay in the image.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct d_string;
struct d_ustring;
struct int_array;
struct plmr;

constexpr uint32_t JP_MAP_TYPE = 2398378;
constexpr uint32_t JP_MAPTABLE_TYPE = 77723743;

struct jp_map {
  void* base;           // null; the image's address in an image or a record rebuilt over one
  void* region;         // null; the region of a record rebuilt over an image
  void* unused[2];
  uint16_t** table;     // main map table (256 row pointers), or null
  uint16_t** second;    // optional second map table, or null
};
static_assert(sizeof(jp_map) == 48);
static_assert(offsetof(jp_map, base) == 0);
static_assert(offsetof(jp_map, table) == 32);
static_assert(offsetof(jp_map, second) == 40);

// Kinds of unicode_to_bytes_jp_map.
enum : int32_t { JP_TO_SJIS = 10, JP_TO_EUCJP = 11, JP_TO_JIS = 12 };
// Kinds of convert_jp_map.
enum : int32_t {
  JP_SJIS_TO_EUCJP = 0,
  JP_SJIS_TO_JIS = 1,
  JP_EUCJP_TO_SJIS = 3,
  JP_EUCJP_TO_JIS = 4,
  JP_JIS_TO_EUCJP = 6,
  JP_JIS_TO_SJIS = 7,
};

// ---- map tables

// New zeroed table (one block, 256 row pointers into it); null when no memory.
uint16_t** new_maptable(void);
// Frees the block and the row array of a table built by new_maptable or read
// from a file; nothing for null.
void free_maptable(uint16_t** table);
// Entry [high][low]; 0 for a missing table or row.
inline uint16_t get_maptable(uint16_t* const* table, uint32_t high, uint32_t low) {
  if (!table) return 0;
  const uint16_t* row = table[high & 0xFF];
  return row ? row[low & 0xFF] : 0;
}
// Reads one table in the file form; null after "incorrect file type (%u)\n"
// (also for a table cut short) or "unknown version (%u)\n", code 0.
uint16_t** read_bin_maptable(FILE* f);
// Writes one table in the file form (zeros for a missing table or row);
// returns the result of the last write.
int32_t write_bin_maptable(FILE* f, uint16_t* const* table);

// ---- jp_map

// New empty map (no tables); null when no memory.
jp_map* new_jp_map(void);
// Reads the file form; null after "unknown file type (%u)\n" or "unknown
// version (%u)\n" (code 0), or when a table it holds is refused (cut off, corrupt, no memory).
jp_map* read_bin_jp_map(FILE* f);
// Writes the file form; returns the result of the last write.
int32_t write_bin_jp_map(FILE* f, const jp_map* map);
// Frees each present table and the record. For a record rebuilt over an image:
// only the rebuilt parts, and nothing when they came from a region.
void free_jp_map(jp_map* map);

// ---- memory images

// Bytes of a table's image: 2048 plus 512 per present row; 0 for null.
uint64_t size_serialized_maptable(uint16_t* const* table);
// Lays the table's image out at dest (8-aligned); returns the bytes used.
uint64_t serialize_maptable(void* dest, uint16_t* const* table);
// New row array (from region when given, else the memory layer) whose row
// pointers are those of the image moved by magnitude (added when direction > 0).
uint16_t** offset_pointers_maptable(uint16_t* const* image, uint64_t magnitude, int32_t direction, plmr* region);
// Bytes of the map's image.
uint64_t size_serialized_jp_map(const jp_map* map);
// Lays the map's image out at dest (8-aligned); returns the bytes used.
uint64_t serialize_jp_map(void* dest, const jp_map* map);
// New record over an image already at its place (pointers move by magnitude,
// added when direction > 0); record and row arrays from region when given.
// Null when no memory.
jp_map* offset_pointers_jp_map(const jp_map* image, uint64_t magnitude, int32_t direction, plmr* region);
// The same, checking that every relocated array and row lies in range; null
// ("Incorrect file type", code 0) when one does not.
jp_map* offset_pointers_in_range_jp_map(const jp_map* image, image_move move, plmr* region, image_range range);

// ---- converters (they never fail; nothing is read past the given length)

// Shift_JIS to 16-bit units (out emptied first); returns 1.
int32_t sjis_to_unicode_jp_map(d_ustring* out, const char* bytes, uint32_t length, const jp_map* map);
// EUC-JP to 16-bit units; returns 1.
int32_t eucjp_to_unicode_jp_map(d_ustring* out, const char* bytes, uint32_t length, const jp_map* map);
// ISO-2022-JP to 16-bit units: length covers one or more NUL-separated texts,
// each decoded by itself; each NUL gives a 0 unit. Returns 1.
int32_t jis_to_unicode_jp_map(d_ustring* out, const char* bytes, uint32_t length, const jp_map* map);
// 16-bit units (count 0: up to 0x0000 or 0xFFFF) to Shift_JIS (10), EUC-JP
// (11) or JIS (12) in out, NUL after. With positions, entry i is the index of
// the unit output byte i came from. Other kinds do nothing.
void unicode_to_bytes_jp_map(int_array* positions, d_string* out, const uint16_t* units, uint32_t count,
                             int32_t kind, const jp_map* map);
// Recodes between Japanese encodings (kinds 0, 1, 3, 4, 6, 7; length 0: up to
// the first NUL) into out; other kinds leave out empty.
void convert_jp_map(d_string* out, const char* bytes, uint32_t length, int32_t kind, const jp_map* map);

// Writes text byte by byte; returns the result of the last write (0 for an empty text).
int32_t write_text_stream(FILE* f, const char* text);
