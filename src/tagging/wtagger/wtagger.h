// wtagger: the word tagger. It tags a sentence that the caller has already
// turned into a weighted word automaton (band 0 analyses, band 1 weights, as
// the word dictionary's lattice builder makes it): the automaton is read
// through the tagger's own tagging automaton into a weighted tag lattice,
// whose best-scoring paths are kept. A word tagger may carry a bottom-up
// grammar word, stored, read, relocated and released with it; tagging does
// not consult it.
//
// Stored form (u32 little-endian): 430238 (type), version (3 is written); the
// word dictionary (write_wdic); the tagging automaton's FSO stream; versions 1
// and 2 only: a tokenizer in its own stream form, read and dropped; versions 2
// and 3 only: 3930843 and the grammar word's form, or 100000000.
//
// Release rule (free_wtagger): at the last reference the dictionary, the
// automaton and the grammar word are released with owner key 0 and the record
// freed, whatever owner key is passed; at a higher count the count drops only
// for the record's owner key. A record rebuilt over an image carries owner key
// -1: at its last reference each member goes by its own image rule, and the
// record itself only when it was not made in a region.
//
// A loaded word tagger is only read while tagging: every temporary comes from
// the caller's workspace, so one tagger serves many threads when each has its
// own workspace.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct botup_gram_word;
struct fsobject;
struct fso_scratch_pool;
struct light_scratch_pool;
struct mrph_scratch_pool;
struct object_pool;
struct plmr;
struct wdic;

constexpr uint32_t WTAGGER_TYPE = 430238;
constexpr uint32_t WTAGGER_VERSION = 3;
constexpr uint32_t WTAGGER_GRAM_SLOT = 3930843;

struct wtagger {
  uint32_t refcount;
  int32_t owner;              // -1 when rebuilt over an image
  wdic* dic;                  // a reference held
  fsobject* automaton;        // a reference held; band 0 over the dictionary's alphabet
  botup_gram_word* gram;      // or null; a reference held
  uint32_t in_region;         // a rebuild made in a region (which then owns the record)
  uint32_t pad;
};
static_assert(sizeof(wtagger) == 40);
static_assert(offsetof(wtagger, in_region) == 32);
static_assert(offsetof(wtagger, owner) == 4);
static_assert(offsetof(wtagger, dic) == 8);
static_assert(offsetof(wtagger, automaton) == 16);
static_assert(offsetof(wtagger, gram) == 24);

// The work objects of one caller. Members made by the workspace carry its owner
// key and hold one reference each.
struct wtagger_workspace {
  uint32_t refcount;
  int32_t owner;
  mrph_scratch_pool* mrph;    // lattices and the temporaries of the dictionary
  fso_scratch_pool* fsos;     // automaton temporaries
  light_scratch_pool* light;  // token-list temporaries
  object_pool* entries;       // word dictionary work entries (wdic_entry)
  object_pool* records;       // work records
};
static_assert(sizeof(wtagger_workspace) == 48);
static_assert(offsetof(wtagger_workspace, mrph) == 8);
static_assert(offsetof(wtagger_workspace, fsos) == 16);
static_assert(offsetof(wtagger_workspace, light) == 24);
static_assert(offsetof(wtagger_workspace, entries) == 32);
static_assert(offsetof(wtagger_workspace, records) == 40);

// ---- stored form

// Null after "Incorrect file type." (a type other than 430238, a body cut short,
// a grammar-word marker that is neither its tag nor 100000000), "Unknown
// version." (a version other than 1-3) (code 0) or a member reader's report;
// nothing is leaked. The automaton's band-0 alphabet becomes the dictionary's.
wtagger* read_wtagger(FILE* stream);
// Writes the version 3 form, whatever the compatibility date.
void write_wtagger(FILE* stream, wtagger* t);
// Release rule above; nothing for null.
void free_wtagger(wtagger* t, int32_t owner);

// ---- memory image

// A copy of the image record (region, else the heap) with owner key -1 whose
// dictionary, automaton and grammar word are rebuilt by their own relocations,
// moved by delta (added when direction > 0). Trusts the image; null when a
// member cannot be rebuilt.
wtagger* offset_pointers_wtagger_with_plmr(wtagger* image, uint64_t delta, int32_t direction, plmr* region);
// The same checking the record and every member against range; null after
// "Incorrect file type" (or a member's own report) otherwise.
wtagger* offset_pointers_in_range_wtagger(const wtagger* image, image_move move, plmr* region, image_range range);

// ---- tagging

// A new workspace (count 0, owner key 0); null when no memory.
wtagger_workspace* new_wtagger_workspace(void);
// Owner-key rule: nothing for another key; at a count of 2 or more the count
// drops; at the last reference every member is released and the record freed.
void free_wtagger_workspace(wtagger_workspace* w, int32_t owner);

// Fills lattice (an editable FSO of one or two bands) with the product of the
// word automaton words and the tagger's automaton (build_lattice_fsobject).
// Returns lattice, or null when it could not be filled.
fsobject* fill_lattice_wtagger(fsobject* lattice, fsobject* words, wtagger* t, wtagger_workspace* w);
// Tags words: a weighted lattice is taken from the workspace, filled, and the
// paths whose total weight on band 1 is the greatest are copied into out (when
// given). Returns that total as the u32 of its bits; 100000000 when the lattice
// has no final state, it has no weight band, or an argument is missing.
uint32_t apply_wtagger(fsobject* out, fsobject* words, wtagger* t, wtagger_workspace* w);
