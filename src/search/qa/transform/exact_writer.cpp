/*
 * Turns the equivalent parses held by a syndic parser state into one EXACT text in the holder's
 * primary string, one row per parse, closed by "]" and the constant substitution blocks.
 * parse_exact reads this grammar back.
 */
#include "search/qa/syndic/syndic.h"
#include "search/qa/transform/transformation.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"

namespace {
// The widenings every EXACT search gets: forms of "be" and "have", and a city
// standing for any location.
constexpr char FIXED_BLOCKS[] = "[s/<V:be>/is,are,am,were,was][s/<V:have>/has,had,have][s/CITY_/LOCATION_]";
}  // namespace

void write_exact_transformation(transformation_holder* h, syndic_parser_state* s, syndic_dictionary* d,
                                syndic_workspace* w) {
  if (!h || !s || !d || !w) return;
  d_string* out = h->primary;
  d_string* marked = new_d_string(100);
  // Tested before the primary text is touched, so running out of memory leaves the previous text
  // in place.
  if (!marked) return;
  set_d_string(out, "EXACT[");
  syndic_parse_list* list = s->equivalents;
  for (uint32_t r = 0; r < list->count; r++) {
    syndic_parse* p = (syndic_parse*)list->parses->items[r];
    compute_texts_syndic(p, d, w);
    if (r) append_char_d_string(out, '|');
    for (uint32_t i = 0; i < p->element_count; i++) {
      if (i) append_char_d_string(out, '/');
      uint32_t words = get_word_count_syndic(p, i);
      if (get_optional_syndic(p, i)) {
        // An optional element takes one position with its whole text, whatever its word count.
        mark_concept_word(marked, get_element_text_syndic(p, i));
        append_char_d_string(out, '(');
        append_d_string(out, marked->buf);
        append_d_string(out, ",?)");
      } else if (words) {
        // Each word gets its own position: a three-word element gives a/b/c, so a row can be
        // longer than element_count.
        for (uint32_t k = 0; k < words; k++) {
          if (k) append_char_d_string(out, '/');
          append_d_string(out, get_word_syndic(p, i, k));
        }
      } else {
        mark_concept_word(marked, get_element_text_syndic(p, i));
        append_d_string(out, marked->buf);
      }
    }
  }
  append_char_d_string(out, ']');
  append_d_string(out, FIXED_BLOCKS);
  free_d_string(marked);
}
