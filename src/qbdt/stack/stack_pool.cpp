// Pools of int stacks and string stacks.
#include "qbdt/stack/stack_pool.h"

#include "qbdt/stack/stack.h"
#include "qbdt/stack/string_stack.h"
#include "qbstd/array/ptr_array.h"

int_stack* take_int_stack_pool(object_pool* pool) {
  uint32_t i = take_free_index_pool(pool);
  // The index 100000000 means that the pool has no free stack to lend; any other index names an
  // existing one.
  if (i != 100000000) return (int_stack*)get_ptr_array(pool->items, i);
  int_stack* s = new_int_stack(100);
  if (!s) return nullptr;
  // A new stack must be entered in the pool as taken, because free_int_stack_pool frees just the
  // listed ones.
  if (!append_taken_pool(pool, s)) {
    free_stack(s);
    return nullptr;
  }
  return s;
}

void free_int_stack_pool(object_pool* pool, int32_t owner) {
  // Only the last release goes on to free the stacks and the pool record.
  if (!pool || !last_release_pool(pool, owner)) return;
  for (uint32_t i = 0; i < pool->count; i++) free_stack(get_ptr_array(pool->items, i));
  free_record_pool(pool);
}

void free_string_stack_pool(object_pool* pool, int32_t owner) {
  if (!pool || !last_release_pool(pool, owner)) return;
  for (uint32_t i = 0; i < pool->count; i++) free_string_stack((string_stack*)get_ptr_array(pool->items, i));
  free_record_pool(pool);
}
