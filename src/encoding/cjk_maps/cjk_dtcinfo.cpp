/*
 * Reads, frees, queries, serializes and rebuilds the record that pairs the class tables with the
 * escape hash. A record comes either from a stream and owns both parts, or from a memory image,
 * where it owns only the rebuilt records; mapped (0 or -1) tells free_cjk_dtcinfo which applies.
 * Size, layout and rebuild all take the parts in the same order, tables before escapes, and accept
 * either being null.
 */
#include "encoding/cjk_maps/cjk_dtcinfo.h"

#include <string.h>

#include "encoding/cjk_maps/cjk_langmap_tab.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"

namespace {

// The located prefix of the reader's messages names this path.
constexpr const char* SOURCE = "qbcjk/cjkencoding/cjkencoding";
constexpr const char* READER = "read_cjk_dtcinfo";
constexpr uint64_t RECORD_BYTES = sizeof(cjk_dtcinfo);

// Zeroed so that both pointers are null and mapped is 0 until a caller sets them; the clean-up of
// a half-made rebuild relies on that. Null when no memory is left.
cjk_dtcinfo* new_record(plmr* region) {
  void* p = region ? plmr_alloc(region, (uint32_t)RECORD_BYTES) : alloc_mem(RECORD_BYTES);
  if (p) memset(p, 0, RECORD_BYTES);
  return (cjk_dtcinfo*)p;
}

// Undoes a heap rebuild that stopped half way.
void drop_rebuild(cjk_dtcinfo* info, plmr* region) {
  if (region) return;  // goes with the region
  // Frees only the rebuilt table record, since the tables behind it stay in the image. Either part
  // can still be null here when its rebuild failed.
  free_mem(info->tables);
  release_static_hash_string(info->escapes, -1);
  free_mem(info);
}

}  // namespace

cjk_dtcinfo* read_cjk_dtcinfo(FILE* stream) {
  uint32_t tag = 0;
  // The version is the return value and the tag comes back through the pointer. The tag is judged
  // first, so a stream with both wrong reports only its type.
  uint32_t version = read_header_stream(stream, &tag);
  if (tag != CJK_DTCINFO_TYPE) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, READER, "Incorrect file type\n");
    return nullptr;
  }
  if (version != 1) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, READER, "Unknown version\n");
    return nullptr;
  }
  cjk_langmap_tab* tables = read_cjk_langmap_tab(stream);
  if (!tables) return nullptr;
  static_hash_string* escapes = read_static_hash_string(stream);
  if (!escapes) {
    free_cjk_langmap_tab(tables);
    return nullptr;
  }
  // Made last, once both parts are read, so a failure here must give both back.
  cjk_dtcinfo* info = new_record(nullptr);
  if (!info) {
    free_cjk_langmap_tab(tables);
    release_static_hash_string(escapes, 0);
    return nullptr;
  }
  info->tables = tables;
  info->escapes = escapes;
  return info;
}

void free_cjk_dtcinfo(cjk_dtcinfo* info) {
  if (!info) return;
  // Passing no region treats the record as a heap rebuild. One rebuilt in a region must not come
  // here, as its memory would be handed to free_mem.
  if (info->mapped == -1) {
    drop_rebuild(info, nullptr);
    return;
  }
  free_cjk_langmap_tab(info->tables);
  release_static_hash_string(info->escapes, 0);
  free_mem(info);
}

int32_t detect_cjk_dtcinfo(int32_t* code, const d_ustring* text, const cjk_dtcinfo* info) {
  return identify_cjk_langmap_tab(code, text, info->tables, info->escapes, 0);
}

// Each part is rounded up to 8 on its own, so a 30-byte part counts as 32. This must match what
// serialize_cjk_dtcinfo lays out, or the caller's buffer is too small.
uint64_t image_size_cjk_dtcinfo(const cjk_dtcinfo* info) {
  uint64_t size = align8_size(RECORD_BYTES);
  if (info->tables) size += align8_size(size_serialized_cjk_langmap_tab(info->tables));
  if (info->escapes) size += align8_size(size_serialized_static_hash_string(info->escapes));
  return size;
}

uint64_t serialize_cjk_dtcinfo(void* buffer, const cjk_dtcinfo* info) {
  uint8_t* base = (uint8_t*)buffer;
  cjk_dtcinfo* record = (cjk_dtcinfo*)base;
  // Also clears the four padding bytes after mapped, so equal input gives equal bytes there.
  memset(record, 0, RECORD_BYTES);
  uint64_t offset = align8_size(RECORD_BYTES);
  if (info->tables) {
    record->tables = (cjk_langmap_tab*)(base + offset);
    // The part is written at the old offset before the offset moves on: from 24, a 30-byte part
    // ends at 54 and the next starts at 56.
    advance_align8_offset(&offset, serialize_cjk_langmap_tab(base + offset, info->tables));
  }
  if (info->escapes) {
    record->escapes = (static_hash_string*)(base + offset);
    advance_align8_offset(&offset, serialize_static_hash_string(base + offset, info->escapes));
  }
  return offset;
}

cjk_dtcinfo* offset_pointers_cjk_dtcinfo_with_plmr(const cjk_dtcinfo* image, uint64_t delta, int32_t direction,
                                                   plmr* region) {
  cjk_dtcinfo* info = new_record(region);
  if (!info) return nullptr;
  info->mapped = -1;
  if (image->tables) {
    // image->tables holds the writer's address, so it must be moved before it is followed; the
    // image itself is not changed.
    const cjk_langmap_tab* at = (const cjk_langmap_tab*)offset_pointer(image->tables, delta, direction);
    info->tables = offset_pointers_cjk_langmap_tab(at, delta, direction, region);
    if (!info->tables) {
      drop_rebuild(info, region);
      return nullptr;
    }
  }
  if (image->escapes) {
    static_hash_string* at = (static_hash_string*)offset_pointer(image->escapes, delta, direction);
    info->escapes = offset_pointers_static_hash_string_with_plmr(at, delta, direction, region);
    if (!info->escapes) {
      drop_rebuild(info, region);
      return nullptr;
    }
  }
  return info;
}

cjk_dtcinfo* offset_pointers_in_range_cjk_dtcinfo(const cjk_dtcinfo* image, image_move move, plmr* region,
                                                  image_range range) {
  // Checked before any field of image is read. The moved part pointers are not checked here but
  // handed on with the range to the parts' own rebuilds.
  if (!image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  cjk_dtcinfo* info = new_record(region);
  if (!info) return nullptr;
  info->mapped = -1;
  if (image->tables) {
    const cjk_langmap_tab* at = (const cjk_langmap_tab*)offset_pointer(image->tables, move.magnitude, move.direction);
    info->tables = offset_pointers_in_range_cjk_langmap_tab(at, move, region, range);
    if (!info->tables) {
      drop_rebuild(info, region);
      return nullptr;
    }
  }
  if (image->escapes) {
    const static_hash_string* at =
        (const static_hash_string*)offset_pointer(image->escapes, move.magnitude, move.direction);
    info->escapes = offset_pointers_in_range_static_hash_string(at, move, region, range);
    if (!info->escapes) {
      // By now the tables may be rebuilt already, so a heap rebuild frees them along with the
      // record.
      drop_rebuild(info, region);
      return nullptr;
    }
  }
  return info;
}
