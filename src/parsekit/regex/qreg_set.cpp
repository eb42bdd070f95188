// Byte classes and the negated bracket sets of the regular expressions.
#include <string.h>

#include "parsekit/regex/qreg.h"
#include "parsekit/regex/qreg_classes.h"

namespace {

bool is_word(uint32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_space(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_digit(uint32_t c) { return c >= '0' && c <= '9'; }

// Gives -1 for a byte that is no digit of base, the terminating 0 included, so the loops in
// read_item stop by themselves: "8" ends an octal escape.
int32_t digit_value(char c, uint32_t base) {
  int32_t d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  return d >= 0 && (uint32_t)d < base ? d : -1;
}

// One item of a set: a byte, or a class (letter nonzero).
struct item {
  uint32_t byte;
  uint8_t letter;
};

// Reads the item at *p (not at the end) and moves past it. Numeric escapes
// are taken modulo 256.
item read_item(const char** p) {
  const char* s = *p;
  // The cast keeps bytes from 128 up positive, since they index the set. A backslash with nothing
  // after it stays a plain backslash.
  item it{(uint8_t)*s++, 0};
  if (it.byte == '\\' && *s) {
    char c = *s++;
    it.byte = (uint8_t)c;
    switch (c) {
      case '0':
      case '1':
        it.byte = (uint32_t)(c - '0');
        for (int32_t d; (d = digit_value(*s, 8)) >= 0; s++) it.byte = (it.byte * 8 + (uint32_t)d) & 255;
        break;
      case 'x':
        it.byte = 0;
        // Takes as many digits as follow, masking at each step: "\x141" goes 1, 20, then 20 * 16 +
        // 1 = 321, which leaves 65.
        for (int32_t d; (d = digit_value(*s, 16)) >= 0; s++) it.byte = (it.byte * 16 + (uint32_t)d) & 255;
        break;
      case 'a': it.byte = 7; break;
      case 'e': it.byte = 27; break;
      case 'f': it.byte = 12; break;
      case 'n': it.byte = 10; break;
      case 'r': it.byte = 13; break;
      case 't': it.byte = 9; break;
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S':
        it.letter = (uint8_t)c;
        break;
      default:
        break;
    }
  }
  *p = s;
  return it;
}

}  // namespace

void special_class_qreg(uint8_t* table, uint8_t letter, bool wide_not_space) {
  // Starting at 1 keeps byte 0 out of the complements D, W and S too. Entries are only set, so
  // calls for several classes add up in one table.
  for (uint32_t c = 1; c < 256; c++) {
    bool in = false;
    switch (letter) {
      case 'a': in = c == 7; break;
      case 'n': in = c == 10; break;
      case 'r': in = c == 13; break;
      case 't': in = c == 9; break;
      case 'f': in = c == 12; break;
      case 'e': in = c == 27; break;
      case 'd': in = is_digit(c); break;
      case 'D': in = !is_digit(c); break;
      case 'w': in = is_word(c); break;
      case 'W': in = !is_word(c); break;
      case 's': in = is_space(c); break;
      case 'S': in = !is_space(c) && (wide_not_space || c <= 252); break;
      default: break;
    }
    if (in) table[c] = 1;
  }
}

void drop_reserved_qreg(uint8_t* table) {
  table[0] = 0;
  for (uint32_t c = QREG_EPSILON; c <= 20; c++) table[c] = 0;
}

// Collects the listed bytes in set, then copies it to table, complemented after "^". The opening
// bracket may be missing, and the text may end without "]".
void parse_not_set_qreg(uint8_t* table, const char* text) {
  uint8_t set[256];
  memset(set, 0, sizeof set);
  const char* p = text;
  if (*p == '[') p++;
  bool negated = *p == '^';
  if (negated) p++;
  while (*p && *p != ']') {
    item first = read_item(&p);
    if (first.letter) {
      special_class_qreg(set, first.letter, true);
      continue;
    }
    // A range: a byte, "-" and a byte ("-" before the end is itself).
    if (p[0] == '-' && p[1] && p[1] != ']') {
      // Reads ahead on a copy of p. When a class follows, as in "a-\d", p still points at "-",
      // which the next round adds as itself.
      const char* q = p + 1;
      item last = read_item(&q);
      if (!last.letter) {
        // A reversed range such as "c-a" adds nothing, not even its ends. The 32-bit counter lets
        // a range ending at 255 finish.
        for (uint32_t c = first.byte; c <= last.byte; c++) set[c] = 1;
        p = q;
        continue;
      }
    }
    set[first.byte] = 1;
  }
  for (uint32_t c = 0; c < 256; c++) table[c] = negated ? !set[c] : set[c];
  // Has to follow the complement, which would otherwise switch the reserved bytes on.
  drop_reserved_qreg(table);
}
