// Pooled allocator over per-task host pools.
//
// Blocks of up to 4,096 bytes (16-byte header included) come from size
// classes of 8-byte steps; each class carves 64-block chunks out of the pool
// and hands a chunk's blocks out from the last to the first. Freed blocks go
// to a first-in first-out list of their class and are reused before the chunk.
// Larger blocks come from the pool one by one and go back to it when freed:
// a 64-block chunk for each of the thousands of classes up to 40,960 bytes
// made a task that touched them all take gigabytes from its host for a few
// megabytes of live blocks. The state keeps its classes up to 40,960 bytes
// (its layout is the host's); those above 4,096 stay empty.
//
// When the pool cannot supply memory, the allocation does not return: it
// long-jumps to the recovery point the host keeps under the second task key,
// with POOL_EXHAUSTED_STATUS. Engine frames therefore never hold objects with
// destructors (they would be skipped).
#include <setjmp.h>
#include <string.h>

#include "memory/mem/mem.h"
#include "memory/host/host_iface.h"

namespace {

struct block_header {
  uint64_t size;
  pool_alloc_state* state;
};
static_assert(sizeof(block_header) == 16);

struct chunk_header {
  chunk_header* next;
  uint32_t remaining;
  uint32_t pad;
};
static_assert(sizeof(chunk_header) == 16);

[[noreturn, gnu::cold, gnu::noinline]] void jump_to_recovery_point() {
  jmp_buf* recovery = (jmp_buf*)get_current_task_value(g_second_task_key);
  longjmp(*recovery, (int)POOL_EXHAUSTED_STATUS);
}

// Returns the block start (header included) for a block of `size` bytes.
char* take_block(pool_alloc_state* state, uint64_t size) {
  host_pool* pool = state->pool;
  if (size > POOL_CHUNKED_CLASS_BYTES) {
    char* b = (char*)pool->allocate(pool, size, 0);
    if (!b) jump_to_recovery_point();
    return b;
  }
  pool_size_class* c = &state->classes[size / 8];
  if (c->free_head) {
    char* b = (char*)c->free_head;
    void* next = *(void**)b;
    c->free_head = next;
    // The next request of this class takes the new head: fetching its line
    // now hides the miss that a first-in first-out list otherwise meets on
    // every reuse (the head is the block freed longest ago).
    if (next)
      __builtin_prefetch(next, 1, 3);
    else
      c->free_tail = nullptr;
    return b;
  }
  chunk_header* chunk = (chunk_header*)c->current_chunk;
  if (!chunk || chunk->remaining == 0) {
    chunk_header* fresh = (chunk_header*)pool->allocate(pool, 64 * size + 16, 0);
    if (!fresh) jump_to_recovery_point();
    fresh->next = nullptr;
    fresh->remaining = 64;
    if (chunk)
      chunk->next = fresh;
    else
      c->first_chunk = fresh;
    c->current_chunk = fresh;
    chunk = fresh;
  }
  chunk->remaining--;
  return (char*)chunk + 16 + (uint64_t)chunk->remaining * size;
}

void* finish_block(char* b, uint64_t size, pool_alloc_state* state) {
  block_header* h = (block_header*)b;
  h->size = size;
  h->state = state;
  return b + sizeof(block_header);
}

uint64_t block_size_for(uint64_t n) { return ((n + 7) & ~(uint64_t)7) + sizeof(block_header); }

void give_back(block_header* h) {
  pool_alloc_state* state = h->state;
  if (h->size > POOL_CHUNKED_CLASS_BYTES) {
    state->pool->free_block(state->pool, h);
    return;
  }
  pool_size_class* c = &state->classes[h->size / 8];
  *(void**)h = nullptr;
  if (c->free_tail)
    *(void**)c->free_tail = h;
  else
    c->free_head = h;
  c->free_tail = h;
}

}  // namespace

void* pool_alloc_hook(uint64_t n) {
  pool_alloc_state* state = (pool_alloc_state*)get_current_task_value(g_first_task_key);
  uint64_t size = block_size_for(n);
  return finish_block(take_block(state, size), size, state);
}

void pool_free_hook(void* p) {
  if (!p) return;
  give_back((block_header*)((char*)p - sizeof(block_header)));
}

void* pool_realloc_hook(void* p, uint64_t n) {
  if (!p) return pool_alloc_hook(n);
  block_header* old = (block_header*)((char*)p - sizeof(block_header));
  pool_alloc_state* state = old->state;
  uint64_t size = block_size_for(n);
  void* q = finish_block(take_block(state, size), size, state);
  uint64_t usable = old->size - sizeof(block_header);
  memcpy(q, p, n < usable ? n : usable);
  give_back(old);
  return q;
}
