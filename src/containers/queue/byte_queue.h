// Byte queues for the host: a bounded first-in first-out queue (byte_fifo)
// and a fixed ring (byte_ring) of opaque byte strings.
//
// Every container keeps its own copy of the bytes it is given and copies them
// out again on removal, so the caller never shares memory with it. Nothing is
// locked: one thread uses a container at a time.
//
// Records read by shared bodies: a byte_item and a fifo node hold their bytes
// as the first member (free_record_with_buffer frees both kinds); a ring's
// count is the 32-bit member after its first pointer (is_empty_stack reads it).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct byte_item {
  uint8_t* bytes;  // owned copy
  uint32_t size;
};
static_assert(sizeof(byte_item) == 16);
static_assert(offsetof(byte_item, bytes) == 0);
static_assert(offsetof(byte_item, size) == 8);

struct byte_fifo_node {
  uint8_t* bytes;  // owned copy
  uint32_t size;
  byte_fifo_node* next;  // towards the tail
  byte_fifo_node* prev;  // towards the head
};
static_assert(sizeof(byte_fifo_node) == 32);
static_assert(offsetof(byte_fifo_node, bytes) == 0);
static_assert(offsetof(byte_fifo_node, size) == 8);
static_assert(offsetof(byte_fifo_node, next) == 16);
static_assert(offsetof(byte_fifo_node, prev) == 24);

struct byte_fifo {
  byte_fifo_node* head;  // oldest string
  byte_fifo_node* tail;  // newest string
  uint32_t count;
  uint32_t max_count;
};
static_assert(sizeof(byte_fifo) == 24);
static_assert(offsetof(byte_fifo, count) == 16);
static_assert(offsetof(byte_fifo, max_count) == 20);

// Items occupy cells head + 1 ... tail (modulo capacity); at most capacity - 1 items.
struct byte_ring {
  byte_item** cells;  // capacity entries, null when free
  uint32_t count;
  uint32_t capacity;
  uint32_t head;
  uint32_t tail;
};
static_assert(sizeof(byte_ring) == 24);
static_assert(offsetof(byte_ring, cells) == 0);
static_assert(offsetof(byte_ring, count) == 8);
static_assert(offsetof(byte_ring, capacity) == 12);
static_assert(offsetof(byte_ring, head) == 16);
static_assert(offsetof(byte_ring, tail) == 20);

// ---- items and nodes (freed with free_record_with_buffer, base/shared/shared_bodies.h)

// A new byte item holding a copy of the size bytes at bytes; freed with
// free_byte_item. Null when no memory.
byte_item* new_byte_item(const void* bytes, uint32_t size);
// Returns a new node, not linked to any queue, holding its own copy of the size bytes at bytes
// (size 0 or a null bytes gives a node of that size whose bytes are not set). The caller frees
// it, bytes included, with free_byte_item, or hands it to a queue that then owns it. Null when
// no memory.
byte_fifo_node* new_byte_fifo_node(const void* bytes, uint32_t size);

// ---- byte_fifo

// A new empty byte queue that holds at most max_count byte strings (further
// enqueues are refused), first in first out; freed with free_byte_fifo with
// what it still holds. Null when no memory.
byte_fifo* new_byte_fifo(uint32_t max_count);
// 1 (nothing stored) when full or no memory; else appends a copy at the tail and returns 0.
int32_t enqueue_byte_fifo(byte_fifo* q, const void* bytes, uint32_t size);
// 1 when empty; -1 (queue unchanged) when dest or size is null; else copies the
// oldest string to dest, its size to *size, removes it and returns 0.
int32_t dequeue_byte_fifo(byte_fifo* q, void* dest, uint32_t* size);
// 1 when byte queue q holds no string (a dequeue would find nothing), else
// 0. q must not be null.
int32_t is_empty_byte_fifo(const byte_fifo* q);
// 1 when byte queue q holds as many strings as the max_count it was made
// with (an enqueue would be refused), else 0. q must not be null.
int32_t is_full_byte_fifo(const byte_fifo* q);
// Frees byte queue q with every string it still holds (each node and its
// copied bytes), then the queue record. Nothing for null.
void free_byte_fifo(byte_fifo* q);

// ---- byte_ring

// Empty ring of capacity cells (holding at most capacity - 1 strings); null when no memory.
byte_ring* new_byte_ring(uint32_t capacity);
// 1 (nothing stored) when full, of capacity 0, or no memory; else stores a copy
// after the tail and returns 0.
int32_t push_byte_ring(byte_ring* r, const void* bytes, uint32_t size);
// 1 when empty; -1 when the next cell holds nothing or dest or size is null;
// else copies the oldest string to dest, its size to *size, removes it and returns 0.
int32_t pop_byte_ring(byte_ring* r, void* dest, uint32_t* size);
// Returns 1 when the ring r is full, holding capacity - 1 strings (one cell always stays free;
// a ring of capacity 0 is always full), else 0. r must not be null.
int32_t is_full_byte_ring(const byte_ring* r);
// Frees byte ring r with every string it still holds, its cell array and the
// ring record. Nothing for null.
void free_byte_ring(byte_ring* r);
