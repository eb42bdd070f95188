// pool_set_holder: a reference-counted holder of one scratch pool, created
// once by a caller and reused from call to call so that the temporaries it
// lends out keep their capacity.
//
// The two releases differ on purpose: free_pool_set_holder frees whatever the
// count; release_pool_set_holder frees at a count below 2 whatever the key and
// only lowers the count for the holder's own key.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct scratch_pool;

struct pool_set_holder {
  uint32_t owner;
  uint32_t ref_count;
  scratch_pool* scratch;
};
static_assert(offsetof(pool_set_holder, owner) == 0);
static_assert(offsetof(pool_set_holder, ref_count) == 4);
static_assert(offsetof(pool_set_holder, scratch) == 8);
static_assert(sizeof(pool_set_holder) == 16);

// Owner key 0, count 0, a new scratch pool; null when no memory.
pool_set_holder* new_pool_set_holder(void);
// Releases the scratch pool with owner and frees the holder, whatever its count; nothing for null.
void free_pool_set_holder(pool_set_holder* holder, uint32_t owner);
// 1 when the holder is as new_pool_set_holder makes it: key 0, count 0, and a
// scratch pool with key 0, count 0, no object pooled and nothing registered; else 0.
uint32_t is_unused_pool_set_holder(const pool_set_holder* holder);
// Count below 2: releases the scratch pool (owner 0) and frees the holder
// whatever owner; otherwise lowers the count when owner is the holder's.
void release_pool_set_holder(pool_set_holder* holder, uint32_t owner);
