// botup_gram_word: a bundle of grammar resources (two values, an alphabet, an
// automaton, two automaton sets and a word dictionary) that a word tagger
// stores, reads, relocates and releases with itself. Tagging does not consult it.
//
// Stored form (u32 little-endian): 3930843 (type, not checked on reading), 2
// (version); the first value; 8533 and the alphabet (write_alph_o), or
// 100000000; the second value; 543 and the automaton's FSO stream, or
// 100000000; for each set 2389343 and the set (write_fso_set), or 100000000;
// 779342 and the word dictionary (write_wdic), or 100000000.
//
// Release rule: nothing for another owner key; at a count of 2 or more the
// count drops; at the last reference the alphabet is released with the owner
// key, the automaton, the sets and the dictionary with owner key 0, and the
// record freed. A record rebuilt over an image (owner key -1) is released at
// its last reference whatever the key: each member by its own image rule, the
// record itself only when it was not made in a region.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct alph_o;
struct fsobject;
struct fso_set;
struct wdic;
struct plmr;

constexpr uint32_t BOTUP_GRAM_WORD_TYPE = 3930843;
constexpr uint32_t BOTUP_GRAM_WORD_VERSION = 2;
constexpr uint32_t BOTUP_ALPH_SLOT = 8533;
constexpr uint32_t BOTUP_FSO_SLOT = 543;
constexpr uint32_t BOTUP_SET_SLOT = 2389343;
constexpr uint32_t BOTUP_WDIC_SLOT = 779342;

struct botup_gram_word {
  uint32_t refcount;
  int32_t owner;
  uint32_t first_value;
  uint32_t in_region;    // a rebuild made in a region (which then owns the record)
  alph_o* alph;          // or null; a reference held
  uint32_t second_value;
  uint32_t pad1;
  fsobject* automaton;   // or null; a reference held
  fso_set* first_set;    // or null
  fso_set* second_set;   // or null
  wdic* dic;             // or null; a reference held
};
static_assert(sizeof(botup_gram_word) == 64);
static_assert(offsetof(botup_gram_word, owner) == 4);
static_assert(offsetof(botup_gram_word, first_value) == 8);
static_assert(offsetof(botup_gram_word, alph) == 16);
static_assert(offsetof(botup_gram_word, second_value) == 24);
static_assert(offsetof(botup_gram_word, automaton) == 32);
static_assert(offsetof(botup_gram_word, first_set) == 40);
static_assert(offsetof(botup_gram_word, second_set) == 48);
static_assert(offsetof(botup_gram_word, dic) == 56);

// An empty record (count 0, owner key 0, every member absent); null when no memory.
botup_gram_word* new_botup_gram_word(void);
// Reads the stored form. Version 1 gives "Cannot load an old version 1
// BOTUP_GRAM_WORD -- it is too different\n" and any version but 1 and 2 "Unknown
// version (%u)\n" (code 0), each with an empty record. Null after "Incorrect
// file type" (a body cut short, a slot marker that is neither its tag nor
// 100000000) or a member reader's report; nothing is leaked.
botup_gram_word* read_botup_gram_word(FILE* stream);
// Writes the version 2 form.
void write_botup_gram_word(FILE* stream, botup_gram_word* g);
// Release rule above; nothing for null.
void free_botup_gram_word(botup_gram_word* g, int32_t owner);

// A copy of the image record (region, else the heap) with owner key -1 whose
// members are rebuilt by their own relocations, moved by delta (added when
// direction > 0). Trusts the image; null when a member cannot be rebuilt.
botup_gram_word* offset_pointers_botup_gram_word_with_plmr(botup_gram_word* image, uint64_t delta,
                                                           int32_t direction, plmr* region);
// The same checking the record and every member against range; null after
// "Incorrect file type" (or a member's own report) otherwise.
botup_gram_word* offset_pointers_in_range_botup_gram_word(const botup_gram_word* image, image_move move,
                                                          plmr* region, image_range range);
