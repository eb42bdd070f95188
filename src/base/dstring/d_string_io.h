// d_string on a stream and in memory images.
//
// Stream form: u32 N (the capacity), u32 L (the length), then N bytes; for a
// capacity of 100000000 or more: u32 100000000, u64 N, u64 L, N bytes.
// Image form (40 bytes + the buffer rounded up to 8): may_grow and padding,
// buffer address in the image, length, capacity, region, then the bytes.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct d_string;
struct plmr;

// Writes the stream form with the whole buffer (a string without one as one 0 byte of
// capacity 1, the way the reader takes capacity 0); returns the buffer bytes written.
uint64_t write_d_string(FILE* f, const d_string* s);
// The stream form with N = len + 1 (text and NUL) unless whole is set or len equals the
// capacity; returns the buffer bytes written.
uint64_t write_compact_d_string(FILE* f, const d_string* s, int32_t whole);
// Writes the text of s to stream f as raw bytes: exactly its stored length,
// no count and no NUL (NUL bytes inside the text go out too). Returns the
// number of bytes written, less than the length when a write failed. f and s
// must not be null.
uint64_t write_text_d_string(FILE* f, const d_string* s);
// New string (capacity N, at least 1, length L) from the stream form, its buffer one byte
// longer so that a full one stays terminated; null ("Incorrect file type")
// when L > N or the stream cannot hold N bytes.
d_string* read_d_string(FILE* f);
// New heap string (capacity n, at least 1, length len <= n) holding the next n bytes of the
// stream and a NUL after them; null when the stream cannot hold them or no memory.
d_string* read_bytes_new_d_string(FILE* f, uint64_t n, uint64_t len);

// 40, plus the capacity rounded up to 8 when the string has a buffer.
uint64_t size_serialized_d_string(const d_string* s);
// Writes the image at dest; returns the bytes used.
uint64_t serialize_d_string(void* dest, const d_string* s);
// New record (region or heap) copying the image with the buffer relocated; the buffer
// stays in the image: never free or grow such a string.
d_string* copy_d_string_with_plmr(const void* image, uint64_t magnitude, int32_t direction, plmr* region);
// The same, checking the record and buffer against range; null ("Incorrect file type") outside.
d_string* copy_d_string_in_range(const void* image, image_move move, plmr* region, image_range range);
