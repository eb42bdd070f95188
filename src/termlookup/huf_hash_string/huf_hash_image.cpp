// huf_hash_string: the flat image and its rebuild.
#include <string.h>

#include "termlookup/huf_hash_string/huf_hash_internal.h"
#include "termlookup/huf_hash_string/huf_hash_string.h"
#include "termlookup/huf_hash_string/image_parts.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "bitcodes/code/hf_ascii.h"

namespace {

// Each 4-byte word holds 16 filter bits, so a size of 20 takes 2 words, 8 bytes. The sum is made
// in 64 bits so that a size near 2^32 does not wrap.
uint64_t filter_bytes(const huf_hash_string* h) { return 4 * (((uint64_t)h->filter_size + 15) / 16); }

// The table form an image carries; false when no memory.
bool ensure_table_form(huf_hash_string* h) {
  // The editable dictionary is converted once and the table stays in the hash, which frees it with
  // its other parts. An existing table is used as it is.
  if (h->exceptions && !h->exceptions_tab) {
    h->exceptions_tab = at_l13_to_at_tab_l13(h->exceptions);
    if (!h->exceptions_tab) return false;
  }
  return true;
}

}  // namespace

// The parts are added in the order and with the conditions of serialize_huf_hash_string; a part
// added to one must be added to the other, or the caller's buffer will not fit the image.
uint64_t get_serialized_size_huf_hash_string(huf_hash_string* h) {
  ensure_table_form(h);
  uint64_t size = sizeof(huf_hash_string);
  if (h->filter) advance_align8_offset(&size, filter_bytes(h));
  if (h->buckets) advance_align8_offset(&size, get_serialized_size_bit_vector(h->buckets));
  if (h->term_code) advance_align8_offset(&size, get_serialized_size_hf_ascii(h->term_code));
  if (h->data) advance_align8_offset(&size, get_serialized_size_bit_vector(h->data));
  if (h->exceptions_tab) advance_align8_offset(&size, serialized_size_at_tab_l13(h->exceptions_tab));
  return size;
}

uint64_t serialize_huf_hash_string(void* image, huf_hash_string* h) {
  if (!ensure_table_form(h)) return 0;
  char* base = (char*)image;
  // The pointers are changed in a local copy, so the hash itself keeps its own parts. The copy
  // goes to the front of the image last, when each part's place is known.
  huf_hash_string rec = *h;
  // Only the table form goes into the image; the editable dictionary and the region mean nothing
  // there.
  rec.exceptions = nullptr;
  rec.rebuild_region = nullptr;
  uint64_t pos = sizeof(huf_hash_string);
  if (h->filter) {
    rec.filter = (uint32_t*)(base + pos);
    memcpy(base + pos, h->filter, filter_bytes(h));
    advance_align8_offset(&pos, filter_bytes(h));
  }
  if (h->buckets) {
    rec.buckets = (bit_vector*)(base + pos);
    advance_align8_offset(&pos, serialize_bit_vector(base + pos, h->buckets));
  }
  if (h->term_code) {
    rec.term_code = (hf_ascii*)(base + pos);
    advance_align8_offset(&pos, serialize_hf_ascii(base + pos, h->term_code));
  }
  if (h->data) {
    rec.data = (bit_vector*)(base + pos);
    advance_align8_offset(&pos, serialize_bit_vector(base + pos, h->data));
  }
  if (h->exceptions_tab) {
    rec.exceptions_tab = (at_tab_l13*)(base + pos);
    advance_align8_offset(&pos, serialize_at_tab_l13(base + pos, h->exceptions_tab));
  }
  memcpy(base, &rec, sizeof rec);
  return pos;
}

// Copies the record, then rebuilds each part it points to, with the range checked before a part is
// read. The filter stays in the image, so the image must outlive the result.
huf_hash_string* offset_pointers_in_range_huf_hash_string(const huf_hash_string* image, image_move move,
                                                         plmr* region, image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    return nullptr;
  }
  term_image::mover m{move, range, region, true};
  huf_hash_string* h = (huf_hash_string*)term_image::copy_record(region, image, sizeof(huf_hash_string));
  if (!h) return nullptr;
  h->owner = -1;
  h->refcount = 0;
  h->rebuild_region = region;
  h->reserved = nullptr;
  h->codec = nullptr;  // an image's codec pointer is never followed
  h->exceptions = nullptr;
  // The image's part pointers are set aside and the fields cleared, so that a failure halfway
  // leaves only rebuilt parts in the record and the release below never frees an address of the
  // image.
  const bit_vector* buckets = h->buckets;
  const bit_vector* data = h->data;
  const hf_ascii* code = h->term_code;
  const at_tab_l13* tab = h->exceptions_tab;
  h->buckets = h->data = nullptr;
  h->term_code = nullptr;
  h->exceptions_tab = nullptr;
  h->filter = (uint32_t*)term_image::moved(m, h->filter, filter_bytes(h), 4);
  if (m.ok && buckets) h->buckets = term_image::rebuild_bit_vector(m, buckets);
  if (m.ok && data) h->data = term_image::rebuild_bit_vector(m, data);
  if (m.ok && code) {
    // The part's own record must lie in the range before the part's rebuild reads it; the
    // exception table below is handled alike.
    const hf_ascii* moved = (const hf_ascii*)term_image::moved(m, code, sizeof(hf_ascii), 8);
    if (m.ok && !(h->term_code = offset_pointers_in_range_hf_ascii(moved, move, region, range))) m.ok = false;
  }
  if (m.ok && tab) {
    const at_tab_l13* moved = (const at_tab_l13*)term_image::moved(m, tab, sizeof(at_tab_l13), 8);
    if (m.ok && !(h->exceptions_tab = clone_at_tab_l13_in_range(moved, move, region, range))) m.ok = false;
  }
  // Every hash built or read carries its filter, buckets, code and data, and
  // the writer stores them all, even with no entries: an image without one is refused.
  if (!h->buckets || !h->data || !h->term_code || (h->filter_size && !h->filter)) m.ok = false;
  // Lookups use the counts and widths without checking them again, so they have to agree before
  // the hash is handed out.
  if (!m.ok || !huf_hash_internal::consistent(h)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type.");
    // Without a region the partly built record is on the heap and is freed here; with one, the
    // region keeps what was taken from it.
    if (!region) {
      h->rebuild_region = nullptr;
      release_huf_hash_string(h, -1);
    }
    return nullptr;
  }
  return h;
}

huf_hash_string* offset_pointers_huf_hash_string_with_plmr(huf_hash_string* image, uint64_t delta,
                                                          int32_t direction, plmr* region) {
  return offset_pointers_in_range_huf_hash_string(image, image_move{delta, direction}, region,
                                                  image_range{nullptr, nullptr});
}
