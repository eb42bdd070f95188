/*
 * Loading reports an error and returns null, and lookup finds no entry for any word.
 */
#include "qbthsrs/thesaurus/thesaurus.h"

#include "qbstd/dstring/d_string.h"
#include "qbstd/error/error.h"

thesaurus* load_thesaurus(const char* path, const char* user_path) {
  (void)path;
  (void)user_path;
  report_error_text(ERR_ERROR, "operation not available");
  return nullptr;
}

uint32_t lookup_word_thesaurus(d_string* out, const char* word, thesaurus* t) {
  (void)word;
  (void)t;
  // Cleared so that an earlier word's synonyms don't remain.
  if (out) clear_d_string(out);
  return 0;
}

void free_thesaurus(thesaurus* t) { (void)t; }
