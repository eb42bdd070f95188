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

#include "qbfs/fsobject/fsobject.h"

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
