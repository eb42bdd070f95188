/*
 * Builds, stores, copies and frees a record of one 32-bit value and a table. Reader and writer
 * must keep the same order: tag, value, table. Records made fresh or read from a stream come from
 * zeroed memory, so their owner is 0. Copies of a memory image are marked IMAGE_OWNER instead, and
 * the release chooses how to free the table by that mark.
 */
#include "unicode/unicode_db/uni_punc_mapping.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"
#include "unicode/unicode_db/case_mapping.h"
#include "unicode/unicode_db/unicode_tables.h"

uni_punc_mapping* new_uni_punc_mapping(void) {
  uni_punc_mapping* m = (uni_punc_mapping*)alloc_zeroed_mem(sizeof(uni_punc_mapping));
  // If the table cannot be allocated, the record is still returned with a null table, and lookups
  // in it give 0.
  if (m) m->table = new_int_array(CASE_MAPPING_ENTRIES);
  return m;
}

uni_punc_mapping* read_uni_punc_mapping(FILE* stream) {
  if (read_uint32_stream(stream) != UNI_PUNC_MAPPING_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  uint32_t value = read_uint32_stream(stream);
  int_array* table = read_unicode_table(stream, CASE_MAPPING_ENTRIES);
  if (!table) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  // The record is allocated after the table is read, so a rejected tag or count leaves no record
  // to undo. If this allocation fails, the table has no other holder and is freed here.
  uni_punc_mapping* m = (uni_punc_mapping*)alloc_zeroed_mem(sizeof(uni_punc_mapping));
  if (!m) {
    free_array(table);
    return nullptr;
  }
  m->value = value;
  m->table = table;
  return m;
}

uni_punc_mapping* load_unicode_db(const char* path) {
  // The file header carries the tag and the body starts with it again, so the tag is checked
  // twice: here, then by the body reader.
  FILE* f = open_unicode_file(path, UNI_PUNC_MAPPING_TAG, "load_unicode_db");
  if (!f) return nullptr;
  uni_punc_mapping* m = read_uni_punc_mapping(f);
  close_file_cookies(f);
  return m;
}

void write_uni_punc_mapping(FILE* stream, uni_punc_mapping* m) {
  write_uint32_stream(stream, UNI_PUNC_MAPPING_TAG);
  write_uint32_stream(stream, m->value);
  write_unicode_table(stream, m->table);
}

void release_uni_punc_mapping(uni_punc_mapping* m, uint32_t owner) {
  if (!m || owner != m->owner) return;
  if (m->owner == IMAGE_OWNER) {
    // A copy over an image: one made in a region goes with its region; a heap
    // copy frees its own table record, never the entries (the image's).
    if (m->table && m->table->region) return;
    free_mem(m->table);
  } else {
    free_array(m->table);
  }
  free_mem(m);
}

uni_punc_mapping* clone_uni_punc_mapping_in_range(uni_punc_mapping* image, image_move move, plmr* region,
                                                  image_range range) {
  if (!image_range_holds_items(range, (const uni_punc_mapping*)image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  uni_punc_mapping rec;
  // rec.table still holds the address stored in the image, so it has to be moved before it is
  // followed.
  memcpy(&rec, image, sizeof rec);
  int_array* table = nullptr;
  if (rec.table) {
    table = copy_int_array_in_range(offset_pointer(rec.table, move.magnitude, move.direction), move, region, range);
    if (!table) return nullptr;
  }
  uni_punc_mapping* m = region ? (uni_punc_mapping*)plmr_alloc(region, sizeof(uni_punc_mapping))
                               : (uni_punc_mapping*)alloc_mem(sizeof(uni_punc_mapping));
  if (!m) {
    // Only the heap table record is freed; its entries belong to the image.
    if (!region) free_mem(table);
    return nullptr;
  }
  m->owner = IMAGE_OWNER;
  m->value = rec.value;
  m->table = table;
  return m;
}

uni_punc_mapping* clone_uni_punc_mapping(uni_punc_mapping* image, uint64_t delta, int32_t direction, plmr* region) {
  return clone_uni_punc_mapping_in_range(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

uint32_t lookup_uni_punc_mapping(const uni_punc_mapping* m, uint32_t point) {
  if (!m || !m->table) return 0;
  return (uint32_t)get_int_array(m->table, point);
}
