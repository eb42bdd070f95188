// rtn: a recursive transition network grammar, one automaton whose
// transitions carry symbol ids, with per-symbol tables beside it.
//
// Compiled extraction data shares rtn records by reference count under an
// owner key. A record from the reader or the builder starts with count 0 and
// owner key 0; a holder that shares it adds 1 when it stores it. The record
// holds one reference on its automaton. A record rebuilt over a mapped image
// carries owner key -1: its arrays lie in the image, and no release touches it
// (its holders give it back together with the image).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "automata/fsobject/fsobject.h"
#include "base/stream/stream.h"

struct alph_o;
struct plmr;

struct rtn {
  uint32_t refcount;
  int32_t owner;
  uint32_t symbol_count;  // size of the grammar's alphabet
  uint32_t root_symbol;
  uint32_t any_symbol;  // id of the symbol "?"
  uint8_t* flags;       // owned: per symbol, 0 when it labels a transition leaving the start state
  uint32_t flags_length;
  uint32_t table_entries;  // entries in each per-symbol table: symbol count + 2
  uint32_t* first_table;   // owned
  uint32_t* second_table;  // owned
  fsobject* automaton;     // one reference held
};
static_assert(sizeof(rtn) == 64);
static_assert(offsetof(rtn, owner) == 4);
static_assert(offsetof(rtn, any_symbol) == 16);
static_assert(offsetof(rtn, flags) == 24);
static_assert(offsetof(rtn, flags_length) == 32);
static_assert(offsetof(rtn, table_entries) == 36);
static_assert(offsetof(rtn, first_table) == 40);
static_assert(offsetof(rtn, second_table) == 48);
static_assert(offsetof(rtn, automaton) == 56);

// Drops one reference under owner. Nothing for null, for another owner key, or
// for an image-backed record (owner key -1, whatever key is given). At a count
// of 2 or more the count drops by 1; at 0 or 1 the automaton's reference is
// given back through its releaseFSO slot with owner key 0 (when the slot is
// filled), and the three arrays and the record are freed.
void release_rtn(rtn* r, int32_t owner);

// ---- stored form
//
// u32 837576, u32 version 2, symbol count, root, wildcard; flag count n and n
// bytes; bracket count m, m close brackets, m open brackets; then the
// automaton as an FSO stream (its type code and its format's body).

constexpr uint32_t RTN_TAG = 837576;
constexpr uint32_t RTN_VERSION = 2;

// A new record (count 0, owner key 0) from the stream; null after "Incorrect
// file type" (another tag, counts the stream cannot hold, a band-0 label not
// below the flag count, a label leaving state 0 not below the bracket count,
// an automaton of more or fewer than one band) or "Unknown version" (code 0),
// or when the automaton cannot be read.
rtn* read_rtn(FILE* stream);
// Writes the stored form.
void write_rtn(FILE* stream, rtn* grammar);

// ---- memory images

// A copy (from region, else the heap) of a record lying in a mapped image,
// owner key -1, its arrays moved into the image and its automaton rebuilt by
// offset_pointers_fsobject_with_plmr; null when the automaton cannot be.
rtn* offset_pointers_rtn_with_plmr(rtn* grammar, uint64_t delta, int32_t direction, plmr* region);
// The same for a mapping the caller did not write: the record and its arrays
// must lie in range and the automaton's labels fit the arrays ("Incorrect file
// type" otherwise); the automaton is rebuilt by offset_pointers_in_range_fsobject.
rtn* offset_pointers_in_range_rtn(const rtn* image, image_move move, plmr* region, image_range range);

// ---- changing the automaton or the alphabet

// Makes fso the grammar's automaton (one reference taken, the old one given
// back with owner key 0). The terminal flags (new entries 0) and both bracket
// tables (new entries 100000000) grow to one more than fso's largest band-0
// label when they are shorter. 1, or 0 when no memory (nothing changed).
uint32_t set_fso_rtn(rtn* grammar, fsobject* fso);
// Moves the grammar onto the dictionary alphabet a: every label, the root, the
// wildcard and the rule names' bracket texts get their ids in a (added when
// absent); the flags and bracket tables are rebuilt at the new ids, sized by
// the largest id used; a becomes the automaton's band-0 alphabet and the
// transitions are sorted again. 1, or 0 when no memory.
uint32_t renumber_alph_rtn(rtn* grammar, alph_o* a);
// The name the extraction data compiler uses.
inline uint32_t set_alph_rtn(rtn* grammar, alph_o* a) { return renumber_alph_rtn(grammar, a); }
