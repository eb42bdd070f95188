// Files used through a shared read-write mapping, and the block allocator of
// the mapped stores (mmap_hash, mmap_record_array, bptree, mapped_value_table).
//
// Every word of these files is an unsigned 64-bit little-endian integer and
// every reference inside a file is a byte offset from its start, so a mapping
// may move whenever a file grows: callers keep offsets, never pointers, across
// any call that may allocate.
//
// Block allocation: blocks come in classes of 2^k bytes; each class has a
// free list whose head lives in the file header and whose links live in a
// fixed word of each free block. A block is taken from its class's list, else
// cut at the allocation end; when the end then passes the mapped size the file
// is resized to twice the end and mapped again. A failed remap reports
// "can't mmap file\n" (code 0) and leaves the store without a mapping.
#pragma once
#include <stdint.h>

#include "base/shared/at_offset.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "mapped stores are little-endian words");

// The word at byte offset at of a mapping (offset checked by the caller).
inline uint64_t load_word(const uint8_t* base, uint64_t at) { return load_at<uint64_t>(base, at); }
// Stores the word v at byte offset at.
inline void store_word(uint8_t* base, uint64_t at, uint64_t v) { store_at<uint64_t>(base, at, v); }

// Opens path read-write, creating it with mode 0600 and emptying it when
// truncate is set; the descriptor (close-on-exec) with its size in *size, or
// -1 when it cannot be opened or is not a regular file.
int32_t open_store_file(const char* path, int32_t truncate, uint64_t* size);
// Maps size bytes of fd shared read-write; the base, or null after
// "can't mmap file\n".
uint8_t* map_store_file(int32_t fd, uint64_t size);
// Unmaps *base (when present) and closes fd (when not negative).
void close_store_file(int32_t fd, uint8_t* base, uint64_t size);
// Resizes the file to size bytes and maps it again, replacing *base and
// *mapped. 1; or 0 when the file cannot be resized (mapping kept) or mapped
// again ("can't mmap file\n", *base null, *mapped 0).
int32_t resize_store_file(int32_t fd, uint8_t** base, uint64_t* mapped, uint64_t size);

// Where a store keeps its block allocator.
struct store_blocks {
  uint64_t end_at;   // header word holding the allocation end
  uint64_t free_at;  // header word of class 0's free-list head (class k at free_at + 8k)
  uint64_t link_at;  // word of a free block naming the next free block
  uint64_t first;    // offset of the first block (end of the header)
  uint64_t align;    // every block's offset is a multiple of it (0 or 1: any offset)
};

// The smallest class k with 2^k >= need; 64 when none.
uint32_t class_for_store(uint64_t need);
// Offset of a block of class k (its content as left by its last user), or 0
// when the file cannot grow or be mapped again. A damaged file (a free-list
// head outside the blocks or off the alignment, an allocation end off it)
// still gives blocks where the layout wants them: the list is dropped, the
// end rounded up.
uint64_t alloc_store_block(const store_blocks* layout, int32_t fd, uint8_t** base, uint64_t* mapped, uint32_t k);
// Pushes the block at offset block on the front of class k's free list.
void free_store_block(const store_blocks* layout, uint8_t* base, uint64_t block, uint32_t k);
// 1 when [at, at + n) lies inside [first, allocation end) of a mapping of size mapped.
int32_t block_inside_store(const store_blocks* layout, const uint8_t* base, uint64_t mapped, uint64_t at,
                           uint64_t n);
