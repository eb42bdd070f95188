// seg_analyzer: the segmentation analyzer (analyzer types 0, 3, 5, 6; any
// unknown type word is served as type 0). It cuts a word into morphemes:
//
//   - the lexicon automaton reads the surface form of each morpheme; its
//     terminal value v names reading list v (1-based): (lemma, category)
//     pairs of pool offsets;
//   - the morphotactic automaton reads the categories of a word one after
//     another, each followed by '/', and accepts the sequences that are words;
//   - the rewrite automaton, matched over "^" + word + "$", proposes
//     replacement texts (its terminal value v names replacement list v) that
//     are read instead of the stretch of word it matched, so that morphemes
//     whose surface changed when they were joined are still found.
//
// Every morpheme sequence that spells the whole word and that the morphotactic
// automaton accepts is one analysis. The types differ in the texts they write:
//
//   type 0      'A/B' and 'X/Y' (lemmas, categories); duplicates kept
//   type 3      '/A/B/' and '/X/Y/'; an empty lemma gives the morpheme's
//               surface bytes; '/' and '\' in lemmas escaped with '\'; a
//               replacement counts only when a morpheme boundary falls
//               strictly inside it
//   types 5, 6  as type 3, with "PF$f" categories written as a feature ".f"
//               after the next morpheme's category and an "SF$f" category
//               as ".f" after the one before it; duplicate pairs dropped
//
// A rewrite match that takes in the "^" begins at the word's first byte and
// one that takes in the "$" ends at its end. An analyzer without a
// morphotactic automaton gives no analysis.
//
// Stream body (after the type word): u32 version 1; u32 rewrite flag and the
// rewrite FSO stream when it is not 0; u32 number of replacement lists and
// each list (u32 count, count u32 pool offsets); u32 number of reading lists;
// the lexicon FSO stream; each reading list (u32 count, count pairs of u32
// lemma and category offsets); u32 morphotactic flag and the FSO stream when
// not 0; u32 pool size and the pool's bytes (NUL-terminated strings).
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "morphology/analyzers/mdic_lists.h"

struct analyzer_work_mdic;
struct d_string;
struct d_strings;
struct fsobject;
struct fso_label_index;

struct seg_analyzer {
  uint32_t type;
  fsobject* rewrite;       // or null
  mdic_lists replacements; // width 1: pool offsets of replacement texts
  fsobject* lexicon;
  mdic_lists readings;     // width 2: (lemma offset, category offset)
  fsobject* morphotactic;  // or null
  d_string* pool;
  uint32_t pool_size;
  // Quick lookups in the lexicon and the morphotactic automaton when they are
  // editable list automata (made when the analyzer is read, not stored).
  fso_label_index* lexicon_index;
  fso_label_index* morphotactic_index;
  // Unique among the analyzers this process has read (see identity_analyzer_mdic).
  uint64_t serial;
};

// A new analyzer from the body on the stream (type word already read; the
// record's type is set by the caller). Null after "can't read this version"
// for a version other than 1, or "Incorrect file type" for a cut or corrupt
// body (a count beyond the stream, an offset outside the pool, a pool without
// its final NUL, an automaton that cannot be read).
seg_analyzer* read_seg_analyzer(FILE* stream);
// Writes the body.
void write_seg_analyzer(seg_analyzer* analyzer, FILE* stream);
// Releases the three automata, frees the lists, the pool and the record.
void free_seg_analyzer(seg_analyzer* analyzer);

// The analyses of word as type 0, 3 and 5/6 write them (see above).
uint32_t apply_seg_analyzer(d_strings* first, d_strings* second, const char* word, seg_analyzer* analyzer);
uint32_t apply_boundary_seg_analyzer(d_strings* first, d_strings* second, const char* word,
                                     seg_analyzer* analyzer);
uint32_t apply_feature_seg_analyzer(d_strings* first, d_strings* second, const char* word,
                                    seg_analyzer* analyzer);
// The apply of the analyzer's type (boundary for 3, feature for 5 and 6,
// plain for any other) with the search's work and texts kept in work.
uint32_t apply_with_work_seg_analyzer(d_strings* first, d_strings* second, const char* word, seg_analyzer* analyzer,
                                      analyzer_work_mdic* work);
