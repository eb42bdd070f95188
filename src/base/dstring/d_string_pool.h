// d_string_pool: reusable scratch strings (object_pool, base/pool/pool.h).
// A pooled string belongs to the pool for its whole life, taken or free.
#pragma once
#include <stdint.h>

#include "base/pool/pool.h"

struct d_string;

typedef object_pool d_string_pool;

// The first free string, reset; else a new new_d_string(100) appended. Null when no memory.
d_string* take_d_string_pool(object_pool* pool);
// Hands string s back to pool, marking it free so that a later take may return it again (s is
// not freed and keeps its text until then). Returns s's index in the pool, or the pool's string
// count when s does not belong to the pool (nothing changes then). pool must not be null.
uint32_t release_d_string_pool(object_pool* pool, d_string* s);
// Count 1 or less: frees every string, the list, the flags and the pool whatever the
// owner; else lowers the count when owner matches.
void free_d_string_pool(object_pool* pool, int32_t owner);
