// accentuated_char: a language's letter tables. Which bytes are upper-case
// letters and which are accented capitals, and how letters map between cases
// and to their unaccented forms; plus the built-in Latin-1 case tables that
// serve callers without letter tables.
//
// Text form (one line per base letter; reading stops at the end of the stream
// or at a line that is empty or starts with a space): the base capital C,
// directly followed by its lower-case form L (one or more bytes up to the
// first space), then pairs of two bytes separated by spaces, an accented
// capital A and its lower-case form a. C and every A are upper case, every A
// accented; to_lower[C] = L, to_lower[A] = "a"; base_to_upper and to_upper map
// each byte of L to C, to_upper maps a to A; unaccent maps A to C and a to the
// first byte of L; family[C] = C followed by the line's accented capitals, and
// family[A] = A.
//
// Stored form (u32 little-endian): tag 23093 (not checked), version 1, the
// mode word; upper, accented, base_to_upper, to_upper (256 bytes each); the
// lower pool's size and bytes, 256 offsets into it (100000000 for none); the
// family pool's size and bytes, 256 offsets. unaccent is not stored: a table
// read back maps nothing there.
//
// Memory image: this 96-byte record, then at each next multiple of 8 the five
// tables, the lower pool, the to_lower array, the family pool and the family
// array; every stored address is the writer's. A rebuild copies the record
// with owner key -1 and gives it fresh to_lower and family arrays whose
// entries point into the image's pools.
//
// Release rule: below a count of 2 the object goes whatever the key (a rebuilt
// one frees only what its rebuild made); otherwise the count drops for the owner.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct d_string;
struct plmr;

constexpr uint32_t ACCENTUATED_CHAR_TAG = 23093;
constexpr uint32_t ACCENTUATED_CHAR_VERSION = 1;

struct accentuated_char {
  uint32_t ref_count;
  uint32_t owner;          // -1 when rebuilt over an image
  uint32_t mode_word;      // stored; the conversions set it and nothing reads it
  uint32_t in_region;      // a rebuild made in a region (which then owns it)
  uint8_t* upper;          // 1 for upper-case letters
  uint8_t* accented;       // 1 for accented capitals
  uint8_t* base_to_upper;  // identity but unaccented lower-case letters to their capital
  uint8_t* to_upper;       // identity but every listed lower-case letter to its capital
  uint8_t* unaccent;       // identity but accented letters to their base letter
  uint32_t lower_pool_size;
  uint32_t family_pool_size;
  char* lower_pool;        // NUL-terminated strings
  char** to_lower;         // 256 entries: a capital's lower-case form(s), else null
  char* family_pool;       // NUL-terminated strings
  char** family;           // 256 entries: a base capital and its accented capitals, else null
};
static_assert(sizeof(accentuated_char) == 96);
static_assert(offsetof(accentuated_char, mode_word) == 8);
static_assert(offsetof(accentuated_char, upper) == 16);
static_assert(offsetof(accentuated_char, accented) == 24);
static_assert(offsetof(accentuated_char, base_to_upper) == 32);
static_assert(offsetof(accentuated_char, to_upper) == 40);
static_assert(offsetof(accentuated_char, unaccent) == 48);
static_assert(offsetof(accentuated_char, lower_pool_size) == 56);
static_assert(offsetof(accentuated_char, family_pool_size) == 60);
static_assert(offsetof(accentuated_char, lower_pool) == 64);
static_assert(offsetof(accentuated_char, to_lower) == 72);
static_assert(offsetof(accentuated_char, family_pool) == 80);
static_assert(offsetof(accentuated_char, family) == 88);

// ---- records

// Letter tables holding no letter: identity mappings, no upper-case byte; null
// when no memory.
accentuated_char* new_accentuated_char(void);
// Letter tables from the text form on stream; null when no memory.
accentuated_char* build_accentuated_char(FILE* stream);
// Letter tables from the stored form; null after "ADD MESSAGE." (a version other
// than 1) or "Incorrect file type" (a form cut short, a pool offset outside its
// pool or a pool not ending in NUL).
accentuated_char* read_accentuated_char(FILE* stream);
void write_accentuated_char(FILE* stream, accentuated_char* letters);
// Release rule above; nothing for null.
void free_accentuated_char(accentuated_char* letters, uint32_t owner);

