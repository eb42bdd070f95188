// Pieces of the memory images of the read-only formats: placing a block at
// the next multiple of 8, and checking relocated pointers (the props image's
// among them) against the mapped range.
#pragma once
#include <stdint.h>
#include <string.h>

#include "qbfs/fso_props/fso_props.h"
#include "qbstd/stream/stream.h"

namespace format_image {

// Copies n bytes at dest + *offset, zeroes the padding up to the next multiple of
// 8 and advances *offset; returns the copy's address.
inline void* place(uint8_t* dest, uint64_t* offset, const void* bytes, uint64_t n) {
  void* at = dest + *offset;
  memcpy(at, bytes, n);
  uint64_t end = align8_size(*offset + n);
  memset(dest + *offset + n, 0, end - *offset - n);
  *offset = end;
  return at;
}

// The relocated address of an image pointer, when its n bytes lie in range at the
// alignment of align; null for a null pointer; *ok false when out of range.
inline const void* relocated(const void* p, uint64_t n, uint64_t align, image_move move, image_range range, bool* ok) {
  if (!p) return nullptr;
  const void* q = offset_pointer(p, move.magnitude, move.direction);
  if ((uintptr_t)q % align != 0 || !image_range_holds(range, q, n)) *ok = false;
  return q;
}

// True when the props image at p and its arrays lie in range.
inline bool props_image_inside(const fso_props* p, image_move move, image_range range) {
  if (!image_range_holds(range, p, sizeof(fso_props)) || (uintptr_t)p % alignof(fso_props) != 0) return false;
  fso_props rec;
  memcpy(&rec, p, sizeof rec);
  if (rec.dimension == 0) return false;
  bool ok = true;
  uint64_t n = rec.dimension;
  relocated(rec.subsequential, n, 1, move, range, &ok);
  relocated(rec.p, 4 * n, 4, move, range, &ok);
  relocated(rec.epsilon, 4 * n, 4, move, range, &ok);
  relocated(rec.defaults, 4 * n, 4, move, range, &ok);
  return ok;
}

}  // namespace format_image
