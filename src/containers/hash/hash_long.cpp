// hash_long: chained buckets of two-node entries in one region, a list of the
// buckets used since the last clear.
#include "containers/hash/hash_long.h"

#include <string.h>

#include "containers/hash/hash_fastmod.h"
#include "containers/hash/chained_table.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/pool/pool.h"
#include "base/pool/pool_kind.h"
#include "base/runtime/text_helpers.h"
#include "base/stream/stream.h"

namespace {

using chained::list_bucket;
using chained::MAX_BUCKETS;
using chained::report_too_big;

// One value does three jobs: the answer for a missing key, the end of a bucket's words in the file
// form, and the end of the whole form. Bucket numbers stay below it, so the last use cannot be
// mistaken for a bucket.
constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t MULTIPLIER = 62342347;

// The multiplier is odd, so different keys keep different 32-bit products and collide only through
// the remainder. Key 1 with 109 buckets gives 62342347 mod 109 = 15. buckets must not be 0.
inline uint32_t bucket_of(uint32_t key, uint32_t buckets) { return (key * MULTIPLIER) % buckets; }

hash_long* new_table(uint32_t buckets, uint32_t list_capacity, uint32_t block) {
  hash_long* t = (hash_long*)alloc_zeroed_mem(sizeof(hash_long));
  if (!t) return nullptr;
  t->bucket_count = buckets;
  t->buckets = (hash_long_node**)alloc_zeroed_mem((uint64_t)buckets * sizeof(void*));
  bool listed = chained::start_used_list(t, list_capacity);
  t->region = new_plmr(block);
  if (!t->buckets || !listed || !t->region) {
    // The record was zeroed, so owner is 0 and free_hash_long takes its ordinary path, not the one
    // for rebuilt tables, even when the used list is what failed.
    free_hash_long(t);
    return nullptr;
  }
  return t;
}

// The word itself cannot signal a short read, so the stream's flags are checked after it.
inline bool read_word(FILE* f, uint32_t* word) {
  *word = read_uint32_stream(f);
  return !feof(f) && !ferror(f);
}

// Reads the buckets into t; false on a truncated or corrupt form.
bool read_body(FILE* f, hash_long* t) {
  for (;;) {
    uint32_t bucket;
    if (!read_word(f, &bucket)) return false;
    if (bucket == ABSENT) return true;
    if (bucket >= t->bucket_count) return false;
    // A form may name one bucket twice; starting at the chain's end appends to the earlier entries
    // instead of dropping them.
    hash_long_node* tail = t->buckets[bucket];
    while (tail && tail->next) tail = tail->next;
    uint64_t words = 0;
    for (;;) {
      uint32_t word;
      if (!read_word(f, &word)) return false;
      if (word == ABSENT) break;
      hash_long_node* node = (hash_long_node*)plmr_alloc(t->region, sizeof(hash_long_node));
      if (!node) return false;
      node->word = word;
      node->next = nullptr;
      if (tail) {
        tail->next = node;
      } else {
        // Listed just for the first node of an empty bucket, and before the head is set, so that a
        // filled bucket is one clear_hash_long can find.
        if (!list_bucket(t, bucket)) return false;
        t->buckets[bucket] = node;
      }
      tail = node;
      words++;
    }
    // An odd number of words leaves a key node without its value node, and the chain walks read
    // k->next->next unchecked.
    if (words % 2) return false;
  }
}

void print_to(FILE* f, hash_long* t) {
  fprintf(f, "HASH_LONG\n");
  fprintf(f, "%d elements.\n", (int32_t)t->count);
  for (uint32_t b = 0; b < t->bucket_count; b++)
    for (hash_long_node* k = t->buckets[b]; k; k = k->next->next)
      fprintf(f, "%d :%d\n", (int32_t)k->word, (int32_t)k->next->word);
}

}  // namespace

hash_long* new_hash_long(uint32_t hint) {
  uint32_t buckets = next_prime_size(hint);
  return new_table(buckets, buckets, buckets);
}

uint32_t bucket_of_hash_long(uint32_t key, uint32_t n) { return bucket_of(key, n); }

uint32_t set_hash_long(hash_long* t, uint32_t key, uint32_t value) {
  report_too_big(value);
  uint32_t bucket = bucket_of(key, t->bucket_count);
  for (hash_long_node* k = t->buckets[bucket]; k; k = k->next->next) {
    if (k->word == key) {
      k->next->word = value;
      return t->count;
    }
  }
  hash_long_node* v = (hash_long_node*)plmr_alloc(t->region, sizeof(hash_long_node));
  hash_long_node* k = (hash_long_node*)plmr_alloc(t->region, sizeof(hash_long_node));
  // Both nodes are obtained before anything is linked, so a failure leaves the chain and the count
  // as they were.
  if (!v || !k) return t->count;
  // A bucket that removals emptied is passed to list_bucket again when it refills. Listing comes
  // before linking: on failure the bucket stays empty, not filled and unlisted.
  if (!t->buckets[bucket] && !list_bucket(t, bucket)) return t->count;
  v->word = value;
  v->next = t->buckets[bucket];
  k->word = key;
  k->next = v;
  t->buckets[bucket] = k;
  return ++t->count;
}

uint32_t find_hash_long(uint32_t key, hash_long* t) {
  // An entry holding ABSENT is passed over, not returned, so a later entry of the same key can
  // still answer.
  for (hash_long_node* k = t->buckets[bucket_of(key, t->bucket_count)]; k; k = k->next->next)
    if (k->word == key && k->next->word != ABSENT) return k->next->word;
  return ABSENT;
}

