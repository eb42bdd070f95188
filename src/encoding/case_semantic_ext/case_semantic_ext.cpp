// Case semantics through encodings: the stored form, release, rebuild over an
// image, and lower-casing by way of the letter table's encoding.
#include "encoding/case_semantic_ext/case_semantic_ext.h"

#include <string.h>

#include "encoding/chmap/chmap.h"
#include "encoding/chmap/chmap_convert.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/error/report_count.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"

namespace {

constexpr uint32_t CASE_SEMANTIC_EXT_VERSION = 1;
// Owner key of records rebuilt over an image; records read from a stream have owner 0.
constexpr uint32_t IMAGE_KEY = 0xFFFFFFFFu;

}  // namespace

// Reads in the order write_case_semantic_ext writes: header, semantics, the two encodings, map.
// The order is the format, so a change to one function needs the same change in the other. On
// failure the result is null and the parts already read are released.
case_semantic_ext* read_case_semantic_ext(FILE* f) {
  uint32_t tag = 0;
  uint32_t version = read_header_stream(f, &tag);
  if (tag != CASE_SEMANTIC_EXT_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  if (version != CASE_SEMANTIC_EXT_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  // Zeroing sets the owner to 0 and the map to null, so the release with key 0 below accepts a
  // half-read record.
  case_semantic_ext* cse = (case_semantic_ext*)alloc_zeroed_mem(sizeof(case_semantic_ext));
  if (!cse) return nullptr;
  cse->semantics = read_case_semantic(f);
  if (!cse->semantics) {
    free_mem(cse);
    return nullptr;
  }
  cse->semantics->ref_count++;
  cse->internal_encoding = read_uint32_stream(f);
  cse->text_encoding = read_uint32_stream(f);
  cse->map = read_chmap(f);
  if (!cse->map) {
    release_case_semantic_ext(cse, 0);
    return nullptr;
  }
  cse->map->ref_count++;
  return cse;
}

void write_case_semantic_ext(FILE* f, const case_semantic_ext* cse) {
  write_header_stream(f, CASE_SEMANTIC_EXT_TAG, CASE_SEMANTIC_EXT_VERSION);
  write_case_semantic(f, cse->semantics);
  write_uint32_stream(f, cse->internal_encoding);
  write_uint32_stream(f, cse->text_encoding);
  write_chmap(f, cse->map);
}

void release_case_semantic_ext(case_semantic_ext* cse, uint32_t owner) {
  // A caller with another key changes nothing, not even the count.
  if (!cse || cse->owner != owner) return;
  // A count of 3 drops to 2 and the record stays; with 1 or 0 this call releases it.
  if (cse->ref_count > 1) {
    cse->ref_count--;
    return;
  }
  // A rebuild's parts say whether it was made in a region, which then owns the
  // record (a rebuild without parts is left to its region too).
  bool heap = owner != IMAGE_KEY || (cse->map && !cse->map->in_region) ||
              (cse->semantics && !cse->semantics->in_region);
  // heap is worked out before this point because it reads in_region from the parts, which may be
  // gone after these two calls.
  free_case_semantic(cse->semantics, owner);
  release_chmap(cse->map, owner);
  if (heap) free_mem(cse);
}

// Copies the record, then rebuilds both parts from the image, in region when one is given and on
// the heap otherwise. The image is not modified.
case_semantic_ext* offset_pointers_in_range_case_semantic_ext(const case_semantic_ext* image, image_move move,
                                                              plmr* region, image_range range) {
  if (!image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  case_semantic_ext* cse =
      (case_semantic_ext*)(region ? plmr_alloc(region, sizeof(case_semantic_ext)) : alloc_mem(sizeof(case_semantic_ext)));
  if (!cse) return nullptr;
  memcpy(cse, image, sizeof(case_semantic_ext));
  cse->owner = IMAGE_KEY;
  cse->ref_count = 0;
  // The copied pointers still hold the image's addresses. Clearing them means that a failure part
  // way releases the rebuilt parts and not the image's.
  cse->semantics = nullptr;
  cse->map = nullptr;
  bool ok = true;
  if (image->semantics) {
    // The pointer stored in the image is shifted by the move to where the part now lies before it
    // is read.
    const case_semantic* at = (const case_semantic*)offset_pointer(image->semantics, move.magnitude, move.direction);
    cse->semantics = offset_pointers_in_range_case_semantic(at, move, region, range);
    ok = cse->semantics != nullptr;
  }
  if (ok && image->map) {
    const chmap* at = (const chmap*)offset_pointer(image->map, move.magnitude, move.direction);
    cse->map = clone_chmap_in_range(at, move, region, range);
    ok = cse->map != nullptr;
  }
  // A partial record in a region is left there, since its memory belongs to the region.
  if (!ok && !region) {
    free_case_semantic(cse->semantics, IMAGE_KEY);
    release_chmap(cse->map, IMAGE_KEY);
    free_mem(cse);
  }
  return ok ? cse : nullptr;
}

case_semantic_ext* offset_pointers_case_semantic_ext_with_plmr(const case_semantic_ext* image, uint64_t delta,
                                                               int32_t direction, plmr* region) {
  return offset_pointers_in_range_case_semantic_ext(image, {delta, direction}, region, {nullptr, nullptr});
}

// The letter table works in the text encoding, so text is converted to it, mapped into work, and
// converted back into out. out holds the intermediate text and then the result, so out and work
// must be different strings.
void tolower_all_brute_case_semantic_ext(d_string* out, const char* text, const case_semantic_ext* cse,
                                         d_string* work) {
  accentuated_char* letters = cse->semantics ? cse->semantics->letters : nullptr;
  // With equal encodings one mapping is enough, and neither work nor the map is used.
  if (cse->internal_encoding == cse->text_encoding) {
    map_d_string_accentuated_char(out, text, letters);
    return;
  }
  if (!map_map_chmap(out, text, cse->internal_encoding, cse->text_encoding, cse->map)) return;
  map_d_string_accentuated_char(work, out->buf, letters);
  // A conversion that cannot be made has said why; one that failed on the text
  // (or for memory) has not.
  const uint64_t reports = reports_made_error();
  // Adds a message only if the conversion made none: with 4 reports before and 5 after, nothing is
  // added; with 4 and 4, "unable to map back" is reported.
  if (!map_map_chmap(out, work->buf, cse->text_encoding, cse->internal_encoding, cse->map) &&
      reports_made_error() == reports)
    REPORT_ERROR(ERR_ERROR, "unable to map back");
}
