// A pool of reusable at_l13 objects over the engine's generic pool.
#include "automata/at_l13/at_l13.h"
#include "base/pool/pool_kind.h"

namespace {
constexpr uint32_t POOLED_CAPACITY = 1000;
}

at_l13_pool* new_at_l13_pool(void) { return new_pool(); }

at_l13* take_at_l13_pool(at_l13_pool* pool) {
  return take_or_make_pool<at_l13>(
      pool,
      [] {
        at_l13* a = init_at_l13(POOLED_CAPACITY);
        if (a && a->owner == 0) a->refcount++;
        return a;
      },
      free_at_l13);
}

void recycle_at_l13_pool(at_l13_pool* pool, at_l13* a) {
  // Cleared before it goes back: the pool hands the same object out again, as the next take may
  // show, and whoever gets it would otherwise start with the states and words of its last use.
  clear_at_l13(a);
  recycle_item_pool(pool, a);
}

void release_at_l13_pool(at_l13_pool* pool, int32_t owner) {
  if (pool) free_objects_pool<at_l13>(pool, owner, [](at_l13* a) { release_at_l13(a, 0); });
}
