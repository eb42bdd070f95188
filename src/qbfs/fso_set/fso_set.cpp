// fso_set: an FSO with a value and a list of numbers, its stream and image forms.
#include "qbfs/fso_set/fso_set.h"

#include "qbfs/fsobject/fso_registry.h"
#include "qbfs/fsobject/fsobject.h"
#include "qbmemd/mem/mem.h"
#include "qbmemd/plmr/plmr.h"
#include "qbstd/error/error.h"
#include "qbstd/stream/stream.h"

namespace {
constexpr const char* SOURCE = "qbfs.fso_set.fso_set";

void free_members(fso_set* set) {
  // Owner -1 marks a record made by offset_pointers_fso_set_with_plmr, whose values point into the
  // image and are not a heap block of their own.
  if (set->owner != -1) free_mem(set->values);
  if (set->fso && set->fso->releaseFSO) set->fso->releaseFSO(set->fso, 0);
}
}  // namespace

fso_set* read_fso_set(FILE* stream) {
  // Zeroed memory gives reference count 0, owner 0 and null values, which stay null when the list
  // is empty.
  fso_set* set = (fso_set*)alloc_zeroed_mem(sizeof(fso_set));
  if (!set) return nullptr;
  uint32_t tag;
  if (read_header_stream(stream, &tag) != FSO_SET_VERSION) {
    REPORT_PREFIXED_ERROR(ERR_ERROR, SOURCE, "read_fso_set", "Unknown version.\n");
    free_mem(set);
    return nullptr;
  }
  uint32_t count = 0;
  // The count is checked against the stream before it sizes an allocation. The product is 64-bit
  // because a count of 0x40000000 times 4 would wrap to 0 in 32 bits.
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
  // The order of value, count, numbers and inner object must match read_fso_set, and an empty list
  // writes no block.
  write_header_stream(stream, FSO_SET_TAG, FSO_SET_VERSION);
  write_uint32_stream(stream, set->value);
  write_uint32_stream(stream, set->count);
  if (set->count) write_uint32_block_stream(stream, set->values, set->count);
  FSO_write(set->fso, stream);
}

void free_fso_set(fso_set* set, int32_t owner) {
  if (!set) return;
  // Counts 0 and 1 both mean the last holder, so the set is then freed whatever key is given. At 2
  // or more a foreign key changes nothing.
  if (set->refcount >= 2) {
    if (owner == set->owner) set->refcount--;
    return;
  }
  free_members(set);
  free_mem(set);
}

fso_set* offset_pointers_fso_set_with_plmr(fso_set* set, uint64_t delta, int32_t direction, plmr* region) {
  fso_set* copy = region ? (fso_set*)plmr_alloc(region, sizeof(fso_set)) : (fso_set*)alloc_mem(sizeof(fso_set));
  if (!copy) return nullptr;
  copy->refcount = set->refcount;
  copy->owner = -1;
  copy->value = set->value;
  copy->count = set->count;
  // The numbers are not copied: the new record points at them in the image, which must therefore
  // outlive it.
  copy->values = set->values ? (uint32_t*)offset_pointer(set->values, delta, direction) : nullptr;
  copy->fso = nullptr;
  if (set->fso) {
    // The stored pointer must be moved to its present address before the inner object can be read
    // from it.
    fsobject* image = (fsobject*)offset_pointer(set->fso, delta, direction);
    copy->fso = offset_pointers_fsobject_with_plmr(image, delta, direction, region);
    if (!copy->fso) {
      if (!region) free_mem(copy);
      return nullptr;
    }
  }
  return copy;
}
