// record_heap: 0-based max-heap of slot pointers over fixed-size records.
#include "containers/string_map/record_heap.h"

#include <string.h>

#include "memory/mem/mem.h"

namespace {

// Sifts slot pointer b down within the first n.
void sift_down(record_heap* h, uint64_t b, uint64_t n) {
  uint8_t** s = h->slots;
  for (;;) {
    uint64_t c = 2 * b + 1;
    if (c >= n) return;
    // Picks the higher-ranking child, since whichever moves up becomes the parent of the other.
    if (c + 1 < n && h->compare(s[c + 1], s[c]) >= 1) c++;
    if (h->compare(s[c], s[b]) < 1) return;
    uint8_t* t = s[b];
    s[b] = s[c];
    s[c] = t;
    b = c;
  }
}

void point_slots(record_heap* h) {
  for (uint64_t i = 0; i < h->capacity; i++) h->slots[i] = h->storage + i * h->record_size;
}

// Slot pointers and storage for n records; false (heap emptied) when no memory.
bool take_room(record_heap* h, uint32_t n) {
  // An n of 0 still asks for one cell and one byte, so a null below means refused memory and not
  // an empty request.
  h->slots = (uint8_t**)alloc_mem((n ? n : 1) * sizeof(uint8_t*));
  uint64_t bytes = (uint64_t)n * h->record_size;
  h->storage = (uint8_t*)alloc_mem(bytes ? bytes : 1);
  h->size = 0;
  if (!h->slots || !h->storage) {
    free_mem(h->slots);
    free_mem(h->storage);
    h->slots = nullptr;
    h->storage = nullptr;
    h->capacity = 0;
    return false;
  }
  h->capacity = n;
  point_slots(h);
  return true;
}

}  // namespace

void init_record_heap(record_heap* h, record_heap_compare_fn compare, uint64_t record_size) {
  memset(h, 0, sizeof(record_heap));
  h->compare = compare;
  h->record_size = record_size;
}

record_heap* alloc_record_heap(record_heap* h, uint32_t n, record_heap_compare_fn compare, uint64_t record_size) {
  record_heap* heap = h ? h : (record_heap*)alloc_mem(sizeof(record_heap));
  if (!heap) return nullptr;
  init_record_heap(heap, compare, record_size);
  if (take_room(heap, n)) return heap;
  // Only a record made here is freed; one passed in stays with the caller.
  if (!h) free_mem(heap);
  return nullptr;
}

int32_t reserve_record_heap(record_heap* h, uint32_t n) {
  if (h->capacity >= n) return 1;
  free_mem(h->slots);
  free_mem(h->storage);
  return take_room(h, n) ? 1 : 0;
}

uint32_t attach_record_heap(record_heap* h, uint32_t n, void* storage, uint8_t** slots) {
  h->storage = (uint8_t*)storage;
  h->slots = slots;
  h->capacity = n;
  // The slots are in storage order here, not yet a heap. Sorting builds the heap itself, but a
  // push or pop relies on heap order already being there.
  h->size = n;
  point_slots(h);
  return n;
}

void detach_record_heap(record_heap* h) {
  h->storage = nullptr;
  h->slots = nullptr;
  h->capacity = 0;
  h->size = 0;
}

void clear_record_heap(record_heap* h) { h->size = 0; }

int32_t push_record_heap(record_heap* h, const void* record) {
  if (h->size >= h->capacity) return 0;
  uint8_t** s = h->slots;
  uint64_t i = h->size++;
  // Parents that move down overwrite s[i], so its pointer is saved first and put back where the
  // record ends up. That keeps the slot array a permutation of the storage. The record is copied
  // once, after its place is known.
  uint8_t* free_slot = s[i];
  while (i > 0 && h->compare(s[(i - 1) / 2], record) < 0) {
    s[i] = s[(i - 1) / 2];
    i = (i - 1) / 2;
  }
  s[i] = free_slot;
  memcpy(free_slot, record, h->record_size);
  return 1;
}

void* pop_record_heap(record_heap* h) {
  if (h->size == 0) return nullptr;
  uint8_t** s = h->slots;
  uint8_t* top = s[0];
  s[0] = s[h->size - 1];
  // The popped slot is parked just past the new size, which is the cell the next push fills; until
  // then its bytes stay readable.
  s[h->size - 1] = top;
  h->size--;
  sift_down(h, 0, h->size);
  return top;
}

void sort_record_heap(record_heap* h) {
  uint64_t n = h->size;
  if (n < 2) return;
  // Builds the heap from the lower parents up. For n = 8 it starts at slot 3, whose child is slot
  // 7.
  for (uint64_t i = (n + 1) / 2; i-- > 0;) sift_down(h, i, n);
  // Each pass puts the highest remaining record at end and repairs the rest. Afterwards slot 0
  // holds the lowest record, so the heap must be cleared before it is pushed to or popped from
  // again.
  for (uint64_t end = n - 1; end > 0; end--) {
    uint8_t* t = h->slots[0];
    h->slots[0] = h->slots[end];
    h->slots[end] = t;
    sift_down(h, 0, end);
  }
}

void free_record_heap(record_heap* h) {
  if (!h) return;
  free_mem(h->slots);
  free_mem(h->storage);
  free_mem(h);
}
