// The document reader's two process-wide settings, which the index tool's
// command line sets before any collection runs. They are not locked: set them
// at start-up, before readers run on other threads.
#pragma once
#include <stdint.h>

// Nonzero makes the flat-site reader copy a document's marker lines into its
// text as well. Initially 0.
void set_preserve_flatsite_tags(int32_t value);
// The current flat-site marker-line setting.
int32_t get_preserve_flatsite_tags(void);

// The byte at which a boolean field's text is split into several boolean
// terms. Initially ';'.
void set_boolean_term_separator(char separator);
// The current boolean-term separator.
char get_boolean_term_separator(void);