int32_t update_hash_long(hash_long* t, uint32_t key, uint32_t value) {
  report_too_big(value);
  for (hash_long_node* k = t->buckets[bucket_of(key, t->bucket_count)]; k; k = k->next->next)
    if (k->word == key) k->next->word = value;
  return 1;
}

// link is the cell pointing at the current key node: the bucket head or the previous entry's value
// node. After an unlink it stays put, since it now holds the next entry, which may have the same
// key; otherwise that entry would be skipped.
uint32_t remove_hash_long(hash_long* t, uint32_t key) {
  hash_long_node** link = &t->buckets[bucket_of(key, t->bucket_count)];
  while (*link) {
    hash_long_node* k = *link;
    if (k->word == key) {
      *link = k->next->next;
      t->count--;
    } else {
      link = &k->next->next;
    }
  }
  return t->count;
}

void clear_hash_long(hash_long* t) {
  if (!t->used) return;  // rebuilt over an image: read-only
  chained::forget_buckets(t);
  // The heads are emptied first, because this takes back the nodes they pointed to, including
  // those that removals unlinked.
  reset_plmr(t->region);
  t->count = 0;
}

void free_hash_long(hash_long* t) {
  if (!t) return;
  if (t->owner == -1 && !t->used) {
    // A rebuild (the only table without a used list) lives in a region: its own
    // (freed here) or the caller's.
    free_plmr(t->region);
    // The record itself lay in a region, so t must not be read from here on.
    return;
  }
  free_mem(t->buckets);
  free_mem(t->used);
  free_plmr(t->region);
  free_mem(t);
}

void release_hash_long(hash_long* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  // A new table has refcount 0, so 0 and 1 both mean the last holder; a refcount of 2 takes two
  // releases.
  if (t->refcount < 2)
    free_hash_long(t);
  else
    t->refcount--;
}

uint32_t get_size_hash_long(hash_long* t) { return t ? t->bucket_count : 0; }

uint32_t get_keys_hash_long(int_array* keys, hash_long* t) {
  uint32_t i = 0;
  for (uint32_t b = 0; b < t->bucket_count; b++) {
    for (hash_long_node* k = t->buckets[b]; k; k = k->next->next) {
      if (keys) set_int_array(keys, i, (int32_t)k->word);
      i++;
    }
  }
  return i;
}

hash_long* copy_hash_long(hash_long* t, uint32_t hint) {
  hash_long* c = new_hash_long(hint);
  int_array* keys = new_int_array(16);
  if (!c || !keys) {
    if (c) free_hash_long(c);
    free_array(keys);
    return nullptr;
  }
  uint32_t n = get_keys_hash_long(keys, t);
  for (uint32_t i = 0; i < n; i++) {
    uint32_t key = (uint32_t)get_int_array(keys, i);
    // Looking the value up again folds a key held twice into one entry with the value lookups see.
    // Since new entries go to the head, keys that share a bucket in the copy end up in reverse of
    // the order they were read.
    set_hash_long(c, key, find_hash_long(key, t));
  }
  free_array(keys);
  return c;
}

void dump_hash_long(hash_long* t) {
  print_to(stdout, t);
  fflush(stdout);
}

void print_hash_long(FILE* stream, hash_long* t) { print_to(stream, t); }

void write_hash_long(FILE* f, hash_long* t) {
  write_header_stream(f, HASH_LONG_TYPE, 1);
  write_uint32_stream(f, t->count);
  write_uint32_stream(f, t->bucket_count);
  for (uint32_t b = 0; b < t->bucket_count; b++) {
    hash_long_node* n = t->buckets[b];
    if (!n) continue;
    write_uint32_stream(f, b);
    // Steps one node at a time, so keys and values alternate. With 11 buckets and only key 0 = 6,
    // the form is 982738, 1, 1, 11, 0, 0, 6, 100000000, 100000000.
    for (; n; n = n->next) write_uint32_stream(f, n->word);
    write_uint32_stream(f, ABSENT);
  }
  write_uint32_stream(f, ABSENT);
}

hash_long* read_hash_long(FILE* f) {
  uint32_t type = read_uint32_stream(f);
  if (type != HASH_LONG_TYPE) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "read_hash_long",
                         new_printf_d_string("Incorrect file type (%u)\n", type));
    return nullptr;
  }
  uint32_t version = read_uint32_stream(f);
  if (version != 1) {
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "read_hash_long",
                         new_printf_d_string("Unknown version (%u)\n", version));
    return nullptr;
  }
  uint32_t count, buckets;
  hash_long* t = nullptr;
  // Checked before allocating: a count of 0 would make bucket_of divide by zero, and the upper
  // limit bounds the array a corrupt form can ask for.
  if (read_word(f, &count) && read_word(f, &buckets) && buckets != 0 && buckets <= MAX_BUCKETS) {
    t = new_table(buckets, 1000, 100000);
    if (!t) return nullptr;
    t->count = count;
    if (read_body(f, t)) return t;
  }
  // t is null when the counts were rejected, else partly filled; its nodes go with the region.
  free_hash_long(t);
  report_located_error(ERR_ERROR, __FILE__, __LINE__, "read_hash_long",
                       new_printf_d_string("Incorrect file type (%u)\n", type));
  return nullptr;
}

hash_long* take_hash_long_pool(object_pool* pool) {
  return take_or_make_pool<hash_long>(pool, [] { return new_hash_long(100); }, free_hash_long);
}

void free_hash_long_pool(object_pool* pool, int32_t owner) {
  if (pool) free_objects_pool<hash_long>(pool, owner, free_hash_long);
}
