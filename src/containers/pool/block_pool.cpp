// Pool of equal-sized blocks.
#include "containers/pool/block_pool.h"

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"

block_pool* new_block_pool(void* unused, uint32_t block_size) {
  // Multiplied in 64 bits so that a large block size is caught by the check below instead of
  // wrapping around in 32 bits.
  uint64_t segment_size = (uint64_t)block_size * BLOCK_POOL_SEGMENT_BLOCKS;
  if (!block_size || segment_size > UINT32_MAX) return nullptr;
  block_pool* p = (block_pool*)alloc_zeroed_mem(sizeof(block_pool));
  if (!p) return nullptr;
  p->block_size = block_size;
  p->segment_size = (uint32_t)segment_size;
  p->free_list = new_ptr_array(1000);
  p->segments = new_ptr_array(100);
  p->current = (uint8_t*)alloc_mem(segment_size);
  if (!p->free_list || !p->segments || !p->current) {
    free_array(p->free_list);
    free_array(p->segments);
    free_mem(p->current);
    free_mem(p);
    return nullptr;
  }
  // The first segment is listed like later ones, so the release loop frees it too.
  set_ptr_array(p->segments, 0, p->current);
  p->segment_count = 1;
  return p;
}

void* alloc_block_pool(block_pool* pool, uint32_t size) {
  if (size != pool->block_size) {
    REPORT_ERROR(ERR_ERROR, "Incorrect block size: %d compared to predefined %d", (int)size, (int)pool->block_size);
    return nullptr;
  }
  if (pool->free_count) return pool->free_list->items[--pool->free_count];
  // The comparison is strict: with 16-byte blocks a segment has 160000 bytes, and at used = 159984
  // the sum equals the size, so a new segment is opened.
  if ((uint64_t)pool->used + pool->block_size < pool->segment_size) {
    void* block = pool->current + pool->used;
    pool->used += pool->block_size;
    return block;
  }
  uint8_t* segment = (uint8_t*)alloc_mem(pool->segment_size);
  if (!segment) return nullptr;
  // The segment is listed before it becomes current; if that fails it is freed and the pool stays
  // as it was.
  if (!set_ptr_array(pool->segments, pool->segment_count, segment)) {
    free_mem(segment);
    return nullptr;
  }
  pool->segment_count++;
  pool->current = segment;
  // The first block of the new segment is the one being returned, so carving continues after it.
  pool->used = pool->block_size;
  return segment;
}

void free_block_pool(block_pool* pool, void* block) {
  // If the list cannot take the block, it is not reused, but its memory still goes with its
  // segment.
  if (set_ptr_array(pool->free_list, pool->free_count, block)) pool->free_count++;
}

void release_block_pool(block_pool* pool, int32_t owner) {
  if (!pool || owner != pool->owner) return;
  if (pool->refcount >= 2) {
    pool->refcount--;
    return;
  }
  for (uint32_t i = 0; i < pool->segment_count; i++) free_mem(get_ptr_array(pool->segments, i));
  free_array(pool->segments);
  free_array(pool->free_list);
  free_mem(pool);
}
