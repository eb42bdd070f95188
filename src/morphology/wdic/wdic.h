// wdic: the word dictionary of the rule-and-dictionary taggers. A word
// automaton gives every known word its paradigm number + 1 as terminal value;
// the paradigm dictionary (mrph_dic) builds the analyses of a lemma under a
// paradigm; the tokenizer is the one the lexicon was made for (its case
// semantics choose the case variants tried for a token); an optional
// morphology dictionary view shares the word automaton and reads its code
// table from the same stream.
//
// The main service turns a token list into a tag lattice: one segment per
// token whose paths are the token's analyses (tags and forms, optionally
// weighted on a second band), each segment preceded by the boundary label.
//
// Stored form (u32 little-endian): 779342 (type), 3 (version); the paradigm
// dictionary (write_mrph_dic); the word automaton as the FSO writes itself;
// 8872393 and the tokenizer (its write slot), or 100000000; 1114343 and the
// morphology view's code table (write_morpho_dic), or 100000000. Version 2
// holds the paradigm dictionary and the automaton only; any other version the
// paradigm dictionary, then, when the next word is 24, an at_l13 body.
//
// Release rule: at a count below 2 the paradigm dictionary, the automaton,
// the tokenizer, the code table and the morphology view are released and the
// record freed, whatever the owner key; otherwise the count drops only for the
// record's owner key. A record rebuilt over an image carries owner key -1: in
// a region it is left to the region, on the heap its copies are freed.
//
// A loaded dictionary is only read: the lattice builder takes every temporary
// from the caller's mrph_scratch_pool and gives generated forms a writable
// alphabet copy from that pool, so one dictionary serves many threads when
// each has its own pool.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/pool/pool.h"
#include "base/stream/stream.h"

struct alph_o;
struct at_lt44;
struct d_string;
struct fsobject;
struct mdic;
struct morpho_dic;
struct mrph_dic;
struct mrph_scratch_pool;
struct plmr;
struct token_list;
struct tokenizer_o;

constexpr uint32_t WDIC_TYPE = 779342;
constexpr uint32_t WDIC_VERSION = 3;
constexpr uint32_t WDIC_TOKENIZER_SLOT = 8872393;
constexpr uint32_t WDIC_CODES_SLOT = 1114343;

struct wdic {
  uint32_t refcount;
  int32_t owner;            // -1 when rebuilt over an image
  mrph_dic* paradigms;      // owned
  fsobject* words;          // terminal value = paradigm + 1; a reference held
  tokenizer_o* tokenizer;   // or null; a reference held
  morpho_dic* codes;        // or null; filled by image rebuilds only
  mdic* morphology;         // or null; its words are this dictionary's words
  uint32_t in_region;       // a rebuild made in a region (which then owns it)
  uint32_t pad;
};
static_assert(sizeof(wdic) == 56);
static_assert(offsetof(wdic, owner) == 4);
static_assert(offsetof(wdic, paradigms) == 8);
static_assert(offsetof(wdic, words) == 16);
static_assert(offsetof(wdic, tokenizer) == 24);
static_assert(offsetof(wdic, codes) == 32);
static_assert(offsetof(wdic, morphology) == 40);
static_assert(offsetof(wdic, in_region) == 48);

// A work entry of the taggers: a dictionary (one reference), a linear work
// automaton and a string. Entry pools are object_pools of such entries.
struct wdic_entry {
  wdic* dic;
  at_lt44* automaton;
  d_string* text;
};
static_assert(sizeof(wdic_entry) == 24);
static_assert(offsetof(wdic_entry, automaton) == 8);
static_assert(offsetof(wdic_entry, text) == 16);

// ---- stored form

// Reports "Incorrect object type (%u)\n" (type not 779342), "Old version
// (predates 1998-2-20)\n" (version 2, a warning) or "Old/unknown version\n" (any
// version but 2 and 3) and goes on reading. Null after "Incorrect file type" (a
// body cut short, a slot marker that is neither its tag nor 100000000) or a
// member reader's report; nothing is leaked.
wdic* read_wdic(FILE* stream);
// Writes the version 3 layout.
void write_wdic(FILE* stream, wdic* d);
// Release rule above; nothing for null.
void free_wdic(wdic* d, int32_t owner);

