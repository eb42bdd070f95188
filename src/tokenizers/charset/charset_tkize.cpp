// The character-set record, its expression parser and its two scanning modes.
#include "tokenizers/charset/charset_tkize.h"

#include <string.h>

#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "tokenizers/tokenizer_o/tkzo_state.h"

charset_tkize* new_empty_charset_tkize(void) {
  charset_tkize* c = (charset_tkize*)alloc_zeroed_mem(sizeof(charset_tkize));
  if (!c) return nullptr;
  c->table = (uint8_t*)alloc_zeroed_mem(256);
  if (!c->table) {
    free_mem(c);
    return nullptr;
  }
  c->has_table = 1;
  return c;
}

charset_tkize* new_charset_from_str_charset_tkize(const char* expression) {
  charset_tkize* c = new_empty_charset_tkize();
  if (c) parse_charset_charset_tkize(c->table, expression);
  return c;
}

void free_charset_tkize(charset_tkize* c, uint32_t owner) {
  if (!c || c->owner == (uint32_t)-1) return;
  if (c->ref_count >= 2) {
    if (owner == c->owner) c->ref_count--;
    return;
  }
  free_mem(c->table);
  release_or_destroy_fso(c->sequences);
  free_mem(c);
}

// ---- expressions

namespace {

// What one escape or plain byte of a bracket expression stands for.
struct charset_item {
  bool is_class;  // a class escape: its bytes are already added, it ends no range
  uint8_t byte;
};

inline bool is_octal(char ch) { return ch >= '0' && ch <= '7'; }
inline int hex_value(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}
inline bool in_16_20(uint32_t b) { return b >= 16 && b <= 20; }
inline bool is_digit(uint32_t b) { return b >= '0' && b <= '9'; }
inline bool is_word(uint32_t b) {
  return is_digit(b) || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_';
}
inline bool is_space_class(uint32_t b) { return b == 32 || b == 9 || b == 10 || b == 13 || b == 12; }

// Adds the bytes of a class escape letter.
void add_class(uint8_t* table, char letter) {
  for (uint32_t b = 0; b < 256; b++) {
    bool in = false;
    switch (letter) {
      case 'd': in = is_digit(b); break;
      case 's': in = is_space_class(b); break;
      case 'w': in = is_word(b); break;
      case 'D': in = b && !is_digit(b) && !in_16_20(b); break;
      case 'S': in = b && !is_space_class(b) && !in_16_20(b); break;
      case 'W': in = b && !is_word(b) && !in_16_20(b); break;
    }
    if (in) table[b] = 1;
  }
}

// Reads one item at *p (not at its NUL) and moves *p past it. Numeric escapes
// are taken modulo 256. Returns false at a backslash that ends the string.
bool read_item(const char** p, uint8_t* table, charset_item* item) {
  const char* s = *p;
  item->is_class = false;
  if (*s != '\\') {
    item->byte = (uint8_t)*s;
    *p = s + 1;
    return true;
  }
  char e = *++s;
  if (!e) {
    *p = s;
    return false;
  }
  s++;
  switch (e) {
    case '0':
    case '1': {
      // Every decimal digit belongs to the escape; the value is the octal of
      // the leading octal ones.
      uint32_t v = (uint32_t)(e - '0');
      bool octal = true;
      while (*s >= '0' && *s <= '9') {
        if (octal && is_octal(*s))
          v = (v * 8 + (uint32_t)(*s - '0')) & 0xFFu;
        else
          octal = false;
        s++;
      }
      item->byte = (uint8_t)v;
      break;
    }
    case 'x': {
      uint32_t v = 0;
      for (int h; (h = hex_value(*s)) >= 0; s++) v = (v * 16 + (uint32_t)h) & 0xFFu;
      item->byte = (uint8_t)v;
      break;
    }
    case 'a': item->byte = 7; break;
    case 'e': item->byte = 27; break;
    case 'f': item->byte = 12; break;
    case 'n': item->byte = 10; break;
    case 'r': item->byte = 13; break;
    case 't': item->byte = 9; break;
    case 'd':
    case 's':
    case 'w':
    case 'D':
    case 'S':
    case 'W':
      add_class(table, e);
      item->is_class = true;
      break;
    default: item->byte = (uint8_t)e; break;
  }
  *p = s;
  return true;
}

uint32_t count_set(const uint8_t* table) {
  uint32_t n = 0;
  for (uint32_t b = 0; b < 256; b++) n += table[b] != 0;
  return n;
}

}  // namespace

