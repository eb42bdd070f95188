// jp_map records, map tables, their file form and memory images.
#include "encoding/cjk_maps/jp_map.h"

#include <string.h>

#include <bit>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"

namespace {

constexpr uint32_t maptable_rows = 256;
// The row array is stored as raw pointers, so 2048 holds only with 8-byte pointers; the assertion
// below stops the build for any other size.
constexpr uint64_t row_array_bytes = maptable_rows * sizeof(uint16_t*);  // 2048
constexpr uint64_t row_bytes = 256 * sizeof(uint16_t);                    // 512
constexpr uint64_t table_bytes = maptable_rows * row_bytes;               // 131072
static_assert(row_array_bytes == 2048 && row_bytes == 512 && table_bytes == 131072);

// The region call takes a 32-bit size, so n must fit in one; the callers here ask for 2048 or 48
// bytes.
void* alloc_from(plmr* region, uint64_t n) {
  return region ? plmr_alloc(region, (uint32_t)n) : alloc_mem(n);
}

// File values are little-endian. Swapping twice restores a value, so reading and writing share
// this one step.
void swap_u16_if_big_endian(uint16_t* values, uint64_t n) {
  if constexpr (std::endian::native == std::endian::big) {
    for (uint64_t i = 0; i < n; i++) values[i] = (uint16_t)((values[i] >> 8) | (values[i] << 8));
  }
}

}  // namespace

// ---- map tables

uint16_t** new_maptable(void) {
  uint16_t** rows = (uint16_t**)alloc_mem(row_array_bytes);
  if (!rows) return nullptr;
  uint16_t* block = (uint16_t*)alloc_zeroed_mem(table_bytes);
  if (!block) {
    free_mem(rows);
    return nullptr;
  }
  // Row 0 starts the block, so table[0] doubles as the block's address, which freeing and reading
  // rely on. Entry [0x81][0x40] lies at 256 * 129 + 64 = 33088.
  for (uint32_t h = 0; h < maptable_rows; h++) rows[h] = block + 256 * h;
  return rows;
}

void free_maptable(uint16_t** table) {
  if (!table) return;
  // The block goes first because its address is kept only in the row array. This fits one-block
  // tables only: rows that point into an image must not come here.
  free_mem(table[0]);
  free_mem(table);
}

uint16_t** read_bin_maptable(FILE* f) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != JP_MAPTABLE_TYPE) {
    REPORT_ERROR(ERR_ERROR, "incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (version != 1) {
    REPORT_ERROR(ERR_ERROR, "unknown version (%u)\n", version);
    return nullptr;
  }
  uint16_t** table = new_maptable();
  if (!table) return nullptr;
  // One read through table[0] fills all 256 rows, since they are adjacent in the block.
  if (read_block_stream(table[0], 2, 65536, f) != 65536) {
    // A table cut short is refused like one of another type.
    free_maptable(table);
    REPORT_ERROR(ERR_ERROR, "incorrect file type (%u)\n", tag);
    return nullptr;
  }
  swap_u16_if_big_endian(table[0], 65536);
  return table;
}

// Goes row by row because rows may be missing or, over an image, not adjacent. The output still
// has all 65536 values, so a reader needs no list of present rows.
int32_t write_bin_maptable(FILE* f, uint16_t* const* table) {
  write_header_stream(f, JP_MAPTABLE_TYPE, 1);
  uint16_t row[256];
  int32_t result = 0;
  for (uint32_t h = 0; h < maptable_rows; h++) {
    if (table && table[h]) {
      // The swap works on a copy, which leaves the caller's table unchanged.
      memcpy(row, table[h], row_bytes);
      swap_u16_if_big_endian(row, 256);
    } else {
      memset(row, 0, row_bytes);
    }
    result = (int32_t)write_block_stream(row, 2, 256, f);
  }
  return result;
}

// ---- jp_map

jp_map* new_jp_map(void) { return (jp_map*)alloc_zeroed_mem(sizeof(jp_map)); }

jp_map* read_bin_jp_map(FILE* f) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != JP_MAP_TYPE) {
    REPORT_ERROR(ERR_ERROR, "unknown file type (%u)\n", tag);
    return nullptr;
  }
  if (version != 1) {
    REPORT_ERROR(ERR_ERROR, "unknown version (%u)\n", version);
    return nullptr;
  }
  jp_map* map = new_jp_map();
  if (!map) return nullptr;
  // A table that cannot be read (cut off, corrupt, no memory) gives no map: one
  // without it would convert differently.
  map->table = read_bin_maptable(f);
  // The flag follows the main table directly, so it can be read only once that table is complete.
  // Any value other than 1 means no second table.
  if (map->table && read_uint32_stream(f) == 1) {
    map->second = read_bin_maptable(f);
    if (!map->second) {
      free_jp_map(map);
      return nullptr;
    }
  }
  if (!map->table) {
    free_jp_map(map);
    return nullptr;
  }
  return map;
}

int32_t write_bin_jp_map(FILE* f, const jp_map* map) {
  write_header_stream(f, JP_MAP_TYPE, 1);
  write_bin_maptable(f, map->table);
  int32_t result = write_uint32_stream(f, map->second ? 1 : 0);
  if (map->second) result = write_bin_maptable(f, map->second);
  return result;
}

void free_jp_map(jp_map* map) {
  if (!map) return;
  if (map->base) {
    // Rebuilt over an image: the rows belong to the image.
    if (map->region) return;
    // Only the row array is freed here. Its entries point into the image, so free_maptable would
    // hand image memory to free_mem.
    free_mem(map->table);
    free_mem(map->second);
    free_mem(map);
    return;
  }
  free_maptable(map->table);
  free_maptable(map->second);
  free_mem(map);
}

