// alph_chain: the chained alphabet (alph_o type 9988323), a list of member
// alphabets whose id ranges follow one another. Member 0 is the base; a user
// lays a per-document member over a shared base and empties it (or changes the
// base) between documents. A chained id is a member's id plus the sizes of the
// members before it; sizes[i] holds the total size of members 0 .. i.
//
// Lookups ask the members in order. Additions go to the last member only,
// after every earlier member was asked: a text any member knows keeps its id.
//
// The chain holds a reference on a member only when the member's owner key is
// the chain's, and gives back only those.
//
// Stored form (after the alphabet header 106, 9988323): u32 2309483, u32 1, the
// cookie pair of the stream ((0, cookie) for a chain written before, and
// nothing more); the number of members n; the n cumulative sizes; members 1
// .. n-1 as write_alph_o stores them. The base is not stored: a chain read
// without one keeps member 0 empty, its ids answering nothing, until
// set_base_alph_chain gives it one.
//
// The owner key comes first in the record, the reference count second.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "containers/alphabet/alph_o.h"

struct int_array;
struct ptr_array;

constexpr uint32_t ALPH_CHAIN_TYPE = ALPH_SERIALIZED_STATIC;
constexpr uint32_t ALPH_CHAIN_TAG = 2309483;
constexpr uint32_t ALPH_CHAIN_VERSION = 1;

struct alph_chain {
  int32_t owner;
  uint32_t refcount;
  uint32_t nb_members;
  uint32_t pad;
  ptr_array* members;  // alph_o*; entry 0 the base (null until there is one)
  int_array* sizes;    // cumulative sizes
};
static_assert(offsetof(alph_chain, refcount) == 4);
static_assert(offsetof(alph_chain, nb_members) == 8);
static_assert(offsetof(alph_chain, members) == 16);
static_assert(offsetof(alph_chain, sizes) == 24);

// An empty chain (no member); null when no memory. The caller sets its owner key.
alph_chain* new_alph_chain(void);
// Makes a the base (the former one given back) and recomputes every cumulative
// size from the members' sizes; a chain without members gets one. 1, or 0 when
// no memory.
uint32_t set_base_alph_chain(alph_chain* c, alph_o* a);
// Appends a as the last member; 0 for a chain without members (or no memory), else 1.
uint32_t append_alph_chain(alph_chain* c, alph_o* a);
// Empties the last member (its clear cell) and takes its new size; 0 for a chain
// without members, else 1.
uint32_t clear_last_alph_chain(alph_chain* c);
// Owner-key rule; at the last reference the members are given back and everything freed.
void release_alph_chain(alph_chain* c, int32_t owner);
// Writes the stored form.
void write_alph_chain(FILE* stream, alph_chain* c);
// The chain of the stored form (the one read before for (0, cookie)), with base as
// member 0 when given; null after "Incorrect file type" (a wrong tag, counts the
// stream cannot hold, a form cut short, chains nested in members more than 32
// deep), "Unknown version" or a member's report.
alph_chain* read_alph_chain(alph_o* base, FILE* stream);

// An alph_o of type 9988323 over c with c's owner key (a reference taken when it
// is 0); null when no memory.
alph_o* init_alph_chain(alph_chain* c);
