// Byte-level helpers for tests of binary forms: build the bytes of a file
// word by word, put them in a stream, and read a stream back.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "base/stream/stream.h"

// 32-bit words as little-endian bytes.
inline std::vector<uint8_t> le_words(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(w >> (8 * i)));
  return out;
}

inline std::vector<uint8_t> le_words(std::initializer_list<uint32_t> words) {
  return le_words(std::vector<uint32_t>(words));
}

// One 32-bit word as 4 little-endian bytes in a string.
inline std::string le32_text(uint32_t v) {
  return std::string{(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
}

inline void append_le_words(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> more = le_words(words);
  out.insert(out.end(), more.begin(), more.end());
}

inline void append_le_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; i++) out.push_back((uint8_t)(v >> (8 * i)));
}

inline void append_bytes(std::vector<uint8_t>& out, const void* p, size_t n) {
  out.insert(out.end(), (const uint8_t*)p, (const uint8_t*)p + n);
}

// A temporary file holding bytes, positioned at its start.
inline FILE* stream_with(const std::vector<uint8_t>& bytes) {
  FILE* f = tmpfile();
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  return f;
}

// A temporary file holding text's bytes, positioned at its start.
inline FILE* stream_with_text(const std::string& text) {
  FILE* f = tmpfile();
  if (!text.empty()) fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  return f;
}

// Everything written to f so far; f is left at its start.
inline std::vector<uint8_t> stream_contents(FILE* f) {
  fflush(f);
  long end = ftell(f);
  std::vector<uint8_t> out((size_t)end);
  rewind(f);
  if (end) {
    EXPECT_EQ(fread(out.data(), 1, out.size(), f), out.size());
  }
  rewind(f);
  return out;
}

// Little-endian word i of bytes.
inline uint32_t le_word_at(const std::vector<uint8_t>& bytes, size_t i) {
  uint32_t w = 0;
  for (int k = 3; k >= 0; k--) w = (w << 8) | bytes[4 * i + k];
  return w;
}

// Everything f holds from its position to its end (or until a pipe closes).
inline std::string read_rest(FILE* f) {
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

// Everything write(f) puts into a fresh temporary stream, wherever the writer
// leaves the position.
template <class Write>
std::vector<uint8_t> bytes_written(Write write) {
  FILE* f = tmpfile();
  write(f);
  fseek(f, 0, SEEK_END);
  std::vector<uint8_t> bytes = stream_contents(f);
  // Through the shared-object registry, so that no entry outlives the stream.
  close_file_cookies(f);
  return bytes;
}

// What read(f) makes of a stream holding bytes; the stream is closed after.
template <class Read>
auto read_from_bytes(const std::vector<uint8_t>& bytes, Read read) {
  FILE* f = stream_with(bytes);
  auto result = read(f);
  close_file_cookies(f);
  return result;
}
