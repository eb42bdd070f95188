// Dictionary lookups and case helpers of word recognition: whether a
// speller's dictionary accepts a word as written, or in some accent or case
// variant, and the case tests and mappings the recognition steps use. The
// table arguments are a speller's accent table, or null for the runtime's
// default-locale classification.
#pragma once
#include <stdint.h>

struct accentuated_char;
struct d_string;
struct speller;
struct speller_word_engine;

// 1 when the dictionary of the speller's core accepts word: a walk of the
// checking automaton when the core has one, else a search of the main
// automaton (epsilon steps followed) bounded by the context's maxstates - 1
// nodes in engine's heap. 0 as well when the bound is used up.
uint32_t find_word_speller(const char* word, speller* sp, speller_word_engine* engine);
// 1 when some variant of word is in the main automaton. mode 1: the first byte
// any byte of its two variant lists, the rest as written; mode 0: every byte
// from its second list (all capitals) or, after a first capital variant or
// from the start, from its first list (lower case).
uint32_t find_word_variants_speller(const char* word, speller* sp, uint32_t mode, speller_word_engine* engine);
// 1 when every byte is one of C, D, I, L, M, V, X (the empty word too).
uint32_t is_roman_numeral(const char* word);
// 1 when every byte is upper case (the empty word too).
uint32_t is_upper_word_speller(const char* word, accentuated_char* table);
uint32_t is_upper_char_speller(uint32_t byte, accentuated_char* table);
// out = word, every byte replaced by the first byte of its lower-case list (or
// lower-cased without a table).
void tolower_word_speller(d_string* out, const char* word, accentuated_char* table);
// With a table as tolower_word_speller; without one the first byte kept and
// the others lower-cased.
void capitalize_word_speller(d_string* out, const char* word, accentuated_char* table);
