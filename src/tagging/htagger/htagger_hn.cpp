// The H tagger's links to the HN tagging pipeline and to word lists of the
// automaton tokenizer.
#include "tokenizers/aut_tokenizer/word_list_tokenizer.h"
#include "tagging/hntagger/hntagger.h"
#include "tagging/hntagger/hntagger_tag.h"
#include "tagging/htagger/htagger_internal.h"

// Thin forwarding layer from the H tagger to the HN pipeline and the word-list tokenizer, keeping
// no state of its own; the lattice made here goes into the tagging call, and the ignore-capitals
// flag is set on it beforehand.
hntagger_lattice* new_lattice_htagger(void) { return new_tag_lattice_hntagger(); }

// Passes the lattice's own key, so callers need not know it; the null test protects that read.
void free_lattice_htagger(hntagger_lattice* l) {
  if (l) free_tag_lattice_hntagger(l, l->owner);
}

void set_ignore_capitals_lattice_htagger(hntagger_lattice* l, uint32_t value) {
  set_ignore_capitals_tag_lattice_hntagger(l, value);
}

uint32_t tag_hn_htagger(hntagger_results* r, const char* text, hntagger* h, hntagger_lattice* l, tokenizer_o* t,
                        sentence_tkzo* st) {
  return tag_text_hntagger(r, text, h, l, t, st);
}

uint32_t set_word_list_htagger(tokenizer_o* t, const char* text) {
  // Folds any positive answer to 1, and the rest to 0.
  return set_word_list_tokenizer(t, text) > 0 ? 1u : 0u;
}

uint32_t load_word_list_htagger(tokenizer_o* t, const char* path) {
  return load_word_list_tokenizer(t, path) > 0 ? 1u : 0u;
}

// Unlike the tokenizer variants above, hands back the HN tagger's answer unfolded.
uint32_t set_words_hn_htagger(hntagger* h, const char* text) { return set_words_hntagger(h, text); }

uint32_t load_words_hn_htagger(hntagger* h, const char* path) { return load_words_hntagger(h, path); }
