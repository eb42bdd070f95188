// Shared pieces of the Japanese compile steps: splitting a line into fields
// at given separators, the names of working files, and opening them.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/runtime/wrappers.h"

namespace j_mdic_lines {

// Every step's hash tables start with room for this many keys: 1000000
// unless a fuzz target or allocation sweep, whose inputs are small, lowers
// it (set before any compile runs; not locked).
inline uint32_t hash_hint = 1000000;
// Lines the normalization sort holds in memory at once (lowered the same way).
inline uint32_t sort_chunk = 10000000;

// Line buffers start at the size the line reader grows to first.
constexpr uint32_t LINE_CAPACITY = 1024;

// A field of a line: start and byte length (not NUL-terminated).
struct field {
  const char* p = nullptr;
  uint32_t n = 0;
  bool is(const char* text) const { return strlen(text) == n && memcmp(p, text, n) == 0; }
  bool same(const field& o) const { return n == o.n && memcmp(p, o.p, n) == 0; }
  bool has(const char* text) const { return memmem(p, n, text, strlen(text)) != nullptr; }
};

// A read position in a NUL-terminated line.
struct cursor {
  const char* p;
  // The text up to the next c (false when there is none); the position moves past c.
  bool upto(char c, field* f) {
    const char* e = strchr(p, c);
    if (!e) return false;
    f->p = p;
    f->n = (uint32_t)(e - p);
    p = e + 1;
    return true;
  }
  // True (and past it) when the text goes on with text.
  bool then(const char* text) {
    const size_t n = strlen(text);
    if (strncmp(p, text, n) != 0) return false;
    p += n;
    return true;
  }
  // The rest of the line.
  field rest() const {
    field f;
    f.p = p;
    f.n = (uint32_t)strlen(p);
    return f;
  }
};

// A piece of an output line: the text at p up to its NUL, or at most n bytes of
// it (as "%.*s" prints them) for a field.
struct piece {
  const char* p;
  uint64_t n;
  piece(const char* text) : p(text), n(UINT64_MAX) {}
  piece(const field& f) : p(f.p), n(f.n) {}
};

// Writes the pieces to out one after another, as printing them with "%s" and
// "%.*s" does. The steps write millions of short lines, and reading a printf
// format for each of them cost more than the rest of the step.
inline void write_pieces(FILE* out, std::initializer_list<piece> pieces) {
  char buf[512];
  uint64_t used = 0;
  for (const piece& x : pieces) {
    const char* p = x.p;
    uint64_t n = x.n == UINT64_MAX ? strlen(p) : strnlen(p, x.n);
    while (n) {
      if (used == sizeof buf) {
        write_stream(buf, 1, used, out);
        used = 0;
      }
      const uint64_t k = n < sizeof buf - used ? n : sizeof buf - used;
      memcpy(buf + used, p, k);
      used += k;
      p += k;
      n -= k;
    }
  }
  if (used) write_stream(buf, 1, used, out);
}

// The decimal digits of v ('-' first when negative) at the end of buf, which
// holds at least 21 bytes; returns where they begin.
inline const char* decimal(char* buf, int64_t v) {
  char* p = buf + 20;
  *p = 0;
  uint64_t u = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
  do {
    *--p = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) *--p = '-';
  return p;
}

// Appends the pieces to s; false when no memory (s may hold part of them).
inline bool append_pieces(d_string* s, std::initializer_list<piece> pieces) {
  for (const piece& x : pieces) {
    const uint64_t n = x.n == UINT64_MAX ? strlen(x.p) : strnlen(x.p, x.n);
    const uint64_t before = s->len;
    append_bytes_d_string(s, x.p, n);
    if (s->len != before + n) return false;
  }
  return true;
}

// Appends one byte; false (s unchanged) when no memory.
inline bool append_byte(d_string* s, char byte) {
  const uint64_t before = s->len;
  return append_char_d_string(s, byte) != before;
}

// work_dir followed by name (which begins with "/"); "." stands for a missing directory.
inline d_string* work_path(const char* work_dir, const char* name) {
  return new_printf_d_string("%s%s", work_dir && *work_dir ? work_dir : ".", name);
}

// The file at path, or null after "Unable to open %s.".
inline FILE* open_reported(const char* path, const char* mode) {
  FILE* f = path ? open_stream(path, mode) : nullptr;
  if (!f) REPORT_ERROR(ERR_ERROR, "Unable to open %s.", path ? path : "");
  return f;
}

}  // namespace j_mdic_lines

// ---- the steps between the entry lines and the word automaton

// One line per surface of the grouped entry lines: surface, a space, the
// items cut-and-append ";" tags joined by ",".
int32_t join_entries_j_mdic(const char* output, const char* input);
// The text after the first space of each line that has one.
int32_t entries_alone_j_mdic(const char* output, const char* input);
// Each distinct entry (a line with ";" and a "|" after it) once, in the order
// of uniq_lines_j_mdic.
int32_t uniq_entries_j_mdic(const char* output, const char* input);
// "%d %s\n" for each nonempty line, numbered from 1.
int32_t number_lines_j_mdic(const char* output, const char* input);
// "surface,number" for each "surface entry" line of entries whose entry the
// numbered lines ("number entry") hold; 0 after "can't open file %s\n" when
// the numbered file cannot be opened.
int32_t number_surfaces_j_mdic(const char* output, const char* numbered, const char* entries);

struct fsobject;
// The automaton of a big-endian 16-bit list of "word,number" lines (each word
// ending in a final state of value number + 1); null after the report of a
// file that cannot be opened, or when no memory.
fsobject* build_list_fso_j_mdic(const char* path);
// The compact (mul_dir_4) form of a, as an automaton; null when it cannot be made.
fsobject* compact_fso_j_mdic(fsobject* a);
// Assembles "/jmd05.jmd" from "/jpdic02.fso", "/infotype.uni" and the EUC
// mapping text; 0 after "Unknwon file type in dictionary", "Unable to open
// euc table file", "Unable to open %s." or a reader's report.
int32_t make_dictionary_file_j_mdic(const char* work_dir, const char* euc_text);
