/*
 * Passes span finding to next_markup_segment and returns its result as a bool; kind goes through
 * unconverted, so the assertion ties both sets of codes together.
 */
#include "tokenizers/tagged_text/tagged_text.h"

#include "tokenizers/two_level/two_level_tkzo.h"

static_assert((uint32_t)TAGGED_SPAN_TEXT == (uint32_t)MARKUP_SEGMENT_TEXT &&
              (uint32_t)TAGGED_SPAN_TAG == (uint32_t)MARKUP_SEGMENT_TAG &&
              (uint32_t)TAGGED_SPAN_OPEN_TAG == (uint32_t)MARKUP_SEGMENT_OPEN_TAG);

bool find_next_span_tagged_text(const char* text, uint32_t* start, uint32_t* end, uint32_t* kind) {
  return next_markup_segment(text, *start, end, kind) != 0;
}
