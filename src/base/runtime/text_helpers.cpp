/*
 * Turns bytes and texts into other forms (base64, C escapes, folded keys, hex digits) and
 * compares, splits and classifies values. The functions that fill a d_string reset it before they
 * read their input, so the input must not lie in that string's own buffer. The byte tests and
 * comparisons read through uint8_t, which keeps the order right for bytes above 0x7F. The
 * tokenizers keep their state in the caller's pos pointer and cut the text in place, so separate
 * texts can be split side by side.
 */
#include "base/runtime/text_helpers.h"

#include <math.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"

namespace {

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Must stay in ascending order: next_prime_size takes the first entry above its argument and falls
// back on the last one by its index, 37.
constexpr uint32_t HASH_PRIMES[38] = {
    11,      19,      37,      73,      109,     163,      251,      367,      557,      823,
    1237,    1861,    2777,    4177,    6247,    9371,     14057,    21089,    31627,    47431,
    71143,   106721,  160073,  240101,  360163,  540217,   810343,   1215497,  1823231,  2734867,
    4102283, 6153409, 9230113, 13845163, 20830529, 32451169, 49978001, 76916461};

// Value of a base64 character, or -1 for a character outside the alphabet ('=' is 0).
int base64_value(uint8_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Padding counts as six zero bits, so it completes the last group of four; decode_base64 then
  // takes the surplus bytes off again.
  if (c == '=') return 0;
  return -1;
}

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Plain arithmetic instead of tolower, so the process's locale cannot change which bytes count as
// equal.
uint8_t fold_az(uint8_t c) { return c >= 'A' && c <= 'Z' ? (uint8_t)(c + 32) : c; }

}  // namespace

const char* encode_base64_like(const void* bytes, uint64_t count, d_string* out) {
  const uint8_t* p = (const uint8_t*)bytes;
  reset_d_string(out);
  // Each started group of three bytes needs four characters, and the NUL one more: 4 input bytes
  // need 9, and 4 * 4 / 3 + 5 asks for 10.
  reserve_d_string(out, count * 4 / 3 + 5);
  if (out->capacity < (count + 2) / 3 * 4 + 1) return out->buf;  // no memory: left empty
  char* o = out->buf;
  uint64_t i = 0, n = 0;
  for (; i + 3 <= count; i += 3) {
    uint32_t v = (uint32_t)p[i] << 16 | (uint32_t)p[i + 1] << 8 | p[i + 2];
    o[n++] = BASE64_ALPHABET[v >> 18];
    o[n++] = BASE64_ALPHABET[(v >> 12) & 63];
    o[n++] = BASE64_ALPHABET[(v >> 6) & 63];
    o[n++] = BASE64_ALPHABET[v & 63];
  }
  // One byte left over fills two characters, the second with four zero bits at its end: 'a' (0x61)
  // splits into 24 and 16, giving "YQ==".
  if (count - i == 1) {
    uint32_t v = (uint32_t)p[i] << 16;
    o[n++] = BASE64_ALPHABET[v >> 18];
    o[n++] = BASE64_ALPHABET[(v >> 12) & 63];
    o[n++] = '=';
    o[n++] = '=';
  } else if (count - i == 2) {
    // Two bytes fill three characters, the last with two zero bits at its end: "ab" splits into
    // 24, 22 and 8, giving "YWI=".
    uint32_t v = (uint32_t)p[i] << 16 | (uint32_t)p[i + 1] << 8;
    o[n++] = BASE64_ALPHABET[v >> 18];
    o[n++] = BASE64_ALPHABET[(v >> 12) & 63];
    o[n++] = BASE64_ALPHABET[(v >> 6) & 63];
    o[n++] = '=';
  }
  // The characters were stored straight into the buffer, so the terminator and the length have to
  // be set by hand.
  o[n] = 0;
  out->len = n;
  return out->buf;
}

