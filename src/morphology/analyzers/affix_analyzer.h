// affix_analyzer: analyzer type 1. A word is an optional prefix, a stem and
// an optional suffix. Each entry has a stem automaton whose terminal value v
// names analysis string v - 1 of the entry's list, and optionally a prefix and
// a suffix automaton that only tell where a prefix or suffix may end. Every
// automaton is walked as find_prefix_matches_fso walks it.
//
// Analysis string: items separated by ","; in each item the text before ":"
// is the first text (lemma or root), the text after it the second (category
// or information): 'A:B,C:D' gives ('A', 'B') and ('C', 'D'); 'B' gives
// ('', 'B'); 'A:' gives nothing.
//
// A word with no analysis is tried once more without the Arabic short-vowel
// marks U+064B to U+0652 (bytes 0xD9 0x8B to 0xD9 0x92).
//
// Stream body (after the type word, no version): u32 number of entries; per
// entry the stem FSO stream, u32 prefix flag and the prefix FSO stream when it
// is not 0, u32 suffix flag and the suffix FSO stream likewise, and the
// analysis list as write_le_d_strings writes it.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_strings;
struct ptr_array;

struct affix_analyzer {
  uint32_t type;
  uint32_t holders;       // 0 when read; a release at 0 frees, else it decrements
  ptr_array* stems;       // FSO per entry
  ptr_array* prefixes;    // FSO or null per entry
  ptr_array* suffixes;    // FSO or null per entry
  ptr_array* analyses;    // d_strings per entry
  uint32_t nb_entries;
};

// A new analyzer (holder count 0) from the body; null after "Incorrect file
// type" for a cut or corrupt body.
affix_analyzer* read_affix_analyzer(FILE* stream);
void write_affix_analyzer(affix_analyzer* analyzer, FILE* stream);
// At holder count 0 releases every automaton and list, the arrays and the
// record; otherwise lowers the count.
void free_affix_analyzer(affix_analyzer* analyzer);
// The analyses of word, with the second try without vowel marks; their number.
uint32_t apply_affix_analyzer(d_strings* first, d_strings* second, const char* word, affix_analyzer* analyzer);
// Appends the analyses of every entry, in entry order, from index first_index;
// returns first_index plus their number. Every repetition is kept.
uint32_t analyze_affix_analyzer(d_strings* first, d_strings* second, uint32_t first_index, const char* word,
                                affix_analyzer* analyzer);
