// Rebuilding a hash_string over a memory image: the record, bucket array and
// chains are copied with their pointers moved; key bytes, the used list, the
// string values and the id table stay in the image.
#include <string.h>

#include "containers/hash/hash_string.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"
#include "base/dstring/d_string_io.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

template <typename T>
T* moved(T* p, image_move move) {
  return p ? (T*)offset_pointer(p, move.magnitude, move.direction) : nullptr;
}

// A string of the image whose first `used` bytes hold NUL-terminated texts.
bool texts_hold(const d_string* s, uint32_t used) {
  return used == 0 || (s->buf && used <= s->capacity && s->buf[used - 1] == 0);
}

hash_string* fail(plmr* own) {
  if (own) free_plmr(own);
  report_error_text(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

}  // namespace

hash_string* offset_pointers_in_range_hash_string(const hash_string* image, image_move move, plmr* region,
                                                  image_range range) {
  if (!image_range_holds_items(range, image, 1) || image->bucket_count == 0) return fail(nullptr);
  uint32_t buckets = image->bucket_count;
  hash_string_entry** stored = moved(image->buckets, move);
  if (!stored || !image_range_holds_items(range, stored, buckets)) return fail(nullptr);

  plmr* own = region ? nullptr : new_plmr(65536);
  plmr* r = region ? region : own;
  if (!r) return nullptr;
  hash_string* t = (hash_string*)plmr_alloc(r, sizeof(hash_string));
  hash_string_entry** heads = (hash_string_entry**)plmr_alloc(r, (uint64_t)buckets * sizeof(void*));
  if (!t || !heads) return fail(own);
  memcpy(t, image, sizeof(hash_string));
  memset(heads, 0, (uint64_t)buckets * sizeof(void*));
  t->owner = -1;
  t->buckets = heads;
  t->entry_region = nullptr;
  t->key_region = own;  // freed with the table; null when the caller's region holds the rebuild

  // Chains: at most count entries, and no more than the mapping can hold, so a
  // cycle in a bad image ends early; the count is then what was really rebuilt.
  uint32_t budget = image->count;
  if (range.begin || range.end) {
    uint64_t room = ((uintptr_t)range.end - (uintptr_t)range.begin) / sizeof(hash_string_entry);
    if (budget > room) budget = (uint32_t)room;
  }
  uint32_t allowed = budget;
  for (uint32_t b = 0; b < buckets; b++) {
    hash_string_entry** link = &heads[b];
    for (hash_string_entry* e = moved(stored[b], move); e; e = moved(e->next, move)) {
      if (budget == 0 || !image_range_holds_items(range, e, 1)) return fail(own);
      budget--;
      hash_string_entry* copy = (hash_string_entry*)plmr_alloc(r, sizeof(hash_string_entry));
      if (!copy) return fail(own);
      copy->key = moved(e->key, move);
      copy->length = e->length;
      copy->value = e->value;
      copy->next = nullptr;
      if (!copy->key || !image_range_holds(range, copy->key, e->length)) return fail(own);
      *link = copy;
      link = &copy->next;
    }
  }

  t->count = allowed - budget;
  t->used = moved(image->used, move);
  if (t->used && !image_range_holds_items(range, t->used, t->used_capacity)) return fail(own);
  t->used_end = t->used;

  if (image->svalues) {
    t->svalues = copy_d_string_in_range(moved(image->svalues, move), move, r, range);
    if (!t->svalues || !texts_hold(t->svalues, t->svalues_used)) return fail(own);
  }
  if (image->id_offsets) {
    t->id_offsets = copy_int_array_in_range(moved(image->id_offsets, move), move, r, range);
    t->id_text = image->id_text ? copy_d_string_in_range(moved(image->id_text, move), move, r, range) : nullptr;
    if (!t->id_offsets || !t->id_text || !texts_hold(t->id_text, t->id_text_used)) return fail(own);
    // Each id's text starts inside the texts, as a stored table's must (the
    // stream reader refuses any other, so it could not be written back).
    for (uint32_t id = 0; id < t->count; id++)
      if ((uint32_t)get_int_array(t->id_offsets, id) > t->id_text_used) return fail(own);
  } else {
    t->id_text = nullptr;
  }
  return t;
}

hash_string* offset_pointers_hash_string_with_plmr(hash_string* image, uint64_t delta, int32_t direction,
                                                   plmr* region) {
  return offset_pointers_in_range_hash_string(image, image_move{delta, direction}, region,
                                              image_range{nullptr, nullptr});
}
