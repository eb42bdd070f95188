// Pools of int stacks and string stacks.
#include "containers/stack/stack_pool.h"

#include "containers/stack/stack.h"
#include "containers/stack/string_stack.h"
#include "base/pool/pool_kind.h"

int_stack* take_int_stack_pool(object_pool* pool) {
  return take_or_make_pool<int_stack>(pool, [] { return new_int_stack(100); }, [](int_stack* s) { free_stack(s); });
}

void free_int_stack_pool(object_pool* pool, int32_t owner) {
  if (pool) free_objects_pool<int_stack>(pool, owner, [](int_stack* s) { free_stack(s); });
}

void free_string_stack_pool(object_pool* pool, int32_t owner) {
  // A string_stack is released by its own function rather than free_stack, because its record
  // begins with the count, not with an array pointer that free_stack could read and free by
  // position.
  if (pool) free_objects_pool<string_stack>(pool, owner, free_string_stack);
}