uint32_t parse_charset_charset_tkize(uint8_t* table, const char* expression) {
  memset(table, 0, 256);
  if (expression[0] != '[') {
    table[(uint8_t)expression[0]] = 1;
    return 1;
  }
  const char* p = expression + 1;
  bool negate = *p == '^';
  if (negate) p++;
  charset_item item;
  while (*p && *p != ']') {
    if (!read_item(&p, table, &item)) break;
    if (item.is_class) continue;
    // A range: a single byte, "-", and a single byte that is not "]" or the end.
    if (p[0] == '-' && p[1] && p[1] != ']') {
      const char* after = p + 1;
      charset_item high;
      uint8_t scratch[256];
      if (read_item(&after, scratch, &high) && !high.is_class) {
        for (uint32_t b = item.byte; b <= high.byte; b++) table[b] = 1;
        p = after;
        continue;
      }
      // A class cannot end a range: the byte stands alone and the "-" follows as a byte.
    }
    table[item.byte] = 1;
  }
  if (negate) {
    for (uint32_t b = 0; b < 256; b++) table[b] = table[b] ? 0 : 1;
    table[0] = 0;
    for (uint32_t b = 16; b <= 20; b++) table[b] = 0;
  }
  return count_set(table);
}

// ---- scanning

namespace {

inline tkzo_state* put_token(tkzo_state* state, const char* text, uint32_t start, uint32_t stop) {
  state->start = start;
  state->end = stop - 1;
  state->ignored = 0;
  d_string* out = state->text;
  const uint64_t n = stop - start;
  // A token that fits the state's string is copied in place, as the string's
  // own setter would (same room rule); a longer one grows it through the setter.
  if (out->capacity >= out->len + n + 2) {
    memmove(out->buf, text + start, n);
    out->buf[n] = 0;
    out->len = n;
  } else {
    set_bytes_d_string(out, text + start, n);
  }
  return state;
}

// 1 for a word byte (the NUL never is one), computed without branches.
inline uint32_t is_word_byte(const uint8_t* table, uint8_t b) {
  return ((uint32_t)(table[b] != 0) | (uint32_t)(b >> 7)) & (uint32_t)(b != 0);
}

tkzo_state* scan_table(tkzo_state* state, const charset_tkize* c, const char* text, uint32_t from, uint32_t limit) {
  const uint8_t* table = c->table;
  uint32_t start = 0;
  if (!table[0]) {
    // The usual table leaves the NUL out: then the table byte alone says
    // whether a low byte is a word byte, the NUL ends the word loop by itself,
    // and each byte takes one test. The loops are the general scan's below:
    // the limit is applied after the NUL or a separator ends them.
    const uint8_t* t = (const uint8_t*)text;
    uint64_t i = from;
    uint8_t b;
    while ((b = t[i]) != 0 && !(table[b] | (b & 0x80))) i++;
    if (i >= limit || !b) return nullptr;
    start = (uint32_t)i;
    do {
      b = t[++i];
    } while (table[b] | (b & 0x80));
    return put_token(state, text, start, i < limit ? (uint32_t)i : limit);
  }
  uint32_t stop = charset_detail::scan_span((const uint8_t*)text, from, limit, &start, [table](uint8_t b) {
    // Classed with one test: 2 for a word byte, 1 for a separator, 0 for the NUL.
    return (is_word_byte(table, b) + 1) & (uint32_t)-(int32_t)(b != 0);
  });
  return stop ? put_token(state, text, start, stop) : nullptr;
}

// Length of the first listed sequence that starts at p (its final value in
// *value), or 0 when none is complete there.
uint32_t sequence_at(fsobject* fso, fso_iter* it, const uint8_t* t, uint32_t p, uint32_t limit, uint32_t* value) {
  uint32_t q = 0;
  for (uint32_t i = p; i < limit && t[i]; i++) {
    if (!fso->firstTransLetX(fso, it, q, t[i], 0)) return 0;
    q = fso->arrStateX(fso, it);
    if ((*value = fso->stateType(fso, q)) != 0) return i + 1 - p;
  }
  return 0;
}

// Sequence mode: separator sequences are skipped; a word sequence is a token
// by itself; other bytes run together up to the next listed sequence. The
// bytes that begin no listed sequence (the table's zeros in the UTF-8
// variant) are passed over without asking the automaton.
tkzo_state* scan_sequences(tkzo_state* state, const charset_tkize* c, const char* text, uint32_t from,
                           uint32_t limit) {
  const uint8_t* t = (const uint8_t*)text;
  fsobject* fso = c->sequences;
  fso_iter* it = fso->getTransX(fso);
  if (!it) return nullptr;
  // table[0] (the NUL never reaches a lookup) says the marks are there.
  const uint8_t* starts = !c->has_table && c->table && c->table[0] ? c->table : nullptr;
  auto listed_at = [&](uint32_t p, uint32_t* value) {
    return !starts || starts[t[p]] ? sequence_at(fso, it, t, p, limit, value) : 0;
  };
  tkzo_state* found = nullptr;
  uint32_t s = from;
  uint32_t value = 0;
  for (;;) {
    if (s >= limit || !t[s]) break;
    uint32_t n = listed_at(s, &value);
    if (n && value == 1) {
      s += n;
      continue;
    }
    if (n) {
      found = put_token(state, text, s, s + n);
      break;
    }
    // Unlisted bytes, up to where a complete listed sequence begins.
    uint32_t i = s + 1;
    while (i < limit && t[i] && !listed_at(i, &value)) i++;
    found = put_token(state, text, s, i);
    break;
  }
  fso->freeTransX(fso, it);
  return found;
}

inline tkzo_state* scan(tkzo_state* state, const charset_tkize* c, const char* text, uint32_t from, uint32_t limit) {
  if (limit > CHARSET_SCAN_LIMIT) limit = CHARSET_SCAN_LIMIT;
  return c->sequences ? scan_sequences(state, c, text, from, limit) : scan_table(state, c, text, from, limit);
}

}  // namespace

