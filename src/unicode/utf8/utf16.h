// 16-bit string helpers and UTF-16 files with byte-order marks.
//
// The string helpers work on NUL-terminated uint16_t strings and trust the
// caller for room. The file helpers work on open binary streams; a byte-order
// flag of 0 means big-endian, any other value little-endian.
#pragma once
#include <stdint.h>
#include <stdio.h>

// Returns the number of 16-bit units of text before its terminating 0 unit (a surrogate pair
// counts as two). text must not be null and must end with a 0 unit.
uint32_t strlen_utf16(const uint16_t* text);
// Copies the NUL-terminated 16-bit string src, terminator included, into dst,
// which must have room (not checked); neither may be null. Always returns 0.
int32_t strcpy_utf16(uint16_t* dst, const uint16_t* src);
// Copies units of src until it ends or n are copied, then a terminator; returns 0.
int32_t strncpy_utf16(uint16_t* dst, const uint16_t* src, uint32_t n);
// Appends the NUL-terminated 16-bit string src after the last unit of the
// NUL-terminated dst, terminator included; dst must have room for both (not
// checked) and neither may be null. Returns dst.
uint16_t* strcat_utf16(uint16_t* dst, const uint16_t* src);
// Returns 1 for 'A'-'Z' and 'a'-'z', else 0.
int32_t is_ascii_letter_utf16(uint32_t unit);
// Returns 1 for '0'-'9', 'A'-'Z' and 'a'-'z', else 0.
int32_t is_ascii_alnum_utf16(uint32_t unit);
// Returns 0-15 for '0'-'9' and 'A'-'F' (upper case only), else -1.
int32_t hex_digit_value(int32_t byte);

// Returns the next unit of stream, or 0xFFFF at its end (also with one byte left).
// A unit read as 0xFFFE flips *flag (the text is in the other order) and reading
// goes on; a byte-order mark 0xFEFF is skipped.
uint32_t read_char_utf16(FILE* stream, int32_t* flag);
// Writes the unit's two bytes in the order flag gives; returns the unit, or 0xFFFF
// when a byte cannot be written (the second is not tried after a failed first).
uint32_t write_char_utf16(uint32_t unit, FILE* stream, int32_t flag);
// Writes each unit of the NUL-terminated 16-bit text to the open binary stream
// as two bytes, low byte first when flag is non-zero, high byte first when it
// is 0; no byte-order mark and no terminator are written. A unit whose first
// byte fails is skipped and writing goes on. Returns the last byte write's
// result (the byte, or EOF when it failed), 0 for an empty text.
int32_t write_str_utf16(const uint16_t* text, FILE* stream, int32_t flag);