// ---- tests over words (letters may be null: no byte is upper case)

// 1 when every byte of word is upper case (an empty word too).
uint32_t all_upper_accentuated_char(const char* word, accentuated_char* letters);
// 1 when no byte of word is upper case.
uint32_t none_upper_accentuated_char(const char* word, accentuated_char* letters);
// 1 when byte is upper case.
uint32_t is_upper_accentuated_char(uint32_t byte, accentuated_char* letters);
// 1 when a byte of word is an accented capital; 0 for null letters.
uint32_t has_accented_accentuated_char(const char* word, accentuated_char* letters);

// ---- mappings (a byte without a to_lower string, or any byte without letters, stays)

// Every byte with a to_lower string becomes that string's first byte.
void map_d_string_accentuated_char(d_string* out, const char* word, accentuated_char* letters);
// The same into buffer (strlen(word) + 1 bytes).
void map_str_accentuated_char(char* buffer, const char* word, accentuated_char* letters);
// Fills a 256-byte table with that mapping.
void lower_table_accentuated_char(uint8_t* table, accentuated_char* letters);
// Maps word through any 256-byte table into buffer (strlen(word) + 1 bytes).
void map_str_table_case(char* buffer, const char* word, const uint8_t* table);
// Every byte through to_lower: a capital becomes its whole lower-case form.
void map_all_accentuated_char(d_string* out, const char* word, accentuated_char* letters);
// Every byte through to_upper.
void upper_all_accentuated_char(d_string* out, const char* word, accentuated_char* letters);
// Every byte through unaccent.
void unaccent_accentuated_char(d_string* out, const char* word, accentuated_char* letters);
// Writes word converted from case class source to case class target (0 UPPER,
// 1 START_UPPER, 2 LOWER): UPPER to START_UPPER keeps the first byte and lowers
// the rest; UPPER to LOWER lowers every byte; START_UPPER to UPPER raises all
// but the first through base_to_upper; START_UPPER to LOWER lowers the first
// byte; LOWER to UPPER raises every byte and LOWER to START_UPPER the first,
// through base_to_upper. Any other pair copies the word.
void convert_case_accentuated_char(d_string* out, uint32_t target, const char* word, uint32_t source,
                                   accentuated_char* letters);

// ---- images

// Bytes of the image.
uint64_t image_size_accentuated_char(accentuated_char* letters);
// Writes the image at dest (8-aligned); returns its size.
uint64_t write_image_accentuated_char(void* dest, accentuated_char* letters);
// A record (from region, else the heap) over the image record at image, every
// address moved by delta in direction; fresh to_lower and family arrays. Trusts
// the image; null when no memory.
accentuated_char* relocate_accentuated_char(accentuated_char* image, uint64_t delta, int32_t direction,
                                            plmr* region);
// The same, checking every table, pool and string against the mapped range;
// null after "Incorrect file type" when one falls outside.
accentuated_char* relocate_in_range_accentuated_char(const accentuated_char* image, image_move move,
                                                     plmr* region, image_range range);

// ---- built-in Latin-1 tables: identity, except that the lower-case table maps
// A-Z and 0xC0-0xDF 32 up and the upper-case table a-z and 0xE0-0xFF 32 down.

// The process's built-in Latin-1 lower-case table: entry b is the lower-case
// form of byte b (b itself for a byte without one), 256 entries. Static and
// read-only: never write or free it.
const uint8_t* get_lower_table_case(void);
// The process's built-in Latin-1 upper-case table: entry b is the upper-case
// form of byte b (b itself for a byte without one), 256 entries. Static and
// read-only: never write or free it.
const uint8_t* get_upper_table_case(void);
// Copies word through the lower-case / upper-case table into out (reserving its
// length + 10 bytes).
void tolower_d_string_case(d_string* out, const char* word);
void toupper_d_string_case(d_string* out, const char* word);
