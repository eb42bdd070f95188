// Memory-block forms of the interning tables, and their rebuild over a mapped
// image. Block layout, each part at a multiple of 8: the record, the set
// pointers (pair tables: first and second values), the element store, the
// table record, its cells, its filter, the used-cell list and the
// filter-word list.
#include <string.h>

#include "containers/hash/hash_lset.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t LIST_END = 100000001;
constexpr uint32_t PAIR_EMPTY = 0xFFFFFFFFu;

inline uint64_t lset_filter_words(uint32_t c) { return (uint64_t)c / 8 + 1; }

template <typename T>
T* moved(T* p, image_move move) {
  return p ? (T*)offset_pointer(p, move.magnitude, move.direction) : nullptr;
}

// Copies n bytes to block + *offset (advanced, 8-aligned); returns the copy.
void* put(uint8_t* block, uint64_t* offset, const void* from, uint64_t n) {
  void* at = block + *offset;
  if (n) memcpy(at, from, n);
  advance_align8_offset(offset, n);
  return at;
}

void* fail() {
  report_error_text(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

// The checks common to both kinds: the table record, its cells (each empty or
// below count, one empty cell at least among the first `probed`), the filter
// of `words` words, and the two lists. Returns the relocated table, or null.
const hash_lset_table* check_table(const hash_lset_table* stored, uint32_t count, uint32_t empty, uint32_t min_cells,
                                   uint64_t (*filter_words)(uint32_t), image_move move, image_range range) {
  const hash_lset_table* table = moved(stored, move);
  if (!table || !image_range_holds_items(range, table, 1)) return nullptr;
  uint32_t c = table->size;
  if (c < min_cells) return nullptr;
  const uint32_t* cells = moved(table->cells, move);
  const uint32_t* filter = moved(table->filter, move);
  if (!cells || !filter || !image_range_holds_items(range, cells, c) ||
      !image_range_holds_items(range, filter, filter_words(c)))
    return nullptr;
  bool has_empty = false;
  uint32_t probed = min_cells == 2 ? c - 1 : c;  // pair probing cycles over C - 1 cells
  for (uint32_t i = 0; i < c; i++) {
    if (cells[i] == empty) {
      if (i < probed) has_empty = true;
    } else if (cells[i] >= count) {
      return nullptr;
    }
  }
  return has_empty ? table : nullptr;
}

uint64_t pair_filter_words(uint32_t c) { return (uint64_t)c / 16 + 1; }

// The two lists of an image: relocated, inside the range, append positions at their starts.
template <typename R>
bool move_lists(R* t, uint32_t m, image_move move, image_range range) {
  t->used_cells = moved(t->used_cells, move);
  t->used_words = moved(t->used_words, move);
  if ((t->used_cells && !image_range_holds_items(range, t->used_cells, m)) ||
      (t->used_words && !image_range_holds_items(range, t->used_words, 2 * (uint64_t)m + 1)))
    return false;
  t->used_cells_end = t->used_cells;
  t->used_words_end = t->used_words;
  return true;
}

// Room for the rebuilt record, table record and (for sets) M pointers: from
// the region when given, else one heap block owned by the record.
void* rebuild_block(plmr* region, uint64_t bytes) {
  return region ? plmr_alloc(region, (uint32_t)bytes) : alloc_zeroed_mem(bytes);
}

// Fills the rebuilt table record from a checked image table; its cells and
// filter stay in the image. A heap rebuild is marked as owned by its record.
void rebuild_table(hash_lset_table* copy, const hash_lset_table* table, image_move move, plmr* region) {
  copy->size = table->size;
  copy->heap_block = region ? 0 : 1;
  copy->cells = moved(table->cells, move);
  copy->filter = moved(table->filter, move);
}

}  // namespace

uint64_t size_serialized_hash_lset(hash_lset* t) {
  uint64_t m = t->max_sets;
  uint64_t size = align8_size(sizeof(hash_lset)) + align8_size(8 * m) + align8_size(4 * (uint64_t)t->capacity);
  if (t->table) {
    uint32_t c = t->table->size;
    size += align8_size(sizeof(hash_lset_table)) + align8_size(4 * (uint64_t)c) +
            align8_size(4 * lset_filter_words(c)) + align8_size(4 * m) + align8_size(4 * (2 * m + 1));
  }
  return size;
}

uint64_t serialize_hash_lset(hash_lset* t, void* block_memory) {
  uint8_t* block = (uint8_t*)block_memory;
  uint64_t m = t->max_sets;
  uint64_t offset = 0;
  hash_lset* r = (hash_lset*)put(block, &offset, t, sizeof(hash_lset));
  uint32_t** sets = (uint32_t**)put(block, &offset, t->sets, 8 * m);
  uint32_t* store = (uint32_t*)put(block, &offset, t->sets[0], 4 * (uint64_t)t->capacity);
  for (uint64_t id = 0; id < m; id++)
    sets[id] = id < t->set_count ? store + (t->sets[id] - t->sets[0]) : nullptr;
  sets[0] = store;
  r->sets = sets;
  r->table = nullptr;
  r->used_cells = r->used_cells_end = r->used_words = r->used_words_end = nullptr;
  if (t->table) {
    uint32_t c = t->table->size;
    hash_lset_table* table = (hash_lset_table*)put(block, &offset, t->table, sizeof(hash_lset_table));
    table->heap_block = 0;
    table->cells = (uint32_t*)put(block, &offset, t->table->cells, 4 * (uint64_t)c);
    table->filter = (uint32_t*)put(block, &offset, t->table->filter, 4 * lset_filter_words(c));
    r->table = table;
    r->used_cells = (uint32_t*)put(block, &offset, t->used_cells, 4 * m);
    r->used_cells_end = r->used_cells + (t->used_cells_end - t->used_cells);
    r->used_words = (uint32_t*)put(block, &offset, t->used_words, 4 * (2 * m + 1));
    r->used_words_end = r->used_words + (t->used_words_end - t->used_words);
  }
  return offset;
}

hash_lset* offset_pointers_in_range_hash_lset(const hash_lset* image, image_move move, plmr* region,
                                              image_range range) {
  if (!image_range_holds_items(range, image, 1)) return (hash_lset*)fail();
  uint32_t m = image->max_sets;
  uint32_t count = image->set_count;
  if (m == 0 || count > m || image->elements_used > image->capacity) return (hash_lset*)fail();
  uint32_t* const* stored = moved(image->sets, move);
  if (!stored || !image_range_holds_items(range, stored, m)) return (hash_lset*)fail();
  const uint32_t* store = moved(stored[0], move);
  uint64_t store_cells = image->capacity;
  if (!store || !image_range_holds_items(range, store, store_cells)) return (hash_lset*)fail();
  const hash_lset_table* table =
      check_table(image->table, count, ABSENT, 1, lset_filter_words, move, range);
  if (!table) return (hash_lset*)fail();

  uint64_t bytes = sizeof(hash_lset) + sizeof(hash_lset_table) + 8 * (uint64_t)m;
  hash_lset* t = (hash_lset*)rebuild_block(region, bytes);
  if (!t) return nullptr;
  memcpy(t, image, sizeof(hash_lset));
  hash_lset_table* copy = (hash_lset_table*)(t + 1);
  uint32_t** sets = (uint32_t**)(copy + 1);
  memset(sets, 0, 8 * (uint64_t)m);
  t->owner = -1;
  t->sets = sets;
  t->table = copy;
  rebuild_table(copy, table, move, region);
  sets[0] = (uint32_t*)store;
  // The sets lie end to end from the start of the store and fill exactly its
  // used part, as adding them leaves them: sets that overlap or run past the
  // used cells would write a form that reads back as another table.
  uint64_t next = 0;
  for (uint32_t id = 0; id < count; id++) {
    const uint32_t* p = moved(stored[id], move);
    bool ok = (uintptr_t)p == (uintptr_t)(store + next);
    for (uint64_t k = next; ok; k++) {
      if (k >= image->elements_used) ok = false;
      else if (store[k] == LIST_END) {
        next = k + 1;
        break;
      }
    }
    if (!ok) {
      free_hash_lset(t);
      return (hash_lset*)fail();
    }
    sets[id] = (uint32_t*)p;
  }
  if (next != image->elements_used || !move_lists(t, m, move, range)) {
    free_hash_lset(t);
    return (hash_lset*)fail();
  }
  // Each set is found under its own id: a set stored twice, or one its cells
  // and filter do not lead to, would look up wrong and save as another table.
  for (uint32_t id = 0; id < count; id++)
    if (find_set_hash_lset(t, sets[id]) != id) {
      free_hash_lset(t);
      return (hash_lset*)fail();
    }
  return t;
}

hash_lset* offset_pointers_hash_lset_with_plmr(hash_lset* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_hash_lset(image, image_move{delta, direction}, region,
                                            image_range{nullptr, nullptr});
}

hash_lpair* offset_pointers_in_range_hash_lpair(const hash_lpair* image, image_move move, plmr* region,
                                                image_range range) {
  if (!image_range_holds_items(range, image, 1)) return (hash_lpair*)fail();
  uint32_t m = image->max_pairs;
  uint32_t count = image->pair_count;
  if (m < 2 || count > m) return (hash_lpair*)fail();
  uint32_t* first = moved(image->first, move);
  uint32_t* second = moved(image->second, move);
  if (!first || !second || !image_range_holds_items(range, first, m) ||
      !image_range_holds_items(range, second, m))
    return (hash_lpair*)fail();
  const hash_lset_table* table =
      check_table(image->table, count, PAIR_EMPTY, 2, pair_filter_words, move, range);
  if (!table) return (hash_lpair*)fail();

  hash_lpair* t = (hash_lpair*)rebuild_block(region, sizeof(hash_lpair) + sizeof(hash_lset_table));
  if (!t) return nullptr;
  memcpy(t, image, sizeof(hash_lpair));
  hash_lset_table* copy = (hash_lset_table*)(t + 1);
  t->owner = -1;
  t->first = first;
  t->second = second;
  t->table = copy;
  rebuild_table(copy, table, move, region);
  if (!move_lists(t, m, move, range)) {
    free_hash_lpair(t);
    return (hash_lpair*)fail();
  }
  return t;
}

hash_lpair* offset_pointers_hash_lpair_with_plmr(hash_lpair* image, uint64_t delta, int32_t direction,
                                                 plmr* region) {
  return offset_pointers_in_range_hash_lpair(image, image_move{delta, direction}, region,
                                             image_range{nullptr, nullptr});
}
