// Pools of reusable arrays.
#include "qbstd/array/array_pool.h"

#include "qbstd/array/array_2d.h"
#include "qbstd/array/float_array.h"
#include "qbstd/array/int_array.h"
#include "qbstd/array/ptr_array.h"
#include "qbstd/stream/stream.h"

namespace {
// The first free object, else fresh (made by make) appended; marked taken.
template <typename T>
T* take(object_pool* pool, T* (*make)(uint32_t), void (*drop)(T*)) {
  // Reuse is tried before creation, so a pool grows only when take_free_index_pool finds nothing
  // and gives QB_ABSENT.
  uint32_t i = take_free_index_pool(pool);
  if (i != QB_ABSENT) return (T*)get_ptr_array(pool->items, i);
  // When make fails, the append is skipped and the null object is returned below, so callers get
  // null for either kind of failure.
  T* object = make(100);
  if (object && !append_taken_pool(pool, object)) {
    // An object the pool did not record would never be reached by the freeing loops, so it is
    // dropped here.
    drop(object);
    return nullptr;
  }
  return object;
}
void drop_array(void* a) { free_array(a); }
void drop_table(array_2d* t) { free_int_array_2d(t); }
}  // namespace

int_array* take_int_array_pool(object_pool* pool) {
  return take<int_array>(pool, new_int_array, [](int_array* a) { drop_array(a); });
}
ptr_array* take_ptr_array_pool(object_pool* pool) {
  return take<ptr_array>(pool, new_ptr_array, [](ptr_array* a) { drop_array(a); });
}
float_array* take_float_array_pool(object_pool* pool) {
  return take<float_array>(pool, new_float_array, [](float_array* a) { drop_array(a); });
}
array_2d* take_int_array_2d_pool(object_pool* pool) { return take<array_2d>(pool, new_array_2d, drop_table); }

void free_int_array_pool(object_pool* pool, int32_t owner) {
  // Unless last_release_pool says this was the final release, the pool and its arrays stay.
  if (!last_release_pool(pool, owner)) return;
  // Every recorded array is freed, whether or not it is marked taken, so pointers handed out
  // earlier end here.
  for (uint32_t i = 0; i < pool->count; i++) free_array(get_ptr_array(pool->items, i));
  free_record_pool(pool);
}

void free_int_array_2d_pool(object_pool* pool, int32_t owner) {
  if (!last_release_pool(pool, owner)) return;
  // Tables need their own release function; free_array is for the flat arrays.
  for (uint32_t i = 0; i < pool->count; i++) free_int_array_2d((array_2d*)get_ptr_array(pool->items, i));
  free_record_pool(pool);
}
