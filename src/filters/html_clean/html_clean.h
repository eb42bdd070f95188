// The HTML cleaner: an HTML text into plain text in one forward pass over its
// bytes. Markup, script and style elements and comments go; the block tags of
// html_tags.h become a line break (with a period before it unless asked not
// to), other tags whose name begins with a listed name a line break, every
// other tag a space, bold markup nothing; character references are decoded
// (html_entity.h); a line break inside running text becomes a space; and, on
// request, the first keywords or description value of a META tag is kept as
// a line of its own. Works on bytes: every other byte is copied unchanged.
//
// Unterminated comments, script elements and tags drop the rest of the text.
// With a limit, the scan stops once that many bytes are written; a word cut
// exactly at the limit is completed, and a step that writes several bytes may
// go past it.
#pragma once
#include <stdint.h>

struct d_string;
struct fso_scratch_pool;

// output := the cleaned text of text (NUL-terminated). ignored is not read.
// options (256 bytes, or null) turn decoded bytes into spaces; keep_meta
// nonzero keeps META keywords and description values; pool (or null) lends
// the work string of the references; limit 0 means none.
void clean_html_text(d_string* output, const char* text, int32_t ignored, const uint8_t* options, int32_t keep_meta,
                     fso_scratch_pool* pool, uint32_t limit);
// output := the plain text of the HTML text (NUL-terminated): markup, script
// and style elements and comments dropped, block tags (and tags named after a
// listed prefix) a line break, other tags a space, character references
// decoded. ignored is not read. options (256
// bytes, or null) turn decoded bytes into spaces; keep_meta nonzero keeps META
// keywords and description values as lines of their own; pool (or null) lends
// the work string of the references; limit (0 means none) stops the scan once
// that many bytes are written. dot_before_break nonzero puts a period before a
// block tag's line break, 0 gives the line break alone.
// Character references: every HTML name and "&#ddd" / "&#xhhh" of any value,
// with or without ";". With entity_utf8 nonzero each becomes its UTF-8
// character ("&eacute;" the two bytes C3 A9, "&#20013;" the Chinese character
// U+4E2D): the choice for a host whose text is UTF-8. With entity_utf8 0 each
// becomes one byte, its ISO 8859-1 code, and a character past U+00FF a space
// (clean_html_text always decodes this way).
void clean_html_text_with_flags(d_string* output, const char* text, int32_t ignored, const uint8_t* options,
                                int32_t keep_meta, fso_scratch_pool* pool, uint32_t limit, int32_t entity_utf8,
                                int32_t dot_before_break);
