// block_pool: equal-sized blocks carved from segments of 10000 blocks, with
// a last-in first-out free list. Blocks are never given back to the memory
// layer one by one; the segments go with the pool. Not locked.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct ptr_array;

struct block_pool {
  int32_t refcount;
  int32_t owner;
  uint32_t block_size;    // the only size handed out
  uint32_t segment_size;  // 10000 x block size bytes
  uint32_t free_count;    // blocks on the free list
  ptr_array* free_list;   // created with 1000 entries
  uint32_t segment_count;
  ptr_array* segments;    // created with 100 entries; every segment ever allocated
  uint8_t* current;       // the segment blocks are carved from
  uint32_t used;          // bytes handed out from the current segment
};
static_assert(sizeof(block_pool) == 64);
static_assert(offsetof(block_pool, block_size) == 8);
static_assert(offsetof(block_pool, segment_size) == 12);
static_assert(offsetof(block_pool, free_count) == 16);
static_assert(offsetof(block_pool, free_list) == 24);
static_assert(offsetof(block_pool, segment_count) == 32);
static_assert(offsetof(block_pool, segments) == 40);
static_assert(offsetof(block_pool, current) == 48);
static_assert(offsetof(block_pool, used) == 56);

// Blocks per segment.
constexpr uint32_t BLOCK_POOL_SEGMENT_BLOCKS = 10000;

// New pool with its first segment (the first argument is not used); null when no
// memory, or when block_size is 0 or a segment would not fit in 32 bits.
block_pool* new_block_pool(void* unused, uint32_t block_size);
// A block; null (reported "Incorrect block size: %d compared to predefined %d") when
// size is not the pool's block size.
void* alloc_block_pool(block_pool* pool, uint32_t size);
// Puts block on the free list; it is handed out again before any fresh block.
void free_block_pool(block_pool* pool, void* block);
// Nothing for another owner; at a count below 2 frees every segment and the pool,
// else lowers the count.
void release_block_pool(block_pool* pool, int32_t owner);
