// Values read and written at a byte offset of a record or memory image. They go
// through memcpy: the offset need not be aligned for T, and the record may be of
// any type.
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
