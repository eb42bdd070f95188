// compound_analyzer: analyzer type 2. A word is read as a sequence of stages,
// each recognised by its own automaton (walked as find_prefix_matches_fso
// walks it); a row is one admissible sequence of stages and every row is
// tried. Stages live once in a pool and the rows name them by index.
//
// A stage match's terminal value names a string of the stage's analysis list:
// items separated by ",", each "lemma/tag/overlap", the overlap being the
// number of bytes at the end of the match that the next stage reads again
// ('ABC/N/0,AB/V/3'). Items tagged "N" with a lemma chain noun components;
// when the last stage ends the word, the analyses are the items of the head
// stage match (the last stage whose item had a lemma), or a compound stem
// made of the chained components, alone with tag "N" or joined to the head's
// lemmas. No (lemma, tag) pair is given twice for one word.
//
// Stream body (after the type word, no version): u32 number of pool stages;
// per stage its FSO stream and its analysis list as write_le_d_strings writes
// it; u32 number of rows; per row u32 number of stages and that many u32 pool
// indexes.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_strings;
struct hash_string;
struct int_array;
struct ptr_array;

struct compound_analyzer {
  uint32_t type;
  uint32_t holders;         // 0 when read; a release at 0 frees, else it decrements
  uint32_t nb_rows;
  int_array* row_lengths;   // stages per row
  int_array* row_starts;    // per row: index of its first stage in the three row tables
  ptr_array* row_automata;  // per row, per stage: the stage's FSO (owned by the pool)
  ptr_array* row_lists;     // per row, per stage: the stage's d_strings (owned by the pool)
  int_array* row_stages;    // per row, per stage: pool index
  uint32_t nb_stages;
  ptr_array* stage_automata;  // FSO per pool stage
  ptr_array* stage_lists;     // d_strings per pool stage
};

// A new analyzer (holder count 0) from the body; null after "Incorrect file
// type" for a cut or corrupt body (a stage index outside the pool included).
compound_analyzer* read_compound_analyzer(FILE* stream);
void write_compound_analyzer(compound_analyzer* analyzer, FILE* stream);
// At holder count 0 frees the row tables, releases every pool automaton and
// list, then the record; otherwise lowers the count.
void free_compound_analyzer(compound_analyzer* analyzer);
// The analyses of word; their number.
uint32_t apply_compound_analyzer(d_strings* first, d_strings* second, const char* word,
                                 compound_analyzer* analyzer);
// For each item (X, Y) of string head_value of head_list whose key "X/Y" is
// not in keys: appends stem + X (X alone for a null or empty stem) and Y at
// index count, raises count and registers the key. Returns the new count.
uint32_t emit_head_compound_analyzer(d_strings* first, d_strings* second, uint32_t count, uint32_t head_value,
                                     d_strings* head_list, hash_string* keys, const char* stem);
