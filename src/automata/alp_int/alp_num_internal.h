// What the integer and float alphabets share.
#pragma once
#include <stdarg.h>
#include <stdint.h>

struct alph_o;
struct alp_num;

// Formats into buf cut to n - 1 bytes and a NUL (C locale); 1 when it all fitted.
uint32_t print_symbol_alp_num(char* buf, uint32_t n, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The weights kind of a numeric alph_o.
uint32_t kind_of_alp_num(alph_o* a);
// Warns "[path,line] error <name> <which>.\n" followed by sentence.
void report_prefixed_epsilon(const char* name, int32_t which, const char* sentence);
#include <stdio.h>

struct d_string;

// The cells each numeric kind fills its own way.
struct numeric_cells {
  uint32_t (*add)(alph_o* a, const char* text);
  uint32_t (*str_buf)(alph_o* a, char* buf, uint32_t n, uint32_t id);
  uint32_t (*str)(alph_o* a, d_string* out, uint32_t id);
  alph_o* (*self_or_none)(alph_o* a);
  void (*write)(alph_o* a, FILE* f);
  uint32_t (*get_epsilon)(alph_o* a);
  uint32_t (*set_epsilon)(alph_o* a, uint32_t value);
};
// A numeric alph_o of type over n (no reference taken) with the shared cells (size,
// find, release, owner, destroy) and the kind's own; null when no memory.
alph_o* new_numeric_alph_o(alp_num* n, uint32_t type, const numeric_cells& cells);
