// The search shared by the segmentation analyzer and the segmentation
// lattice: a depth-first walk over (word position, pending replacement,
// lexicon state, morphotactic state) that calls back once per accepted path.
#pragma once
#include <stdint.h>

struct seg_analyzer;

enum class seg_search_kind : uint32_t {
  plain,     // type 0: a boundary may fall anywhere
  boundary,  // type 3: every replacement must hold a boundary strictly inside
  feature,   // types 5, 6: a boundary may fall anywhere; morphemes keep their spans
};

// One morpheme of an accepted path: pool offsets and its span in the word
// (start and end are 0 in a plain search, which does not keep them).
struct seg_morpheme {
  uint32_t lemma;
  uint32_t category;
  uint32_t start;
  uint32_t end;
};

// Receives the morphemes of one accepted path in word order; returns false to stop the search.
typedef bool (*seg_accept_fn)(void* user, const seg_morpheme* morphemes, uint32_t count);

// The stack, tables and path tree of a search, kept by one caller from word
// to word so that a search allocates nothing once they have grown.
struct seg_work;
// New empty work; null when no memory.
seg_work* new_seg_work(void);
// Frees the work; nothing for null.
void free_seg_work(seg_work* w);

// Runs the search of word over analyzer in work (a temporary one when null);
// false when work memory failed or the callback stopped it. Nothing is
// searched without a lexicon or a morphotactic automaton.
bool run_seg_search(seg_analyzer* analyzer, const char* word, seg_search_kind kind, seg_accept_fn accept,
                    void* user, seg_work* work = nullptr);
