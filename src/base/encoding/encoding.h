// Text-encoding names: the engine names encodings by a small id (1-89 with
// gaps, 0 unknown). Each id has a canonical lower-case name ("xx" when it has
// none) and a set of accepted names that the lookup turns back into the id.
// Also the byte-to-character position map of UTF-8 text.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_string;
struct int_array;

// Ids the engine's converters and detectors use by name.
enum : uint32_t {
  ENCODING_UNKNOWN = 0,
  ENCODING_ASCII = 1,
  ENCODING_ISO8859_1 = 3,
  ENCODING_CP1252 = 4,
  ENCODING_KOI8R = 54,
  ENCODING_BIG5 = 58,
  ENCODING_GB = 59,
  ENCODING_CNS = 63,
  ENCODING_JIS = 67,
  ENCODING_EUCJP = 75,
  ENCODING_SJIS = 76,
  ENCODING_EUCKR = 79,
  ENCODING_UCS2 = 84,
  ENCODING_UTF8 = 85,
  ENCODING_KOI8U = 89,
};

// The id whose accepted names hold name (whole string, A-Z folded only); 0 when
// none does or name is null.
uint32_t lookup_kind_encoding(const char* name);
// The canonical name of id (static text, never freed); "xx" for an id without one.
const char* get_name_kind_encoding(uint32_t id);
// Replaces the text of s with the canonical name of the encoding id (such as "UTF-8"); an id
// without a name gives "xx". When s cannot grow it keeps its old text. s must not be null.
// Returns nothing.
void set_name_kind_encoding(d_string* s, uint32_t id);
// Writes the fixed list of supported encoding names, one per line; returns the
// result of the last write.
int32_t print_kinds_encoding(FILE* f);
// Clears positions, then sets entry i to the index of the character that byte i
// of the UTF-8 text belongs to, and entry (byte length) to the character count.
// A null text gives entry 0 = 0. A character cut by the terminating NUL ends
// the walk at the NUL.
void map_positions_utf8(const char* text, int_array* positions);
