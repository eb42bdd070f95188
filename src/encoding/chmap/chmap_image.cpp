// Character-map sets as memory images, and their rebuild over a mapped image.
#include <string.h>

#include "encoding/chmap/chmap.h"
#include "encoding/cjk_maps/jp_map.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"

namespace {

// Owner given to rebuilt chmaps and byte maps; drop_partial_chmap passes the same value to
// release_chmap.
constexpr uint32_t IMAGE_KEY = 0xFFFFFFFFu;
// 512 bytes, a multiple of 8, so a position advanced by it stays aligned without rounding.
constexpr uint64_t code_points_bytes = 256 * sizeof(uint16_t);
// The cast makes the product a 64-bit one before it is multiplied.
constexpr uint64_t gb_codes_bytes = (uint64_t)GB_TAB_ENTRIES * sizeof(int32_t);
constexpr uint64_t gb_points_bytes = (uint64_t)GB_TAB_ENTRIES * sizeof(uint16_t);

// A region takes a 32-bit size, so a caller whose size can be larger must check it first, as
// clone_chmap_in_range does for its iso array.
void* alloc_record(plmr* region, uint64_t n) { return region ? plmr_alloc(region, (uint32_t)n) : alloc_mem(n); }

// A copy of rec in a new record from region (else the heap); null when no memory.
template <typename T>
T* copy_record(plmr* region, const T& rec) {
  // Only the record is copied; its pointers come along unchanged. Callers therefore move them
  // beforehand, as the table rebuilds do, or clear them right after, as the chmap rebuild does.
  T* p = (T*)alloc_record(region, sizeof(T));
  if (p) memcpy(p, &rec, sizeof(T));
  return p;
}

// Null stays null, because it marks an absent table; shifting it would make it look like a present
// one.
template <typename T>
T* moved(T* p, image_move move) {
  return p ? (T*)offset_pointer(p, move.magnitude, move.direction) : nullptr;
}

// Callers put this before a comma and nullptr, so that one return statement both reports and
// fails.
bool report_outside() {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return false;
}

// Gives back what a failed heap rebuild of a chmap made so far.
void drop_partial_chmap(chmap* cm, plmr* region) {
  // Records taken from a region are not given back one by one; they stay in it.
  if (region) return;
  // The record came from an image or is half built, so owner, count and origin are set to match
  // the release that follows.
  cm->owner = IMAGE_KEY;
  cm->ref_count = 0;
  cm->in_region = 0;
  release_chmap(cm, IMAGE_KEY);
}

}  // namespace

// ---- sizes and writers

uint64_t get_serialized_size_byte_map(const byte_map* map) {
  // Has to agree with what serialize_byte_map writes. The code points count even when the map has
  // none, since zeros are written for them; a reverse array of 10 bytes takes 16.
  return align8_size(sizeof(byte_map)) + align8_size(code_points_bytes) +
         (map->reverse ? align8_size(map->reverse_length) : 0);
}

// The pointers in the copy are addresses inside buffer as it lies now. An image read at another
// address is used through clone_byte_map_in_range, with the shift given as move.
uint64_t serialize_byte_map(void* buffer, const byte_map* map) {
  char* base = (char*)buffer;
  uint64_t pos = 0;
  byte_map* copy = (byte_map*)place_block(base, &pos, map, sizeof(byte_map));
  copy->image_base = (uint64_t)(uintptr_t)copy;
  if (map->code_points) {
    copy->code_points = (uint16_t*)place_block(base, &pos, map->code_points, code_points_bytes);
  } else {
    // Zeros stand in for missing code points, because the rebuild refuses a map whose code_points
    // is null.
    copy->code_points = (uint16_t*)(base + pos);
    memset(base + pos, 0, code_points_bytes);
    pos += code_points_bytes;
  }
  copy->reverse = map->reverse ? (uint8_t*)place_block(base, &pos, map->reverse, map->reverse_length) : nullptr;
  // A length without an array would make the rebuild refuse the image.
  if (!map->reverse) copy->reverse_length = 0;
  return pos;
}

uint64_t get_serialized_size_gb_tab(const gb_tab* table) {
  // The same for any table: one that is short or has no arrays still takes the full space, filled
  // with zeros.
  return align8_size(sizeof(gb_tab)) + align8_size(gb_codes_bytes) + align8_size(gb_points_bytes);
}

uint64_t serialize_gb_tab(void* buffer, const gb_tab* table) {
  char* base = (char*)buffer;
  uint64_t pos = 0;
  gb_tab* copy = (gb_tab*)place_block(base, &pos, table, sizeof(gb_tab));
  copy->image_base = (uint64_t)(uintptr_t)copy;
  // The rebuild accepts no other count, so this is set even when the source table is shorter.
  copy->count = GB_TAB_ENTRIES;
  // A table always images its full arrays: a rebuild indexes them directly.
  copy->codes = (int32_t*)(base + pos);
  // Copying the full size from a shorter table would read past its end, so its codes are replaced
  // by zeros as a whole. In the else branch the comma ties the advance of pos to the memset; as a
  // separate statement it would also run after place_block.
  if (table->codes && table->count >= GB_TAB_ENTRIES)
    place_block(base, &pos, table->codes, gb_codes_bytes);
  else
    memset(base + pos, 0, gb_codes_bytes), pos += gb_codes_bytes;
  // Taken before the block is written, since pos then moves on past it.
  copy->code_points = (uint16_t*)(base + pos);
  if (table->code_points && table->count >= GB_TAB_ENTRIES)
    place_block(base, &pos, table->code_points, gb_points_bytes);
  else
    memset(base + pos, 0, gb_points_bytes), pos += gb_points_bytes;
  return pos;
}

