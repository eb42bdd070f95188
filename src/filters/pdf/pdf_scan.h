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

// True when the key t[pos, pos + n) is the name itself: a key that is only the
// start of a name ("/P" of a page label, "/Type" against "/Type0") is another key.
inline bool key_is(const char* t, uint64_t pos, uint64_t n, const char* name) {
  return n > 1 && n == strlen(name) && memcmp(t + pos, name, n) == 0;
}

// The bytes that end a name, a number or a keyword.
inline bool is_delimiter(uint8_t b) {
  return is_white(b) || b == '(' || b == ')' || b == '<' || b == '>' || b == '[' || b == ']' || b == '{' ||
         b == '}' || b == '/' || b == '%';
}

// Past white space and comments.
inline uint64_t skip_blank(const char* t, uint64_t pos, uint64_t end) {
  while (pos < end) {
    if (is_white((uint8_t)t[pos])) {
      pos++;
    } else if (t[pos] == '%') {
      while (pos < end && t[pos] != '\r' && t[pos] != '\n') pos++;
    } else {
      break;
    }
  }
  return pos;
}

// The position of the ")" that closes the literal string whose "(" is at pos:
// nested parentheses balance and a backslash takes the byte after it, so
// "(C:\\)" closes at its last byte; end when the string is not closed.
inline uint64_t literal_close(const char* t, uint64_t pos, uint64_t end) {
  uint64_t depth = 0;
  for (; pos < end; pos++) {
    const char c = t[pos];
    if (c == '\\') pos++;
    else if (c == '(') depth++;
    else if (c == ')' && --depth == 0) return pos;
  }
  return end;
}

// Past the literal string whose "(" is at pos; end when it is not closed.
inline uint64_t skip_literal(const char* t, uint64_t pos, uint64_t end) {
  const uint64_t close = literal_close(t, pos, end);
  return close < end ? close + 1 : end;
}

// Past the run of regular bytes at pos (a name's letters, a number, a keyword).
inline uint64_t skip_regular(const char* t, uint64_t pos, uint64_t end) {
  while (pos < end && !is_delimiter((uint8_t)t[pos])) pos++;
  return pos;
}

// Past the object at pos: a name, a number (with "g R" after it: a reference),
// a string, an array, a dictionary or a keyword. Arrays and dictionaries are
// passed over by counting their brackets, without recursion; a stray closing
// byte is passed over alone. Always moves when pos is before end.
inline uint64_t skip_object(const char* t, uint64_t pos, uint64_t end) {
  pos = skip_blank(t, pos, end);
  if (pos >= end) return end;
  const char c = t[pos];
  if (c == '/') return skip_regular(t, pos + 1, end);
  if (c == '(') return skip_literal(t, pos, end);
  if (c == '<' && (pos + 1 >= end || t[pos + 1] != '<')) {
    const uint64_t close = find(t, pos, end, '>');
    return close < end ? close + 1 : end;
  }
  if (c == '[' || c == '<') {
    uint64_t depth = 0;
    while (pos < end) {
      const char b = t[pos];
      if (b == '(') {
        pos = skip_literal(t, pos, end);
        continue;
      }
      if (b == '%') {
        pos = skip_blank(t, pos, end);
        continue;
      }
      if (b == '<' && pos + 1 < end && t[pos + 1] == '<') {
        depth++;
        pos += 2;
      } else if (b == '<') {
        const uint64_t close = find(t, pos, end, '>');
        pos = close < end ? close + 1 : end;
        continue;
      } else if (b == '>' && pos + 1 < end && t[pos + 1] == '>') {
        pos += 2;
        if (--depth == 0) return pos;
      } else if (b == '[') {
        depth++;
        pos++;
      } else if (b == ']') {
        pos++;
        if (--depth == 0) return pos;
      } else {
        pos++;
      }
    }
    return end;
  }
  const uint64_t after = skip_regular(t, pos, end);
  if (after == pos) return pos + 1;
  bool integer = true;
  for (uint64_t k = pos; k < after && integer; k++) integer = is_digit((uint8_t)t[k]);
  if (integer) {
    // "12 0 R": the generation and the R belong to the reference.
    const uint64_t g = skip_blank(t, after, end);
    const uint64_t g_end = skip_regular(t, g, end);
    bool generation = g_end > g;
    for (uint64_t k = g; k < g_end && generation; k++) generation = is_digit((uint8_t)t[k]);
    if (generation) {
      const uint64_t r = skip_blank(t, g_end, end);
      if (r < end && t[r] == 'R' && (r + 1 >= end || is_delimiter((uint8_t)t[r + 1]))) return r + 1;
    }
  }
  return after;
}

// One entry of a dictionary: its key t[key, key + key_length) and its value
// from value up to value_end.
struct dict_entry {
  uint64_t key, key_length, value, value_end;
};

// The entry at *pos, a position inside a dictionary (just after its "<<" or
// after an earlier entry); *pos moves past it. False at the dictionary's ">>"
// or the end. Nested dictionaries, arrays and strings are values, so their
// keys are never this dictionary's.
inline bool next_entry(const char* t, uint64_t* pos, uint64_t end, dict_entry* e) {
  uint64_t p = *pos;
  while (true) {
    p = skip_blank(t, p, end);
    if (p >= end || t[p] == '>') {
      *pos = p;
      return false;
    }
    if (t[p] == '/') break;
    p = skip_object(t, p, end);  // not a key: passed over
  }
  e->key = p;
  e->key_length = skip_regular(t, p + 1, end) - p;
  e->value = skip_blank(t, p + e->key_length, end);
  e->value_end = skip_object(t, e->value, end);
  *pos = e->value_end;
  return true;
}

// The position of name's value in the dictionary that starts inside at pos
// (just after its "<<"), or end when the dictionary has no such key.
inline uint64_t value_inside(const char* t, uint64_t pos, uint64_t end, const char* name,
                             uint64_t* value_end = nullptr) {
  dict_entry e;
  while (next_entry(t, &pos, end, &e))
    if (key_is(t, e.key, e.key_length, name)) {
      if (value_end) *value_end = e.value_end;
      return e.value;
    }
  return end;
}

// The same in the dictionary whose "<<" is the first at or after pos.
inline uint64_t dict_value(const char* t, uint64_t pos, uint64_t end, const char* name,
                           uint64_t* value_end = nullptr) {
  const uint64_t open = find_word(t, pos, end, "<<", 2);
  return open >= end ? end : value_inside(t, open + 2, end, name, value_end);
}

// True when the object at pos is exactly the name (a value such as /Pages).
inline bool name_at(const char* t, uint64_t pos, uint64_t end, const char* name) {
  const uint64_t n = strlen(name);
  return pos + n <= end && memcmp(t + pos, name, n) == 0 && (pos + n == end || is_delimiter((uint8_t)t[pos + n]));
}

}  // namespace pdf_scan
