// Helpers of the bitcodes tests (beside the shared stream byte helpers): written
// forms, bit strings, and a memory hook that records what is freed.
#pragma once
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "memory/mem/mem.h"
#include "bitcodes/bit_vector/bit_vector.h"
#include "stream_bytes.h"

namespace qbzp_test {

using ::stream_with;

// Everything the stream holds.
inline std::vector<uint8_t> bytes_of(FILE* f) {
  fseek(f, 0, SEEK_END);
  return stream_contents(f);
}

// The bytes a writer puts on a fresh stream.
template <typename W>
std::vector<uint8_t> written(W write) {
  return bytes_written(write);
}

inline void put32(std::vector<uint8_t>& b, uint32_t v) { append_le_words(b, {v}); }
// The little-endian u32 at byte offset at.
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

// count bits from pos as '0' and '1'.
inline std::string bits(const bit_vector* v, uint32_t pos, uint32_t count) {
  std::string s;
  for (uint32_t i = 0; i < count; i++) s += get_bit_vector(v, pos + i) ? '1' : '0';
  return s;
}

// Memory hooks over malloc that record every block freed, in order.
struct free_recorder {
  static std::vector<void*>& freed() {
    static std::vector<void*> list;
    return list;
  }
  static void* alloc(uint64_t n) { return malloc(n ? n : 1); }
  static void* re(void* p, uint64_t n) { return realloc(p, n ? n : 1); }
  static void release(void* p) {
    if (p) freed().push_back(p);
    free(p);
  }
  free_recorder() {
    freed().clear();
    set_hooks_mem(alloc, re, release);
  }
  ~free_recorder() { reset_hooks_mem(); }
};

}  // namespace qbzp_test