void mark_sequence_starts_charset_tkize(charset_tkize* c) {
  if (!c || !c->table || c->has_table || !c->sequences) return;
  fsobject* fso = c->sequences;
  fso_iter* it = fso->getTransX(fso);
  if (!it) return;
  for (uint32_t b = 1; b < 256; b++) c->table[b] = fso->firstTransLetX(fso, it, 0, b, 0) ? 1 : 0;
  c->table[0] = 1;
  fso->freeTransX(fso, it);
}

tkzo_state* first_token_bounded_charset_tkize(tkzo_state* state, charset_tkize* c, const char* text,
                                              uint32_t limit) {
  if (!scan(state, c, text, 0, limit)) return nullptr;
  state->first_word = 0;
  return state;
}

tkzo_state* next_token_bounded_charset_tkize(tkzo_state* state, charset_tkize* c, const char* text,
                                             uint32_t limit) {
  if (!scan(state, c, text, state->end + 1, limit)) return nullptr;
  state->first_word++;
  return state;
}

tkzo_state* first_token_charset_tkize(tkzo_state* state, charset_tkize* c, const char* text) {
  return first_token_bounded_charset_tkize(state, c, text, CHARSET_SCAN_LIMIT);
}

tkzo_state* next_token_charset_tkize(tkzo_state* state, charset_tkize* c, const char* text) {
  return next_token_bounded_charset_tkize(state, c, text, CHARSET_SCAN_LIMIT);
}

void classes_charset_tkize(const charset_tkize* c, charset_classes* classes) {
  // Without a branch per byte: the table is made for every text of some callers.
  const uint8_t* table = c->table;
  for (uint32_t b = 0; b < 256; b++) classes->of[b] = (uint8_t)(1 + ((table[b] != 0) | (b >= 128)));
  classes->of[0] = 0;
}

tkzo_state* token_at_charset_tkize(tkzo_state* state, uint32_t position, const char* text, uint32_t limit,
                                   charset_tkize* c) {
  if (limit > CHARSET_SCAN_LIMIT) limit = CHARSET_SCAN_LIMIT;
  if (!scan_table(state, c, text, position, limit)) return nullptr;
  state->first_word++;
  return state;
}
