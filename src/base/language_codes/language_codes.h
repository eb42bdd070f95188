// Language codes: the small integer by which every component names a language.
//
// 0 is no language (an unrecognized name); 2 to 150 are base codes, the
// language in its traditional encoding (145 unassigned); the UTF-8 code of a
// language is its base code + 150 for base codes up to 142, and listed one by
// one for 143 to 150 (296, 297, 301, 302, 303, 304, 306). The base codes 131,
// 141, 142 and 147 also stand for the KOI8 and ISO8859-5 code pages of
// Ukrainian and Russian.
//
// The table is fixed and compiled in; every function here is pure.
#pragma once
#include <stdint.h>

struct d_string;

// One language of the table.
struct language_row {
  int32_t code;          // base code
  int32_t utf8_code;     // its UTF-8 code
  const char* name;      // upper-case name
  const char* short_code;
};

// The largest code; tables indexed by language code hold codes 0 to 307.
constexpr int32_t LANGUAGE_CODE_MAX = 306;
constexpr int32_t LANGUAGE_RUSSIAN = 15;

// The 148 rows in the order names are looked up.
extern const language_row language_rows[148];

// The code of name: a row's name or short code (its base code), "UTF8_" + name
// or name + "-UTF8" (its UTF-8 code), or one of the code-page names of
// Russian and Ukrainian; ASCII letters compare without case, whole strings
// only, the first row that matches wins. 0 when nothing matches or name is null.
int32_t get_language_code_from_name(const char* name);

// The name of code: a row's name for its base and its UTF-8 code, "RUSSIAN"
// for 141 and 142, "UKRAINIAN" for 131 and 147, the script names of 293-295,
// 299, 300 and 305, else "DIDED_UNKNOWN_LANGUAGE". Nothing when out is null.
void get_language_name_from_code(d_string* out, int32_t code);
// The constant short code of code: a row's for its base and UTF-8 code, "ru"
// for 141 and 142, "uk" for 131 and 147, "zh" for 293 and 294, else "xx".
const char* get_language_short_code(int32_t code);
// Replaces the text of out with the two-letter short code of the language code
// (the one get_language_short_code gives: "ru" for 141 and 142, "xx" for an
// unknown code). Nothing happens when out is null.
void get_language_short_code_d_string(d_string* out, int32_t code);
// Copies the short code and its NUL into buffer (at least 4 bytes); returns
// the constant text. Nothing is copied when buffer is null.
const char* copy_language_short_code(char* buffer, int32_t code);
