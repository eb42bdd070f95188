// The shared bodies of the pool kinds' take and free operations: each kind
// names how its objects are made and freed.
#pragma once
#include <stdint.h>

#include "base/array/ptr_array.h"
#include "base/pool/pool.h"

// The first free object, else one made by make() and appended, marked taken;
// null when no memory (a new object that cannot be appended is dropped).
template <typename T, typename Make, typename Drop>
T* take_or_make_pool(object_pool* pool, Make make, Drop drop) {
  uint32_t i = take_free_index_pool(pool);
  if (i != 100000000) return (T*)get_ptr_array(pool->items, i);
  T* object = make();
  if (object && !append_taken_pool(pool, object)) {
    drop(object);
    return nullptr;
  }
  return object;
}

// Applies the pools' release rule; on the last release frees every object by
// drop, then the pool record.
template <typename T, typename Drop>
void free_objects_pool(object_pool* pool, int32_t owner, Drop drop) {
  if (!last_release_pool(pool, owner)) return;
  for (uint32_t i = 0; i < pool->count; i++) drop((T*)get_ptr_array(pool->items, i));
  free_record_pool(pool);
}
