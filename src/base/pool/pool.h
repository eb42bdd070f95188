// object_pool: the common pool of reusable objects (regions, strings, string
// lists, arrays, hash tables). Objects are taken as the first free one, or
// made new and appended; they are given back by address and never reset or
// freed on the way back. Each pool kind's take and free operations handle its
// own objects; new_pool and recycle_item_pool serve every kind.
//
// A pool is reference counted with an owner key: its free operation frees
// everything when the count is 1 or less (whatever the key) and otherwise
// lowers the count only for the pool's own key. A pool is not locked.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct ptr_array;
struct d_string;
struct plmr;

struct object_pool {
  int32_t refcount;
  int32_t owner;
  uint32_t count;    // objects in the pool, taken or free
  ptr_array* items;  // the objects
  d_string* flags;   // one byte per object: 1 taken, 0 free
};
static_assert(sizeof(object_pool) == 32);
static_assert(offsetof(object_pool, refcount) == 0);
static_assert(offsetof(object_pool, owner) == 4);
static_assert(offsetof(object_pool, count) == 8);
static_assert(offsetof(object_pool, items) == 16);
static_assert(offsetof(object_pool, flags) == 24);

typedef object_pool plmr_pool;

// New empty pool (room for 20 objects); null when no memory.
object_pool* new_pool(void);
// Clears the flag of the first taken object at address item; returns its index, or the
// last index looked at when none matched (nothing changes then).
uint32_t recycle_item_pool(object_pool* pool, void* item);

// First free region (flag set, returned as it is, not reset), else a new region of block
// size 100 appended; null when no memory.
plmr* take_plmr_pool(object_pool* pool);
// Count 1 or less: frees every region, the list, the flags and the pool; else lowers the
// count when owner matches. Nothing for null.
void free_plmr_pool(object_pool* pool, int32_t owner);

// ---- for the pool kinds' own operations

// Index of the first free object, now marked taken; 100000000 when none is free.
uint32_t take_free_index_pool(object_pool* pool);
// Appends object as taken at index count; returns it, or null (nothing appended) when no memory.
void* append_taken_pool(object_pool* pool, void* object);
// Applies the pools' release rule: returns 1 when the caller must free the objects and
// then call free_record_pool, 0 when the count was only lowered (or left).
int32_t last_release_pool(object_pool* pool, int32_t owner);
// Frees the object list, the flags and the record (not the objects).
void free_record_pool(object_pool* pool);
