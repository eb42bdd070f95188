// lexicon_analyzer: analyzer type 4, the full-form lexicon. The whole word is
// looked up in an automaton of word forms whose terminal value v names entry
// v (1-based); the entry's (lemma, information) pairs are the analyses, in
// stored order. A space is an ordinary byte here.
//
// Stream body (after the type word): u32 version 1; u32 number of entries;
// the lexicon FSO stream; per entry u32 size and that many pairs (u32 lemma
// offset, u32 information offset); u32 pool size and the pool's bytes.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "morphology/analyzers/mdic_lists.h"

struct d_string;
struct d_strings;
struct fsobject;

struct lexicon_analyzer {
  uint32_t type;
  fsobject* lexicon;
  mdic_lists entries;  // width 2: (lemma offset, information offset) per pair
  d_string* pool;
  uint32_t pool_size;
};

// A new analyzer from the body; null after "can't read this version" for a
// version other than 1 or "Incorrect file type" for a cut or corrupt body.
lexicon_analyzer* read_lexicon_analyzer(FILE* stream);
void write_lexicon_analyzer(lexicon_analyzer* analyzer, FILE* stream);
// Releases the automaton, frees the pool, the lists and the record.
void free_lexicon_analyzer(lexicon_analyzer* analyzer);
// The pairs of word's entry at indexes 0, 1, ...; their number (0 for a word
// that is not a stored form).
uint32_t apply_lexicon_analyzer(d_strings* first, d_strings* second, const char* word,
                                lexicon_analyzer* analyzer);
