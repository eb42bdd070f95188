// Stored pieces shared by the analyzer kinds.
#include "morphology/analyzers/mdic_lists.h"

#include <string.h>

#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {
// Words moved per read while filling a list from the stream.
constexpr uint32_t PIECE_WORDS = 4096;

// Appends n words read from the stream to items from index at; false when cut or no memory.
bool read_words(FILE* f, int_array* items, uint32_t at, uint64_t n) {
  // 4096 words are 16 KiB of stack, whatever count the stream claims.
  uint32_t piece[PIECE_WORDS];
  // 10000 words, for example, arrive as pieces of 4096, 4096 and 1808.
  while (n) {
    uint32_t k = n < PIECE_WORDS ? (uint32_t)n : PIECE_WORDS;
    if (read_uint32_block_stream(f, piece, k) != k) return false;
    // The cast keeps the bits; readers of the array cast them back to unsigned.
    if (!set_range_int_array(items, at, k, (const int32_t*)piece)) return false;
    at += k;
    n -= k;
  }
  return true;
}
}  // namespace

// With width 2 and starts 0, 1, 3, item 1 of list 1 is item 1 + 1 = 2 overall and begins at word
// 4.
const uint32_t* item_mdic_lists(const mdic_lists* l, uint32_t list, uint32_t i) {
  if (i >= size_mdic_lists(l, list)) return nullptr;
  uint32_t first = (uint32_t)get_int_array(l->starts, list);
  return (const uint32_t*)l->items->items + (uint64_t)(first + i) * l->width;
}

uint32_t size_mdic_lists(const mdic_lists* l, uint32_t list) {
  if (list >= l->count) return 0;
  // Needs the closing entry starts[count], without which the last list would have no end.
  return (uint32_t)(get_int_array(l->starts, list + 1) - get_int_array(l->starts, list));
}

bool read_mdic_lists(FILE* f, mdic_lists* l, uint32_t count, uint32_t width) {
  l->count = 0;
  l->width = width;
  // Both arrays are made before the first check, so every failure leaves l in a state
  // free_mdic_lists can take.
  l->starts = new_int_array(1);
  l->items = new_int_array(1);
  if (!l->starts || !l->items) return false;
  // Every list holds at least its count word.
  if (!may_hold_mdic(f, count, 4)) return false;
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; i++) {
    if (!set_int_array(l->starts, i, (int32_t)total)) return false;
    uint32_t n = 0;
    if (!read_word_mdic(f, &n) || !may_hold_mdic(f, n, 4ull * width)) return false;
    uint64_t words = (uint64_t)n * width;
    // Keeps the word index total * width within 32 bits for the next read.
    if ((uint64_t)total * width + words > UINT32_MAX) return false;
    if (!read_words(f, l->items, total * width, words)) return false;
    total += n;
    // Raised after the list's items are in, so a list that was cut is not counted.
    l->count = i + 1;
  }
  // Closes the last list. With no lists it sets starts[0] to 0, which words_below_mdic_lists reads
  // as the total.
  return set_int_array(l->starts, count, (int32_t)total) != nullptr;
}

void write_mdic_lists(FILE* f, const mdic_lists* l) {
  for (uint32_t i = 0; i < l->count; i++) {
    uint32_t n = size_mdic_lists(l, i);
    write_uint32_stream(f, n);
    // An empty list has no item 0, and item_mdic_lists would return null for it.
    if (n) write_uint32_block_stream(f, item_mdic_lists(l, i, 0), (uint64_t)n * l->width);
  }
}

// starts[count] is the number of items in all lists, so one loop covers them. Without items the
// result is true even for bound 0; with an item, bound 0 gives false.
bool words_below_mdic_lists(const mdic_lists* l, uint32_t bound) {
  uint64_t words = (uint64_t)get_int_array(l->starts, l->count) * l->width;
  const uint32_t* w = (const uint32_t*)l->items->items;
  for (uint64_t i = 0; i < words; i++)
    if (w[i] >= bound) return false;
  return true;
}

void free_mdic_lists(mdic_lists* l) {
  free_array(l->starts);
  free_array(l->items);
  l->starts = l->items = nullptr;
  l->count = 0;
}

bool read_word_mdic(FILE* f, uint32_t* value) { return read_uint32_checked_stream(f, value); }

int32_t read_version_mdic(FILE* f) {
  uint32_t version = 0;
  if (!read_word_mdic(f, &version)) return -1;
  if (version == 1) return 1;
  report_error_text(ERR_ERROR, "can't read this version");
  return 0;
}

bool may_hold_mdic(FILE* f, uint64_t count, uint64_t min_bytes) {
  // Dividing first keeps the product from wrapping to a small number that would pass; the test for
  // 0 guards the division.
  if (min_bytes && count > UINT64_MAX / min_bytes) return false;
  return stream_may_hold(f, count * min_bytes);
}

bool read_flagged_fso_mdic(FILE* f, fsobject** fso) {
  *fso = nullptr;
  uint32_t flag = 0;
  if (!read_word_mdic(f, &flag)) return false;
  // Any nonzero flag means an automaton follows. Absent is a success with *fso null, so callers
  // must look at the result and not at the pointer to detect failure.
  if (!flag) return true;
  *fso = read_fso_mdic(f);
  return *fso != nullptr;
}

void write_flagged_fso_mdic(FILE* f, fsobject* fso) {
  write_uint32_stream(f, fso ? 1 : 0);
  if (fso) fso->write(fso, f);
}

fsobject* read_fso_mdic(FILE* f) { return read_internal_fsobject(f); }

d_string* read_pool_mdic(FILE* f, uint32_t size) {
  d_string* pool = read_bytes_new_d_string(f, size, size);
  // A final NUL ends every string in the pool, whichever offset it starts at. An empty pool is
  // accepted as it is.
  if (pool && size && pool->buf[size - 1] != 0) {
    free_d_string(pool);
    return nullptr;
  }
  return pool;
}

void write_pool_mdic(FILE* f, const d_string* pool, uint32_t size) {
  write_uint32_stream(f, size);
  if (size) write_block_stream(pool->buf, 1, size, f);
}

void* read_versioned_body_mdic(FILE* f, uint32_t size, bool (*read_body)(FILE* f, void* record),
                               void (*release)(void* record)) {
  int32_t version = read_version_mdic(f);
  // The version has already been reported; going on to corrupt_body_mdic would add a second
  // report.
  if (version == 0) return nullptr;
  if (version < 0) return corrupt_body_mdic();
  // Zeroed, so release finds null in the fields read_body did not reach.
  void* record = alloc_zeroed_mem(size);
  if (!record) return nullptr;
  if (!read_body(f, record)) {
    // release must free the record itself too, as free_seg_analyzer does; nothing else here frees
    // it.
    release(record);
    return corrupt_body_mdic();
  }
  return record;
}

void* corrupt_body_mdic(void) {
  REPORT_ERROR(ERR_ERROR, "Incorrect file type");
  return nullptr;
}
