// Read-only packed string tables.
#include "base/static_tables/static_d_strings.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"

namespace {
// Whether every one of the n offsets is below limit. One pass with no early
// exit, so that it runs over the whole array a vector at a time: a mapped
// table of many texts is checked this way on every load.
bool offsets_below(const uint32_t* offsets, uint32_t n, uint32_t limit) {
  // An empty array passes. With a limit of 0 each offset counts as outside, so a table that has
  // texts but no bytes is refused.
  uint32_t outside = 0;
  for (uint32_t i = 0; i < n; i++) outside |= (uint32_t)(offsets[i] >= limit);
  return outside == 0;
}
}  // namespace

static_d_strings* new_static_d_strings(uint32_t n, const d_strings* list) {
  if (n == 0) return nullptr;
  // Two passes: the byte count first, so that the bytes land in one exact array.
  uint64_t total = 0;
  // The 1 is for each text's NUL: "ab", "" and "c" take 3 + 1 + 2 = 6 bytes and get the offsets 0,
  // 3 and 4. A null list gives n empty texts.
  for (uint32_t j = 0; j < n; j++) total += (list ? strlen(get_d_strings(nullptr, list, j)) : 0) + 1;
  // Offsets and the byte count are 32-bit, so a larger total could not be stored.
  if (total > UINT32_MAX) return nullptr;
  static_d_strings* t = (static_d_strings*)alloc_zeroed_mem(sizeof(static_d_strings));
  if (!t) return nullptr;
  t->offsets = (uint32_t*)alloc_mem((uint64_t)n * 4);
  t->bytes = (char*)alloc_mem(total);
  if (!t->offsets || !t->bytes) {
    free_mem(t->offsets);
    free_mem(t->bytes);
    free_mem(t);
    return nullptr;
  }
  uint32_t pos = 0;
  for (uint32_t j = 0; j < n; j++) {
    const char* text = list ? get_d_strings(nullptr, list, j) : "";
    uint32_t len = (uint32_t)strlen(text);
    t->offsets[j] = pos;
    // Copies the NUL too, which lets get_static_d_strings hand out a pointer into the bytes as a C
    // string.
    memcpy(t->bytes + pos, text, len + 1);
    pos += len + 1;
  }
  t->count = n;
  t->byte_count = pos;
  return t;
}

static_d_strings* new_empty_static_d_strings(void) {
  // The zeroed record has count 0, so each lookup in it returns null, and owner 0, which is the
  // value to pass when freeing it.
  return (static_d_strings*)alloc_zeroed_mem(sizeof(static_d_strings));
}

const char* get_static_d_strings(uint32_t index, const static_d_strings* t) {
  // A null table and an index past the end give the same null, so a caller must check the result
  // before using it as text.
  if (!t || index >= t->count) return nullptr;
  return t->bytes + t->offsets[index];
}

void free_static_d_strings(static_d_strings* t, int32_t owner) {
  // A call with another owner value does nothing, not even lower the reference count.
  if (!t || t->owner != (uint32_t)owner) return;
  // Counts 0 and 1 both mean the last holder: a table with count 2 drops to 1 on the first call
  // and is freed on the second.
  if (t->refcount >= 2) {
    t->refcount--;
    return;
  }
  if (t->owner == (uint32_t)-1) {
    // Rebuilt over an image: the arrays stay in the mapping, the record in
    // its region unless the rebuild took it from the heap.
    if (t->pad0 == STATIC_D_STRINGS_HEAP_RECORD) free_mem(t);
    return;
  }
  free_mem(t->offsets);
  free_mem(t->bytes);
  free_mem(t);
}

uint64_t write_static_d_strings(FILE* f, const static_d_strings* t) {
  write_header_stream(f, STATIC_D_STRINGS_TYPE, STATIC_D_STRINGS_VERSION);
  write_uint32_stream(f, t->count);
  uint64_t result = 0;
  // The result is that of the last block written: the bytes when there are any, else the offsets,
  // else 0.
  if (t->offsets && t->count) result = write_uint32_block_stream(f, t->offsets, t->count);
  write_uint32_stream(f, t->byte_count);
  if (t->bytes && t->byte_count) result = write_block_stream(t->bytes, 1, t->byte_count, f);
  return result;
}