void decode_base64(const char* text, int32_t len, d_string* out) {
  uint64_t n = len < 0 ? strlen(text) : (uint64_t)len;
  reset_d_string(out);
  // Room for three bytes per full group of four, and for the NUL. Skipped characters only make the
  // result shorter.
  if (!reserve_d_string(out, n / 4 * 3 + 4)) return;
  uint8_t* o = (uint8_t*)out->buf;
  uint64_t written = 0;
  uint32_t group = 0, in_group = 0;
  uint8_t last[2] = {0, 0};  // the last two counted characters
  for (uint64_t i = 0; i < n; i++) {
    uint8_t c = (uint8_t)text[i];
    int v = base64_value(c);
    // A skipped character leaves the group and the last two counted characters as they were, so
    // line breaks may fall inside a group or between two '='.
    if (v < 0) continue;
    last[0] = last[1];
    last[1] = c;
    group = group << 6 | (uint32_t)v;
    // Bytes are written only for full groups, so a text that ends inside a group loses that group:
    // "YWJjY" gives "abc".
    if (++in_group == 4) {
      o[written++] = (uint8_t)(group >> 16);
      o[written++] = (uint8_t)(group >> 8);
      o[written++] = (uint8_t)group;
      group = 0;
      in_group = 0;
    }
  }
  // Each '=' among the last two counted characters takes one byte off, never below 0.
  for (int k = 0; k < 2; k++)
    if (last[k] == '=' && written > 0) written--;
  o[written] = 0;
  out->len = written;
}

