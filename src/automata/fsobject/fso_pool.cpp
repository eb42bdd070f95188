/*
 * Lends out automata and iterators from parallel arrays, where index i of the flag buffer tells
 * whether entry i is in use. Taking scans for the first free match and makes a new entry only when
 * there is none; recycling just resets the flag, so objects live until the last release. Iterators
 * are matched by the automaton they were made from.
 */
#include "automata/fsobject/fso_pool.h"

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/pool/pool.h"

// fso_half casts the pool to object_pool, so these fields must stay at the same offsets in both
// structs.
static_assert(offsetof(fso_pool, refcount) == offsetof(object_pool, refcount));
static_assert(offsetof(fso_pool, owner) == offsetof(object_pool, owner));
static_assert(offsetof(fso_pool, count) == offsetof(object_pool, count));
static_assert(offsetof(fso_pool, fsos) == offsetof(object_pool, items));
static_assert(offsetof(fso_pool, flags) == offsetof(object_pool, flags));

namespace {

object_pool* fso_half(fso_pool* pool) { return (object_pool*)pool; }

// Frees the iterator lists, then the FSO half and the record (not the objects).
void free_parts(fso_pool* p) {
  // The iterator lists go first, because the last call frees the record they are read from.
  // new_fso_pool can also come here with some lists still null.
  free_d_string(p->iter_flags);
  free_array(p->iterators);
  free_array(p->iter_owners);
  free_record_pool(fso_half(p));
}

// fso's alphabets are alphabets (integer alphabets standing for one another).
bool same_shape(fsobject* fso, uint32_t dimension, alph_o** alphabets) {
  // Comparing the band counts first keeps the loop within the caller's alphabets array.
  if (fso->spaceDim(fso) != dimension) return false;
  for (uint32_t b = 0; b < dimension; b++) {
    alph_o* have = fso->getAlph(fso, b);
    alph_o* want = alphabets[b];
    if (have == want) continue;
    // Different objects match only when both are integer alphabets; a null on one side alone is a
    // mismatch.
    if (have && want && have->type == ALPH_INT_WEIGHTS && want->type == ALPH_INT_WEIGHTS) continue;
    return false;
  }
  return true;
}

}  // namespace

fso_pool* new_fso_pool(void) {
  // Zeroed memory starts both counts and the owner key at 0 and leaves a list that was not made
  // null for free_parts.
  fso_pool* p = (fso_pool*)alloc_zeroed_mem(sizeof(fso_pool));
  if (!p) return nullptr;
  p->fsos = new_ptr_array(20);
  p->flags = new_d_string(19);  // capacity 20
  p->iter_flags = new_d_string(19);
  p->iterators = new_ptr_array(20);
  p->iter_owners = new_ptr_array(20);
  if (!p->fsos || !p->flags || !p->iter_flags || !p->iterators || !p->iter_owners) {
    free_parts(p);
    return nullptr;
  }
  return p;
}

fsobject* take_fso_pool(fso_pool* pool, uint32_t dimension, alph_o** alphabets) {
  for (uint32_t i = 0; i < pool->count; i++) {
    if (pool->flags->buf[i]) continue;
    fsobject* f = (fsobject*)get_ptr_array(pool->fsos, i);
    if (!same_shape(f, dimension, alphabets)) continue;
    pool->flags->buf[i] = 1;
    return f;
  }
  fsobject* f = new_fso_from_alphs(dimension, alphabets, 1);
  if (!f) return nullptr;
  if (!append_taken_pool(fso_half(pool), f)) {
    if (f->releaseFSO) f->releaseFSO(f, 0);
    return nullptr;
  }
  // This is the pool's own reference, given back by releaseFSO with key 0 in release_fso_pool.
  if (f->owner == 0) f->refcount++;
  return f;
}

uint32_t recycle_fso_pool(fso_pool* pool, fsobject* fso) {
  // Clearing comes before the entry is freed, so take_fso_pool can hand it out again without
  // emptying it.
  fso->clearFSO(fso);
  if (pool->count) recycle_item_pool(fso_half(pool), fso);
  return pool->count;
}

fso_iter* take_iterator_fso_pool(fso_pool* pool, fsobject* fso) {
  for (uint32_t i = 0; i < pool->iter_count; i++) {
    if (pool->iter_flags->buf[i] || get_ptr_array(pool->iter_owners, i) != fso) continue;
    pool->iter_flags->buf[i] = 1;
    return (fso_iter*)get_ptr_array(pool->iterators, i);
  }
  fso_iter* it = fso->getTransX(fso);
  if (!it) return nullptr;
  uint32_t at = pool->iter_count;
  if (!set_ptr_array(pool->iterators, at, it) || !set_ptr_array(pool->iter_owners, at, fso) ||
      !set_char_d_string(pool->iter_flags, at, 1)) {
    // The slot must not keep a pointer to the iterator freed next. iter_count has not been raised,
    // so scans do not reach this entry.
    set_ptr_array(pool->iterators, at, nullptr);
    fso->freeTransX(fso, it);
    return nullptr;
  }
  pool->iter_count = at + 1;
  return it;
}

void recycle_iterator_fso_pool(fso_pool* pool, fso_iter* it) {
  for (uint32_t i = 0; i < pool->iter_count; i++) {
    // Testing the flag too makes a second recycling of the same iterator do nothing.
    if (pool->iter_flags->buf[i] && get_ptr_array(pool->iterators, i) == it) {
      pool->iter_flags->buf[i] = 0;
      return;
    }
  }
}

void release_fso_pool(fso_pool* pool, int32_t owner) {
  if (!last_release_pool(fso_half(pool), owner)) return;
  for (uint32_t i = 0; i < pool->count; i++) {
    fsobject* f = (fsobject*)get_ptr_array(pool->fsos, i);
    if (f && f->releaseFSO) f->releaseFSO(f, 0);
  }
  // The automata were released just above, so the iterators are freed directly and not through
  // freeTransX.
  for (uint32_t i = 0; i < pool->iter_count; i++) free_mem(get_ptr_array(pool->iterators, i));
  free_parts(pool);
}
