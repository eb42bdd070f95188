// scratch_pool: fifteen member pools, one per kind of temporary, so that
// matching and tagging code takes the work objects it needs, gives them back,
// and gets the same objects again on the next call instead of new ones. A
// caller owns one scratch pool per thread or context and passes it down.
//
// Taking is the first object of the member pool not in use, else a new one;
// giving back (recycle_item_pool, or the give-back operations below) clears
// its flag and keeps its contents. Only the takes marked "reset" or "cleared"
// empty the object; hash tables come back as they were left, so their takers
// clear them before use. Members without a give-back operation of their own
// are given back with recycle_item_pool on the member pool.
//
// The member order is part of the interface: small shared bodies (the string
// pool's get_tmp_d_string and release_tmp_d_string among them) act on the
// member at its position in whatever pool bundle they are given.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "base/pool/pool.h"

struct d_string;
struct d_ustring;
struct d_strings;
struct int_array;
struct float_array;
struct array_2d;
struct hash_string;
struct hash_long;
struct destructor_registry;

struct scratch_pool {
  uint32_t refcount;
  int32_t owner;
  object_pool* strings;                // 1 d_string, reset (get_tmp_d_string)
  object_pool* ustrings;               // 2 d_ustring
  object_pool* int_arrays;             // 3 int_array
  object_pool* float_arrays;           // 4 float_array
  object_pool* arrays_2d;              // 5 int_array_2d
  object_pool* string_lists;           // 6 d_strings, cleared
  object_pool* regions;                // 7 plmr (take_plmr_pool), not reset
  object_pool* set_tables;             // 8 hash_lset (take_hash_lset_pool), cleared
  object_pool* int_hashes;             // 9 hash_long, as left
  object_pool* string_hashes;          // 10 hash_string, as left
  object_pool* stacks;                 // 11 int_stack (take_int_stack_pool)
  object_pool* more_stacks;            // 12 int_stack (take_int_stack_pool)
  object_pool* string_stacks;          // 13 string_stack
  destructor_registry* destructors;    // 14 objects freed with the pool
  object_pool* pair_tables;            // 15 hash_lpair (take_hash_lpair_pool), as left
};
static_assert(sizeof(scratch_pool) == 128);
static_assert(offsetof(scratch_pool, strings) == 8);
static_assert(offsetof(scratch_pool, ustrings) == 16);
static_assert(offsetof(scratch_pool, int_arrays) == 24);
static_assert(offsetof(scratch_pool, float_arrays) == 32);
static_assert(offsetof(scratch_pool, arrays_2d) == 40);
static_assert(offsetof(scratch_pool, string_lists) == 48);
static_assert(offsetof(scratch_pool, regions) == 56);
static_assert(offsetof(scratch_pool, set_tables) == 64);
static_assert(offsetof(scratch_pool, int_hashes) == 72);
static_assert(offsetof(scratch_pool, string_hashes) == 80);
static_assert(offsetof(scratch_pool, stacks) == 88);
static_assert(offsetof(scratch_pool, more_stacks) == 96);
static_assert(offsetof(scratch_pool, string_stacks) == 104);
static_assert(offsetof(scratch_pool, destructors) == 112);
static_assert(offsetof(scratch_pool, pair_tables) == 120);

// New scratch pool with fourteen empty member pools and an empty registry; null when
// no memory.
scratch_pool* new_scratch_pool(void);
// At a refcount of 0 or 1, whatever the owner, frees every member pool with
// every pooled object (taken or not), the objects of the destructor registry,
// and the record; at a higher refcount lowers it by 1 when owner is the pool's
// owner, else does nothing. Nothing for null.
void release_scratch_pool(scratch_pool* sp, int32_t owner);

// Takes a text list from the scratch pool's string-list member: the first one
// not in use, emptied, else a new one with room for 100 texts. The pool keeps
// owning it: give it back with recycle_string_table_scratch_pool, never free it.
// Null when no memory. sp must not be null.
d_strings* take_string_table_scratch_pool(scratch_pool* sp);
// Takes a two-dimensional integer array from the scratch pool's member for
// them: the first one not in use, with the contents its last user left, else a
// new one of 100 rows. The pool keeps owning it: give it back with
// recycle_pointer_array_scratch_pool, never free it. Null when no memory.
array_2d* take_pointer_array_scratch_pool(scratch_pool* sp);
// Takes an integer array from the scratch pool's integer-array member: the
// first one not in use, with the contents its last user left (clear it before
// use), else a new one of 100 entries. The pool keeps owning it: give it back
// with recycle_int_array_scratch_pool, never free it. Null when no memory.
int_array* take_int_array_scratch_pool(scratch_pool* sp);
// Takes a text-key hash table from the scratch pool's hash_string member: the
// first one not in use, with the entries its last user left (clear it before
// use), else a new one of 2777 buckets. The pool keeps owning it: give it back
// with recycle_hash_string_scratch_pool, never free it. Null when no memory.
hash_string* take_hash_string_scratch_pool(scratch_pool* sp);
// Takes a wide (16-bit) text from the scratch pool's wide-text member: the
// first one not in use, with the text its last user left, else a new one with
// room for 100 units. The pool keeps owning it: give it back with
// recycle_ustring_scratch_pool, never free it. Null when no memory.
d_ustring* take_ustring_scratch_pool(scratch_pool* sp);
// Takes an integer hash table from the scratch pool's hash_long member: the
// first one not in use, entries as left (clear it before use), else a new one.
// The pool keeps owning it. Null when no memory.
hash_long* take_hash_long_scratch_pool(scratch_pool* sp);
// Takes a float array from the scratch pool's float-array member: the first one
// not in use, contents as left, else a new one of 100 entries. The pool keeps
// owning it. Null when no memory.
float_array* take_float_array_scratch_pool(scratch_pool* sp);

// Gives the two-dimensional array a back to the two-dimensional-array member of pools (a
// scratch_pool, or any record laid out as one), so that a later take may return it again; it is
// not freed or cleared. Returns a's index in that member pool, or, when a is not there, the
// last index looked at (nothing changes then). pools must not be null.
uint32_t recycle_pointer_array_scratch_pool(void* pools, array_2d* a);
// Gives the text list l back to the string-list member (the sixth) of pools,
// a scratch_pool or any record shaped like one, keeping its contents; returns
// its index in that member, or the member's last index (nothing changed) when l
// is not a taken object of it.
uint32_t recycle_string_table_scratch_pool(void* pools, d_strings* l);
// Gives the wide text s back to the wide-text member (the second) of pools, a
// scratch_pool or any record shaped like one, keeping its contents; returns its
// index in that member, or the member's last index (nothing changed) when s is
// not a taken object of it.
uint32_t recycle_ustring_scratch_pool(void* pools, d_ustring* s);
// Gives the integer array a, taken with take_int_array_scratch_pool, back to
// the scratch pool's integer-array member, keeping its contents; returns its
// index there, or the member's last index (nothing changed) when a is not a
// taken object of it.
uint32_t recycle_int_array_scratch_pool(scratch_pool* sp, int_array* a);
// Gives the text-key hash table t, taken with take_hash_string_scratch_pool,
// back to the scratch pool's hash_string member, keeping its entries (the next
// taker clears it); returns its index there, or the member's last index
// (nothing changed) when t is not a taken object of it.
uint32_t recycle_hash_string_scratch_pool(scratch_pool* sp, hash_string* t);
