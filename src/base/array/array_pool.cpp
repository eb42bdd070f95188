// Pools of reusable arrays.
#include "base/array/array_pool.h"

#include "base/array/array_2d.h"
#include "base/array/float_array.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/pool/pool_kind.h"
#include "base/stream/stream.h"

namespace {
// The first free object, else fresh (made by make with room for 100) appended; marked taken.
template <typename T>
T* take(object_pool* pool, T* (*make)(uint32_t), void (*drop)(T*)) {
  // Binds the 100 into a callable without arguments, so the takers below differ just in the maker
  // and the release function they pass.
  return take_or_make_pool<T>(pool, [make] { return make(100); }, drop);
}
// Takes void* because free_array finds the items pointer by its place in the record, not by type.
void drop_array(void* a) { free_array(a); }
void drop_table(array_2d* t) { free_int_array_2d(t); }
}  // namespace

int_array* take_int_array_pool(object_pool* pool) {
  // A function taking void* does not convert to one taking int_array*, so a lambda without
  // captures wraps it and converts to the plain pointer that drop needs.
  return take<int_array>(pool, new_int_array, [](int_array* a) { drop_array(a); });
}
ptr_array* take_ptr_array_pool(object_pool* pool) {
  return take<ptr_array>(pool, new_ptr_array, [](ptr_array* a) { drop_array(a); });
}
float_array* take_float_array_pool(object_pool* pool) {
  return take<float_array>(pool, new_float_array, [](float_array* a) { drop_array(a); });
}
array_2d* take_int_array_2d_pool(object_pool* pool) { return take<array_2d>(pool, new_array_2d, drop_table); }

// The element type is void since drop_array needs none, which lets pointer and float pools end
// here too.
void free_int_array_pool(object_pool* pool, int32_t owner) { free_objects_pool<void>(pool, owner, drop_array); }

void free_int_array_2d_pool(object_pool* pool, int32_t owner) {
  free_objects_pool<array_2d>(pool, owner, free_int_array_2d);
}
