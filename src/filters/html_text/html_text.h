// The host's HTML-to-text conversion: the whole NUL-terminated text through
// the one HTML scanner the engine has (unicode/html/html_to_text.h).
#pragma once
#include <stdint.h>

struct d_string;

// out := the plain text of the NUL-terminated HTML text. reserved is not read;
// options (256 bytes) says which decoded references become spaces; meta
// nonzero keeps keyword and description META content.
void convert_html_to_text(d_string* out, const char* text, int32_t reserved, const uint8_t* options, int32_t meta);
