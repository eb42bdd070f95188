// Spans of text marked up with angle-bracket tags, for the readers of such text.
#pragma once
#include <stdint.h>

// Span kinds.
enum : uint32_t { TAGGED_SPAN_TEXT = 1, TAGGED_SPAN_TAG = 2, TAGGED_SPAN_OPEN_TAG = 3 };

// False when *start is at the NUL-terminated text's end. Otherwise the span
// that begins at *start: a tag "<...>" (kind 2, *end at its '>'), a tag the text
// ends inside (kind 3, *end at the NUL), or text up to the next '<' (kind 1,
// *end at its last byte). *start is left as it is.
bool find_next_span_tagged_text(const char* text, uint32_t* start, uint32_t* end, uint32_t* kind);
