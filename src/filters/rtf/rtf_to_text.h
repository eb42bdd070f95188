// RTF documents to text: the group structure is followed, destinations that
// hold no body text (font, colour and style tables, document information,
// headers, footers, footnotes, pictures, ...) are dropped, a few control words
// become characters, and the text comes out as UTF-8: bytes above 127 (written
// or as hexadecimal escapes) through the code page of the current font's
// character set (\fcharset 238 and 204: 1250 and 1251) or else the document's
// (\ansicpg 1250, 1251 or 1252; any other is read as 1252, with a warning),
// \uN escapes as their character, the \ucN fallback characters after each
// skipped.
//
// A conversion that gives no text says why, as a warning through the error
// reporter ("Unbalanced RTF groups. No text read.", ...).
#pragma once
#include <stdint.h>

struct d_string;

// Values of rtf_reader::destination and rtf_reader::input_state.
enum : uint32_t { RTF_DEST_NORMAL = 0, RTF_DEST_SKIP = 1 };
enum : uint32_t { RTF_INPUT_NORMAL = 0, RTF_INPUT_BINARY = 1, RTF_INPUT_HEX = 2 };

// Formatting values the property words set. They never change the text; they
// are kept per group so that a group's end restores them.
constexpr uint32_t RTF_FORMAT_VALUES = 21;

// What "{" saves and "}" restores.
struct rtf_group_state {
  int32_t format[RTF_FORMAT_VALUES];
  uint32_t destination;
  uint32_t input_state;
  uint32_t fallback_count;  // \uc: fallback characters after each \uN
  int32_t font;             // \f: the font of the text (-1: none chosen)
  const uint16_t* font_code_page;
};

// Fonts whose character set is remembered; later ones read as the document's code page.
constexpr uint32_t RTF_FONT_CHARSETS = 64;

// One conversion's reader.
struct rtf_reader {
  int32_t depth;             // current group nesting
  uint32_t skip_if_unknown;  // set by "*": an unknown next word starts a skipped destination
  int32_t binary_count;      // data bytes still to come after "bin"
  int32_t parameter;         // parameter of the last control word
  uint32_t destination;      // RTF_DEST_*
  uint32_t input_state;      // RTF_INPUT_*
  uint32_t hex_digits;       // digits of the current escape read so far
  uint32_t hex_value;
  int32_t format[RTF_FORMAT_VALUES];
  rtf_group_state* groups;   // the group stack (heap, grown by doubling)
  uint32_t group_count;
  uint32_t group_capacity;
  char* out;                 // next output byte
  char* out_end;             // end of the output's room (null: room is not checked)
  d_string* output;          // grown when the room runs short
  const uint16_t* code_page; // characters of the bytes 128 to 255 (null: 1252)
  uint32_t fallback_count;   // \uc value of the current group (1 at the start)
  uint32_t fallback_left;    // fallback characters still to skip after a \uN
  uint32_t high_surrogate;   // first half of a character written as two \uN
  uint32_t unknown_code_page;// the \ansicpg value read as 1252, 0 for none
  bool out_of_memory;
  // The font table: each font's character set, as the code page it selects.
  uint32_t font_table_groups;       // group_count inside the font table, 0 outside
  int32_t defined_font;             // the font the table is describing
  uint32_t font_count;
  int32_t font_numbers[RTF_FONT_CHARSETS];
  uint32_t font_charsets[RTF_FONT_CHARSETS];
  int32_t font;                     // the font of the text (-1: none chosen)
  const uint16_t* font_code_page;   // its code page, null: the document's
  uint32_t unknown_charset;         // a character set used in the text that no table reads, 0 for none
};

// output := the plain text of the RTF data in bytes[0, length) (emptied first);
// returns output's length. On an unbalanced group, a backslash at the end, a
// bad hexadecimal digit or no memory for the group stack the output is emptied
// and the result is 0.
uint32_t convert_rtf_to_text(d_string* output, const char* bytes, uint32_t length);

// Applies one control word (NUL-terminated, at most 29 letters or one symbol)
// to the reader; 0, or an error code for a property action the reader does not
// know (no table row names one).
int32_t apply_control_word_rtf(rtf_reader* r, const char* word, int32_t parameter, int32_t has_parameter);
