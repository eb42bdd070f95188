// mdic_analyzer: a typed morphological analyzer. Applied to a word it writes
// the word's analyses into two caller-owned string lists at the same indexes:
// the first receives each analysis's lemma or root text, the second its
// category or information text.
//
// Every analyzer record begins with a u32 type word that selects its kind:
//
//   0  segmentation, plain texts              seg_analyzer      (seg_analyzer.h)
//   1  prefix, stem and suffix automata       affix_analyzer    (affix_analyzer.h)
//   2  staged compounds                       compound_analyzer (compound_analyzer.h)
//   3  segmentation, replacements must hold a morpheme boundary
//   4  full-form lexicon                      lexicon_analyzer  (lexicon_analyzer.h)
//   5  segmentation with feature markers and duplicate-free results
//   6  the same as 5 under another number
//
// Any other type word is read, written, applied and freed as type 0 and keeps
// its own number in the record and on the stream.
//
// Stream form: u32 type word, then the body of the kind. An analyzer lives
// inside a morphology dictionary file, never in a file of its own.
//
// Words are NUL-terminated byte strings, positions byte offsets, and every
// automaton of an analyzer a one-band FSO over bytes. Applying changes nothing
// in the analyzer (apart from what a lazily built automaton's resetDyn does),
// so one analyzer serves many threads.
#pragma once
#include <stdint.h>
#include <stdio.h>

struct d_strings;
struct fsobject;
struct int_array;

enum : uint32_t {
  MDIC_SEG = 0,
  MDIC_AFFIX = 1,
  MDIC_COMPOUND = 2,
  MDIC_SEG_BOUNDARY = 3,
  MDIC_LEXICON = 4,
  MDIC_SEG_FEATURE = 5,
  MDIC_SEG_FEATURE_2 = 6,
};

// The head every analyzer record starts with.
struct mdic_analyzer {
  uint32_t type;
};

// Reads the type word and the body of that kind; the new record carries the
// type word read. Null when the body reader fails (after its report).
mdic_analyzer* read_analyzer_mdic(FILE* stream);
// Writes the type word, then the body of the kind.
void write_analyzer_mdic(mdic_analyzer* analyzer, FILE* stream);
// Releases the analyzer by the rule of its kind; nothing for null.
void free_analyzer_mdic(mdic_analyzer* analyzer);
// The analyses of word: entries 0 .. n-1 of both lists, written from index 0
// on. The lists are not cleared: entries from n on stay as they were.
uint32_t apply_analyzer_mdic(d_strings* first, d_strings* second, const char* word, mdic_analyzer* analyzer);
// A number no other analyzer read by this process carries, so that a caller
// keeping analyses from call to call tells a new analyzer from a freed one
// that had the same address; 0 for the kinds that carry none (affix, compound,
// lexicon).
uint64_t identity_analyzer_mdic(const mdic_analyzer* analyzer);

// What one caller keeps from word to word when it applies analyzers often:
// the segmentation search's stack and tables and the texts it builds. Any
// analyzer may be applied with it, on one thread at a time.
struct analyzer_work_mdic;
// New work; null when no memory.
analyzer_work_mdic* new_analyzer_work_mdic(void);
// Frees the work; nothing for null.
void free_analyzer_work_mdic(analyzer_work_mdic* work);
// apply_analyzer_mdic, a segmentation analyzer working in work (without work: apply_analyzer_mdic).
uint32_t apply_with_work_analyzer_mdic(d_strings* first, d_strings* second, const char* word,
                                       mdic_analyzer* analyzer, analyzer_work_mdic* work);

// Every way fso reads a prefix of the text beginning at start, a transition
// labelled with a space (0x20) reading nothing. Each byte step that arrives at
// a state of nonzero type v gives a match: end position into ends and v - 1
// into values, from index 0, in depth-first order (a state's byte step before
// its space step). The terminating NUL is looked up like any other byte, but
// nothing is read past it, and a chain of space steps longer than the number
// of states is cut (it can only be a cycle). Returns the number of matches;
// 0 after "do not support yet\n" (error) for an FSO without labelled iteration.
uint32_t find_prefix_matches_fso(fsobject* fso, const char* text, uint32_t start, int_array* ends,
                                 int_array* values);
