// The rule speller's stored and mapped forms and its release.
#include <string.h>

#include "termlookup/classifier/classifier.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "spelling/rspeller/rspeller.h"
#include "spelling/speller/speller.h"
#include "spelling/speller/thread_speller.h"
#include "base/error/error.h"
#include "base/file/file_info.h"
#include "base/runtime/wrappers.h"

namespace {

// The classifier members in record order, as pointers to their slots.
constexpr size_t CLASSIFIER_SLOTS = 9;
// Returns the address of the slot, so that one loop can read, fill, release or clear each
// classifier member. The index k must be below CLASSIFIER_SLOTS. A new member needs both the list
// and the count changed, or freeing and rebuilding will miss it.
classifier** classifier_slot(rspeller* rs, size_t k) {
  classifier** slots[CLASSIFIER_SLOTS] = {&rs->variations,         &rs->spare_lookup,       &rs->simple_freq,
                                          &rs->user_simple_freq,   &rs->compound_freq,      &rs->user_compound_freq,
                                          &rs->spare,              &rs->comp_predefined,    &rs->blacklist};
  return slots[k];
}

// What the rebuild of an image made outside its region: the members' own work objects.
void release_rebuilt_members(rspeller* rs) {
  // The key (uint32_t)-1 is the owner mark of rebuilt objects. The slots are cleared as they are
  // released, so none is left pointing at a released member.
  free_thread_speller(rs->speller, (uint32_t)-1);
  rs->speller = nullptr;
  for (size_t k = 0; k < CLASSIFIER_SLOTS; k++) {
    classifier** c = classifier_slot(rs, k);
    // A member the line replaced is a heap classifier: each goes by its own key.
    if (*c) release_classifier(*c, (*c)->owner);
    *c = nullptr;
  }
}

// A classifier read from the stream with one reference; false when it cannot be read.
bool read_member(FILE* stream, classifier** out) {
  classifier* c = read_classifier(stream);
  if (!c) return false;
  // The reference belongs to the slot and is given back by free_rspeller. On a failed read the
  // slot is not touched and stays null.
  c->refcount++;
  *out = c;
  return true;
}

}  // namespace

// Reads tag, version, encoding (from version 3), speller, three classifiers, the whitespace flag
// and then the blacklist. Version 1 has no blacklist, version 2 must have one, and version 3 has
// one if a marker word is 1. The stream stays open for the caller.
rspeller* read_rspeller(FILE* stream) {
  uint32_t tag = 0, version = 0;
  if (!stream || !read_uint32_checked_stream(stream, &tag)) return nullptr;
  if (tag != RSPELLER_TAG) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type (%u)\n", tag);
    return nullptr;
  }
  if (!read_uint32_checked_stream(stream, &version)) return nullptr;
  if (version < 1 || version > RSPELLER_VERSION) {
    REPORT_ERROR(ERR_ERROR, "Unknown format version (%u)\n", version);
    return nullptr;
  }
  // Zeroed memory gives null slots, owner 0 and no references, so the record can be passed to
  // free_rspeller after a failure at any later step.
  rspeller* rs = (rspeller*)alloc_zeroed_mem(sizeof(rspeller));
  if (!rs) return nullptr;
  rs->encoding = 3;
  bool ok = version < 3 || read_uint32_checked_stream(stream, &rs->encoding);
  speller* sp = ok ? read_speller(stream) : nullptr;
  if (sp) {
    rs->speller = new_thread_speller(sp, nullptr);
    if (rs->speller) {
      rs->speller->ref_count++;
    } else {
      // Without a wrapper nothing else holds the speller just read, so it is freed here.
      free_speller(sp, 0);
    }
  }
  // The order follows the stream, and the chain stops at the first failure, since nothing after it
  // could be read from the right position.
  ok = rs->speller && read_member(stream, &rs->variations) && read_member(stream, &rs->simple_freq) &&
       read_member(stream, &rs->compound_freq) && read_uint32_checked_stream(stream, &rs->restrict_whitespace);
  if (ok && version == 2) {
    ok = read_member(stream, &rs->blacklist);
    rs->has_blacklist = ok ? 1 : 0;
  } else if (ok && version == 3) {
    uint32_t marker = 0;
    ok = read_uint32_checked_stream(stream, &marker);
    // Another marker value is no error: the speller loads without a blacklist.
    if (ok && marker == 1) {
      ok = read_member(stream, &rs->blacklist);
      rs->has_blacklist = ok ? 1 : 0;
    }
  }
  if (!ok) {
    free_rspeller(rs, 0);
    return nullptr;
  }
  return rs;
}

// A file starts with two words before the stream that read_rspeller expects. The first is read
// past without a check, and the second must be the tag, which the stream then repeats as its own
// first word.
rspeller* load_rspeller(const char* path) {
  FILE* f = path ? open_stream(path, "rb") : nullptr;
  if (!f) {
    REPORT_ERROR(ERR_ERROR, "%s: cannot open file\n", path ? path : "");
    return nullptr;
  }
  uint32_t first = 0, kind = 0;
  rspeller* rs = nullptr;
  if (read_uint32_checked_stream(f, &first) && read_uint32_checked_stream(f, &kind)) {
    if (kind == RSPELLER_TAG) {
      rs = read_rspeller(f);
    } else {
      REPORT_ERROR(ERR_ERROR, "%s: unknown file type (%u)\n", path, kind);
    }
  }
  close_file_cookies(f);
  return rs;
}

