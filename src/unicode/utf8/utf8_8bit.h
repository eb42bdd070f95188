// UTF-8 text as one byte per character, with a map back to the UTF-8 offsets.
//
// Taggers that work on 8-bit text run over UTF-8 through this form: a
// character below U+0100 becomes its byte, any other character one space, and
// the map tells for every converted byte where its character starts in the
// caller's text, plus the text's length for the end. A byte that starts no
// valid sequence counts as one character of its own value.
#pragma once
#include <stdint.h>

struct d_string;
struct int_array;

// Resets out and converts text (up to its NUL); offsets (optional) gets one
// entry per converted byte and one for the end. The converted length, or
// 100000000 when out or offsets may not grow.
uint32_t utf8_to_8bit_d_string(d_string* out, int_array* offsets, const char* text);
