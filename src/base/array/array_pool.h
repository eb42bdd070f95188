// Pools of reusable arrays (object_pool, base/pool/pool.h): int_array,
// ptr_array, float_array and int_array_2d. Taking hands out the first array
// not in use with its old contents (not cleared), else a new one of 100
// entries; giving back is recycle_item_pool.
#pragma once
#include <stdint.h>

#include "base/pool/pool.h"

struct int_array;
struct ptr_array;
struct float_array;
struct array_2d;

typedef object_pool int_array_pool;

int_array* take_int_array_pool(object_pool* pool);
// Takes a pointer array from pool (made by new_pool): the first one given back
// and free, with its old contents (not cleared), else a new array of 100 null
// entries that the pool keeps. Give it back with recycle_item_pool; the pool
// frees it with free_int_array_pool. Null when no memory. pool must not be null.
ptr_array* take_ptr_array_pool(object_pool* pool);
float_array* take_float_array_pool(object_pool* pool);
// Takes an int_array_2d table from pool (made by new_pool): the first one given
// back and free, with its old rows and values (not cleared), else a new empty
// table with room for 100 rows that the pool keeps. Give it back with
// recycle_item_pool; the pool frees it with free_int_array_2d_pool. Null when
// no memory. pool must not be null.
array_2d* take_int_array_2d_pool(object_pool* pool);
// Count 1 or less: frees every array (each with free_array), the list, the flags and the
// pool; else lowers the count when owner matches. Serves int, pointer and float array pools.
void free_int_array_pool(object_pool* pool, int32_t owner);
// Releases a pool of int_array_2d tables: at a count of 1 or less frees every
// table (each with free_int_array_2d), the list, the flags and the pool; else
// lowers the count when owner matches the pool's owner key.
void free_int_array_2d_pool(object_pool* pool, int32_t owner);
