// Question transformations: the short texts that tell the concept search what
// to look for in the index, their parsed form, the writers of the SCRAMBLE and
// EXACT texts and the substitution lookup.
//
//   "SCRAMBLE[" items "]"  positions of alternative words (number 0) or
//                          concept names (number 1): "<name,n>" or
//                          "(" "<name,n>" { "|" "<name,n>" } ")", separated by ","
//   "EXACT[" rows "]" blocks  rows separated by "|", positions by "/"; a
//                          position is a word or "(" word ",?)" (optional);
//                          blocks "[s/pattern/alt1,alt2,...]" widen a word
//   "FSO[" ...             a listed automaton the concept search reads itself
//
// Concept names are told from words by a final "_" (mark_concept_word).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/array/array_2d.h"
#include "base/bitset/d_strings_2d.h"

struct d_string;
struct d_strings;
struct int_array;
struct fsobject;
struct syndic_parser_state;
struct syndic_dictionary;
struct syndic_workspace;

// Kind codes of a parsed transformation.
enum : int32_t { TRANSFORMATION_SCRAMBLE = 1, TRANSFORMATION_EXACT = 2, TRANSFORMATION_FSO = 3 };

// The parsed form; the arrays are shared by the kinds, each kind fills its own.
struct parsed_transformation {
  int32_t kind;
  int32_t position_count;       // SCRAMBLE
  d_string* text;               // SCRAMBLE: the text after the prefix
  d_strings_2d* names;          // SCRAMBLE: (position, alternative) -> name
  int_array_2d* numbers;        // SCRAMBLE: the number; EXACT: (row, position) -> optional flag
  int_array_2d* presence;       // SCRAMBLE: 1; EXACT: 10 required, 0 optional
  int_array* alternative_counts;  // SCRAMBLE: position -> alternatives
  int32_t row_count;            // EXACT
  int32_t substitution_count;   // EXACT
  int_array* row_lengths;       // EXACT: row -> positions
  d_strings_2d* words;          // EXACT: (row, position) -> word
  int_array* substitution_counts;  // EXACT: substitution -> alternatives
  d_strings_2d* substitutions;  // EXACT: (substitution, 0) pattern, (substitution, j >= 1) alternative j
};
static_assert(sizeof(parsed_transformation) == 88);
static_assert(offsetof(parsed_transformation, text) == 8);
static_assert(offsetof(parsed_transformation, row_count) == 48);
static_assert(offsetof(parsed_transformation, row_lengths) == 56);

// One per question record.
struct transformation_holder {
  uint32_t refcount;
  int32_t owner;
  int32_t built;                // set by the concept search once its automata are built
  int32_t second_flag;          // 1: the second text is searched too
  d_string* primary;            // the transformation text
  d_string* second;             // an optional SCRAMBLE text beside an EXACT primary
  parsed_transformation* parsed;
  fsobject* automata[4];        // the concept search's, released with the holder
};
static_assert(sizeof(transformation_holder) == 72);
static_assert(offsetof(transformation_holder, primary) == 16);
static_assert(offsetof(transformation_holder, parsed) == 32);
static_assert(offsetof(transformation_holder, automata) == 40);

// The normalizer's term list: entries of kind 0 (word, with its forms as
// variants) or 1 (concept, its name as variant 0).
struct term_list {
  uint32_t count;
  uint32_t pad4;
  d_string* kinds;              // one byte per entry
  int_array* variant_counts;
  d_strings_2d* variants;       // (entry, variant) -> text
};
static_assert(sizeof(term_list) == 32);
static_assert(offsetof(term_list, kinds) == 8);
static_assert(offsetof(term_list, variants) == 24);

// ---- parsed form and holder

// Empty parsed form with arrays of 100; null when no memory.
parsed_transformation* new_parsed_transformation(void);
void free_parsed_transformation(parsed_transformation* p);
// Two empty texts and an empty parsed form; null when no memory.
transformation_holder* new_transformation_holder(void);
// Another owner's release does nothing; above one reference the count drops;
// the last releases the texts, the parsed form and each present automaton.
void free_transformation_holder(transformation_holder* h, int32_t owner);

// 1 when text is a SCRAMBLE, EXACT or FSO text that parses (FSO: the prefix
// alone is read); 0 for any other prefix, or at the first byte that fits no
// rule (what was read so far stays in the arrays).
int32_t parse_transformation(parsed_transformation* p, const char* text);
// The alternatives of the first substitution whose pattern is word, stored at
// 0.. of out; their number, 0 when none matches.
uint32_t find_substitution_transformation(d_strings* out, const char* word, const parsed_transformation* p);
// out = word, followed by "_" when word is made only of "A".."Z" (or empty).
void mark_concept_word(d_string* out, const char* word);

// ---- writers

// Writes the SCRAMBLE text of the term list into the primary text (second 0,
// second flag 0) or the second text (second 1, second flag 1).
void write_scramble_transformation(transformation_holder* h, const term_list* terms, int32_t second);
// Writes into the primary text an EXACT text with one row per equivalent parse
// of the syndic parser, then the three fixed substitution blocks.
void write_exact_transformation(transformation_holder* h, syndic_parser_state* s, syndic_dictionary* d,
                                syndic_workspace* w);

// ---- term lists

term_list* new_term_list(void);
void free_term_list(term_list* t);
// Kind bytes of the used entries zeroed, count 0.
void clear_term_list(term_list* t);
// New word entry with variant 0 = text; its index.
uint32_t add_word_term_list(term_list* t, const char* text);
// New concept entry with variant 0 = text cut at its first ","; its index.
uint32_t add_concept_term_list(term_list* t, const char* text);
// 1 when entry i is a word.
int32_t is_word_term_list(const term_list* t, uint32_t i);
// Variant 0 of entry i ("" beyond the entries).
const char* get_first_term_list(const term_list* t, uint32_t i);
// Appends text as the next variant of entry i.
void add_variant_term_list(term_list* t, uint32_t i, const char* text);
uint32_t get_variant_count_term_list(const term_list* t, uint32_t i);
const char* get_variant_term_list(const term_list* t, uint32_t i, uint32_t j);