static_d_strings* read_static_d_strings(FILE* f) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != STATIC_D_STRINGS_TYPE) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (version != STATIC_D_STRINGS_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version (%u)\n", version);
    return nullptr;
  }
  // Every count is checked against what the stream holds before anything is allocated,
  // and every offset against the bytes, so that a lookup never leaves the table.
  uint32_t n = 0, m = 0;
  uint32_t* offsets = nullptr;
  char* bytes = nullptr;
  // The extra 4 bytes are the byte count that follows the offsets: 3 texts need at least 16 bytes
  // left in the stream.
  bool ok = read_uint32_checked_stream(f, &n) && stream_may_hold(f, (uint64_t)n * 4 + 4);
  if (ok && n) ok = (offsets = (uint32_t*)read_alloc_stream(f, (uint64_t)n * 4, 0)) != nullptr;
  ok = ok && read_uint32_checked_stream(f, &m);
  if (ok && m) ok = (bytes = (char*)read_alloc_stream(f, m, 0)) != nullptr;
  // A NUL in the last byte, together with offsets that all lie below m, means that each text ends
  // inside the block, so strlen on it stops there.
  if (ok && m) ok = bytes[m - 1] == 0;
  ok = ok && offsets_below(offsets, n, m);
  static_d_strings* t = ok ? (static_d_strings*)alloc_zeroed_mem(sizeof(static_d_strings)) : nullptr;
  if (!t) {
    free_mem(offsets);
    free_mem(bytes);
    // When ok still holds, the record could not be allocated, so the file is not blamed for it.
    if (!ok) REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  t->count = n;
  t->offsets = offsets;
  t->byte_count = m;
  t->bytes = bytes;
  return t;
}

uint64_t get_serialized_size_static_d_strings(const static_d_strings* t) {
  // Adds up the record and the two arrays that serialize_static_d_strings places, leaving out a
  // null array as it does. A field that adds a block must be entered in both functions.
  uint64_t size = sizeof(static_d_strings);
  if (t->offsets) size += align8_size((uint64_t)t->count * 4);
  if (t->bytes) size += align8_size(t->byte_count);
  return size;
}

uint64_t serialize_static_d_strings(void* dest, const static_d_strings* t) {
  char* base = (char*)dest;
  static_d_strings* r = (static_d_strings*)dest;
  // Clears what is not set below: pad0, and the pointer of an array that the table does not have.
  memset(r, 0, sizeof *r);
  r->refcount = t->refcount;
  r->owner = t->owner;
  r->count = t->count;
  r->byte_count = t->byte_count;
  uint64_t pos = sizeof(static_d_strings);
  // place_block gets pos by address and moves it on, so the bytes follow the offsets and the final
  // pos is the size returned.
  if (t->offsets) r->offsets = (uint32_t*)place_block(base, &pos, t->offsets, (uint64_t)t->count * 4);
  if (t->bytes) r->bytes = (char*)place_block(base, &pos, t->bytes, t->byte_count);
  return pos;
}

static_d_strings* offset_pointers_in_range_static_d_strings(const static_d_strings* image, image_move move,
                                                           plmr* region, image_range range) {
  // A range with both ends null turns the content checks off;
  // offset_pointers_static_d_strings_with_plmr calls it that way.
  bool checked = range.begin || range.end;
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // The image's pointers are moved by the given distance to where the arrays now lie. A null one
  // stays null, since it means that the array is absent.
  const uint32_t* offsets =
      image->offsets ? (const uint32_t*)offset_pointer(image->offsets, move.magnitude, move.direction) : nullptr;
  const char* bytes = image->bytes ? (const char*)offset_pointer(image->bytes, move.magnitude, move.direction) : nullptr;
  bool ok = true;
  if (checked) {
    // Every text must start inside the bytes and end with a NUL there.
    ok = (image->count == 0 || offsets) && (image->byte_count == 0 || bytes) &&
         (!offsets || image_range_holds_items(range, offsets, image->count)) &&
         (!bytes || image_range_holds(range, bytes, image->byte_count));
    // Reads the last byte only after the range check has shown that the bytes lie inside the
    // image.
    if (ok && image->count) ok = image->byte_count > 0 && bytes[image->byte_count - 1] == 0;
    ok = ok && offsets_below(offsets, image->count, image->byte_count);
  }
  if (!ok) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  // Only the record is copied, to the region or else to the heap; the arrays stay in the image,
  // which must outlive the table.
  static_d_strings* t = (static_d_strings*)(region ? plmr_alloc(region, sizeof(static_d_strings))
                                                   : alloc_mem(sizeof(static_d_strings)));
  if (!t) return nullptr;
  memcpy(t, image, sizeof *t);
  // Owner -1 makes free_static_d_strings leave the arrays alone, and pad0 tells it whether the
  // record itself came from the heap.
  t->owner = (uint32_t)-1;
  t->pad0 = region ? 0 : STATIC_D_STRINGS_HEAP_RECORD;
  t->offsets = (uint32_t*)offsets;
  t->bytes = (char*)bytes;
  return t;
}

static_d_strings* offset_pointers_static_d_strings_with_plmr(static_d_strings* image, uint64_t distance,
                                                             int32_t direction, plmr* region) {
  return offset_pointers_in_range_static_d_strings(image, image_move{distance, direction}, region,
                                                   image_range{nullptr, nullptr});
}
