// What the image rebuilds of the rule set and of its term matchers share.
//
// A rebuild puts every record of its copy (and hands every sub-object rebuild)
// into one region: the caller's, or a private one made for the copy. The
// private region's address is kept in 8 bytes just behind the copied record,
// null when the caller's region holds the copy, so that the copy's release
// frees exactly what the rebuild made and nothing of the image.
#pragma once
#include <stdint.h>

#include "base/stream/stream.h"

struct concepts_image_nest;
struct plmr;
struct mcat_link_matcher;
struct mcat_matcher;
struct mcatrules;

namespace mcat_image {

// One rebuild: the move from the recorded addresses, the mapping every moved
// pointer must lie in (unchecked when empty), the region of the copy and the
// concept sets the whole rebuild has met.
struct work {
  image_move move;
  image_range range;
  plmr* region;
  concepts_image_nest* nest;
};

// True when the range is empty: the host relocates a mapping it wrote itself.
inline bool trusted(const work& w) { return !w.range.begin && !w.range.end; }

// The recorded pointer moved; null for null.
template <typename T>
inline T* moved(const work& w, T* p) {
  return p ? (T*)offset_pointer(p, w.move.magnitude, w.move.direction) : nullptr;
}

// Moves *p in place; false when the count elements it then covers leave the
// range or sit off their alignment. Null stays null.
template <typename T>
inline bool relocate(const work& w, T** p, uint64_t count) {
  if (!*p) return true;
  T* q = moved(w, *p);
  if (!image_range_holds_items(w.range, (const T*)q, count)) return false;
  *p = q;
  return true;
}

// The image's record of size bytes at p (moved already), when it lies in the
// range on an 8-byte boundary.
inline bool record_holds(const work& w, const void* p, uint64_t size) {
  return p && (trusted(w) || (image_aligned(p, 8) && image_range_holds(w.range, p, size)));
}

// Starts a top-level rebuild: the region it works in (a new private one when
// region is null); null when no memory.
plmr* begin(work* w, plmr* region);
// A copy of the size-byte record in w's region with the trailer naming own
// (the private region, or null); null when no memory.
void* copy_record(const work& w, const void* image, uint64_t size, plmr* own);
// A copy of the size-byte record in w's region, without trailer (records that
// live and die with their container).
void* copy_part(const work& w, const void* image, uint64_t size);
// The private region named behind a copied record of size bytes.
plmr* own_region(const void* record, uint64_t size);
// Frees the private region of a failed top-level rebuild (nothing for null).
void abandon(plmr* own);

// The link at image (moved already) copied with owner key -1: its tokenizer
// and name table rebuilt, its map relocated and, for a concept link, its
// concept set rebuilt within w's nest. Null when a part does not hold, or
// when a ruxo link carries a rule set, which has no image form ("operation
// not available").
mcat_link_matcher* rebuild_link(const work& w, const mcat_link_matcher* image, bool concept_link);

// The term matcher at image (its mapped address) copied with owner key -1 and
// every part rebuilt in w's region; the trailer names own. Null when a part
// does not hold.
mcat_matcher* rebuild_matcher(const work& w, const mcat_matcher* image, plmr* own);

// The check a read makes of a set's body (mcatrules_io.cpp): programs, action
// sets, field sets, macros, dependencies, text offsets and link maps index only
// what exists. slots: the entries of the field-set tables.
bool tables_hold(const mcatrules* r, uint32_t slots);

}  // namespace mcat_image
