/*
 * Makes and releases a holder that owns one scratch pool. Creation gives both or null. One release
 * ignores the count and ends the holder at once; the other counts down first.
 */
#include "qbsam/pool_set_holder/pool_set_holder.h"

#include "qbdt/pool/scratch_pool.h"
#include "qbmemd/mem/mem.h"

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
  release_scratch_pool(holder->scratch, (int32_t)owner);
  free_mem(holder);
}

void release_pool_set_holder(pool_set_holder* holder, uint32_t owner) {
  if (!holder) return;
  if (holder->ref_count < 2) {
    release_scratch_pool(holder->scratch, 0);
    free_mem(holder);
  } else if (owner == holder->owner) {
    // From count 3, two matching releases reach 1 and the next frees.
    holder->ref_count--;
  }
}
