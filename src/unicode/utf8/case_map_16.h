// Case mapping of 16-bit text through a table of code points.
//
// Taggers lower-case UTF-8 words by decoding them to 16-bit units, sending
// each unit through a case table (the tokenizer's lower-case table) and
// encoding them back. An entry of 0 means the unit maps to itself.
#pragma once
#include <stdint.h>

struct d_ustring;
struct int_array;

// Replaces in place each unit u of s (up to its length) by table[u] when u is
// below the table's size and that entry is not 0. Returns the units changed;
// nothing for a null string or table.
uint32_t map_case_d_ustring(d_ustring* s, const int_array* table);
