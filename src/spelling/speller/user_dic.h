// User dictionaries of a speller: small two-band automata of (letter,
// gene-map letter) paths, added at run time from word lists or carried by a
// stored speller. A dictionary takes effect when activated: the set keeps the
// union of its active dictionaries and the speller's dictionary becomes the
// union of the main automaton and that union. Activation is permanent.
//
// Stored form of one dictionary: a u32 that is not interpreted, then an FSO
// stream.
//
// Image: the set is 56 bytes (count, owner key, current, count, address of
// the dictionary address array, capacity, active count, flags d_string, union
// FSO, pair table), a dictionary 40 (count, owner key, active, stored, name
// d_string, 0, word count, FSO).
//
// Release rule: below a count of 2 the members and the record go; otherwise
// the count drops when owner is the key. A rebuilt record (owner key -1) is
// never freed member by member: its region holds it.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/stream/stream.h"

struct d_string;
struct fsobject;
struct hash_lpair;
struct plmr;
struct speller;
struct speller_word_engine;

struct user_dic {
  int32_t ref_count;
  uint32_t owner;
  int32_t active;      // 1 once activated
  int32_t stored;      // 1 when read from a stored speller
  d_string* name;      // capacity 100; not filled here
  uint32_t zero;
  int32_t word_count;  // words added from a word list
  fsobject* fso;       // a tr_l143 for built dictionaries; the stored FSO for read ones
};
static_assert(sizeof(user_dic) == 40);
static_assert(offsetof(user_dic, active) == 8);
static_assert(offsetof(user_dic, stored) == 12);
static_assert(offsetof(user_dic, name) == 16);
static_assert(offsetof(user_dic, zero) == 24);
static_assert(offsetof(user_dic, word_count) == 28);
static_assert(offsetof(user_dic, fso) == 32);

struct user_dic_set {
  int32_t ref_count;
  uint32_t owner;
  uint32_t current;    // 100000000
  uint32_t count;
  user_dic** dics;     // in the order they were added
  uint32_t capacity;   // 5 at creation, grown by 10
  int32_t active_count;
  d_string* flags;     // one byte per dictionary, 1 when active
  fsobject* union_fso; // the union of the active dictionaries, or null
  hash_lpair* pairs;   // made with capacity 100 when a second dictionary is activated
};
static_assert(sizeof(user_dic_set) == 56);
static_assert(offsetof(user_dic_set, current) == 8);
static_assert(offsetof(user_dic_set, count) == 12);
static_assert(offsetof(user_dic_set, dics) == 16);
static_assert(offsetof(user_dic_set, capacity) == 24);
static_assert(offsetof(user_dic_set, active_count) == 28);
static_assert(offsetof(user_dic_set, flags) == 32);
static_assert(offsetof(user_dic_set, union_fso) == 40);
static_assert(offsetof(user_dic_set, pairs) == 48);

// An empty set; null when no memory.
user_dic_set* new_user_dic_set(void);
void free_user_dic_set(user_dic_set* set, uint32_t owner);
// An empty dictionary (no automaton); null when no memory.
user_dic* new_user_dic(void);
void free_user_dic(user_dic* dic, uint32_t owner);
// Appends dic inactive (a reference taken when its owner key is 0); its
// position, or 100000000 when no memory.
uint32_t add_user_dic_set(user_dic_set* set, user_dic* dic);
// Activates the dictionary at position; nothing for a position out of range or
// an active dictionary. 1 when it is active afterwards, 0 otherwise.
uint32_t activate_user_dic_set(user_dic_set* set, uint32_t position);

// A stored dictionary: a u32, then an FSO; null when the FSO cannot be read.
user_dic* read_user_dic(FILE* stream);
// A dictionary of the words of a text stream, one per line (empty lines
// skipped); null when no memory or when the speller's word engine is busy.
user_dic* build_user_dic(FILE* stream, speller* sp);
// Builds a dictionary from the stream and adds it to the speller's set; its
// position, or 100000000 when none was built.
uint32_t add_user_dic_speller(speller* sp, FILE* stream);
// 0 for a position out of range (or an empty slot), 1 when the dictionary was
// active already or is activated now (the speller's dictionary rebuilt).
uint32_t activate_user_dic_speller(speller* sp, uint32_t position);
// The same while a stored speller is read: the speller's dictionary becomes a
// lazy union of the main automaton and the set's union.
uint32_t activate_lazy_user_dic_speller(speller* sp, uint32_t position);
// 1 when the union of the active user dictionaries accepts word. A null engine
// takes the speller's own for the call (0 after the busy message).
uint32_t find_word_user_dics_speller(const char* word, speller* sp, speller_word_engine* engine);

// ---- images

// A set over the record lying in a mapped image, every address moved and
// checked against range (unchecked when empty); records from region, which the
// caller must give (null gives none). Null after "Incorrect file type" when one
// falls outside.
// Gives back what the rebuilds of a rebuilt set's automata made outside its region.
void release_rebuilt_user_dic_set(user_dic_set* set);
user_dic_set* offset_pointers_in_range_user_dic_set(const user_dic_set* image, image_move move, plmr* region,
                                                    image_range range);
