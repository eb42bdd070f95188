// HTML to plain text for language and encoding identification: markup,
// script and style elements, comments and the header and end marker of a
// wrapped page go; a few tags become line breaks; keywords and description
// values of META elements stay; character references become single ISO
// 8859-1 bytes. Works on bytes: everything it recognises is ASCII.
//
// options: 256 bytes; a reference that decodes to byte b is written as a
// space when options[b] is nonzero. Only decoded bytes are looked up.
#pragma once
#include <stdint.h>

struct d_string;

// Length meaning "up to the text's first NUL".
constexpr uint32_t HTML_TEXT_UNTIL_NUL = 100000000;

// Copies text to output with every known reference replaced by its byte (or a
// space); returns the position after the last byte written, no NUL written.
// output needs room for strlen(text) bytes.
char* decode_html_entities_latin1(char* output, const char* text, const uint8_t* options);
// output := the plain text of text's first length bytes (HTML_TEXT_UNTIL_NUL:
// up to its NUL; bytes past the limit are never read). ignored is not read.
// meta nonzero keeps the keywords and description values of META elements.
// An unterminated tag, comment, script or style element or wrapper header
// drops the rest of the text.
void convert_html_to_text_with_len(d_string* output, const char* text, uint32_t length, int32_t ignored,
                                   const uint8_t* options, int32_t meta);
