// size_class_arena: one buffer of fixed capacity carved into blocks of a few
// size classes, with one last-in first-out free list per class. Every block
// carries its class index in the 4 bytes of an 8-byte header before it.
//
// Its user builds the record: the buffer, the free bytes (the capacity), the
// class sizes in ascending order, zeroed free counts and one free list per
// class (null lists are created on the first free of their class), all from
// the memory layer. Not locked.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct ptr_array;

struct size_class_arena {
  int32_t refcount;
  int32_t owner;
  uint8_t* buffer;
  uint32_t used;          // bytes carved from the buffer so far
  uint32_t free_bytes;    // capacity not in use, each block counted with its header
  uint32_t class_count;
  uint32_t* class_sizes;  // ascending
  uint32_t* free_counts;  // per class, blocks on its free list
  ptr_array** free_lists; // per class
};
static_assert(sizeof(size_class_arena) == 56);
static_assert(offsetof(size_class_arena, buffer) == 8);
static_assert(offsetof(size_class_arena, used) == 16);
static_assert(offsetof(size_class_arena, free_bytes) == 20);
static_assert(offsetof(size_class_arena, class_count) == 24);
static_assert(offsetof(size_class_arena, class_sizes) == 32);
static_assert(offsetof(size_class_arena, free_counts) == 40);
static_assert(offsetof(size_class_arena, free_lists) == 48);

// Bytes of the header before every block.
constexpr uint32_t ARENA_HEADER_BYTES = 8;

// A block of the smallest class holding size (rounded up to 8): the last freed block
// of that class, else a fresh one carved from the buffer; null when no class fits or
// the buffer has no room left.
void* alloc_size_class_arena(size_class_arena* arena, uint32_t size);
// Gives block back to its class's free list.
void free_size_class_arena(size_class_arena* arena, void* block);
// Nothing for another owner; at a count below 2 frees the buffer, the class tables,
// every free list and the record, else lowers the count.
void release_size_class_arena(size_class_arena* arena, int32_t owner);
