// d_ustring: a growable string of 16-bit code units (UTF-16 text). The text
// is followed by a 0 unit inside the capacity. Line readers follow byte-order
// marks: the caller keeps the byte order (not 0: little-endian) across calls.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/pool/pool.h"

struct d_ustring {
  int32_t may_grow;   // 0: set_char_d_ustring and set_chars_d_ustring store nothing
  uint16_t* units;
  uint32_t length;    // units
  uint32_t capacity;  // units
};
static_assert(sizeof(d_ustring) == 24);
static_assert(offsetof(d_ustring, may_grow) == 0);
static_assert(offsetof(d_ustring, units) == 8);
static_assert(offsetof(d_ustring, length) == 16);
static_assert(offsetof(d_ustring, capacity) == 20);

// A new growable 16-bit string with room for n units (plus a terminating 0 unit), every
// unit zero and length 0; the caller owns the record and its unit block (both from the
// memory layer). Null when no memory (reported by the memory layer).
d_ustring* new_d_ustring(uint32_t n);
// Frees the units and the record; nothing for null.
void free_d_ustring(d_ustring* s);
// Capacity at least n, growing to exactly n; 1, or 0 when no memory (s unchanged).
int32_t reserve_d_ustring(d_ustring* s, uint32_t n);
// Empties the 16-bit string s (length 0, its first unit 0) and keeps its memory for
// reuse. s must not be null.
void clear_d_ustring(d_ustring* s);
// Copies 0-terminated units (grows to exactly length + 1); 1, or 0 when no memory.
int32_t set_d_ustring(d_ustring* s, const uint16_t* units);
// Copies up to n units stopping at a 0 unit, then a 0 unit; length = n. 1 or 0.
int32_t set_n_d_ustring(d_ustring* s, const uint16_t* units, uint32_t n);
// Stores each byte as a unit, then a 0 unit; length = max(old, strlen). Nothing when frozen.
void set_chars_d_ustring(d_ustring* s, const char* text);
// Appends 0-terminated units (grows to length + n + 1002 when smaller than length + n + 2);
// returns the address of the new terminating 0 unit, null when no memory.
uint16_t* append_d_ustring(d_ustring* s, const uint16_t* units);
// Appends the 16-bit unit to the end of string s and keeps it terminated by a 0 unit,
// doubling the capacity when full (capacity 0 grows to 2). Returns the new length in
// units; when the capacity cannot grow nothing is appended and the old length is returned.
uint32_t append_char_d_ustring(d_ustring* s, uint16_t unit);
// Appends each byte of the NUL-ended text to the 16-bit string s as one unit (0 to 255,
// no decoding), growing s as needed and keeping a 0 unit after the last. A unit that finds
// no memory is dropped (reported by the memory layer). s and text must not be null.
void append_chars_d_ustring(d_ustring* s, const char* text);
// The unit at index, 0 when the index is not below the capacity.
uint16_t get_char_d_ustring(const d_ustring* s, uint32_t index);
// Stores unit at index (grows to max(2 x capacity, index + 1)); length = max(length,
// index). The unit's address, or null when frozen or no memory.
uint16_t* set_char_d_ustring(d_ustring* s, uint32_t index, uint16_t unit);
// Writes the units up to the first 0 unit, low byte first when little_endian is set;
// no byte-order mark. Returns the units written: fewer, after WRITE_FAILED_TEXT (code 0),
// when the stream refuses a byte.
uint32_t write_d_ustring(const d_ustring* s, FILE* f, int32_t little_endian);
// Binary form: u32 capacity, u32 length, capacity units little-endian.
void write_bin_d_ustring(const d_ustring* s, FILE* f);
// New string from the binary form; null ("Incorrect file type") when the length exceeds
// the capacity or the stream cannot hold the units.
d_ustring* read_bin_d_ustring(FILE* f);
// Reads one line of UTF-16 text (empty lines skipped, line end not stored); the length
// counts a final 0 unit. 1 when the stream was not at its end before the call, else 0.
int32_t read_line_d_ustring(d_ustring* s, FILE* f, int32_t* little_endian);
// As read_line_d_ustring when skip is set; otherwise leading line ends are not skipped
// and the LF or CR ending the line is stored.
int32_t read_line_opt_d_ustring(d_ustring* s, FILE* f, int32_t* little_endian, int32_t skip);
// The number at the start of 16-bit text (digits '0'-'9' and 'A'-'F', base 10).
uint32_t parse_number_d_ustring(const uint16_t* units);

// First string not in use (old contents kept), else a new one of capacity 100.
d_ustring* take_d_ustring_pool(object_pool* pool);
// As free_d_strings_pool, freeing each string's units and record.
void free_d_ustring_pool(object_pool* pool, int32_t owner);
