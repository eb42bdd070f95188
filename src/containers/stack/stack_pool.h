// Pools of reusable stacks (object_pool, base/pool/pool.h). Taking hands out
// the first stack not in use as it was left (its count is not reset), else a
// new one; giving back is recycle_item_pool.
#pragma once
#include <stdint.h>

#include "base/pool/pool.h"

struct int_stack;

typedef object_pool int_stack_pool;
typedef object_pool string_stack_pool;

// The first free stack, now in use; else a new int_stack of capacity 100 appended in
// use. Null when no memory.
int_stack* take_int_stack_pool(object_pool* pool);
// Count 1 or less: frees every stack (free_stack, so pools of ptr_stack too), the list,
// the flags and the pool whatever the owner; else lowers the count when owner matches.
// Nothing for null.
void free_int_stack_pool(object_pool* pool, int32_t owner);
// The same for a pool of string_stack (each freed with its list).
void free_string_stack_pool(object_pool* pool, int32_t owner);
