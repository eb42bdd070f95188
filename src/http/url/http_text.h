// Small text helpers of the HTTP client: ASCII case folding that never depends
// on the host's locale, and bounded writes into d_strings that say whether the
// memory was there.
#pragma once
#include <stdint.h>
#include <string.h>

#include "base/dstring/d_string.h"
#include "base/shared/shared_bodies.h"

struct scratch_pool;

namespace http_text {

inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; }

// True when text starts with prefix, ASCII letters compared without case.
inline bool starts_ci(const char* text, const char* prefix) {
  for (; *prefix; text++, prefix++)
    if (fold(*text) != fold(*prefix)) return false;
  return true;
}

// strcmp with ASCII letters folded to lower case.
inline int compare_ci(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned char x = (unsigned char)fold(*a), y = (unsigned char)fold(*b);
    if (x != y || x == 0) return (int)x - (int)y;
  }
}

inline bool equal_ci(const char* a, const char* b) { return compare_ci(a, b) == 0; }

// Sets s to the n bytes at p (which may lie inside s); false when no memory.
inline bool put(d_string* s, const char* p, uint64_t n) {
  if (s->capacity < n + 1 && !reserve_d_string(s, n + 1)) return false;
  memmove(s->buf, p, n);
  s->buf[n] = 0;
  set_len_d_string(s, n);
  return true;
}
inline bool put(d_string* s, const char* text) { return put(s, text ? text : "", text ? strlen(text) : 0); }

// Appends the n bytes at p; false when no memory.
inline bool add(d_string* s, const char* p, uint64_t n) {
  if (s->capacity < s->len + n + 1 && !reserve_factor_d_string(s, s->len + n + 1, 2.0f)) return false;
  memcpy(s->buf + s->len, p, n);
  s->buf[s->len + n] = 0;
  set_len_d_string(s, s->len + n);
  return true;
}
inline bool add(d_string* s, const char* text) { return add(s, text, strlen(text)); }

// Empties s without touching its buffer.
inline void empty(d_string* s) {
  s->buf[0] = 0;
  set_len_d_string(s, 0);
}

// The value of the leading decimal digits of p (up to n bytes), or -1 when there
// are none or they do not fit a signed 32-bit value.
inline int32_t port_value(const char* p, uint64_t n) {
  int64_t v = 0;
  uint64_t i = 0;
  for (; i < n && p[i] >= '0' && p[i] <= '9'; i++) {
    v = v * 10 + (p[i] - '0');
    if (v > INT32_MAX) return -1;
  }
  return i == 0 ? -1 : (int32_t)v;
}

// A temporary text from the caller's scratch pool, else a plain one of the
// given capacity; give_text hands it back the same way.
inline d_string* take_text(scratch_pool* pool, uint64_t capacity = 64) {
  return pool ? get_tmp_d_string(pool) : new_d_string(capacity);
}
inline void give_text(scratch_pool* pool, d_string* s) {
  if (!s) return;
  if (pool)
    release_tmp_d_string(pool, s);
  else
    free_d_string(s);
}

}  // namespace http_text
