// Appending to a file in one call: open "ab", write, close. Each returns the
// close's result (0), or -1 when the file cannot be opened or a write fails.
#pragma once
#include <stdint.h>

// Appends the printf-style formatted text to the file at path (made when missing); 0, or -1
// when it cannot be opened or written. No report.
int32_t append_printf_file(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends the NUL-ended text, byte for byte, to the file at path (made when missing); 0, or
// -1 when it cannot be opened or written. No report.
int32_t append_text_file(const char* path, const char* text);
// Appends the decimal digits of value (no sign, no line feed) to the end of the
// file at path, made when missing. Returns 0, or -1 when the file cannot be
// opened, written or closed. Nothing is reported. path must not be null.
int32_t append_uint_file(const char* path, uint32_t value);
// Appends value as printf's "%f" writes it (six decimals, '.' as decimal
// point whatever the host's locale, no line feed) to the end of the file at
// path, made when missing. Returns 0, or -1 when the file cannot be opened,
// written or closed. Nothing is reported. path must not be null.
int32_t append_double_file(const char* path, double value);
// Appends the count bytes to the file at path as they are, or, when escape is
// not 0, with each non-printing byte written as a backslash escape.
int32_t append_bytes_file(const char* path, const void* bytes, uint64_t count, int32_t escape);