// Mirrors serialize_chmap: the same slots under the same conditions. A change to one needs the
// same change in the other, or the buffer size no longer fits what is written.
uint64_t get_serialized_size_chmap(const chmap* cm) {
  uint64_t size = align8_size(sizeof(chmap));
  for (uint32_t k = 0; k < CHMAP_JP_TABLES; k++)
    if (cm->jp[k]) size += align8_size(size_serialized_jp_map(cm->jp[k]));
  for (uint32_t k = 0; k < CHMAP_GB_TABLES; k++)
    if (cm->gb[k]) size += get_serialized_size_gb_tab(cm->gb[k]);
  if (cm->iso) {
    // A null entry still takes its pointer in the array but adds no map: 3 entries with one map
    // give 24 bytes of pointers, where a pointer has 8 bytes, plus that map.
    size += align8_size((uint64_t)cm->iso_count * sizeof(byte_map*));
    for (uint32_t i = 0; i < cm->iso_count; i++)
      if (cm->iso[i]) size += get_serialized_size_byte_map(cm->iso[i]);
  }
  for (uint32_t k = 0; k < CHMAP_NAMED_SLOTS; k++)
    if (cm->named[k]) size += get_serialized_size_byte_map(cm->named[k]);
  return size;
}

uint64_t serialize_chmap(void* buffer, const chmap* cm) {
  char* base = (char*)buffer;
  uint64_t pos = 0;
  // The copied record starts with the caller's pointers. Each present table's slot is overwritten
  // below with its address in the buffer, and a skipped slot is already null.
  chmap* copy = (chmap*)place_block(base, &pos, cm, sizeof(chmap));
  copy->image_base = (uint64_t)(uintptr_t)buffer;
  copy->in_region = 0;
  for (uint32_t k = 0; k < CHMAP_JP_TABLES; k++) {
    if (!cm->jp[k]) continue;
    copy->jp[k] = (jp_map*)(base + pos);
    // The jp_map size is rounded up here, as in the size function, so that the next block starts
    // on a multiple of 8.
    advance_align8_offset(&pos, serialize_jp_map(base + pos, cm->jp[k]));
  }
  for (uint32_t k = 0; k < CHMAP_GB_TABLES; k++) {
    if (!cm->gb[k]) continue;
    copy->gb[k] = (gb_tab*)(base + pos);
    pos += serialize_gb_tab(base + pos, cm->gb[k]);
  }
  if (cm->iso) {
    uint64_t array_bytes = (uint64_t)cm->iso_count * sizeof(byte_map*);
    byte_map** array = (byte_map**)(base + pos);
    // Clears the whole array, padding included, so entries without a map are null in the image and
    // the rebuild skips them.
    memset(array, 0, align8_size(array_bytes));
    copy->iso = array;
    pos += align8_size(array_bytes);
    for (uint32_t i = 0; i < cm->iso_count; i++) {
      if (!cm->iso[i]) continue;
      array[i] = (byte_map*)(base + pos);
      pos += serialize_byte_map(base + pos, cm->iso[i]);
    }
  } else {
    // Keeps the count in step with the null array.
    copy->iso_count = 0;
  }
  for (uint32_t k = 0; k < CHMAP_NAMED_SLOTS; k++) {
    if (!cm->named[k]) continue;
    copy->named[k] = (byte_map*)(base + pos);
    pos += serialize_byte_map(base + pos, cm->named[k]);
  }
  return pos;
}

// ---- rebuilds

byte_map* clone_byte_map_in_range(const byte_map* image, image_move move, plmr* region, image_range range) {
  // Checked before the first read of the record, whose fields cannot be relied on until it is
  // known to lie in range.
  if (!image_range_holds_items(range, image, 1)) return report_outside(), nullptr;
  byte_map rec;
  memcpy(&rec, image, sizeof rec);
  rec.code_points = moved(rec.code_points, move);
  rec.reverse = moved(rec.reverse, move);
  // Conversions index all 256 code points and reverse_length reverse bytes.
  if (!rec.code_points || !image_range_holds_items(range, rec.code_points, 256) ||
      (rec.reverse_length && (!rec.reverse || !image_range_holds_items(range, rec.reverse, rec.reverse_length))))
    return report_outside(), nullptr;
  if (!rec.reverse) rec.reverse_length = 0;
  // The saved owner and count belong to the map that was written out, so the new record starts
  // with its own.
  rec.owner = IMAGE_KEY;
  rec.ref_count = 0;
  return copy_record(region, rec);
}

