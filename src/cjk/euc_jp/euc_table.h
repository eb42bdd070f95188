// euc_table: the two-way map between the EUC-JP code of a double-byte
// character and its 16-bit Unicode code point, for up to 6900 characters.
//
// Each direction is one array of 13802 units: units 2..6901 hold the keys in
// ascending order, units 6902..13801 the value of the key 6900 places before.
// Units 0 and 1 are not used; pairs never filled hold 0 and sort first.
//
// Binary form (u32): 435435096, version 1, then 6900 groups of four words:
// key and value of pair i of the EUC-to-Unicode array, then key and value of
// pair i of the Unicode-to-EUC array.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

constexpr uint32_t EUC_TABLE_TAG = 435435096;
constexpr uint32_t EUC_TABLE_PAIRS = 6900;
constexpr uint32_t EUC_TABLE_UNITS = 2 * EUC_TABLE_PAIRS + 2;

struct euc_table {
  uint32_t count;               // holders beyond the first; 0 after reading or building
  uint32_t pad;
  uint16_t* euc_to_unicode;     // EUC_TABLE_UNITS units
  uint16_t* unicode_to_euc;     // EUC_TABLE_UNITS units
};
static_assert(sizeof(euc_table) == 24);
static_assert(offsetof(euc_table, euc_to_unicode) == 8);
static_assert(offsetof(euc_table, unicode_to_euc) == 16);

// Key index of pair i (0-based) and its value index.
inline uint32_t euc_table_key(uint32_t i) { return 2 + i; }
inline uint32_t euc_table_value(uint32_t i) { return 2 + EUC_TABLE_PAIRS + i; }

// The binary form at the stream's position; null after "Incorrect type (not an
// EUC_TABLE)\n" (code 0) for a wrong tag, silently for another version, after
// "Incorrect file type" (code 0) for a cut body, or when no memory.
euc_table* read_euc_table(FILE* f);
// Writes the binary form (of a table of zero pairs for null); 0 on success, -1 when the stream fails.
int32_t write_euc_table(FILE* f, const euc_table* t);
// The table of a mapping text ("0x8140\t0x2121\t0x3000\t# ..." lines: JIS code
// at columns 9-12, code point at 16-19; lines of under 20 bytes are skipped;
// stops after 6900 lines or at a last line "EOF"); null when no memory.
euc_table* read_text_euc_table(FILE* f);
// Decrements a count of 1 or more; at 0 frees the arrays and the record. Null: nothing.
void release_euc_table(euc_table* t);
