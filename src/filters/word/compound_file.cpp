#include "filters/word/compound_file.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

namespace {

constexpr uint32_t END_OF_CHAIN = 0xFFFFFFFEu;
constexpr uint32_t HEADER_FAT_SECTORS = 109;
constexpr uint32_t ENTRY_SIZE = 128;
constexpr uint32_t NO_ENTRY = 0xFFFFFFFFu;
constexpr uint8_t STREAM_ENTRY = 2;
constexpr uint8_t ROOT_ENTRY = 5;
// Read until the chain ends (the directory and the mini table state no size).
constexpr uint64_t WHOLE_CHAIN = ~0ull;

inline uint32_t u16_at(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
inline uint32_t u32_at(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The bytes of sector s, or null when it does not lie whole inside the file.
const uint8_t* sector_at(const compound_file* f, uint32_t s) {
  const uint64_t at = ((uint64_t)s + 1) * f->sector_size;
  return at + f->sector_size <= f->length ? f->bytes + at : nullptr;
}

// Appends size bytes (or the whole chain) of the chain from start to out: 1, 0
// when the chain leaves the file or the table, loops, or ends early; -1 on no memory.
int32_t read_chain(const compound_file* f, uint32_t start, uint64_t size, d_string* out) {
  reset_d_string(out);
  uint64_t left = size;
  uint32_t s = start;
  // A chain longer than the table has entries loops.
  for (uint64_t steps = 0; left > 0; steps++) {
    if (s == END_OF_CHAIN) return size == WHOLE_CHAIN ? 1 : 0;
    if (s >= f->fat_entries || steps > f->fat_entries) return 0;
    const uint8_t* sector = sector_at(f, s);
    if (!sector) return 0;
    const uint64_t n = left < f->sector_size ? left : f->sector_size;
    if (!append_bytes_d_string(out, sector, n)) return -1;
    if (size != WHOLE_CHAIN) left -= n;
    s = f->fat[s];
  }
  return 1;
}

// The same in the mini stream, whose sectors the mini table chains.
int32_t read_mini_chain(const compound_file* f, uint32_t start, uint64_t size, d_string* out) {
  reset_d_string(out);
  const uint64_t entries = f->mini_fat->len / 4;
  uint64_t left = size;
  uint32_t s = start;
  for (uint64_t steps = 0; left > 0; steps++) {
    if (s >= entries || steps > entries) return 0;
    const uint64_t at = (uint64_t)s * f->mini_size;
    if (at + f->mini_size > f->mini_stream->len) return 0;
    const uint64_t n = left < f->mini_size ? left : f->mini_size;
    if (!append_bytes_d_string(out, f->mini_stream->buf + at, n)) return -1;
    left -= n;
    s = u32_at((const uint8_t*)f->mini_fat->buf + 4 * (uint64_t)s);
  }
  return 1;
}

// The directory entry at index, or null outside the directory.
const uint8_t* entry_at(const compound_file* f, uint32_t index) {
  const uint64_t at = (uint64_t)index * ENTRY_SIZE;
  return at + ENTRY_SIZE <= f->directory->len ? (const uint8_t*)f->directory->buf + at : nullptr;
}

bool named(const uint8_t* entry, const char* name) {
  const uint32_t n = (uint32_t)strlen(name);
  if (n > 31 || u16_at(entry + 64) != 2 * (n + 1)) return false;
  for (uint32_t k = 0; k < n; k++)
    if (u16_at(entry + 2 * k) != (uint8_t)name[k]) return false;
  return true;
}

// Fills the allocation table from the header's sector list and its extension.
int32_t read_fat(compound_file* f, uint32_t fat_sectors, uint32_t extension_start, uint32_t extension_sectors) {
  const uint32_t per_sector = f->sector_size / 4;
  const uint32_t sectors_in_file = f->length / f->sector_size;
  if (fat_sectors == 0 || fat_sectors > sectors_in_file) return 0;
  f->fat_entries = fat_sectors * per_sector;
  f->fat = (uint32_t*)alloc_mem((uint64_t)f->fat_entries * 4);
  if (!f->fat) return -1;
  uint32_t listed = 0, extension = extension_start;
  const uint8_t* list = f->bytes + 76;
  uint32_t list_count = HEADER_FAT_SECTORS;
  for (uint32_t k = 0; k < fat_sectors; k++) {
    if (listed == list_count) {
      // The next sector of the extension lists more table sectors.
      if (extension_sectors-- == 0 || !(list = sector_at(f, extension))) return 0;
      list_count = per_sector - 1;
      extension = u32_at(list + 4 * list_count);
      listed = 0;
    }
    const uint8_t* sector = sector_at(f, u32_at(list + 4 * listed++));
    if (!sector) return 0;
    for (uint32_t e = 0; e < per_sector; e++) f->fat[k * per_sector + e] = u32_at(sector + 4 * e);
  }
  return 1;
}

}  // namespace

int32_t open_compound_file(compound_file* f, const uint8_t* bytes, uint32_t length) {
  memset(f, 0, sizeof *f);
  f->bytes = bytes;
  f->length = length;
  if (length < 512 || memcmp(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0 || u16_at(bytes + 28) != 0xFFFE)
    return 0;
  const uint32_t shift = u16_at(bytes + 30), mini_shift = u16_at(bytes + 32);
  if ((shift != 9 && shift != 12) || mini_shift != 6) return 0;
  f->sector_size = 1u << shift;
  f->mini_size = 1u << mini_shift;
  f->directory_start = u32_at(bytes + 48);
  f->mini_cutoff = u32_at(bytes + 56);
  f->mini_fat_start = u32_at(bytes + 60);
  int32_t r = read_fat(f, u32_at(bytes + 44), u32_at(bytes + 68), u32_at(bytes + 72));
  if (r != 1) return r;
  f->directory = new_d_string(f->sector_size);
  f->mini_fat = new_d_string(f->sector_size);
  f->mini_stream = new_d_string(f->sector_size);
  if (!f->directory || !f->mini_fat || !f->mini_stream) return -1;
  if ((r = read_chain(f, f->directory_start, WHOLE_CHAIN, f->directory)) != 1) return r;
  const uint8_t* root = entry_at(f, 0);
  if (!root || root[66] != ROOT_ENTRY) return 0;
  // No mini stream at all is a file whose streams are all large.
  if (u32_at(root + 120) > 0 && (r = read_chain(f, u32_at(root + 116), u32_at(root + 120), f->mini_stream)) != 1)
    return r;
  if (f->mini_fat_start != END_OF_CHAIN && (r = read_chain(f, f->mini_fat_start, WHOLE_CHAIN, f->mini_fat)) != 1)
    return r;
  return 1;
}

void close_compound_file(compound_file* f) {
  free_mem(f->fat);
  free_d_string(f->directory);
  free_d_string(f->mini_fat);
  free_d_string(f->mini_stream);
  f->fat = nullptr;
  f->directory = f->mini_fat = f->mini_stream = nullptr;
}

int32_t read_compound_stream(compound_file* f, const char* name, d_string* out) {
  const uint8_t* root = entry_at(f, 0);
  if (!root) return 0;
  // The root's children form a tree through their left and right siblings.
  const uint32_t entries = (uint32_t)(f->directory->len / ENTRY_SIZE);
  uint32_t stack[64];
  uint32_t depth = 0, visited = 0;
  stack[depth++] = u32_at(root + 76);
  // Each entry is visited once in a well-formed tree: more visits mean a loop.
  while (depth > 0 && visited++ <= entries) {
    const uint8_t* e = entry_at(f, stack[--depth]);
    if (!e) continue;
    if (e[66] == STREAM_ENTRY && named(e, name)) {
      const uint32_t start = u32_at(e + 116), size = u32_at(e + 120);
      if (size > f->length) return 2;
      const int32_t r = size < f->mini_cutoff ? read_mini_chain(f, start, size, out) : read_chain(f, start, size, out);
      return r == 0 ? 2 : r;
    }
    for (uint32_t side = 68; side <= 72; side += 4) {
      const uint32_t sibling = u32_at(e + side);
      if (sibling != NO_ENTRY && depth < 64) stack[depth++] = sibling;
    }
  }
  return 0;
}
