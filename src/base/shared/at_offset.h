// Values read and written at a byte offset of a record or memory image, and
// blocks placed in an image. They go through memcpy: the offset need not be
// aligned for T, and the record may be of any type.
#pragma once
#include <stdint.h>
#include <string.h>

// The T stored offset bytes into p.
template <typename T>
inline T load_at(const void* p, uint64_t offset) {
  T v;
  memcpy(&v, (const char*)p + offset, sizeof v);
  return v;
}

// Stores v offset bytes into p.
template <typename T>
inline void store_at(void* p, uint64_t offset, T v) {
  memcpy((char*)p + offset, &v, sizeof v);
}

// Copies bytes from src to base + *pos, zeroes the padding up to the next multiple
// of 8 and moves *pos past it; returns the copy's address.
inline void* place_block(char* base, uint64_t* pos, const void* src, uint64_t bytes) {
  char* at = base + *pos;
  uint64_t padded = (bytes + 7) & ~(uint64_t)7;
  if (bytes) memcpy(at, src, bytes);
  memset(at + bytes, 0, padded - bytes);
  *pos += padded;
  return at;
}