const char* escape_n_string(const void* bytes, uint64_t count, d_string* out) {
  const uint8_t* p = (const uint8_t*)bytes;
  reset_d_string(out);
  for (uint64_t i = 0; i < count; i++) {
    uint8_t c = p[i];
    const char* two = nullptr;
    switch (c) {
      case '\t': two = "\\t"; break;
      case '\n': two = "\\n"; break;
      case '\f': two = "\\f"; break;
      case '\r': two = "\\r"; break;
      case '"': two = "\\\""; break;
      case '\\': two = "\\\\"; break;
      default: break;
    }
    if (two) {
      append_bytes_d_string(out, two, 2);
    } else if (c >= 0x20 && c <= 0x7E) {
      append_char_d_string(out, (char)c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      // Two digits are written even for small values, since unescape_string reads at most two:
      // byte 1 followed by 'a' becomes \x01a and reads back as the same two bytes.
      char four[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
      append_bytes_d_string(out, four, 4);
    }
  }
  return out->buf;
}

const char* escape_string(const char* text, d_string* out) { return escape_n_string(text, strlen(text), out); }

// Copies plain bytes and decodes one escape per round of the loop. An escape such as \0 puts a NUL
// byte into the result, so its end is given by out's length and not by the first NUL.
const char* unescape_string(const char* text, d_string* out) {
  reset_d_string(out);
  const uint8_t* p = (const uint8_t*)text;
  while (*p) {
    if (*p != '\\') {
      append_char_d_string(out, (char)*p++);
      continue;
    }
    p++;
    uint8_t c = *p;
    if (!c) {  // a backslash at the very end stays
      append_char_d_string(out, '\\');
      break;
    }
    switch (c) {
      case 'a': append_char_d_string(out, 7); p++; continue;
      case 'b': append_char_d_string(out, 8); p++; continue;
      case 'f': append_char_d_string(out, 12); p++; continue;
      case 'n': append_char_d_string(out, 10); p++; continue;
      case 'r': append_char_d_string(out, 13); p++; continue;
      case 't': append_char_d_string(out, 9); p++; continue;
      case 'v': append_char_d_string(out, 11); p++; continue;
      default: break;
    }
    if (c == 'x') {
      p++;
      int h = hex_value(*p);
      // Without a hex digit the backslash is dropped and the x kept; the byte after it is handled
      // by the next round, so \xg gives "xg".
      if (h < 0) {
        append_char_d_string(out, 'x');
        continue;
      }
      uint32_t v = (uint32_t)h;
      p++;
      // The terminating NUL is no hex digit, so this look ahead never steps past the end of the
      // text.
      if ((h = hex_value(*p)) >= 0) {
        v = v * 16 + (uint32_t)h;
        p++;
      }
      append_char_d_string(out, (char)v);
    } else if (c >= '0' && c <= '7') {
      uint32_t v = 0;
      // Stops after three digits: \1234 gives 1 * 64 + 2 * 8 + 3 = 83, which is 'S', and then a
      // plain '4'. Only the low eight bits of a larger value are kept.
      for (int k = 0; k < 3 && *p >= '0' && *p <= '7'; k++) v = v * 8 + (uint32_t)(*p++ - '0');
      append_char_d_string(out, (char)(uint8_t)v);
    } else {
      append_char_d_string(out, (char)c);
      p++;
    }
  }
  return out->buf;
}

void fold_key_string(const char* text, uint32_t n, uint8_t* out) {
  if (n == 0) return;
  memset(out, 0, n);
  uint32_t pos = 0;
  for (const uint8_t* p = (const uint8_t*)text; *p; p++) {
    out[pos] = (uint8_t)(out[pos] + *p);
    // Wraps by comparison instead of a division. With n = 2, "abc" adds 'a' and 'c' into out[0]
    // (0x61 + 0x63 = 0xC4) and 'b' into out[1].
    pos = pos + 1 == n ? 0 : pos + 1;
  }
}

void fold_key_string_to(const char* text, void* unused, uint8_t* out, uint32_t n) { fold_key_string(text, n, out); }

char* digest_to_hex(const uint8_t* digest) {
  static const char hex[] = "0123456789abcdef";
  char* t = (char*)alloc_mem(33);
  if (!t) return nullptr;
  for (int i = 0; i < 16; i++) {
    t[2 * i] = hex[digest[i] >> 4];
    t[2 * i + 1] = hex[digest[i] & 15];
  }
  t[32] = 0;
  return t;
}

int32_t compare_nocase_string(const char* a, const char* b) {
  const uint8_t *p = (const uint8_t*)a, *q = (const uint8_t*)b;
  for (;; p++, q++) {
    uint8_t x = fold_az(*p), y = fold_az(*q);
    // When x equals y, a zero x means both texts ended together. A shorter text meets its NUL
    // first and sorts first: "ab" against "abc" gives 0 - 'c'.
    if (x != y || !x) return (int32_t)x - (int32_t)y;
  }
}

int32_t compare_nocase_n_string(const char* a, const char* b, uint64_t n) {
  const uint8_t *p = (const uint8_t*)a, *q = (const uint8_t*)b;
  for (uint64_t i = 0; i < n; i++) {
    uint8_t x = fold_az(p[i]), y = fold_az(q[i]);
    // Ending at a common NUL keeps the loop from reading past short texts when n is larger than
    // their length.
    if (x != y || !x) return (int32_t)x - (int32_t)y;
  }
  return 0;
}

int32_t compare_bytes_string(const char* a, const char* b) {
  const uint8_t *p = (const uint8_t*)a, *q = (const uint8_t*)b;
  while (*p && *p == *q) p++, q++;
  return (int32_t)*p - (int32_t)*q;
}

// i and j are the indexes of the last bytes, not lengths, so -1 stands for an empty range. For
// "ab" with i = 1 and "xab" with j = 2, both pairs match, i runs out first and the result is -1.
int32_t compare_reverse_string(const char* a, const char* b, int32_t i, int32_t j) {
  const uint8_t *p = (const uint8_t*)a, *q = (const uint8_t*)b;
  for (; i >= 0 && j >= 0; i--, j--)
    if (p[i] != q[j]) return (int32_t)p[i] - (int32_t)q[j];
  if (i < 0 && j < 0) return 0;
  return i < 0 ? -1 : 1;
}

uint32_t next_prime_size(uint32_t n) {
  for (uint32_t p : HASH_PRIMES)
    if (p > n) return p;
  // For n at or above the largest prime the result is not greater than n, so a caller cannot count
  // on a bigger size.
  return HASH_PRIMES[37];
}

char* next_token_string(char* text, const char* delimiters, char** pos) {
  char* s = text ? text : *pos;
  if (!s) return nullptr;
  // Skipping leading delimiters means a run of them never yields an empty token, unlike
  // split_token_string.
  s += strspn(s, delimiters);
  // Reached for a text of delimiters only, or when the previous token ended at the last delimiter
  // ("x;"). The null *pos makes further calls with a null text return null too.
  if (!*s) {
    *pos = nullptr;
    return nullptr;
  }
  char* end = s + strcspn(s, delimiters);
  if (*end) {
    *end = 0;
    *pos = end + 1;
  } else {
    *pos = nullptr;
  }
  return s;
}

// Each delimiter ends a field, so "a," gives "a" and then an empty field, and an empty text gives
// one empty field before null.
char* split_token_string(char** pos, const char* delimiters) {
  char* s = *pos;
  if (!s) return nullptr;
  char* end = s + strcspn(s, delimiters);
  if (*end) {
    *end = 0;
    *pos = end + 1;
  } else {
    *pos = nullptr;
  }
  return s;
}

// The C macro promises only some non-zero value for a NaN; this makes it exactly 1.
int32_t is_nan_double(double value) { return isnan(value) ? 1 : 0; }
int32_t is_finite_double(double value) { return isfinite(value) ? 1 : 0; }
