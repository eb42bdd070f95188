// Word files for the Word filter's tests and fuzz target: a compound-file
// header with sector shift 9, then a main stream header of a chosen version
// class whose eight text parts are stored back to back.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>

namespace word_doc_fixture {

// The parts of a document in the order of the header's counts.
const char* const PARTS[8] = {"Don\x92t stop\x85\r", "Foot\r", "Head\r", "MAC\r", "Ann\r", "End\r", "Box\r", "HBx\r"};

inline void put16(std::string& b, uint32_t at, uint32_t v) {
  b[at] = (char)(v & 0xFF);
  b[at + 1] = (char)(v >> 8);
}
inline void put32(std::string& b, uint32_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) b[at + k] = (char)(v >> (8 * k));
}

// A compound file with sector shift 9 whose main stream header (at 512) is of
// version class version_class, with its identifier, with the eight parts stored back to back at
// fcMin 512 and fcMac one past them (plus one); cut to size bytes.
inline std::string word_file(uint32_t version_class, uint32_t size = 2048) {
  std::string b(2048, '\0');
  memcpy(&b[0], "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  b[30] = 9;
  const uint32_t l = 512;
  const uint32_t n_fib[] = {0, 100, 0, 101, 103, 193};
  // The identifier: Word for the Macintosh, Word 97 and later, Word 6 and 95.
  put16(b, l, version_class == 2 ? 0x37FE : version_class == 5 ? 0xA5EC : 0xA5DC);
  if (version_class != 2) put16(b, l + 2, n_fib[version_class]);
  uint32_t fc_min = 512, total = 0;
  for (const char* part : PARTS) {
    memcpy(&b[l + fc_min + total], part, strlen(part));
    total += (uint32_t)strlen(part);
  }
  put32(b, l + 24, fc_min);
  put32(b, l + 28, fc_min + total + 1);
  uint32_t counts_at = version_class == 5 ? 76 : 48;
  for (uint32_t k = 0; k < 8; k++) put32(b, l + counts_at + 4 * k, (uint32_t)strlen(PARTS[k]));
  b.resize(size);
  return b;
}

}  // namespace word_doc_fixture
