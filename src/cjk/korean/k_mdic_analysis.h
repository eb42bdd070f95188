// Analyses of Korean words over a k_mdic: every way of cutting a word into
// morphemes whose tags form an allowed tag sequence, the fewest-morpheme
// ones kept (and, with scores, the best-scoring among them); their reduction
// to safe spans; and the stem of an adjective or verb form.
//
// Outputs, one selected analysis after the other from their first entry on:
// tag names (16-bit) the morphemes' tag names separated by ',' then a 0 unit;
// tag ids each morpheme's tag id then 100000001; positions each morpheme's
// start (the first 0), the word length, then 100000001.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct k_mdic;
struct int_array;
struct d_string;
struct d_ustring;
struct fso_iter;

// The reusable work of the analyses: the partial analyses of one word as a
// tree of steps (each step: its parent step, tag-sequence state reached,
// position reached, tag, morphemes so far) and the list of analyses (a leaf
// step and a status each). Made once per caller, reused for every word.
struct k_mdic_work {
  uint32_t ref_count;
  uint32_t owner;
  int_array* steps;     // five entries per step
  int_array* leaves;    // per analysis: its last step
  int_array* status;    // per analysis: 0 active, 1 complete, 2 stopped
  int_array* selected;  // the analyses an output lists
  int_array* marks;     // per position of a run: boundary and inner marks
  d_ustring* names;     // tag names of the last analysis
  d_string* bytes;      // jamo bytes of a word
  d_ustring* jamo;      // decomposed word, then stem jamo
  d_string* tag_name;   // one alphabet symbol
  // Transition iterators (zeroed bytes of the automaton's iterator size): one
  // for the tag sequences, one for the word and rule automata.
  uint8_t* iterators[2];
  uint32_t iterator_bytes[2];
};
static_assert(sizeof(k_mdic_work) == 104);
static_assert(offsetof(k_mdic_work, iterators) == 80);
static_assert(offsetof(k_mdic_work, steps) == 8);
static_assert(offsetof(k_mdic_work, tag_name) == 72);

// A new work record (reference count 0, owner 0); null when no memory.
k_mdic_work* new_k_mdic_work(void);
// Nothing for another owner; above one reference drops one; else frees all.
void free_k_mdic_work(k_mdic_work* w, uint32_t owner);

// The number of selected analyses of word (0 when none), written into the
// three outputs; with scoring set and a score table, only the best-scoring.
uint32_t analyze_k_mdic(d_ustring* tag_names, int_array* tag_ids, int_array* positions, const uint16_t* word,
                        k_mdic* d, uint32_t scoring, k_mdic_work* w);
// The selected analyses of run (scored whenever the dictionary has scores),
// reduced to spans: pairs (start, end inclusive) relative to the run in
// spans. Returns the number of spans (0 when no analysis was selected).
uint32_t segment_k_mdic(int_array* spans, const uint16_t* run, k_mdic* d, d_ustring* tag_names,
                        int_array* tag_ids, int_array* positions, k_mdic_work* w);
// Into out: the stem, ':' and the tag name, returning 1, when the word's
// only analyses are one "VP" or "AD" morpheme and the matching stem rule
// applies; otherwise each analysis as morpheme ':' tag '/' ... '|', returning 0.
int32_t analyze_word_with_work_k_mdic(d_ustring* out, const uint16_t* word, k_mdic* d, k_mdic_work* w);
