/*
 * Wraps one scratch pool in a small record with its own owner key and count, separate from those
 * of the pool. Creation gives both or neither, and each release that frees the holder first
 * releases the pool through release_scratch_pool.
 */
#include "containers/pool_set_holder/pool_set_holder.h"

#include "containers/pool/destructor_registry.h"
#include "containers/pool/scratch_pool.h"
#include "memory/mem/mem.h"
#include "base/pool/pool.h"

pool_set_holder* new_pool_set_holder(void) {
  pool_set_holder* h = (pool_set_holder*)alloc_zeroed_mem(sizeof(pool_set_holder));
  if (!h) return nullptr;
  h->scratch = new_scratch_pool();
  if (!h->scratch) {
    free_mem(h);
    return nullptr;
  }
  return h;
}

void free_pool_set_holder(pool_set_holder* holder, uint32_t owner) {
  if (!holder) return;
  // A scratch pool with a count of 2 or more survives this, at most lowered by one, while the
  // holder is freed regardless.
  release_scratch_pool(holder->scratch, (int32_t)owner);
  free_mem(holder);
}

void release_pool_set_holder(pool_set_holder* holder, uint32_t owner) {
  if (!holder) return;
  if (holder->ref_count < 2) {
    release_scratch_pool(holder->scratch, 0);
    free_mem(holder);
  } else if (owner == holder->owner) {
    holder->ref_count--;
  }
}

uint32_t is_unused_pool_set_holder(const pool_set_holder* holder) {
  if (!holder || holder->owner || holder->ref_count) return 0;
  const scratch_pool* sp = holder->scratch;
  if (!sp || sp->owner || sp->refcount) return 0;
  const object_pool* members[] = {sp->strings,  sp->ustrings,    sp->int_arrays,    sp->float_arrays, sp->arrays_2d,
                                  sp->string_lists, sp->regions, sp->set_tables,    sp->int_hashes,
                                  sp->string_hashes, sp->stacks, sp->more_stacks,  sp->string_stacks,
                                  sp->pair_tables};
  // Giving an object back leaves it in its pool, so a holder that has ever lent one no longer
  // counts as unused.
  for (const object_pool* m : members)
    if (!m || m->count || m->refcount || m->owner) return 0;
  const destructor_registry* d = sp->destructors;
  return d && !d->count && !d->refcount && !d->owner ? 1 : 0;
}
