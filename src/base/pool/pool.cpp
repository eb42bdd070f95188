// The common object pool, and the pool of regions.
#include "base/pool/pool.h"

#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/pool/pool_kind.h"
#include "base/stream/stream.h"

// The zeroed record starts with refcount, owner and count at 0, so a new pool is freed by its
// first release whatever the key.
object_pool* new_pool(void) {
  object_pool* p = (object_pool*)alloc_zeroed_mem(sizeof(object_pool));
  if (!p) return nullptr;
  p->items = new_ptr_array(20);
  p->flags = new_d_string(19);  // capacity 20
  if (!p->items || !p->flags) {
    free_array(p->items);
    free_d_string(p->flags);
    free_mem(p);
    return nullptr;
  }
  return p;
}

uint32_t recycle_item_pool(object_pool* pool, void* item) {
  uint32_t i = 0;
  for (; i < pool->count; i++) {
    // The flag is tested first, so an item given back twice matches nothing the second time.
    if (pool->flags->buf[i] && get_ptr_array(pool->items, i) == item) {
      pool->flags->buf[i] = 0;
      return i;
    }
  }
  return pool->count ? pool->count - 1 : 0;
}

// The value for "none free" must equal the 100000000 that take_or_make_pool compares with.
uint32_t take_free_index_pool(object_pool* pool) {
  for (uint32_t i = 0; i < pool->count; i++) {
    if (!pool->flags->buf[i]) {
      pool->flags->buf[i] = 1;
      return i;
    }
  }
  return QB_ABSENT;
}

void* append_taken_pool(object_pool* pool, void* object) {
  if (!object) return nullptr;
  uint32_t at = pool->count;
  if (!set_ptr_array(pool->items, at, object)) return nullptr;
  if (!set_char_d_string(pool->flags, at, 1)) {
    // The count is not raised yet, so clearing the slot undoes the append; the object still
    // belongs to the caller, which drops it.
    set_ptr_array(pool->items, at, nullptr);
    return nullptr;
  }
  pool->count = at + 1;
  return object;
}

// A null pool gives 0, which makes free_objects_pool return before it touches the pool.
int32_t last_release_pool(object_pool* pool, int32_t owner) {
  if (!pool) return 0;
  if ((uint32_t)pool->refcount <= 1) return 1;
  if (owner == pool->owner) pool->refcount--;
  return 0;
}

// Call this after freeing the objects, since the item list holds the addresses needed for that.
void free_record_pool(object_pool* pool) {
  free_array(pool->items);
  free_d_string(pool->flags);
  free_mem(pool);
}

plmr* take_plmr_pool(object_pool* pool) {
  return take_or_make_pool<plmr>(pool, [] { return new_plmr(100); }, free_plmr);
}

void free_plmr_pool(object_pool* pool, int32_t owner) { free_objects_pool<plmr>(pool, owner, free_plmr); }
