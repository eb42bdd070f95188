// Memory images of the flat arrays (not part of the interface): the record as
// laid out in memory, then the entries rounded up to 8 bytes. One algorithm for
// every record with may_grow, items and size (and maybe region) members.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/array_grow.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"

namespace array_detail {

// The record's size plus the rounded entries (the record alone without items).
template <typename A>
uint64_t image_size(const A* a) {
  return sizeof(A) + (a->items ? align8_size((uint64_t)a->size * sizeof(*a->items)) : 0);
}

// Writes the image at dest (items pointer = the entries' address in dest); returns bytes used.
template <typename A>
uint64_t write_image(void* dest, const A* a) {
  constexpr uint64_t header = sizeof(A);
  memset(dest, 0, header);
  store_at<int32_t>(dest, offsetof(A, may_grow), a->may_grow);
  store_at<void*>(dest, offsetof(A, items), a->items ? (char*)dest + header : nullptr);
  store_at<uint32_t>(dest, offsetof(A, size), a->size);
  if constexpr (has_region<A>) store_at<void*>(dest, offsetof(A, region), a->region);
  uint64_t pos = header;
  if (a->items) place_block((char*)dest, &pos, a->items, (uint64_t)a->size * sizeof(*a->items));
  return pos;
}

// New frozen record (from region, else the heap) over the image's entries, the items
// pointer relocated by move; null ("Incorrect file type") when the record or the
// entries fall outside range, or when no memory.
template <typename A>
A* copy_image(const void* image, image_move move, plmr* region, image_range range) {
  using items_ptr = decltype(A::items);
  if (!image_range_holds(range, image, sizeof(A))) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  items_ptr items = load_at<items_ptr>(image, offsetof(A, items));
  uint32_t size = load_at<uint32_t>(image, offsetof(A, size));
  if (items) items = (items_ptr)offset_pointer(items, move.magnitude, move.direction);
  if (items ? !image_range_holds_items(range, items, size)
            : (size && (range.begin || range.end))) {
    REPORT_ERROR(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  A* a = (A*)(region ? plmr_alloc(region, sizeof(A)) : alloc_mem(sizeof(A)));
  if (!a) return nullptr;
  a->may_grow = 0;  // the entries belong to the image: never regrown
  a->items = items;
  a->size = items ? size : 0;
  if constexpr (has_region<A>) a->region = region;
  return a;
}

}  // namespace array_detail
