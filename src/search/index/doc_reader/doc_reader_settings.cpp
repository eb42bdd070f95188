/*
 * Keeps two process-wide values behind plain setters and getters; values are stored unchecked and
 * unsynchronized, so a setter must not race with readers.
 */
#include "search/index/doc_reader/doc_reader_settings.h"

namespace {
int32_t preserve_flatsite_tags = 0;
char boolean_term_separator = ';';
}  // namespace

void set_preserve_flatsite_tags(int32_t value) { preserve_flatsite_tags = value; }

int32_t get_preserve_flatsite_tags(void) { return preserve_flatsite_tags; }

void set_boolean_term_separator(char separator) { boolean_term_separator = separator; }

char get_boolean_term_separator(void) { return boolean_term_separator; }
