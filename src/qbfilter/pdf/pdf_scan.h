// Byte scans over a span of a PDF file: every helper stops at end.
#pragma once
#include <stdint.h>
#include <string.h>

namespace pdf_scan {

inline bool is_white(uint8_t b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n' || b == '\f' || b == 0; }
inline bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

// First position at or after pos holding byte c, or end.
inline uint64_t find(const char* t, uint64_t pos, uint64_t end, char c) {
  if (pos >= end) return end;
  const void* at = memchr(t + pos, c, end - pos);
  return at ? (uint64_t)((const char*)at - t) : end;
}

// First position at or after pos where the n bytes of word start, or end.
inline uint64_t find_word(const char* t, uint64_t pos, uint64_t end, const char* word, uint64_t n) {
  while (pos + n <= end) {
    pos = find(t, pos, end - n + 1, word[0]);
    if (pos + n > end) break;
    if (memcmp(t + pos, word, n) == 0) return pos;
    pos++;
  }
  return end;
}

inline uint64_t skip_white(const char* t, uint64_t pos, uint64_t end) {
  while (pos < end && is_white((uint8_t)t[pos])) pos++;
  return pos;
}

// The decimal integer at pos (white space and a sign allowed before it), clamped
// to 32 bits; *next (when asked) gets the position after it.
inline int64_t read_int(const char* t, uint64_t pos, uint64_t end, uint64_t* next = nullptr) {
  pos = skip_white(t, pos, end);
  bool negative = false;
  if (pos < end && (t[pos] == '-' || t[pos] == '+')) negative = t[pos++] == '-';
  int64_t v = 0;
  while (pos < end && is_digit((uint8_t)t[pos])) {
    if (v < 0xFFFFFFFFll) v = v * 10 + (t[pos] - '0');
    pos++;
  }
  if (v > 0xFFFFFFFFll) v = 0xFFFFFFFFll;
  if (next) *next = pos;
  return negative ? -v : v;
}

// The next key at or after pos (from a "/" up to the next white space or "/"):
// its start, its length in *n; end when there is none before stop.
inline uint64_t next_key(const char* t, uint64_t pos, uint64_t end, uint64_t* n) {
  pos = find(t, pos, end, '/');
  uint64_t k = pos + 1;
  while (k < end && !is_white((uint8_t)t[k]) && t[k] != '/' && t[k] != '[' && t[k] != '<' && t[k] != '(' &&
         t[k] != '>' && t[k] != ']')
    k++;
  *n = pos < end ? k - pos : 0;
  return pos;
}

// True when the key t[pos, pos + n) compares equal with name over the key's length.
inline bool key_is(const char* t, uint64_t pos, uint64_t n, const char* name) {
  return n > 1 && strncmp(t + pos, name, n) == 0 && n <= strlen(name);
}

}  // namespace pdf_scan
