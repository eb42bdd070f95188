// seg_lattice: the analyses of one word by a segmentation analyzer, kept as
// segments (surface span, lemma, category) per distinct analysis and as
// morphemes per accepted search path, for the tokenizers and taggers that cut
// words into tokens.
//
// Two fills run the segmentation search and record each accepted path:
//   fill_seg_lattice (kind 5): boundaries anywhere, as analyzer types 5 and 6;
//     an "N_SUFF" morpheme widens the segment before it.
//   fill_merged_seg_lattice (kind 3): every replacement must hold a boundary,
//     as analyzer type 3; a morpheme of a category beginning with 'G' (other
//     than "GAX", "GAC", "GAH.N") widens the segment before it, and a morpheme
//     without surface characters gets a span cut out of the segment before it.
//     An analysis whose segments run backwards or are empty is dropped.
// Neither looks at the analyzer's type word.
//
// A morpheme's lemma is its pool text, or its surface bytes when that is
// empty. Analyses are numbered from 0 as first produced, paths as accepted;
// paths that give the same segments (the same key text) share one analysis.
//
// Key text of an analysis: per segment its surface bytes, ",", its lemma, ":",
// its category; segments separated by one blank. Path text: "/" before each
// lemma, "/:", "/" before each category, a final "/" ('/A/B/:/X/Y/').
//
// A lattice owns copies of every text it returns; each fill clears it first.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/array/array_2d.h"
#include "base/bitset/d_strings_2d.h"

struct d_string;
struct hash_string;
struct int_array;
struct seg_analyzer;

enum : uint32_t { SEG_LATTICE_MERGED = 3, SEG_LATTICE_PLAIN = 5 };

struct seg_lattice {
  uint32_t kind;                  // 5 or 3
  d_string* word;
  d_strings_2d* segment_lemmas;   // (analysis, segment)
  d_strings_2d* segment_categories;
  int_array* segment_counts;      // per analysis
  uint32_t nb_analyses;
  int_array_2d* segment_starts;   // (analysis, segment): byte offset in the word
  int_array_2d* segment_ends;     // (analysis, segment): end offset, exclusive
  hash_string* analysis_keys;     // key text -> analysis
  d_strings_2d* path_lemmas;      // (path, morpheme)
  d_strings_2d* path_categories;
  int_array* morpheme_counts;     // per path
  uint32_t nb_paths;
  int_array* path_analyses;       // per path: the analysis it produced
};

// Empty lattices of kind 5 and 3; null when no memory.
seg_lattice* new_seg_lattice(void);
seg_lattice* new_merged_seg_lattice(void);
// Frees every table and the record; nothing for null.
void free_seg_lattice(seg_lattice* lattice);
// Clears every table, empties the word, no analyses and no paths.
void clear_seg_lattice(seg_lattice* lattice);
// Fills the lattice with the analyses of word; returns the number of analyses.
uint32_t fill_seg_lattice(seg_lattice* lattice, const char* word, seg_analyzer* analyzer);
uint32_t fill_merged_seg_lattice(seg_lattice* lattice, const char* word, seg_analyzer* analyzer);

// Segments of the analysis, 0 beyond the analyses.
uint32_t get_nb_segments_seg_lattice(seg_lattice* lattice, uint32_t analysis);
// The segment's lemma / category, copied into out when given; null (out
// emptied) beyond the analyses or the analysis's segments.
const char* get_lemma_seg_lattice(d_string* out, seg_lattice* lattice, uint32_t analysis, uint32_t segment);
const char* get_category_seg_lattice(d_string* out, seg_lattice* lattice, uint32_t analysis, uint32_t segment);
// The segment's surface bytes written into out; null (out emptied) when the segment does not exist.
const char* get_surface_seg_lattice(d_string* out, seg_lattice* lattice, uint32_t analysis, uint32_t segment);
uint32_t get_nb_paths_seg_lattice(seg_lattice* lattice);
// Morphemes of the path, 0 beyond the paths.
uint32_t get_nb_morphemes_seg_lattice(seg_lattice* lattice, uint32_t path);
// The morpheme's lemma / category as the segment accessors give theirs.
const char* get_path_lemma_seg_lattice(d_string* out, seg_lattice* lattice, uint32_t path, uint32_t morpheme);
const char* get_path_category_seg_lattice(d_string* out, seg_lattice* lattice, uint32_t path,
                                          uint32_t morpheme);
// The analysis the path produced; 100000000 beyond the paths.
uint32_t get_path_analysis_seg_lattice(seg_lattice* lattice, uint32_t path);
// The analysis's key text / the path's text, written into out (emptied first);
// out's text, or null when the analysis or path does not exist.
const char* get_analysis_key_seg_lattice(d_string* out, seg_lattice* lattice, uint32_t analysis);
const char* get_path_string_seg_lattice(d_string* out, seg_lattice* lattice, uint32_t path);
// Appends a segment to the analysis and raises its segment count.
void add_segment_seg_lattice(seg_lattice* lattice, uint32_t analysis, const char* lemma, const char* category,
                             uint32_t start, uint32_t end);
// 1 when some segment after the first ends before the one before it ends, or
// ends where it starts; else 0.
uint32_t is_misordered_seg_lattice(seg_lattice* lattice, uint32_t analysis);
