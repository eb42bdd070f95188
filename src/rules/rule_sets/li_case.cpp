/*
 * Both functions pick the same classifier and then try its case mapping, its letter table and a
 * built-in fallback in that order, so folding and the capital test use the same tables.
 */
#include "rules/rule_sets/li_case.h"

#include "rules/rule_sets/li.h"
#include "rules/rule_classifier/li_classifier.h"
#include "base/dstring/d_string.h"
#include "tokenizers/case/accentuated_char.h"
#include "tokenizers/case/case_semantic.h"
#include "unicode/unicode_db/case_mapping.h"

namespace {

li_classifier* first_classifier(li* r) {
  if (!r) return nullptr;
  if (r->main_classifier) return r->main_classifier;
  return r->nb_classifiers && r->classifiers ? r->classifiers[0] : nullptr;
}

accentuated_char* letters_of(li_classifier* c) {
  return c && c->case_semantic ? c->case_semantic->letters : nullptr;
}

}  // namespace

const char* lower_case_text_li(d_string* out, const char* text, li* rules) {
  if (!out) return nullptr;
  // Emptied before text is tested, so a null text gives an empty string and not the previous
  // contents.
  reset_d_string(out);
  if (!text) return out->buf;
  li_classifier* c = first_classifier(rules);
  if (c && c->case_mapping) {
    tolower_utf8_case_mapping(out, text, c->case_mapping);
  } else if (accentuated_char* letters = letters_of(c)) {
    map_d_string_accentuated_char(out, text, letters);
  } else {
    tolower_d_string_case(out, text);
  }
  return out->buf;
}

uint32_t is_upper_case_li(const char* text, li* rules) {
  if (!text || !*text) return 0;
  li_classifier* c = first_classifier(rules);
  if (c && c->case_mapping) return isupper_utf8_case_mapping(text, c->case_mapping) ? 1 : 0;
  // The letter table is asked about the first byte alone; the cast keeps bytes from 0x80 up from
  // becoming negative.
  if (accentuated_char* letters = letters_of(c)) return is_upper_accentuated_char((uint8_t)text[0], letters);
  return text[0] >= 'A' && text[0] <= 'Z' ? 1 : 0;
}
