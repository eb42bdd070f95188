// RTF documents to text: the group structure is followed, destinations that
// hold no body text (font, colour and style tables, document information,
// headers, footers, footnotes, pictures, ...) are dropped, a few control words
// become characters, hexadecimal escapes become their byte and all other text
// bytes are copied as they are (no code page conversion). Reports nothing.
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
};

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
  char* out;                 // next output byte (the output holds at least the input's length)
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
