// Rebuilding a hash_long over a memory image: the record, bucket array and
// node chains are copied with their pointers moved, so that lookups never
// follow a pointer into the image.
#include <string.h>

#include "containers/hash/hash_long.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

template <typename T>
T* moved(T* p, image_move move) {
  return p ? (T*)offset_pointer(p, move.magnitude, move.direction) : nullptr;
}

hash_long* fail(plmr* own) {
  if (own) free_plmr(own);
  report_error_text(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

// The largest bucket count a constructor gives; a larger one cannot be genuine.
constexpr uint32_t MAX_BUCKETS = 76916461;

}  // namespace

hash_long* offset_pointers_in_range_hash_long(const hash_long* image, image_move move, plmr* region,
                                              image_range range) {
  if (!image || !image_range_holds_items(range, image, 1)) return fail(nullptr);
  uint32_t buckets = image->bucket_count;
  if (buckets == 0 || buckets > MAX_BUCKETS) return fail(nullptr);
  hash_long_node** stored = moved(image->buckets, move);
  if (!stored || !image_range_holds_items(range, (const hash_long_node**)stored, buckets)) return fail(nullptr);

  plmr* own = region ? nullptr : new_plmr(4096);
  plmr* r = region ? region : own;
  if (!r) return nullptr;
  hash_long* t = (hash_long*)plmr_alloc(r, sizeof(hash_long));
  hash_long_node** heads = (hash_long_node**)plmr_alloc(r, buckets * (uint32_t)sizeof(void*));
  if (!t || !heads) return fail(own);
  memcpy(t, image, sizeof(hash_long));
  memset(heads, 0, (uint64_t)buckets * sizeof(void*));
  t->refcount = 0;
  t->owner = -1;
  t->buckets = heads;
  // Read-only: no used list to clear, no region to add to but the rebuild's own.
  t->used = t->used_end = nullptr;
  t->used_capacity = 0;
  t->region = own;

  // At most count entries, and no more than the mapping can hold, so a cycle in
  // a bad image ends early; the count is then what was really rebuilt.
  uint64_t budget = image->count;
  if (range.begin || range.end) {
    uint64_t room = ((uintptr_t)range.end - (uintptr_t)range.begin) / (2 * sizeof(hash_long_node));
    if (budget > room) budget = room;
  }
  uint64_t allowed = budget;
  for (uint32_t b = 0; b < buckets; b++) {
    hash_long_node** link = &heads[b];
    for (const hash_long_node* k = moved(stored[b], move); k;) {
      if (budget == 0 || !image_range_holds_items(range, k, 1)) return fail(own);
      const hash_long_node* v = moved(k->next, move);
      if (!v || !image_range_holds_items(range, v, 1)) return fail(own);
      budget--;
      hash_long_node* key = (hash_long_node*)plmr_alloc(r, sizeof(hash_long_node));
      hash_long_node* value = (hash_long_node*)plmr_alloc(r, sizeof(hash_long_node));
      if (!key || !value) return fail(own);
      key->word = k->word;
      key->next = value;
      value->word = v->word;
      value->next = nullptr;
      *link = key;
      link = &value->next;
      k = moved(v->next, move);
    }
  }
  t->count = (uint32_t)(allowed - budget);
  return t;
}

hash_long* offset_pointers_hash_long_with_plmr(hash_long* image, uint64_t delta, int32_t direction, plmr* region) {
  return offset_pointers_in_range_hash_long(image, image_move{delta, direction}, region,
                                            image_range{nullptr, nullptr});
}
