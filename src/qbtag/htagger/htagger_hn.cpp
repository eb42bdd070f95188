// The H tagger's links to the HN tagging pipeline and to word lists of the
// automaton tokenizer.
#include "qbstd/error/error.h"
#include "qbtag/htagger/htagger_internal.h"

hntagger_lattice* new_lattice_htagger(void) { return nullptr; }

void free_lattice_htagger(hntagger_lattice*) {}

void set_ignore_capitals_lattice_htagger(hntagger_lattice*, uint32_t) {}

uint32_t tag_hn_htagger(hntagger_results*, const char*, hntagger*, hntagger_lattice*, tokenizer_o*, sentence_tkzo*) {
  report_error_text(ERR_ERROR, "operation not available");
  return 0;
}

uint32_t set_word_list_htagger(tokenizer_o*, const char*) { return 0; }
uint32_t load_word_list_htagger(tokenizer_o*, const char*) { return 0; }
uint32_t set_words_hn_htagger(hntagger*, const char*) { return 0; }
uint32_t load_words_hn_htagger(hntagger*, const char*) { return 0; }
