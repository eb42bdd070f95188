// Region allocator: bump allocation through a chain of blocks, or a list of
// separate heap allocations released together.
#include "base/regions/plmr.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/array/ptr_array.h"
#include "base/error/error.h"

namespace {
constexpr uint32_t PLMR_RECORD_BYTES = 64;
constexpr uint32_t HEAP_LIST_ROOM = 256;

// Memory for a block or its descriptor: from the parent region when there is one.
void* region_memory(plmr* r, uint64_t n) {
  return r->parent ? plmr_alloc(r->parent, (uint32_t)n) : alloc_mem(n);
}

void* report_no_memory(void) {
  d_string* message = new_printf_d_string("Unable to allocate plmr memory.");
  // Out of memory the message itself may not be buildable; the text still reaches the handler.
  if (message)
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "plmr_alloc", message);
  else
    report_error_text(ERR_ERROR, "Unable to allocate plmr memory.");
  return nullptr;
}

// Adds a block of size bytes at the end of the chain after last; null when no memory.
plmr_block* add_block(plmr* r, plmr_block* last, uint32_t size) {
  bool borrowed = r->parent != nullptr;
  plmr_block* b = (plmr_block*)region_memory(r, sizeof(plmr_block));
  if (!b) return nullptr;
  uint8_t* data = (uint8_t*)region_memory(r, size);
  if (!data) {
    if (!borrowed) free_mem(b);
    return nullptr;
  }
  b->size = size;
  b->borrowed = borrowed ? 1 : 0;
  b->data = data;
  b->next = nullptr;
  if (last) last->next = b;
  r->total += size;
  return b;
}

void make_current(plmr* r, plmr_block* b, uint32_t used) {
  r->current = b;
  r->data = b->data;
  r->used = used;
  r->left = b->size - used;
}
}  // namespace

plmr* new_plmr(uint32_t block_size) {
  plmr* r = (plmr*)alloc_zeroed_mem(sizeof(plmr));
  if (!r) return nullptr;
  r->total = PLMR_RECORD_BYTES;
  if (block_size == 0) {
    r->heap_list = 1;
    r->allocations = new_ptr_array(HEAP_LIST_ROOM);
    if (!r->allocations) {
      free_mem(r);
      return nullptr;
    }
    return r;
  }
  plmr_block* b = add_block(r, nullptr, block_size);
  if (!b) {
    free_mem(r);
    return nullptr;
  }
  r->first = b;
  make_current(r, b, 0);
  return r;
}

namespace {
// Everything but a bump in the current block: heap-list mode, a request that
// needs another block, one too large. Out of line, so that the bump path, which
// nearly every request takes, saves no registers.
__attribute__((noinline)) void* plmr_alloc_rest(plmr* r, uint32_t n) {
  while (r->heap_list) {
    if (r->parent) {
      r = r->parent;
      continue;
    }
    void* p = alloc_mem(n);
    if (!p) return n ? report_no_memory() : nullptr;
    if (!set_ptr_array(r->allocations, r->count, p)) {
      free_mem(p);
      return report_no_memory();
    }
    r->count++;
    return p;
  }
  // Rounded in 64 bits: a request near 2^32 must not wrap to a tiny one.
  uint64_t need = ((uint64_t)n + 7) & ~(uint64_t)7;
  if (need > UINT32_MAX) return report_no_memory();
  if (r->left >= need) {
    void* p = r->data + r->used;
    r->used += (uint32_t)need;
    r->left -= (uint32_t)need;
    return p;
  }
  // Blocks kept from before the last reset: the first that fits is taken, smaller
  // ones are passed over until the next reset.
  plmr_block* last = r->current;
  for (plmr_block* b = r->current->next; b; b = b->next) {
    last = b;
    if (b->size >= need) {
      make_current(r, b, (uint32_t)need);
      return b->data;
    }
    make_current(r, b, b->size);
  }
  uint64_t doubled = 2 * (uint64_t)last->size;
  if (doubled > PLMR_MAX_DOUBLED_BLOCK) doubled = PLMR_MAX_DOUBLED_BLOCK;
  uint32_t size = (uint32_t)(need > doubled ? need : doubled);
  plmr_block* b = add_block(r, last, size);
  if (!b) return report_no_memory();
  make_current(r, b, (uint32_t)need);
  return b->data;
}
}  // namespace

void* plmr_alloc(plmr* r, uint32_t n) {
  // n + 7 in 64 bits: a request near 2^32 must not wrap to a tiny one.
  uint64_t need = ((uint64_t)n + 7) & ~(uint64_t)7;
  if (!r->heap_list && r->left >= need) {
    void* p = r->data + r->used;
    r->used += (uint32_t)need;
    r->left -= (uint32_t)need;
    return p;
  }
  return plmr_alloc_rest(r, n);
}

void reset_plmr(plmr* r) {
  if (!r->heap_list) {
    make_current(r, r->first, 0);
    return;
  }
  if (r->parent) return;  // the allocations belong to the parent
  for (uint32_t i = 0; i < r->count; i++) {
    free_mem(get_ptr_array(r->allocations, i));
    set_ptr_array(r->allocations, i, nullptr);
  }
  r->count = 0;
}

void free_plmr(plmr* r) {
  if (!r) return;
  if (r->heap_list) {
    if (!r->parent)
      for (uint32_t i = 0; i < r->count; i++) free_mem(get_ptr_array(r->allocations, i));
    free_array(r->allocations);
  } else {
    // Blocks borrowed from a parent region stay with the parent.
    plmr_block* b = r->first;
    while (b) {
      plmr_block* next = b->next;
      if (!b->borrowed) {
        free_mem(b->data);
        free_mem(b);
      }
      b = next;
    }
  }
  free_mem(r);
}