// ---- lattices

// An empty editable FSO for a lattice of d: two bands over (alphabet, else the
// paradigm dictionary's alphabet; its weight alphabet) when the paradigm
// dictionary has weights, else one band over the first. From pool when given
// (give it back with release_fso_mrph_scratch_pool), else new; without an
// alphabet a pooled lattice is over the pool's writable copy of the paradigm
// alphabet, the one the lattice builder leaves it with, so that it is found
// again. Null when no memory.
fsobject* new_lattice_fso_wdic(wdic* d, mrph_scratch_pool* pool, alph_o* alphabet);
// Fills lattice (empty, as new_lattice_fso_wdic makes it) with the tokens'
// segments: state 0, then per token the boundary label to a new state followed
// by the token's analyses; the last state is final (type 5). Generated forms go
// into a writable copy of the paradigm dictionary's alphabet taken from pool,
// which the lattice takes as its band-0 alphabet: its generated forms stay valid
// until the pool's next lattice build. A token's case class chooses its
// segment: 3 the number segment, 4 "slash" and 5 "sep" then the text, any other
// the variants of the tokenizer's case rule (first-word rule for the first
// token and a token after a sentence end; without case rules the word as
// written, else the default paradigm). Returns lattice, or null when no memory
// (the lattice then holds what was built so far).
fsobject* build_lattice_wdic(fsobject* lattice, token_list* tokens, wdic* d, mrph_scratch_pool* pool);
// The number segment of text in a (cleared first): 0 -"digit"-> 1 -class-> 2
// -text-> 3, state 3 final; the class is "decade", "ord", "num" and "year" (two
// transitions), "num" or "inc" (an empty text: "inc"). An automaton without
// alphabet takes the paradigm dictionary's (one reference); the labels are
// added to the automaton's alphabet, and when one cannot be had the automaton
// stays without states. scratch is unused work space (may be null).
void build_number_lattice_wdic(at_lt44* a, const char* text, wdic* d, d_string* scratch);

// ---- work entries

// A new entry over d (one reference), with an empty work automaton over d's
// paradigm alphabet and an empty string; null when no memory.
wdic_entry* new_wdic_entry(wdic* d);
// Releases d with owner key 0, the automaton, the string and the record; nothing for null.
void free_wdic_entry(wdic_entry* e);
// The first free entry of pool over d, else a new one appended; marked in use.
// Null when no memory.
wdic_entry* take_wdic_entry_pool(object_pool* pool, wdic* d);
// Marks e free again (its automaton cleared); an entry the pool does not hold is ignored.
void release_wdic_entry_pool(object_pool* pool, wdic_entry* e);
// Pool release rule: at the last reference every entry, then the lists and the
// record; otherwise the count drops for the pool's owner key. Nothing for null.
void free_wdic_entry_pool(object_pool* pool, int32_t owner);

// ---- memory image
//
// The record followed, each at the next multiple of 8, by the paradigm
// dictionary's image, the word automaton's image, the tokenizer's image and
// the morphology view's image (as serialize_mdic lays it out: it holds its own
// copy of the word automaton); the code-table slot names the table inside the
// morphology image. Absent members are null. The engine only rebuilds such
// images: the hosts that map them lay them out (the tests' helper does the same).

// A copy of the image record (region, else the heap) with owner key -1 whose
// members are rebuilt by their own operations, moved by delta (added when
// direction > 0). Trusts the image.
wdic* offset_pointers_wdic_with_plmr(wdic* image, uint64_t delta, int32_t direction, plmr* region);
// The same checking every part against range; null after "Incorrect file type"
// (or a member's own report) otherwise.
wdic* offset_pointers_in_range_wdic(const wdic* image, image_move move, plmr* region, image_range range);
