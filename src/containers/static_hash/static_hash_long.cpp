// static_hash_long: building from a hash_long, bounded lookups, the file form
// and the memory image.
#include "containers/static_hash/static_hash_long.h"

#include <string.h>

#include "containers/hash/hash_long.h"
#include "containers/static_hash/static_hash_common.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/error/error.h"

using namespace static_hash_detail;

namespace {

constexpr uint32_t MULTIPLIER = 62342347;

// The product wraps at 32 bits before the remainder is taken. Building copies the source's buckets
// in place, so a key is found only if the hash_long put it in the bucket this formula gives.
// buckets must not be 0.
inline uint32_t bucket_of(uint32_t key, uint32_t buckets) { return (key * MULTIPLIER) % buckets; }

void destroy(static_hash_long* t) {
  // Owner -1 marks a record rebuilt over an image: its arrays lie inside that image and are not
  // allocations of their own.
  if (t->owner != -1) {
    free_mem(t->starts);
    free_mem(t->words);
  }
  free_mem(t);
}

static_hash_long* fail_read(static_hash_long* t) {
  // The record was allocated zero-filled, so its owner is 0 here and an array not yet read is
  // null.
  if (t) destroy(t);
  report_error_text(ERR_ERROR, "Unknown file type.");
  return nullptr;
}

}  // namespace

static_hash_long* new_static_hash_long(hash_long* source) {
  uint32_t buckets = source->bucket_count;
  // First pass: exact sizes, so the words need no temporary array.
  uint64_t words = 0;
  for (uint32_t b = 0; b < buckets; b++) {
    if (!source->buckets[b]) continue;
    // A chain alternates key node and value node, so each step passes two nodes and counts two
    // words; the chain must hold an even number of nodes.
    for (hash_long_node* k = source->buckets[b]; k; k = k->next->next) words += 2;
    words++;
  }
  // Starts and word_count are 32-bit, so a longer list could not be indexed.
  if (words > UINT32_MAX) return nullptr;
  static_hash_long* t = (static_hash_long*)alloc_zeroed_mem(sizeof(static_hash_long));
  if (!t) return nullptr;
  t->count = source->count;
  t->bucket_count = buckets;
  t->word_count = (uint32_t)words;
  t->starts = (uint32_t*)alloc_array(cells_bytes(buckets));
  t->words = (uint32_t*)alloc_array(cells_bytes((uint32_t)words));
  if (!t->starts || !t->words) {
    destroy(t);
    return nullptr;
  }
  // Second pass, in the same order as the first so that it fills exactly the counted words. With
  // pairs (5, 50) in bucket 0, none in bucket 1, and (8, 80), (9, 90) in bucket 2, starts become
  // 0, SH_ABSENT, 3 and words become 5, 50, end, 8, 80, 9, 90, end.
  uint32_t at = 0;
  for (uint32_t b = 0; b < buckets; b++) {
    if (!source->buckets[b]) {
      t->starts[b] = SH_ABSENT;
      continue;
    }
    t->starts[b] = at;
    for (hash_long_node* k = source->buckets[b]; k; k = k->next->next) {
      t->words[at++] = k->word;
      t->words[at++] = k->next->word;
    }
    t->words[at++] = SH_LIST_END;
  }
  return t;
}

// Returns the value stored after the key, or SH_ABSENT; a stored value of 100000000 therefore
// looks the same as a missing key.
uint32_t find_static_hash_long(uint32_t key, static_hash_long* t) {
  if (!t || t->bucket_count == 0 || !t->starts) return SH_ABSENT;
  const uint32_t* w = t->words;
  uint64_t n = w ? t->word_count : 0;
  // Tables read from a file or image keep their starts unchecked, so the bound on i + 1 is what
  // stops a bad start or a list without an end mark from running past the words. The 64-bit index
  // keeps that addition from wrapping.
  for (uint64_t i = t->starts[bucket_of(key, t->bucket_count)]; i + 1 < n; i += 2) {
    if (w[i] == SH_LIST_END) break;
    if (w[i] == key) return w[i + 1];
  }
  return SH_ABSENT;
}

// Keys go to entries 0 upwards, bucket by bucket and in chain order within a bucket, not sorted;
// the values are skipped.
uint32_t get_keys_static_hash_long(int_array* keys, static_hash_long* t) {
  if (!keys || !t || !t->starts) return 0;
  uint32_t stored = 0;
  uint64_t n = t->words ? t->word_count : 0;
  for (uint32_t b = 0; b < t->bucket_count; b++)
    for (uint64_t i = t->starts[b]; i + 1 < n && t->words[i] != SH_LIST_END; i += 2)
      set_int_array(keys, stored++, (int32_t)t->words[i]);
  return stored;
}

uint32_t get_size_static_hash_long(static_hash_long* t) { return t ? t->bucket_count : 0; }

