// One HTML character reference at a time: "&name;" or "&name" for the names
// of html_entity_names.h, "&#ddd" and "&#xhhh" of any length (each with an
// optional ";"). The decoded character goes to a work string, as one byte
// (its ISO 8859-1 code, a space above 255 or where the options say so) or as
// UTF-8 (up to 0x1FFFFF, surrogates included; nothing above).
//
// Named forms: the longest name that the text begins with is taken, with the
// ";" that follows it when there is one; a bare "&notin" is read as "&not"
// followed by "in". Numeric values accumulate modulo 2^32.
#pragma once
#include <stdint.h>

struct d_string;

// work := the replacement of the reference at text (NUL-terminated, at an "&"),
// *length := its span; 1. When no reference starts there: work := text's first
// byte, *length := 1; 0. options (256 bytes, or null) turn a decoded byte b
// with options[b] nonzero into a space; they are read in single-byte mode only.
int32_t decode_html_entity_with_mode(d_string* work, const char* text, uint32_t* length, const uint8_t* options,
                                     int32_t utf8);
// Decodes the HTML character reference at text (NUL-terminated, at an "&") in
// single-byte mode: work := its replacement byte, *length := its span; 1.
// When no reference starts there: work := text's first byte, *length := 1; 0.
// options (256 bytes, or null) turn a decoded byte b with options[b] nonzero
// into a space.
int32_t decode_html_entity(d_string* work, const char* text, uint32_t* length, const uint8_t* options);
