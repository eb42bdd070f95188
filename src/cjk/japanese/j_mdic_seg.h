// Japanese segmentation of one chunk (at most 1000 units) over a j_mdic:
// candidates from the dictionary and from katakana, numeral, full-width Latin
// and bracketed-hiragana runs, regions no candidate crosses, unambiguous
// regions kept whole, and the rest solved as a least-cost path through a
// lattice weighted by word frequencies. Katakana runs the path leaves between
// other tokens are cut once more into the dictionary words they hold.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "cjk/chinese/cjk_seg_workspace.h"

struct d_string;
struct d_ustring;
struct fsobject;
struct int_array;
struct j_mdic;

// Candidate tags of the runs (besides ASCII_RUN_TAG and UNKNOWN_TAG); any
// other tag of 2 or more names dictionary entry tag - 2.
constexpr uint32_t KATAKANA_RUN_TAG = 38928758;
constexpr uint32_t NUMERAL_RUN_TAG = 89187589;
constexpr uint32_t FULLWIDTH_LATIN_TAG = 18978987;
constexpr uint32_t PAREN_HIRAGANA_TAG = 68329084;

// The arrays of the katakana step, kept by a caller that segments many chunks.
struct j_katakana_work {
  int_array* candidates;
  d_string* flags;
  int_array* coverage;
  int_array* starts;
  int_array* furthest;
  int_array* region_candidates;
  d_string* region_flags;
  int_array* path;
  int_array* ends;
  int_array* tags;
  d_ustring* text;
};

// Null when no memory.
j_katakana_work* new_j_katakana_work(void);
void free_j_katakana_work(j_katakana_work* k);

// 1 for U+3007, U+FF10..U+FF19 and the kanji numerals 一 to 兆 and 零.
int32_t is_numeral_char_j_mdic(uint16_t unit);

// The candidates of text (four words each) and, when flags is given, one byte
// per candidate (1: a dictionary word weighed by frequency). Returns their count.
uint32_t find_candidates_j_mdic(int_array* candidates, const uint16_t* text, j_mdic* d, d_string* flags);
// Every dictionary word at every position; an UNKNOWN_TAG unit where none starts.
uint32_t find_all_candidates_j_mdic(int_array* candidates, const uint16_t* text, j_mdic* d, d_string* flags);
// The lattice of count candidates over positions 0..b, each a transition
// weighted by frequency, state b final; a new automaton when lattice is null
// (null when no memory).
fsobject* build_lattice_j_mdic(uint32_t count, int_array* candidates, uint32_t b, fsobject* lattice, d_string* flags,
                               const uint16_t* region, j_mdic* d);
// The tag text of a token: "ASCII", "KATAKANA", "HIRAGANA", "NUM", "UNKNOWN",
// "UNKN" for 0, 1 or a number naming no entry, else the entry's analyses of token.
void tag_name_j_mdic(d_ustring* out, const uint16_t* token, uint32_t tag, j_mdic* d);
// Segments text into tokens: exclusive ends and tags; returns their count
// (those emitted before a memory failure).
uint32_t segment_j_mdic(int_array* ends, int_array* tags, const uint16_t* text, j_mdic* d, cjk_seg_workspace* w);
// As segment_j_mdic, the katakana step working in k (temporary arrays when null).
uint32_t segment_with_j_mdic(int_array* ends, int_array* tags, const uint16_t* text, j_mdic* d, cjk_seg_workspace* w,
                             j_katakana_work* k);
