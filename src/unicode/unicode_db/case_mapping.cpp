/*
 * Maps text between cases through two tables indexed by 16-bit code point, and reads, writes,
 * shares and relocates those tables. The conversions funnel into one lookup where 0 means no
 * counterpart, so unmapped characters pass through. A mapping comes from a new record, a file body
 * or a memory image. The owner key records which, and the release relies on it to decide whether
 * the table entries may be freed. Size, serialize and clone must agree on one layout: the record,
 * then the lower table, then the upper.
 */
#include "unicode/unicode_db/case_mapping.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "unicode/unicode_db/unicode_tables.h"
#include "unicode/utf8/utf8.h"

namespace {

// A missing table counts as one without counterparts. Masking comes before the test for 0, so an
// entry 0xFFFF0061 yields 0x61.
uint32_t lookup(const int_array* table, uint32_t c) { return table ? (uint32_t)get_int_array(table, c) & 0xFFFF : 0; }

// Converts text through table into out from position 0 (out is not emptied: its
// length never shrinks). Characters without a counterpart keep their own bytes.
// False when out is frozen (left as it is) or cannot grow: the text then ends, NUL
// terminated, after the last character that fitted, and the shortage is reported.
bool map_utf8(d_string* out, const char* text, const int_array* table) {
  if (!out->may_grow) return false;
  uint64_t j = 0;
  const char* p = text;
  bool whole = true;
  // Growth at least doubles the capacity, which keeps reallocations few on long texts: capacity 2
  // at j 0 asks for 4, capacity 100 at j 97 asks for 200.
  while (*p) {
    uint32_t n;
    uint16_t c = decode_char_utf8(&n, p);
    // At most 3 bytes per character and the terminator. Each step keeps j + 1 within
    // the capacity, so the terminator always has its byte when growing fails.
    if (j + 4 > out->capacity && !reserve_d_string(out, out->capacity * 2 > j + 4 ? out->capacity * 2 : j + 4)) {
      whole = false;
      break;
    }
    uint32_t v = lookup(table, c);
    if (v) {
      // The counterpart may take more or fewer bytes than the source, so j and p advance by
      // separate amounts: 0x100 mapped to 0x41 reads two bytes and writes one.
      j += encode_char_utf8(out->buf + j, (uint16_t)v);
    } else {
      memcpy(out->buf + j, p, n);
      j += n;
    }
    p += n;
  }
  // With an old length of 10 and three new bytes, the NUL lands at 3 while len stays 10, so
  // readers must go by the NUL to see just the new text.
  out->buf[j] = 0;
  if (j > out->len) out->len = j;
  if (!whole) report_error_text(ERR_MEMORY, "out of memory");
  return whole;
}

}  // namespace

case_mapping* new_case_mapping(void) {
  // The zeroed record means owner 0 and count 0, so one release with key 0 frees it.
  case_mapping* m = (case_mapping*)alloc_zeroed_mem(sizeof(case_mapping));
  if (!m) return nullptr;
  m->lower = new_int_array(CASE_MAPPING_ENTRIES);
  m->upper = new_int_array(CASE_MAPPING_ENTRIES);
  return m;
}

