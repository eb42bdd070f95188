// fso_scratch_pool: the work objects of automaton-heavy runs in one bundle, so
// that matching and tagging take their temporaries from it and give them back
// instead of allocating new ones per text: empty FSOs by shape and their
// iterators (an fso_pool), work at_lt44 automata, strings, integer arrays,
// regions and hash tables.
//
// Taking answers the first free object of the member pool (a new one when
// none is free) and marks it in use; recycling finds it by address and marks
// it free again. Nothing is freed before the bundle is released. The recycles
// act on the member at their offset in whatever record they get, so the same
// bodies serve other pool bundles laid out alike.
//
// Release rule: the last reference (a count of 1 or less, whatever the key)
// releases every member pool and the record; otherwise the count drops only
// for the bundle's own owner key. Not locked: one caller at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/pool/pool.h"

struct alph_o;
struct d_string;
struct fso_iter;
struct fso_pool;
struct fsobject;
struct hash_long;
struct hash_lpair;
struct hash_lset;
struct int_array;
struct int_stack;
struct plmr;

struct fso_scratch_pool {
  uint32_t refcount;
  int32_t owner;
  fso_pool* fsos;           // empty FSOs by shape, iterators per FSO
  object_pool* at_lt44s;    // take_at_lt44_pool
  object_pool* strings;     // d_string, reset
  object_pool* int_arrays;  // int_array, as left
  object_pool* regions;     // plmr, not reset
  object_pool* set_tables;  // hash_lset, cleared
  object_pool* pair_tables; // hash_lpair, as left
  object_pool* long_tables; // hash_long, as left
  object_pool* stacks;      // int_stack
};
static_assert(sizeof(fso_scratch_pool) == 80);
static_assert(offsetof(fso_scratch_pool, fsos) == 8);
static_assert(offsetof(fso_scratch_pool, at_lt44s) == 16);
static_assert(offsetof(fso_scratch_pool, strings) == 24);
static_assert(offsetof(fso_scratch_pool, int_arrays) == 32);
static_assert(offsetof(fso_scratch_pool, regions) == 40);
static_assert(offsetof(fso_scratch_pool, set_tables) == 48);
static_assert(offsetof(fso_scratch_pool, pair_tables) == 56);
static_assert(offsetof(fso_scratch_pool, long_tables) == 64);
static_assert(offsetof(fso_scratch_pool, stacks) == 72);

// A new bundle of empty pools; null when no memory.
fso_scratch_pool* new_fso_scratch_pool(void);
// The release rule above. Nothing for null.
void release_fso_scratch_pool(fso_scratch_pool* pool, int32_t owner);

// A free FSO of dimension bands over alphabets (the same objects, or integer
// alphabets for one another), else a new editable one kept in the pool / clears
// it and marks it free. Null when no memory.
fsobject* take_fso_fso_scratch_pool(fso_scratch_pool* pool, uint32_t dimension, alph_o** alphabets);
void recycle_fso_fso_scratch_pool(fso_scratch_pool* pool, fsobject* fso);
// A free iterator made earlier for fso, else a new one from its getTransX / marks it free.
fso_iter* take_iter_fso_scratch_pool(fso_scratch_pool* pool, fsobject* fso);
void recycle_iter_fso_scratch_pool(fso_scratch_pool* pool, fso_iter* it);

// The typed takes (null when no memory) and their give-backs, which answer the
// object's index in the member pool (or the last index looked at when it is not
// there, nothing changing then).
d_string* take_d_string_fso_scratch_pool(fso_scratch_pool* pool);  // reset; new ones hold 100
int_array* take_int_array_fso_scratch_pool(fso_scratch_pool* pool);
plmr* take_plmr_fso_scratch_pool(fso_scratch_pool* pool);
hash_lset* take_hash_lset_fso_scratch_pool(fso_scratch_pool* pool);  // cleared
hash_lpair* take_hash_lpair_fso_scratch_pool(fso_scratch_pool* pool);
hash_long* take_hash_long_fso_scratch_pool(fso_scratch_pool* pool);
int_stack* take_int_stack_fso_scratch_pool(fso_scratch_pool* pool);
uint32_t recycle_d_string_fso_scratch_pool(void* pools, void* item);
uint32_t recycle_int_array_fso_scratch_pool(void* pools, void* item);
uint32_t recycle_plmr_fso_scratch_pool(void* pools, void* item);
uint32_t recycle_hash_lset_fso_scratch_pool(void* pools, void* item);
uint32_t recycle_hash_lpair_fso_scratch_pool(void* pools, void* item);
uint32_t recycle_hash_long_fso_scratch_pool(void* pools, void* item);
uint32_t recycle_int_stack_fso_scratch_pool(void* pools, void* item);
