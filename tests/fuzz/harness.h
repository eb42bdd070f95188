// What every fuzz target shares: the entry points libFuzzer calls, the seeds a
// target makes with the engine's own writers, and streams over the input.
//
// A target's first input byte is its selector: bit 7 chooses the stream kind
// (set: a regular file, whose size readers may check; clear: a memory stream
// of unknown length, read as bytes arrive), the low bits choose the reader.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "base/stream/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// The target's seeds: whole inputs (selector byte first) made by the engine's writers.
void fuzz_seeds(std::vector<std::string>& out);

namespace fuzz {

// Largest single request the memory layer may see from an input: above it the
// reader trusted a stored size past any bound, and the process stops with a report.
constexpr uint64_t REQUEST_LIMIT = 1ull << 30;
// Requests between this and the limit are refused (the reader takes its no-memory
// path): sizes a format bounds by design (a hash table's stored bucket count, up
// to 615 MB of bucket heads) are legitimate, but zeroing them per input would
// starve the fuzzer.
constexpr uint64_t REQUEST_REFUSED = 256ull << 20;

// Refuses requests above n bytes from now on instead of above REQUEST_REFUSED: a
// target whose readers embed such tables (a stored alphabet's string table) keeps
// its inputs fast this way.
void set_refused_above(uint64_t n);

// Error reports are expected: the handler keeps none and ends nothing.
void quiet_errors();

// A stream holding the bytes, at its start: a regular file when regular is true,
// else a read-only memory stream. Closed with close_bytes.
FILE* open_bytes(const uint8_t* data, size_t size, bool regular);
// Closes a stream of open_bytes (and its file-cookie bookkeeping).
void close_bytes(FILE* f);

// Reader number selector picks among n, and whether the stream is a regular file.
inline uint32_t pick(uint8_t selector, uint32_t n) { return (selector & 0x7F) % n; }
inline bool regular_file(uint8_t selector) { return (selector & 0x80) != 0; }

// The selector byte (reader k on a regular file, and k on a memory stream) before bytes.
void add_seed(std::vector<std::string>& out, uint32_t k, const std::string& bytes);

// Everything write(f) put into a fresh temporary stream.
template <class Write>
std::string written(Write write) {
  FILE* f = tmpfile();
  write(f);
  fflush(f);
  long end = ftell(f);
  std::string bytes(end > 0 ? (size_t)end : 0, '\0');
  rewind(f);
  if (end > 0 && fread(&bytes[0], 1, bytes.size(), f) != bytes.size()) bytes.clear();
  // Writers that share objects register the stream: close its entry too.
  close_file_cookies(f);
  return bytes;
}

// An image input: the 8-byte little-endian address the image was written at,
// then the image, copied into an 8-aligned buffer. move takes the image's stored
// pointers to the buffer; range is the buffer's bytes.
struct image_input {
  std::vector<uint64_t> buf;
  const uint8_t* base = nullptr;
  image_move move{};
  image_range range{};
};
// Reads an image input; false when it is shorter than the address.
bool read_image_input(const uint8_t* data, size_t size, image_input* out);
// An image input of the n bytes at bytes, written for address at.
std::string image_bytes(const void* at, const void* bytes, uint64_t n);

// Adds the seed of image reader k: write gets an 8-aligned buffer of at least
// size() bytes, writes the image there and returns the bytes it used.
template <class Size, class Write>
void add_image(std::vector<std::string>& out, uint32_t k, Size size, Write write) {
  uint64_t n = size();
  std::vector<uint64_t> buf(n / 8 + 2);
  uint64_t used = write(buf.data());
  if (used > n) abort();
  out.push_back(std::string(1, (char)k) + image_bytes(buf.data(), buf.data(), used));
}

// A NUL-terminated copy of the input, for readers of text.
inline std::string text_of(const uint8_t* data, size_t size) { return std::string((const char*)data, size); }

// Writes the target's seeds into dir as files seed-<n>; false when it cannot.
bool write_seeds(const char* dir);

// A private directory for files a target writes (made once, emptied by the caller).
const char* scratch_dir();
// Replaces the file at path with the bytes; false when it cannot be written.
bool write_file(const std::string& path, const uint8_t* data, size_t size);

}  // namespace fuzz