case_mapping* read_case_mapping(FILE* stream) {
  if (read_uint32_stream(stream) != CASE_MAPPING_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  int_array* lower = read_unicode_table(stream, CASE_MAPPING_ENTRIES);
  // The upper table follows the lower one directly in the stream, so it is read only after the
  // lower succeeded. A null upper therefore stands for either failure.
  int_array* upper = lower ? read_unicode_table(stream, CASE_MAPPING_ENTRIES) : nullptr;
  if (!upper) {
    free_array(lower);
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  case_mapping* m = (case_mapping*)alloc_zeroed_mem(sizeof(case_mapping));
  if (!m) {
    free_array(lower);
    free_array(upper);
    return nullptr;
  }
  m->lower = lower;
  m->upper = upper;
  return m;
}

case_mapping* load_case_mapping(const char* path) {
  FILE* f = open_unicode_file(path, CASE_MAPPING_TAG, "load_case_mapping");
  if (!f) return nullptr;
  case_mapping* m = read_case_mapping(f);
  // Closed whether or not the body could be read; the mapping keeps nothing of the stream.
  close_file_cookies(f);
  return m;
}

// Starts at the body tag and writes no file header, so the result suits read_case_mapping, while
// load_case_mapping expects the header first. The table order must match the reader's.
void write_case_mapping(FILE* stream, case_mapping* m) {
  write_uint32_stream(stream, CASE_MAPPING_TAG);
  write_unicode_table(stream, m->lower);
  write_unicode_table(stream, m->upper);
}

void release_case_mapping(case_mapping* m, uint32_t owner) {
  if (!m || owner != m->owner) return;
  // Counts 0 and 1 both mean the last hold: from 2, the first release leaves 1 and the second
  // frees.
  if (m->ref_count > 1) {
    m->ref_count--;
    return;
  }
  if (m->owner == IMAGE_OWNER) {
    // A copy over an image: one made in a region goes with its region; a heap
    // copy frees its own table records, never their entries (the image's).
    if ((m->lower && m->lower->region) || (m->upper && m->upper->region)) return;
    free_mem(m->lower);
    free_mem(m->upper);
  } else {
    free_array(m->lower);
    free_array(m->upper);
  }
  free_mem(m);
}

// Used to allocate the block, so it must match what serialize_case_mapping returns. A null table
// adds nothing.
uint64_t size_serialized_case_mapping(case_mapping* m) {
  uint64_t size = sizeof(case_mapping);
  if (m->lower) size += get_serialized_size_int_array(m->lower);
  if (m->upper) size += get_serialized_size_int_array(m->upper);
  return size;
}

uint64_t serialize_case_mapping(void* block, case_mapping* m) {
  char* base = (char*)block;
  // Works on a copy so that m keeps its own table pointers; a null table stays null in the image.
  case_mapping image = *m;
  uint64_t at = sizeof(case_mapping);
  if (m->lower) {
    image.lower = (int_array*)(base + at);
    // Rounding to 8 keeps the next table aligned. The first one starts at byte 24, right after the
    // record.
    at += align8_size(serialize_int_array(base + at, m->lower));
  }
  if (m->upper) {
    image.upper = (int_array*)(base + at);
    at += align8_size(serialize_int_array(base + at, m->upper));
  }
  memcpy(base, &image, sizeof image);
  return at;
}

case_mapping* clone_case_mapping_in_range(case_mapping* image, image_move move, plmr* region, image_range range) {
  // Has to come before the record is read, as image itself may lie outside the range.
  if (!image_range_holds_items(range, (const case_mapping*)image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  case_mapping rec;
  memcpy(&rec, image, sizeof rec);
  int_array* lower = nullptr;
  int_array* upper = nullptr;
  if (rec.lower) {
    // The stored pointer is an address from when the image was written. If it was built at 1000
    // and now lies at 5000, a stored 1024 has to become 5024.
    lower = copy_int_array_in_range(offset_pointer(rec.lower, move.magnitude, move.direction), move, region, range);
    if (!lower) return nullptr;
  }
  if (rec.upper) {
    upper = copy_int_array_in_range(offset_pointer(rec.upper, move.magnitude, move.direction), move, region, range);
    if (!upper) {
      // Region memory goes with its region. On the heap just the table record is freed, since its
      // entries belong to the image.
      if (!region) free_mem(lower);
      return nullptr;
    }
  }
  case_mapping* m = region ? (case_mapping*)plmr_alloc(region, sizeof(case_mapping))
                           : (case_mapping*)alloc_mem(sizeof(case_mapping));
  if (!m) {
    if (!region) {
      free_mem(lower);
      free_mem(upper);
    }
    return nullptr;
  }
  // This key sends a later release down the branch that leaves the entries alone, so the image
  // must outlive the copy.
  m->owner = IMAGE_OWNER;
  m->ref_count = 0;  // counted by the rebuild's holder, not the writer
  m->lower = lower;
  m->upper = upper;
  return m;
}

// The range of two nulls stands for no bounds, so the caller must know that the image is whole.
case_mapping* clone_case_mapping(case_mapping* image, uint64_t delta, int32_t direction, plmr* region) {
  return clone_case_mapping_in_range(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

int32_t tolower_utf8_case_mapping(d_string* out, const char* text, case_mapping* m) {
  return map_utf8(out, text, m->lower) ? 1 : 0;
}

int32_t toupper_utf8_case_mapping(d_string* out, const char* text, case_mapping* m) {
  return map_utf8(out, text, m->upper) ? 1 : 0;
}

// Looks in the lower table: having a lower-case counterpart is what makes a character upper case.
// Empty text is answered before anything is decoded.
int32_t isupper_utf8_case_mapping(const char* text, case_mapping* m) {
  if (!*text) return 0;
  uint32_t n;
  return lookup(m->lower, decode_char_utf8(&n, text)) != 0;
}

uint32_t tolower_utf16_case_mapping(d_ustring* out, const uint16_t* text, case_mapping* m) {
  uint32_t k = 0;
  for (; text[k]; k++) {
    uint32_t v = lookup(m->lower, text[k]);
    // When a unit cannot be stored, k units have been written, so k + 1 still follows the rule for
    // the result. For a full "abc" the result is 4.
    if (!set_char_d_ustring(out, k, (uint16_t)(v ? v : text[k]))) return k + 1;
  }
  set_char_d_ustring(out, k, 0);
  return k + 1;
}
