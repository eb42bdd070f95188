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
// Fills the type, the record and the cells both kinds share (size, find, release, owner, destroy).
void fill_common_alp_num(alph_o* a, alp_num* n, uint32_t type);
