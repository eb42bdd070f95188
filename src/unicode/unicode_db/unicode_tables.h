// Stored tables shared by case_mapping and uni_punc_mapping: a table is an
// int_array indexed by 16-bit code point, stored as u32 count and the entries.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct int_array;

// Owner key of a record rebuilt over a memory image.
constexpr uint32_t IMAGE_OWNER = 0xFFFFFFFFu;

// Reads a stored table of at most max entries (count 0: an empty table). Entries
// missing at the end of the stream stay 0. Null, with nothing allocated, when the
// count exceeds max.
int_array* read_unicode_table(FILE* stream, uint32_t max);
// Writes table as count and entries; an absent table as count 0.
void write_unicode_table(FILE* stream, const int_array* table);
// Opens path for binary reading and checks that the second word of its two-word
// header is tag; reports "Unable to open %s." or "Incorrect file type in %s."
// as the operation name and returns null on failure. The stream is positioned
// at the body.
FILE* open_unicode_file(const char* path, uint32_t tag, const char* name);
