// The bundle of work-object pools of automaton runs.
#include "automata/fsobject/fso_scratch_pool.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/hash/hash_lset.h"
#include "containers/stack/stack_pool.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/fsobject/fso_pool.h"
#include "memory/mem/mem.h"
#include "base/array/array_pool.h"
#include "base/dstring/d_string_pool.h"

namespace {

// Gives item back to the pool at offset in a bundle of that layout.
uint32_t recycle_member(void* pools, size_t offset, void* item) {
  object_pool* p;
  // The offset counts bytes from the start of the bundle, and the pool pointer stored there is
  // copied out. pools must therefore point to a fso_scratch_pool, and the offset must be that of a
  // pool pointer.
  memcpy(&p, (char*)pools + offset, sizeof p);
  return recycle_item_pool(p, item);
}

// Also used on a half-built bundle, hence the null test on each member. Each pool goes through the
// release function of its own item kind, and the bundle itself is freed last because the pointers
// are read from it.
void release_members(fso_scratch_pool* p) {
  if (p->fsos) release_fso_pool(p->fsos, 0);
  if (p->at_lt44s) free_at_lt44_pool(p->at_lt44s, 0);
  if (p->strings) free_d_string_pool(p->strings, 0);
  if (p->int_arrays) free_int_array_pool(p->int_arrays, 0);
  if (p->regions) free_plmr_pool(p->regions, 0);
  if (p->set_tables) release_pool_hash_lset(p->set_tables, 0);
  if (p->pair_tables) release_pool_hash_lpair(p->pair_tables, 0);
  if (p->long_tables) free_hash_long_pool(p->long_tables, 0);
  if (p->stacks) free_int_stack_pool(p->stacks, 0);
  free_mem(p);
}

}  // namespace

fso_scratch_pool* new_fso_scratch_pool(void) {
  // Zeroed memory makes every pool pointer null until it is set, which release_members relies on
  // after a failure. The reference count and owner start at 0 too.
  fso_scratch_pool* p = (fso_scratch_pool*)alloc_zeroed_mem(sizeof(fso_scratch_pool));
  if (!p) return nullptr;
  p->fsos = new_fso_pool();
  // The pools made by new_pool; fsos is made separately by its own function. A pool added to the
  // bundle needs an entry here and a line in release_members.
  object_pool** members[] = {&p->at_lt44s,   &p->strings,     &p->int_arrays,  &p->regions,
                             &p->set_tables, &p->pair_tables, &p->long_tables, &p->stacks};
  bool ok = p->fsos != nullptr;
  // After the first failure ok stays false and new_pool is no longer called, so the remaining
  // pointers stay null.
  for (object_pool** m : members) ok = ok && (*m = new_pool()) != nullptr;
  if (!ok) {
    release_members(p);
    return nullptr;
  }
  return p;
}

void release_fso_scratch_pool(fso_scratch_pool* pool, int32_t owner) {
  if (!pool) return;
  // While the count is above 1, a release only lowers it, and only for the matching owner. With
  // count 3 and owner 7, a release by 7 leaves 2 and one by 5 changes nothing. At 1 or 0 the owner
  // isn't compared and everything is freed.
  if (pool->refcount > 1) {
    if (owner == pool->owner) pool->refcount--;
    return;
  }
  release_members(pool);
}

fsobject* take_fso_fso_scratch_pool(fso_scratch_pool* pool, uint32_t dimension, alph_o** alphabets) {
  return take_fso_pool(pool->fsos, dimension, alphabets);
}

void recycle_fso_fso_scratch_pool(fso_scratch_pool* pool, fsobject* fso) { recycle_fso_pool(pool->fsos, fso); }

// Iterators come from the same pool as the objects they walk, so they go back through fsos as
// well.
fso_iter* take_iter_fso_scratch_pool(fso_scratch_pool* pool, fsobject* fso) {
  return take_iterator_fso_pool(pool->fsos, fso);
}

void recycle_iter_fso_scratch_pool(fso_scratch_pool* pool, fso_iter* it) { recycle_iterator_fso_pool(pool->fsos, it); }

// These take functions read the bundle without a null test, so it must exist. An item has to go
// back through the recycle function of the same kind, which names the same member.
d_string* take_d_string_fso_scratch_pool(fso_scratch_pool* pool) { return take_d_string_pool(pool->strings); }
int_array* take_int_array_fso_scratch_pool(fso_scratch_pool* pool) { return take_int_array_pool(pool->int_arrays); }
plmr* take_plmr_fso_scratch_pool(fso_scratch_pool* pool) { return take_plmr_pool(pool->regions); }
hash_lset* take_hash_lset_fso_scratch_pool(fso_scratch_pool* pool) { return take_hash_lset_pool(pool->set_tables); }
hash_lpair* take_hash_lpair_fso_scratch_pool(fso_scratch_pool* pool) {
  return take_hash_lpair_pool(pool->pair_tables);
}
hash_long* take_hash_long_fso_scratch_pool(fso_scratch_pool* pool) { return take_hash_long_pool(pool->long_tables); }
int_stack* take_int_stack_fso_scratch_pool(fso_scratch_pool* pool) { return take_int_stack_pool(pool->stacks); }

// The recycle functions from here on share one untyped signature and differ only in the member
// offset. Nothing checks the item's type, so a wrong pairing would put it among items of another
// kind.
uint32_t recycle_d_string_fso_scratch_pool(void* pools, void* item) {
  return recycle_member(pools, offsetof(fso_scratch_pool, strings), item);
}
uint32_t recycle_int_array_fso_scratch_pool(void* pools, void* item) {
  return recycle_member(pools, offsetof(fso_scratch_pool, int_arrays), item);
}
uint32_t recycle_plmr_fso_scratch_pool(void* pools, void* item) {
  return recycle_member(pools, offsetof(fso_scratch_pool, regions), item);
}
uint32_t recycle_hash_lset_fso_scratch_pool(void* pools, void* item) {
  return recycle_member(pools, offsetof(fso_scratch_pool, set_tables), item);
}
// Pair tables and set tables have separate pools, each with its own take and release functions, so
// the two must not be swapped.
uint32_t recycle_hash_lpair_fso_scratch_pool(void* pools, void* item) {
  return recycle_member(pools, offsetof(fso_scratch_pool, pair_tables), item);
}
uint32_t recycle_hash_long_fso_scratch_pool(void* pools, void* item) {
  return recycle_member(pools, offsetof(fso_scratch_pool, long_tables), item);
}
uint32_t recycle_int_stack_fso_scratch_pool(void* pools, void* item) {
  return recycle_member(pools, offsetof(fso_scratch_pool, stacks), item);
}
