// cjk_dtcinfo: the two tables with which the language and encoding
// identifier tells Chinese, Japanese and Korean double-byte texts apart: the
// byte-pair class tables (cjk_langmap_tab) and the escape sequences (a
// static_hash_string of the two or three characters after ESC, value 1, 2
// or 3).
//
// Stored form: u32 239873, u32 1, the class tables' file form, the escape
// hash's file form.
//
// Memory image: the 24-byte record, then at the next multiple of 8 the class
// tables' image, then at the next multiple of 8 the escape hash's image; the
// record's pointers hold the writer's addresses of those parts. A record
// rebuilt over an image has mapped flag -1 and leaves the tables in place; one
// rebuilt in a region goes with the region.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct cjk_langmap_tab;
struct static_hash_string;
struct d_ustring;
struct plmr;

constexpr uint32_t CJK_DTCINFO_TYPE = 239873;

struct cjk_dtcinfo {
  int32_t mapped;               // 0 read from a stream, -1 rebuilt over an image
  cjk_langmap_tab* tables;      // or null
  static_hash_string* escapes;  // or null
};
static_assert(sizeof(cjk_dtcinfo) == 24);
static_assert(offsetof(cjk_dtcinfo, mapped) == 0);
static_assert(offsetof(cjk_dtcinfo, tables) == 8);
static_assert(offsetof(cjk_dtcinfo, escapes) == 16);

// New record from the stored form; null after "[path,line,read_cjk_dtcinfo]
// error 0.\n" followed by "Incorrect file type\n" (wrong tag) or "Unknown
// version\n", or after the report of a part that fails.
cjk_dtcinfo* read_cjk_dtcinfo(FILE* stream);
// Frees the class tables, releases the escape hash (owner 0) and frees the
// record; for a heap rebuild only what the rebuild made. Nothing for null.
void free_cjk_dtcinfo(cjk_dtcinfo* info);
// The language kind of a text of byte units (0 Chinese, 1 Japanese, 2 Korean,
// 7 none); the encoding kind (0-18) goes to *code.
int32_t detect_cjk_dtcinfo(int32_t* code, const d_ustring* text, const cjk_dtcinfo* info);

// Bytes of the image.
uint64_t image_size_cjk_dtcinfo(const cjk_dtcinfo* info);
// Lays the image out at buffer (8-aligned); returns the bytes used.
uint64_t serialize_cjk_dtcinfo(void* buffer, const cjk_dtcinfo* info);
// A record over an image already at its place, its pointers moved by delta
// (added when direction > 0): from region when given, else the heap. Null when
// no memory or a part cannot be rebuilt.
cjk_dtcinfo* offset_pointers_cjk_dtcinfo_with_plmr(const cjk_dtcinfo* image, uint64_t delta, int32_t direction,
                                                   plmr* region);
// The same for a mapping the caller did not write: the record and every part
// must lie in range, else null after "Incorrect file type".
cjk_dtcinfo* offset_pointers_in_range_cjk_dtcinfo(const cjk_dtcinfo* image, image_move move, plmr* region,
                                                  image_range range);
