// unicode_props: Unicode character properties that a caller builds and hands
// in (the engine holds no reader or builder of them): a general-category name
// per 16-bit code point ("Lu", "Ll", ...; absent entries count as neither upper
// nor lower case) and upper- and lower-case tables of 65536 entries, 0 meaning
// no counterpart. Null tables have no entries.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct d_string_array;
struct d_ustring;

constexpr uint32_t UNICODE_PROPS_ENTRIES = 65536;

struct unicode_props {
  d_string_array* category;
  uint16_t* upper;  // UNICODE_PROPS_ENTRIES entries
  uint16_t* lower;  // UNICODE_PROPS_ENTRIES entries
};
static_assert(sizeof(unicode_props) == 24);
static_assert(offsetof(unicode_props, category) == 0);
static_assert(offsetof(unicode_props, upper) == 8);
static_assert(offsetof(unicode_props, lower) == 16);

// Appends to out each unit of text upper-cased, or the unit when it has no counterpart.
void toupper_utf16_unicode_props(d_ustring* out, const uint16_t* text, const unicode_props* props);
// Appends to out each unit of text lower-cased, or the unit when it has no counterpart.
void tolower_utf16_unicode_props(d_ustring* out, const uint16_t* text, const unicode_props* props);
// The upper-case counterpart of unit, 0 when none.
uint32_t toupper_char_unicode_props(uint32_t unit, const unicode_props* props);
// 1 when unit's category name begins with "Lu", else 0.
int32_t is_upper_letter_unicode_props(uint32_t unit, const unicode_props* props);
// 1 when unit's category name begins with "Ll", else 0.
int32_t is_lower_letter_unicode_props(uint32_t unit, const unicode_props* props);

// The value of a four-digit upper-case hexadecimal code point field; 0 after
// "Incorrect format in \"%s\"." for any other text.
uint32_t hexa3_to_decimal(const char* text);
