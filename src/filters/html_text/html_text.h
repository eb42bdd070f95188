// The host's HTML-to-text conversion: the whole NUL-terminated text through
// the one HTML scanner the engine has (unicode/html/html_to_text.h).
#pragma once
#include <stdint.h>

struct d_string;

// out := the plain text of the NUL-terminated HTML text. reserved is not read;
// options (256 bytes) says which decoded references become spaces; meta
// nonzero keeps keyword and description META content.
// Character references: only the ISO 8859-1 names ("&nbsp;" to "&yuml;"), the
// four markup names and "&#ddd;" of three digits up to 255 are decoded, each
// to ONE BYTE, its ISO 8859-1 code, whatever the text's encoding: in UTF-8
// text "&eacute;" becomes the lone byte 0xE9, which is not UTF-8. Other names
// ("&Omega;", "&euro;") and other numeric forms ("&#20013;", "&#x27;") are
// left in the text as written. The rest of the text passes byte for byte.
// For UTF-8 pages, use clean_html_text_with_flags (slot 1506) with entity_utf8 nonzero,
// which writes every reference as its UTF-8 character.
void convert_html_to_text(d_string* out, const char* text, int32_t reserved, const uint8_t* options, int32_t meta);
