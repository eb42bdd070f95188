/*
 * Implements two bounded first-in first-out containers of byte strings, a linked list and a ring
 * of cells. Both copy a string in when it is added, copy it out to the caller's buffer when it is
 * removed, and then free their own copy. A refused or failed call leaves the container as it was,
 * because allocation and argument checks come before any link, index or count changes. Nodes and
 * ring items share one release function, which frees the bytes along with the record.
 */
#include "containers/queue/byte_queue.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/shared/shared_bodies.h"

namespace {

// A heap copy of size bytes (one byte for an empty string, so that a stored
// string always has a buffer); null when no memory.
uint8_t* copy_bytes(const void* bytes, uint32_t size) {
  uint8_t* copy = (uint8_t*)alloc_mem(size ? size : 1);
  // The size test also keeps memcpy from being called with a null source for an empty string.
  if (copy && size && bytes) memcpy(copy, bytes, size);
  return copy;
}

}  // namespace

byte_item* new_byte_item(const void* bytes, uint32_t size) {
  byte_item* item = (byte_item*)alloc_zeroed_mem(sizeof(byte_item));
  if (!item) return nullptr;
  item->bytes = copy_bytes(bytes, size);
  if (!item->bytes) {
    free_mem(item);
    return nullptr;
  }
  item->size = size;
  return item;
}

byte_fifo_node* new_byte_fifo_node(const void* bytes, uint32_t size) {
  // Zeroed memory leaves next and prev null; enqueue_byte_fifo relies on this, as it never sets
  // next on the new tail.
  byte_fifo_node* node = (byte_fifo_node*)alloc_zeroed_mem(sizeof(byte_fifo_node));
  if (!node) return nullptr;
  node->bytes = copy_bytes(bytes, size);
  if (!node->bytes) {
    free_mem(node);
    return nullptr;
  }
  node->size = size;
  return node;
}

// ---- byte_fifo

byte_fifo* new_byte_fifo(uint32_t max_count) {
  byte_fifo* q = (byte_fifo*)alloc_zeroed_mem(sizeof(byte_fifo));
  if (q) q->max_count = max_count;
  return q;
}

int32_t enqueue_byte_fifo(byte_fifo* q, const void* bytes, uint32_t size) {
  // A max_count of 0 therefore refuses every string.
  if (q->count >= q->max_count) return 1;
  byte_fifo_node* node = new_byte_fifo_node(bytes, size);
  if (!node) return 1;
  node->prev = q->tail;
  if (q->tail) q->tail->next = node;
  else q->head = node;
  q->tail = node;
  q->count++;
  return 0;
}

// Emptiness is reported before the null checks, so an empty queue returns 1 even for null
// arguments. The incoming *size is not read: dest must have room for the whole oldest string.
int32_t dequeue_byte_fifo(byte_fifo* q, void* dest, uint32_t* size) {
  byte_fifo_node* node = q->head;
  if (!node) return 1;
  if (!dest || !size) return -1;
  if (node->size) memcpy(dest, node->bytes, node->size);
  *size = node->size;
  q->head = node->next;
  // Without clearing tail when the last node leaves, the next enqueue would link to freed memory.
  if (q->head) q->head->prev = nullptr;
  else q->tail = nullptr;
  free_record_with_buffer(node);
  q->count--;
  return 0;
}

int32_t is_empty_byte_fifo(const byte_fifo* q) { return q->head ? 0 : 1; }

int32_t is_full_byte_fifo(const byte_fifo* q) { return q->count >= q->max_count ? 1 : 0; }

void free_byte_fifo(byte_fifo* q) {
  if (!q) return;
  for (byte_fifo_node* node = q->head; node;) {
    // Read before the node is freed, since the link lives inside it.
    byte_fifo_node* next = node->next;
    free_record_with_buffer(node);
    node = next;
  }
  free_mem(q);
}

// ---- byte_ring

byte_ring* new_byte_ring(uint32_t capacity) {
  byte_ring* r = (byte_ring*)alloc_zeroed_mem(sizeof(byte_ring));
  if (!r) return nullptr;
  // With capacity 0 the cell array stays null, and push and pop both return before touching it.
  if (capacity) {
    r->cells = (byte_item**)alloc_zeroed_mem((uint64_t)capacity * sizeof(byte_item*));
    if (!r->cells) {
      free_mem(r);
      return nullptr;
    }
  }
  r->capacity = capacity;
  return r;
}

int32_t push_byte_ring(byte_ring* r, const void* bytes, uint32_t size) {
  // A ring of capacity 0 has no cell to take the tail.
  if (r->capacity == 0 || r->count == r->capacity - 1) return 1;
  byte_item* item = new_byte_item(bytes, size);
  if (!item) return 1;
  // The tail moves first, then the cell is filled. With capacity 4, a new ring fills cells 1, 2
  // and 3 and is full; after one pop the next string goes to (3 + 1) % 4 = 0.
  r->tail = (r->tail + 1) % r->capacity;
  r->cells[r->tail] = item;
  r->count++;
  return 0;
}

int32_t pop_byte_ring(byte_ring* r, void* dest, uint32_t* size) {
  if (r->count == 0) return 1;
  // head is the cell before the oldest item. A nonzero count implies a nonzero capacity, so the
  // modulo is valid.
  uint32_t i = (r->head + 1) % r->capacity;
  byte_item* item = r->cells[i];
  if (!item || !dest || !size) return -1;
  if (item->size) memcpy(dest, item->bytes, item->size);
  *size = item->size;
  free_record_with_buffer(item);
  // free_byte_ring frees every non-null cell, so a stale pointer here would be freed twice.
  r->cells[i] = nullptr;
  r->head = i;
  r->count--;
  return 0;
}

int32_t is_full_byte_ring(const byte_ring* r) {
  // Capacity 0 is tested first because capacity - 1 would wrap to 4294967295. A ring of capacity 1
  // is full from the start, as count 0 equals 1 - 1.
  return r->capacity == 0 || r->count == r->capacity - 1 ? 1 : 0;
}

void free_byte_ring(byte_ring* r) {
  if (!r) return;
  // Only the cells head + 1 ... tail are ever filled; every other cell is null.
  for (uint32_t i = 0; i < r->capacity; i++) {
    if (r->cells[i]) free_record_with_buffer(r->cells[i]);
  }
  free_mem(r->cells);
  free_mem(r);
}
