// Helpers of the crawler store tests.
#pragma once
#include <stdio.h>

#include <string>
#include <vector>

#include "stream_bytes.h"

// Everything write(f) puts into a fresh stream, as a string.
template <class Write>
std::string written_bytes(Write write) {
  std::vector<uint8_t> b = bytes_written(write);
  return std::string(b.begin(), b.end());
}

// A u64 as its 8 little-endian bytes.
inline std::string le64_text(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; i++) s[i] = (char)(v >> (8 * i));
  return s;
}
