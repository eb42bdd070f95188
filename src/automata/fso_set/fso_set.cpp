// fso_set: an FSO with a value and a list of numbers, its stream and image forms.
#include "automata/fso_set/fso_set.h"

#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {
constexpr const char* SOURCE = "qbfs.fso_set.fso_set";

// A set with owner key -1 has its values inside an image, so they are not freed; its FSO is
// released in either case.
void free_members(fso_set* set) {
  if (set->owner != -1) free_mem(set->values);
  release_or_destroy_fso(set->fso);
}
}  // namespace

fso_set* read_fso_set(FILE* stream) {
  // Zeroing leaves the count and owner key at 0, so the first release of a set that was read frees
  // it.
  fso_set* set = (fso_set*)alloc_zeroed_mem(sizeof(fso_set));
  if (!set) return nullptr;
  uint32_t tag;
  if (read_header_stream(stream, &tag) != FSO_SET_VERSION) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, "read_fso_set", "Unknown version.\n");
    free_mem(set);
    return nullptr;
  }
  uint32_t count = 0;
  // The byte size is computed in 64 bits: a count of 0x40000001 would wrap to 4 bytes in 32. It is
  // checked against the stream before the values are allocated.
  if (!read_uint32_checked_stream(stream, &set->value) || !read_uint32_checked_stream(stream, &count) ||
      !stream_may_hold(stream, (uint64_t)count * 4)) {
    free_mem(set);
    return nullptr;
  }
  if (count) {
    set->values = (uint32_t*)read_alloc_stream(stream, (uint64_t)count * 4, (uint64_t)count * 4);
    if (!set->values) {
      free_mem(set);
      return nullptr;
    }
  }
  set->count = count;
  set->fso = read_internal_fsobject(stream);
  if (!set->fso) {
    free_mem(set->values);
    free_mem(set);
    return nullptr;
  }
  return set;
}

void write_fso_set(FILE* stream, fso_set* set) {
  write_header_stream(stream, FSO_SET_TAG, FSO_SET_VERSION);
  write_uint32_stream(stream, set->value);
  write_uint32_stream(stream, set->count);
  // An empty list writes no block at all, matching the reader, which then leaves values null.
  if (set->count) write_uint32_block_stream(stream, set->values, set->count);
  FSO_write(set->fso, stream);
}

void free_fso_set(fso_set* set, int32_t owner) {
  if (!set) return;
  // With a count of 2, the owner's call lowers it to 1, and the next call frees the set whatever
  // its key.
  if (set->refcount >= 2) {
    if (owner == set->owner) set->refcount--;
    return;
  }
  free_members(set);
  free_mem(set);
}

namespace {

// The copy of a set record whose FSO is rebuilt by relocate_fso from the image's
// FSO record; null when it cannot be.
template <class RelocateFso>
fso_set* copy_set(const fso_set* set, image_move move, plmr* region, RelocateFso relocate_fso) {
  fso_set* copy = region ? (fso_set*)plmr_alloc(region, sizeof(fso_set)) : (fso_set*)alloc_mem(sizeof(fso_set));
  if (!copy) return nullptr;
  copy->refcount = set->refcount;
  copy->owner = -1;
  copy->value = set->value;
  copy->count = set->count;
  // Only the address is moved; the numbers stay in the image, which must outlive the copy.
  copy->values = set->values ? (uint32_t*)offset_pointer(set->values, move.magnitude, move.direction) : nullptr;
  copy->fso = nullptr;
  // A set without an FSO is still copied; null is returned only when an existing FSO cannot be
  // rebuilt.
  if (set->fso) {
    copy->fso = relocate_fso((fsobject*)offset_pointer(set->fso, move.magnitude, move.direction));
    if (!copy->fso) {
      // Memory from a region is not given back singly, so only a heap copy is freed.
      if (!region) free_mem(copy);
      return nullptr;
    }
  }
  return copy;
}

}  // namespace

fso_set* offset_pointers_fso_set_with_plmr(fso_set* set, uint64_t delta, int32_t direction, plmr* region) {
  return copy_set(set, image_move{delta, direction}, region, [&](fsobject* image) {
    return offset_pointers_fsobject_with_plmr(image, delta, direction, region);
  });
}

fso_set* offset_pointers_in_range_fso_set(const fso_set* image, image_move move, plmr* region, image_range range) {
  bool holds = image_range_holds_items(range, image, 1);
  // The record must be known to lie in range before its count is read. The values address is
  // relocated before its own check, because the range describes where the image lies now. A zero
  // count skips that check.
  if (holds && image->count) {
    const uint32_t* values =
        image->values ? (const uint32_t*)offset_pointer(image->values, move.magnitude, move.direction) : nullptr;
    holds = image_range_holds_items(range, values, image->count);
  }
  if (!holds) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  return copy_set(image, move, region, [&](fsobject* fso) {
    return offset_pointers_in_range_fsobject(fso, move, region, range);
  });
}
