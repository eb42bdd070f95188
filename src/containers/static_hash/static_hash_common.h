// Helpers shared by the two read-only tables: sizes, reading counted arrays,
// laying arrays out in an image and relocating them. Internal.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace static_hash_detail {

constexpr uint32_t SH_ABSENT = 100000000;
constexpr uint32_t SH_LIST_END = 100000001;

inline uint64_t cells_bytes(uint32_t n) { return (uint64_t)n * 4; }

// A zero-filled array of n bytes (at least 1, so that an empty array is still present).
inline void* alloc_array(uint64_t n) { return alloc_zeroed_mem(n ? n : 1); }

// n bytes read into a new array; null when the stream cannot hold them or ends first.
inline void* read_bytes(FILE* f, uint64_t n) { return read_alloc_stream(f, n, n ? n : 1); }

// n little-endian words read into a new array; null as read_bytes.
inline uint32_t* read_cells(FILE* f, uint32_t n) { return (uint32_t*)read_bytes(f, cells_bytes(n)); }

// Copies n bytes of src to base + *at (when src is given), zeroes the padding to the
// next multiple of 8 and advances *at; returns the array's address in the image, or
// null for an absent array.
inline void* place_array(uint8_t* base, uint64_t* at, const void* src, uint64_t n) {
  if (!src) return nullptr;
  uint8_t* p = base + *at;
  if (n) memcpy(p, src, n);
  uint64_t end = align8_size(*at + n);
  memset(p + n, 0, end - *at - n);
  *at = end;
  return p;
}

inline void* moved(const void* p, uint64_t delta, int32_t direction) {
  return p ? offset_pointer(p, delta, direction) : nullptr;
}

// An array of n bytes at p lies in range on a 4-byte boundary (every array of the
// images holds 32-bit words or bytes read as words); an absent array holds only when empty.
inline bool array_holds(image_range range, const void* p, uint64_t n) {
  if (!p) return n == 0;
  return image_range_holds_items(range, (const uint32_t*)p, n / 4) && image_range_holds(range, p, n);
}

// Texts of n bytes are whole when empty or ending in NUL.
inline bool texts_end(const char* p, uint64_t n) { return n == 0 || p[n - 1] == 0; }

// A record of n bytes from region, else from the memory layer.
inline void* record_from(plmr* region, uint32_t n) { return region ? plmr_alloc(region, n) : alloc_mem(n); }

inline decltype(nullptr) fail_image() {
  report_error_text(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

}  // namespace static_hash_detail
