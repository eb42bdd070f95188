// fso_pool: scratch automata and their iterators, made once per pool and
// reused from text to text by the matchers and builders that need them.
//
// A pooled FSO is chosen by its band count and band alphabets (the same
// alphabet objects, integer alphabets matching any integer alphabet); a
// pooled iterator belongs to the FSO it was made for. Entries are only
// appended and keep their index; a free FSO is always empty (recycling clears
// it). The pool holds a reference on every FSO it made whose owner key is 0,
// and owns its iterators.
//
// The first 32 bytes are an object_pool over the FSOs (base/pool/pool.h), so
// the common pool helpers serve that half. Release rule: the last reference
// (a count of 1 or less, whatever the key) frees everything; otherwise the
// count drops only for the pool's own owner key. Not locked.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct alph_o;
struct d_string;
struct fsobject;
struct fso_iter;
struct ptr_array;

struct fso_pool {
  int32_t refcount;
  int32_t owner;
  uint32_t count;         // pooled FSOs
  ptr_array* fsos;        // room for 20 at creation
  d_string* flags;        // one byte per FSO: 1 in use, 0 free
  uint32_t iter_count;    // pooled iterators
  d_string* iter_flags;   // one byte per iterator
  ptr_array* iterators;
  ptr_array* iter_owners; // the FSO each iterator was made for
};
static_assert(sizeof(fso_pool) == 64);
static_assert(offsetof(fso_pool, count) == 8);
static_assert(offsetof(fso_pool, fsos) == 16);
static_assert(offsetof(fso_pool, flags) == 24);
static_assert(offsetof(fso_pool, iter_count) == 32);
static_assert(offsetof(fso_pool, iter_flags) == 40);
static_assert(offsetof(fso_pool, iterators) == 48);
static_assert(offsetof(fso_pool, iter_owners) == 56);

// An empty pool; null when no memory.
fso_pool* new_fso_pool(void);
// The first free pooled FSO of dimension bands over alphabets (one per band),
// now in use; else a new one from new_fso_from_alphs (alphabets shared),
// pooled in use. Null after new_fso_from_alphs's report.
fsobject* take_fso_pool(fso_pool* pool, uint32_t dimension, alph_o** alphabets);
// Empties fso (whether or not the pool holds it) and frees its first in-use
// entry. Returns the number of pooled FSOs.
uint32_t recycle_fso_pool(fso_pool* pool, fsobject* fso);
// The first free iterator made for fso, now in use; else a new one from fso's
// getTransX, pooled in use. Null when no memory.
fso_iter* take_iterator_fso_pool(fso_pool* pool, fsobject* fso);
// Frees the first in-use pooled entry of it; an iterator the pool does not hold is ignored.
void recycle_iterator_fso_pool(fso_pool* pool, fso_iter* it);
// Reference-counted release: at the last, every pooled FSO is released through
// its releaseFSO slot (owner key 0; skipped when the slot is empty), every
// iterator freed, then the pool. Nothing for null.
void release_fso_pool(fso_pool* pool, int32_t owner);
