// d_string_pool: reusable scratch strings (object_pool, base/pool/pool.h).
// A pooled string belongs to the pool for its whole life, taken or free.
#pragma once
#include <stdint.h>

#include "base/pool/pool.h"

struct d_string;

typedef object_pool d_string_pool;

// The first free string, reset; else a new new_d_string(100) appended. Null when no memory.
d_string* take_d_string_pool(object_pool* pool);
// Marks s free; returns its index, or count when it is not in the pool.
uint32_t release_d_string_pool(object_pool* pool, d_string* s);
// Count 1 or less: frees every string, the list, the flags and the pool whatever the
// owner; else lowers the count when owner matches.
void free_d_string_pool(object_pool* pool, int32_t owner);