// For callers with no bounds to give; the range goes in as two nulls.
byte_map* clone_byte_map(const byte_map* image, uint64_t delta, int32_t direction, plmr* region) {
  return clone_byte_map_in_range(image, {delta, direction}, region, {nullptr, nullptr});
}

// As with byte maps, the new record shares both arrays with the image and needs it to stay mapped.
gb_tab* clone_gb_tab_in_range(const gb_tab* image, image_move move, plmr* region, image_range range) {
  if (!image_range_holds_items(range, image, 1)) return report_outside(), nullptr;
  gb_tab rec;
  memcpy(&rec, image, sizeof rec);
  rec.codes = moved(rec.codes, move);
  rec.code_points = moved(rec.code_points, move);
  // Conversions index both arrays by any 16-bit value.
  if (rec.count != GB_TAB_ENTRIES || !rec.codes || !rec.code_points ||
      !image_range_holds_items(range, rec.codes, GB_TAB_ENTRIES) ||
      !image_range_holds_items(range, rec.code_points, GB_TAB_ENTRIES))
    return report_outside(), nullptr;
  rec.marker = 0xFFFFFFFFu;
  return copy_record(region, rec);
}

gb_tab* clone_gb_tab(const gb_tab* image, uint64_t delta, int32_t direction, plmr* region) {
  return clone_gb_tab_in_range(image, {delta, direction}, region, {nullptr, nullptr});
}

// Rebuilds the chmap record, its iso array and its table records in the region or on the heap,
// while the data of byte maps and GB tables stays in the image. Each slot is read from image,
// never from cm, whose slots are cleared first. Any failure returns null.
chmap* clone_chmap_in_range(const chmap* image, image_move move, plmr* region, image_range range) {
  if (!image_range_holds_items(range, image, 1)) return report_outside(), nullptr;
  chmap* cm = copy_record(region, *image);
  if (!cm) return nullptr;
  // Until each slot is rebuilt it holds nothing: a failure gives back only what was made.
  memset(cm->jp, 0, sizeof cm->jp);
  memset(cm->gb, 0, sizeof cm->gb);
  memset(cm->named, 0, sizeof cm->named);
  cm->iso = nullptr;
  cm->owner = IMAGE_KEY;
  cm->ref_count = 0;
  cm->in_region = region != nullptr;
  for (uint32_t k = 0; k < CHMAP_JP_TABLES; k++) {
    if (!image->jp[k]) continue;
    // The address in the slot is moved to find the table, and move is handed on because the
    // pointers inside that table need the same shift.
    cm->jp[k] = offset_pointers_in_range_jp_map(moved(image->jp[k], move), move, region, range);
    if (!cm->jp[k]) return drop_partial_chmap(cm, region), nullptr;
  }
  for (uint32_t k = 0; k < CHMAP_GB_TABLES; k++) {
    if (!image->gb[k]) continue;
    cm->gb[k] = clone_gb_tab_in_range(moved(image->gb[k], move), move, region, range);
    if (!cm->gb[k]) return drop_partial_chmap(cm, region), nullptr;
  }
  if (image->iso && image->iso_count) {
    byte_map* const* array = moved(image->iso, move);
    // The array must be known to lie in range before its entries are read. The second test
    // protects the 32-bit size in alloc_record: with 8-byte pointers 536870911 entries still fit,
    // while 536870912 make 4294967296 bytes, which would be cut to 0.
    if (!image_range_holds_items(range, array, image->iso_count) ||
        (uint64_t)image->iso_count * sizeof(byte_map*) > UINT32_MAX) {
      report_outside();
      return drop_partial_chmap(cm, region), nullptr;
    }
    uint64_t bytes = (uint64_t)image->iso_count * sizeof(byte_map*);
    cm->iso = (byte_map**)alloc_record(region, bytes);
    if (!cm->iso) return drop_partial_chmap(cm, region), nullptr;
    // If map i fails, the entries from i on are null, so the release meets only maps already
    // built.
    memset(cm->iso, 0, bytes);
    for (uint32_t i = 0; i < image->iso_count; i++) {
      if (!array[i]) continue;
      // The entries of the image's array are old addresses too, so each is moved as it is read.
      cm->iso[i] = clone_byte_map_in_range(moved(array[i], move), move, region, range);
      if (!cm->iso[i]) return drop_partial_chmap(cm, region), nullptr;
    }
  } else {
    // Also reached when the image has an array but a count of 0; cm->iso is already null then.
    cm->iso_count = 0;
  }
  for (uint32_t k = 0; k < CHMAP_NAMED_SLOTS; k++) {
    if (!image->named[k]) continue;
    cm->named[k] = clone_byte_map_in_range(moved(image->named[k], move), move, region, range);
    if (!cm->named[k]) return drop_partial_chmap(cm, region), nullptr;
  }
  return cm;
}

chmap* clone_chmap(const chmap* image, uint64_t delta, int32_t direction, plmr* region) {
  return clone_chmap_in_range(image, {delta, direction}, region, {nullptr, nullptr});
}