void free_rspeller(rspeller* rs, uint32_t owner) {
  if (!rs) return;
  // A wrong key leaves the record alone, while a rebuilt record accepts any key.
  if (owner != rs->owner && rs->owner != (uint32_t)-1) return;
  // Counts of 0 and 1 both mean the last holder. With a count of 2, the first call lowers it to 1
  // and the second frees.
  if (rs->ref_count >= 2) {
    rs->ref_count--;
    return;
  }
  // A rebuilt bundle releases only what its rebuild made: the heap lists a
  // configuration line put into it go here.
  thread_speller* t = rs->speller;
  // With two or more references another holder still uses the lists, so they stay. The pointers
  // are cleared after release, so the thread speller's own release does not meet them again.
  if (t && t->owner == (uint32_t)-1 && t->ref_count < 2) {
    if (t->accepted && t->accepted->owner == 0) {
      release_hash_string(t->accepted, 0);
      t->accepted = nullptr;
    }
    if (t->corrections && t->corrections->owner == 0) {
      release_classifier(t->corrections, 0);
      t->corrections = nullptr;
    }
  }
  if (rs->owner == (uint32_t)-1) {
    // Rebuilt: nothing of the region is freed piece by piece.
    void* mapping = rs->mapping;
    uint64_t size = rs->mapped_size;
    // An image_base of 1 marks a record from get_mmap_rspeller_with_plmr, which owns its region.
    // With 0 the region belongs to the caller and is left alone.
    plmr* region = rs->image_base == 1 ? rs->region : nullptr;
    bool heap_record = rs->image_base == 2;
    // The members are reached through the record, so they go first. The record may itself lie in
    // the region, which is why mapping, size and region were copied out beforehand.
    release_rebuilt_members(rs);
    if (heap_record) free_mem(rs);
    if (region) free_plmr(region);
    if (mapping) munmap_mem(mapping, size);
    return;
  }
  free_thread_speller(rs->speller, 0);
  for (size_t k = 0; k < CLASSIFIER_SLOTS; k++) release_classifier(*classifier_slot(rs, k), 0);
  free_mem(rs);
}

// Builds a usable record from a stored image without writing to the image. The record goes into
// the region, or onto the heap when region is null. On failure the caller still has to dispose of
// the region.
rspeller* offset_pointers_in_range_rspeller(const rspeller* image, image_move move, plmr* region,
                                            image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  rspeller* rs = (rspeller*)(region ? plmr_alloc(region, sizeof(rspeller)) : alloc_mem(sizeof(rspeller)));
  if (!rs) return nullptr;
  // The copy brings over the plain values. Its pointers still hold the addresses of the saved
  // image, so they are cleared below before any step can fail and release them.
  memcpy((void*)rs, (const void*)image, sizeof(rspeller));
  rs->ref_count = 0;
  rs->owner = (uint32_t)-1;
  rs->mapping = nullptr;
  rs->mapped_size = 0;
  rs->region = region;
  // The image base word of a rebuilt record: 2 when the record itself is on the heap.
  rs->image_base = region ? 0 : 2;
  rs->speller = nullptr;
  for (size_t k = 0; k < CLASSIFIER_SLOTS; k++) *classifier_slot(rs, k) = nullptr;
  // Turns a stored address into a current one. If the image was saved at 0x1000 and now lies at
  // 0x5000, a pointer 0x1040 becomes 0x5040.
  auto at = [&](const void* p) { return offset_pointer(p, move.magnitude, move.direction); };
  bool ok = true;
  if (image->speller)
    ok = (rs->speller = offset_pointers_in_range_thread_speller((const thread_speller*)at(image->speller), move,
                                                                region, range)) != nullptr;
  rspeller* src = (rspeller*)image;
  for (size_t k = 0; ok && k < CLASSIFIER_SLOTS; k++) {
    const classifier* c = *classifier_slot(src, k);
    // An absent member stays null in the rebuilt record and is not a failure.
    if (!c) continue;
    classifier* rebuilt = offset_pointers_in_range_classifier((const classifier*)at(c), move, region, range);
    *classifier_slot(rs, k) = rebuilt;
    ok = rebuilt != nullptr;
  }
  if (!ok) {
    release_rebuilt_members(rs);
    if (!region) free_mem(rs);
    return nullptr;
  }
  return rs;
}

rspeller* offset_pointers_rspeller_with_plmr(rspeller* image, uint64_t delta, int32_t direction, plmr* region) {
  // The caller gives no image size, so the range has null bounds.
  return offset_pointers_in_range_rspeller(image, image_move{delta, direction}, region, image_range{nullptr, nullptr});
}

rspeller* get_mmap_rspeller_with_plmr(const char* path) {
  speller_file_mapping m;
  if (!map_file_speller(path, sizeof(rspeller), &m)) return nullptr;
  const rspeller* image = (const rspeller*)m.mapped;
  // In the file, image_base holds the address the image's pointers were made for. Its distance
  // from the mapped address is the move for each of them.
  image_move move = image_move_between((const void*)(uintptr_t)image->image_base, m.mapped);
  image_range range{m.mapped, (const char*)m.mapped + m.size};
  rspeller* rs = offset_pointers_in_range_rspeller(image, move, m.region, range);
  if (!rs) {
    unmap_file_speller(&m);
    return nullptr;
  }
  // From here the record owns the mapping and the region, and free_rspeller releases both. Until
  // then they belong to m, which is why the failure path unmaps m.
  rs->mapping = m.mapped;
  rs->mapped_size = m.size;
  rs->region = m.region;
  rs->image_base = 1;
  return rs;
}
