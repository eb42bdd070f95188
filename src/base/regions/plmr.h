// plmr: a region that hands out memory by bumping a cursor through blocks and
// frees nothing until the whole region is reset or freed.
//
// Block mode (block size > 0): requests are rounded up to 8 bytes; when no
// block of the chain fits, a block of max(n, min(2 x last block, 20,000,000))
// bytes is added. A reset keeps every block for reuse, so a region reused for
// many runs stops asking the memory layer once its blocks cover the largest run.
//
// Heap-list mode (block size 0): every request is a separate allocation of the
// memory layer, recorded and released together by reset or free.
//
// A region is not locked; one thread uses it at a time.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct ptr_array;

// One block of a block-mode region: 24 bytes.
struct plmr_block {
  uint32_t size;     // bytes of data
  uint32_t borrowed; // 1 when descriptor and data came from the parent region
  uint8_t* data;
  plmr_block* next;  // null at the end of the chain
};
static_assert(sizeof(plmr_block) == 24);
static_assert(offsetof(plmr_block, size) == 0);
static_assert(offsetof(plmr_block, data) == 8);
static_assert(offsetof(plmr_block, next) == 16);

struct plmr {
  int32_t heap_list;       // 1 = heap-list mode, 0 = block mode
  uint32_t count;          // recorded allocations (heap-list mode)
  ptr_array* allocations;  // recorded allocations (heap-list mode), else null
  uint32_t total;          // 64 + every block obtained; not consulted by the allocator
  plmr_block* first;
  plmr_block* current;
  uint32_t left;           // bytes left in the current block
  uint32_t used;           // bytes used in the current block
  uint8_t* data;           // the current block's data
  plmr* parent;            // null at creation
};
static_assert(sizeof(plmr) == 64);
static_assert(offsetof(plmr, heap_list) == 0);
static_assert(offsetof(plmr, count) == 4);
static_assert(offsetof(plmr, allocations) == 8);
static_assert(offsetof(plmr, total) == 16);
static_assert(offsetof(plmr, first) == 24);
static_assert(offsetof(plmr, current) == 32);
static_assert(offsetof(plmr, left) == 40);
static_assert(offsetof(plmr, used) == 44);
static_assert(offsetof(plmr, data) == 48);
static_assert(offsetof(plmr, parent) == 56);

// Largest block that doubling alone produces.
constexpr uint32_t PLMR_MAX_DOUBLED_BLOCK = 20000000;

// New region with a first block of block_size bytes (0: heap-list mode); null when no memory.
plmr* new_plmr(uint32_t block_size);
// n bytes, not zeroed, 8-aligned in block mode. Null (reported "Unable to allocate
// plmr memory.") when no memory could be obtained or the rounded request exceeds 32 bits.
void* plmr_alloc(plmr* r, uint32_t n);
// Block mode: the first block becomes current, every block kept. Heap-list mode:
// frees every recorded allocation (nothing when the region has a parent).
void reset_plmr(plmr* r);
// Frees region r: every block it obtained from the memory layer (blocks borrowed from a
// parent region stay with the parent), then the region record. Every object allocated in
// the region is gone after it. Nothing for a null r.
void free_plmr(plmr* r);