// ---- memory images

uint64_t size_serialized_maptable(uint16_t* const* table) {
  if (!table) return 0;
  uint64_t size = row_array_bytes;
  for (uint32_t h = 0; h < maptable_rows; h++)
    if (table[h]) size += row_bytes;
  // With three rows present this gives 2048 + 3 * 512 = 3584.
  return size;
}

uint64_t serialize_maptable(void* dest, uint16_t* const* table) {
  if (!table) return 0;
  uint8_t* base = (uint8_t*)dest;
  uint16_t** rows = (uint16_t**)base;
  uint64_t offset = row_array_bytes;
  for (uint32_t h = 0; h < maptable_rows; h++) {
    if (!table[h]) {
      rows[h] = nullptr;
      continue;
    }
    memcpy(base + offset, table[h], row_bytes);
    // Rows are packed in order of h: the first present one lands at 2048, the next at 2560,
    // whatever their h. The stored pointer is absolute, so it is valid only while the image stays
    // at dest.
    rows[h] = (uint16_t*)(base + offset);
    advance_align8_offset(&offset, row_bytes);
  }
  return offset;
}

namespace {

// Row array over an image's row array, each row checked against range.
uint16_t** rebuild_maptable(uint16_t* const* image, image_move move, plmr* region, image_range range) {
  // The row array itself must be in range before image[h] may be read.
  if (!image_range_holds_items(range, image, maptable_rows)) return nullptr;
  // Rows are collected on the stack first, so a row that fails its check leaves no allocation to
  // undo.
  uint16_t* rows[maptable_rows];
  for (uint32_t h = 0; h < maptable_rows; h++) {
    // A null row stays null; moving it would make a missing row look present.
    rows[h] = image[h] ? (uint16_t*)offset_pointer(image[h], move.magnitude, move.direction) : nullptr;
    if (rows[h] && !image_range_holds_items(range, rows[h], row_bytes / sizeof(uint16_t))) return nullptr;
  }
  uint16_t** copy = (uint16_t**)alloc_from(region, row_array_bytes);
  if (!copy) return nullptr;
  memcpy(copy, rows, row_array_bytes);
  return copy;
}

jp_map* rebuild_jp_map(const jp_map* image, image_move move, plmr* region, image_range range) {
  if (!image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  jp_map* map = (jp_map*)alloc_from(region, sizeof(jp_map));
  if (!map) return nullptr;
  memset(map, 0, sizeof(jp_map));
  // Both slots are set before any table is rebuilt, because free_jp_map uses them on the failure
  // path to tell this record from one that owns its blocks.
  map->base = (void*)image;
  map->region = region;
  bool ok = true;
  uint16_t** parts[2] = {image->table, image->second};
  uint16_t** rebuilt[2] = {nullptr, nullptr};
  for (int k = 0; k < 2 && ok; k++) {
    // An absent table is not a failure; its slot simply stays null.
    if (!parts[k]) continue;
    uint16_t* const* rows = (uint16_t* const*)offset_pointer(parts[k], move.magnitude, move.direction);
    rebuilt[k] = rebuild_maptable(rows, move, region, range);
    ok = rebuilt[k] != nullptr;
  }
  // Stored even after a failure, so that free_jp_map can find a main row array built before the
  // second one failed.
  map->table = rebuilt[0];
  map->second = rebuilt[1];
  if (!ok) {
    free_jp_map(map);
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  return map;
}

}  // namespace

uint16_t** offset_pointers_maptable(uint16_t* const* image, uint64_t magnitude, int32_t direction, plmr* region) {
  return rebuild_maptable(image, {magnitude, direction}, region, {nullptr, nullptr});
}

// Must add up the same parts as serialize_jp_map, since it tells how large dest has to be. A main
// table with two rows and no second table takes 48 + 3072 = 3120 bytes.
uint64_t size_serialized_jp_map(const jp_map* map) {
  uint64_t size = align8_size(sizeof(jp_map));
  size += align8_size(size_serialized_maptable(map->table));
  size += align8_size(size_serialized_maptable(map->second));
  return size;
}

uint64_t serialize_jp_map(void* dest, const jp_map* map) {
  uint8_t* base = (uint8_t*)dest;
  jp_map* record = (jp_map*)base;
  memset(record, 0, sizeof(jp_map));
  // The table and row pointers are absolute as well, so an image moved elsewhere needs the
  // distance from this address added to them.
  record->base = dest;
  uint64_t offset = align8_size(sizeof(jp_map));
  if (map->table) {
    record->table = (uint16_t**)(base + offset);
    // The table is written at the old offset, as the arguments are evaluated before the call moves
    // the offset past it.
    advance_align8_offset(&offset, serialize_maptable(base + offset, map->table));
  }
  if (map->second) {
    record->second = (uint16_t**)(base + offset);
    advance_align8_offset(&offset, serialize_maptable(base + offset, map->second));
  }
  return offset;
}

jp_map* offset_pointers_jp_map(const jp_map* image, uint64_t magnitude, int32_t direction, plmr* region) {
  return rebuild_jp_map(image, {magnitude, direction}, region, {nullptr, nullptr});
}

jp_map* offset_pointers_in_range_jp_map(const jp_map* image, image_move move, plmr* region, image_range range) {
  return rebuild_jp_map(image, move, region, range);
}

int32_t write_text_stream(FILE* f, const char* text) {
  int32_t result = 0;
  // The closing NUL ends the loop and is not written. For "AB" a successful run returns 66, the
  // value of the last byte.
  for (const char* p = text; *p; p++) result = fputc((unsigned char)*p, f);
  return result;
}
