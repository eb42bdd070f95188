// cjk_langmap_tab: byte-pair statistics tables that tell Chinese, Japanese and
// Korean texts apart and guess their encoding; and the same decision for
// 16-bit Unicode text from kana, Hangul and very frequent Chinese characters.
//
// Five tables of 256 rows of 256 i32, indexed [first byte][second byte]:
//   0 language class: 0 Chinese only, 1 Japanese only, 2 Korean only, 3 Chinese
//     and Japanese, 4 Chinese and Korean, 5 Japanese and Korean, 6 all three, 7 none
//   1 frequent character: 0 Chinese, 1 Japanese, 2 Korean (others: none)
//   2 Chinese encoding: 5 GB pair, 4 Big5 pair
//   3 Japanese encoding: 1 EUC-JP pair, 0 Shift_JIS pair
//   4 Korean encoding: 9 KSC pair, 10 pair of the other Korean table
//
// File form: u32 239872983, u32 1, then for each first byte i the five rows
// (table order 0-4) of 256 u32 each: row i of table j at 8 + (5 i + j) x 1024.
//
// Memory image (no base of its own: it travels inside an enclosing record's
// image): the 40-byte record, then per present table its 2048-byte row array
// and its present rows of 1024 bytes, every part at a multiple of 8. A record
// rebuilt over an image is one block with its row arrays (from the region when
// given, else the memory layer: release it with free_mem); its rows stay in
// the image.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct d_ustring;
struct static_hash_string;
struct plmr;

constexpr uint32_t CJK_LANGMAP_TYPE = 239872983;

struct cjk_langmap_tab {
  int32_t** tables[5];  // each 256 row pointers to 256 values, or null
};
static_assert(sizeof(cjk_langmap_tab) == 40);

// Language codes.
enum : int32_t { CJK_CHINESE = 0, CJK_JAPANESE = 1, CJK_KOREAN = 2, CJK_UNKNOWN = 7 };
// Encoding codes.
enum : int32_t {
  CJK_CODE_SJIS = 0,
  CJK_CODE_EUCJP = 1,
  CJK_CODE_JIS = 2,
  CJK_CODE_UNICODE_JAPANESE = 3,
  CJK_CODE_BIG5 = 4,
  CJK_CODE_GB = 5,
  CJK_CODE_CNS = 6,
  CJK_CODE_UNICODE_CHINESE = 8,
  CJK_CODE_KSC = 9,
  CJK_CODE_EUCKR = 11,
  CJK_CODE_UNICODE_KOREAN = 12,
  CJK_CODE_ASCII = 13,
  CJK_CODE_UNICODE_UNKNOWN = 17,
};

// New table from the file form; null after "Incorrect file type" (also for a
// file cut short) or "Unknown version" (code 0).
cjk_langmap_tab* read_cjk_langmap_tab(FILE* f);
// Frees every row, every row array and the record; nothing for null.
void free_cjk_langmap_tab(cjk_langmap_tab* tab);

// The language of a text of byte units (one byte value per unit, ended by a 0
// unit within the capacity); stores the encoding code in *code. Escape
// sequences known to escapes (the two or three characters after ESC: 1 CNS,
// 2 JIS, 3 KSC) decide at once. With print set, the counters go to standard
// output. A text that starts with 0xFEFF, or whose encoding stays undecided,
// is judged as 16-bit text.
int32_t identify_cjk_langmap_tab(int32_t* code, const d_ustring* text, const cjk_langmap_tab* tab,
                                 static_hash_string* escapes, int32_t print);
// The language of 16-bit text ended by 0x0000 or 0xFFFF; stores the encoding
// code (3, 12, 8 or 17) in *code.
int32_t identify_unicode_cjk(int32_t* code, const uint16_t* units);

// Bytes of the table's image.
uint64_t size_serialized_cjk_langmap_tab(const cjk_langmap_tab* tab);
// Lays the image out at dest (8-aligned); returns the bytes used.
uint64_t serialize_cjk_langmap_tab(void* dest, const cjk_langmap_tab* tab);
// New record over an image already at its place (pointers move by magnitude,
// added when direction > 0); null when no memory.
cjk_langmap_tab* offset_pointers_cjk_langmap_tab(const cjk_langmap_tab* image, uint64_t magnitude,
                                                 int32_t direction, plmr* region);
// The same, checking that every relocated row array and row lies in range;
// null ("Incorrect file type", code 0) when one does not.
cjk_langmap_tab* offset_pointers_in_range_cjk_langmap_tab(const cjk_langmap_tab* image, image_move move,
                                                          plmr* region, image_range range);
