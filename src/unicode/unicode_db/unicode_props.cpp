/*
 * Answers case questions about 16-bit units from tables supplied by the caller, and parses
 * four-digit hexadecimal fields. The text functions share one mapping loop, and the letter tests
 * share one category lookup.
 */
#include "unicode/unicode_db/unicode_props.h"

#include <string.h>

#include "base/dstrings/d_strings.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "unicode/utf8/utf16.h"

namespace {

void map_append(d_ustring* out, const uint16_t* text, const uint16_t* table) {
  for (; *text; text++) {
    // A 16-bit unit cannot index past a table of 65536 entries, so no bound check is needed; a
    // null table copies the text unchanged.
    uint16_t v = table ? table[*text] : 0;
    append_char_d_ustring(out, v ? v : *text);
  }
}

int32_t category_starts(uint32_t unit, const unicode_props* props, const char* prefix) {
  if (!props->category || unit >= UNICODE_PROPS_ENTRIES) return 0;
  const char* name = get_d_string_array(props->category, unit);
  return name && strncmp(name, prefix, 2) == 0;
}

}  // namespace

void toupper_utf16_unicode_props(d_ustring* out, const uint16_t* text, const unicode_props* props) {
  map_append(out, text, props->upper);
}

void tolower_utf16_unicode_props(d_ustring* out, const uint16_t* text, const unicode_props* props) {
  map_append(out, text, props->lower);
}

uint32_t toupper_char_unicode_props(uint32_t unit, const unicode_props* props) {
  return props->upper && unit < UNICODE_PROPS_ENTRIES ? props->upper[unit] : 0;
}

int32_t is_upper_letter_unicode_props(uint32_t unit, const unicode_props* props) {
  return category_starts(unit, props, "Lu");
}

int32_t is_lower_letter_unicode_props(uint32_t unit, const unicode_props* props) {
  return category_starts(unit, props, "Ll");
}

uint32_t hexa3_to_decimal(const char* text) {
  uint32_t value = 0;
  int i = 0;
  // "00E9" gives 0, 0, 14, then 14 * 16 + 9 = 233. A terminator is not a digit, so short text
  // stops the loop before anything beyond it is read.
  for (; i < 4; i++) {
    int32_t d = hex_digit_value((unsigned char)text[i]);
    if (d < 0) break;
    value = value * 16 + (uint32_t)d;
  }
  // text[4] is looked at only after four digits were accepted. The 0 returned here is also the
  // value of "0000".
  if (i < 4 || text[4] != 0) {
    REPORT_ERROR(ERR_ERROR, "Incorrect format in \"%s\".", text);
    return 0;
  }
  return value;
}
