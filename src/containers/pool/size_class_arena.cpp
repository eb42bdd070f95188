// Arena of size-classed blocks in one buffer.
#include "containers/pool/size_class_arena.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"

namespace {
// Bytes held on the free lists, headers included: room the buffer no longer has.
uint64_t free_listed_bytes(const size_class_arena* a) {
  // The sum is kept in 64 bits, as is each product, so large counts do not wrap.
  uint64_t n = 0;
  for (uint32_t c = 0; c < a->class_count; c++) n += (uint64_t)a->free_counts[c] * (a->class_sizes[c] + ARENA_HEADER_BYTES);
  return n;
}
}  // namespace

void* alloc_size_class_arena(size_class_arena* arena, uint32_t size) {
  // Rounds up to a multiple of 8: 13 becomes 16. In 64 bits a size of 4294967295 becomes
  // 4294967296, which no 32-bit class size reaches, instead of wrapping to 0.
  uint64_t rounded = ((uint64_t)size + 7) & ~(uint64_t)7;
  uint32_t c = 0;
  while (c < arena->class_count && arena->class_sizes[c] < rounded) c++;
  if (c == arena->class_count) return nullptr;
  uint64_t block_bytes = (uint64_t)arena->class_sizes[c] + ARENA_HEADER_BYTES;
  void* block;
  if (arena->free_counts[c]) {
    // A reused block still has its class index in the header, and its contents are as the last
    // user left them.
    block = get_ptr_array(arena->free_lists[c], --arena->free_counts[c]);
  } else {
    // Free-listed blocks count as free bytes but are not room to carve from.
    uint64_t listed = free_listed_bytes(arena);
    // With a capacity of 1000 and one freed block of class size 64, used is 72, free_bytes is 1000
    // and listed is 72, so 928 bytes are left to carve. The first test keeps the subtraction from
    // wrapping.
    if (listed > arena->free_bytes || block_bytes > arena->free_bytes - listed) return nullptr;
    uint8_t* at = arena->buffer + arena->used;
    uint32_t index = c;
    memcpy(at, &index, sizeof index);
    block = at + ARENA_HEADER_BYTES;
    arena->used += (uint32_t)block_bytes;
  }
  arena->free_bytes -= (uint32_t)block_bytes;
  return block;
}

void free_size_class_arena(size_class_arena* arena, void* block) {
  uint32_t c;
  memcpy(&c, (uint8_t*)block - ARENA_HEADER_BYTES, sizeof c);
  if (c >= arena->class_count) return;
  if (!arena->free_lists[c] && !(arena->free_lists[c] = new_ptr_array(16))) return;
  // The counts change only after the block is stored. If the list cannot be made or extended, the
  // block stays counted as in use.
  if (!set_ptr_array(arena->free_lists[c], arena->free_counts[c], block)) return;
  arena->free_counts[c]++;
  arena->free_bytes += arena->class_sizes[c] + ARENA_HEADER_BYTES;
}

void release_size_class_arena(size_class_arena* arena, int32_t owner) {
  if (!arena || owner != arena->owner) return;
  if (arena->refcount >= 2) {
    arena->refcount--;
    return;
  }
  free_mem(arena->buffer);
  if (arena->free_lists) {
    // Frees the lists themselves; the blocks they point to lie inside the buffer.
    for (uint32_t c = 0; c < arena->class_count; c++) free_array(arena->free_lists[c]);
  }
  free_mem(arena->free_lists);
  free_mem(arena->free_counts);
  free_mem(arena->class_sizes);
  free_mem(arena);
}