void release_static_hash_long(static_hash_long* t, int32_t owner) {
  if (!t) return;
  // A table with owner -1 accepts any caller's owner; otherwise a mismatch leaves it untouched.
  if (owner != t->owner && t->owner != -1) return;
  // Counts 0 and 1 both mean the last holder, which matters because rebuilt tables start at 0.
  if (t->refcount < 2)
    destroy(t);
  else
    t->refcount--;
}

// ---- file form

void write_static_hash_long(FILE* f, static_hash_long* t) {
  // The reader takes the fields in this same order. Each length precedes its array because the
  // reader needs it to size the read.
  write_header_stream(f, STATIC_HASH_LONG_TYPE, 1);
  write_uint32_stream(f, t->count);
  write_uint32_stream(f, t->bucket_count);
  write_uint32_block_stream(f, t->starts, t->bucket_count);
  write_uint32_stream(f, t->word_count);
  write_uint32_block_stream(f, t->words, t->word_count);
}

static_hash_long* read_static_hash_long(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!read_uint32_checked_stream(f, &tag) || tag != STATIC_HASH_LONG_TYPE) return fail_read(nullptr);
  if (!read_uint32_checked_stream(f, &version)) return fail_read(nullptr);
  if (version != 1) {
    report_error_text(ERR_ERROR, "Unknown version.");
    return nullptr;
  }
  static_hash_long* t = (static_hash_long*)alloc_zeroed_mem(sizeof(static_hash_long));
  if (!t) return nullptr;
  if (!read_uint32_checked_stream(f, &t->count) || !read_uint32_checked_stream(f, &t->bucket_count))
    return fail_read(t);
  t->starts = read_cells(f, t->bucket_count);
  if (!t->starts || !read_uint32_checked_stream(f, &t->word_count)) return fail_read(t);
  t->words = read_cells(f, t->word_count);
  if (!t->words) return fail_read(t);
  return t;
}

// ---- memory image

uint64_t size_serialized_static_hash_long(static_hash_long* t) {
  // Each array is padded to 8 bytes just as place_array pads it, so this equals the size
  // serializing returns. With 3 buckets and 8 words the arrays take 16 + 32 = 48 bytes after the
  // record.
  return sizeof(static_hash_long) + align8_size(cells_bytes(t->bucket_count)) +
         align8_size(cells_bytes(t->word_count));
}

uint64_t serialize_static_hash_long(void* dest, static_hash_long* t) {
  uint8_t* base = (uint8_t*)dest;
  static_hash_long* image = (static_hash_long*)base;
  memcpy(image, t, sizeof(static_hash_long));
  uint64_t at = sizeof(static_hash_long);
  // The image's pointers are addresses within dest, so an image copied elsewhere needs them
  // shifted before use. dest must have room for the full serialized size, which is not checked
  // here.
  image->starts = (uint32_t*)place_array(base, &at, t->starts, cells_bytes(t->bucket_count));
  image->words = (uint32_t*)place_array(base, &at, t->words, cells_bytes(t->word_count));
  return at;
}

static_hash_long* offset_pointers_static_hash_long_with_plmr(static_hash_long* image, uint64_t delta,
                                                             int32_t direction, plmr* region) {
  static_hash_long* t = (static_hash_long*)record_from(region, sizeof(static_hash_long));
  if (!t) return nullptr;
  // Only the record is copied; the arrays stay in the image, which must outlive the result. The
  // image's own pointers are left unchanged.
  memcpy(t, image, sizeof(static_hash_long));
  t->owner = -1;
  t->refcount = 0;  // counted by the rebuild's holder, not the writer
  t->starts = (uint32_t*)moved(t->starts, delta, direction);
  t->words = (uint32_t*)moved(t->words, delta, direction);
  return t;
}

static_hash_long* offset_pointers_in_range_static_hash_long(const static_hash_long* image, image_move move,
                                                            plmr* region, image_range range) {
  // The record itself must lie in range before its pointers and counts are read.
  if (!image_range_holds_items(range, image, 1)) return fail_image();
  uint32_t* starts = (uint32_t*)moved(image->starts, move.magnitude, move.direction);
  uint32_t* words = (uint32_t*)moved(image->words, move.magnitude, move.direction);
  // The shifted addresses are tested, not the stored ones, and before anything is allocated, so a
  // rejected image leaves nothing to free.
  if (!array_holds(range, starts, cells_bytes(image->bucket_count)) ||
      !array_holds(range, words, cells_bytes(image->word_count)))
    return fail_image();
  static_hash_long* t = (static_hash_long*)record_from(region, sizeof(static_hash_long));
  if (!t) return nullptr;
  memcpy(t, image, sizeof(static_hash_long));
  t->owner = -1;
  t->refcount = 0;  // counted by the rebuild's holder, not the writer
  t->starts = starts;
  t->words = words;
  return t;
}
