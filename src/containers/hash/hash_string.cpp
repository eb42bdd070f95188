// hash_string: chained buckets, entries and keys in two regions, a list of
// the buckets used since the last clear.
#include "containers/hash/hash_string.h"

#include <string.h>

#include "containers/hash/hash_fastmod.h"
#include "containers/hash/chained_table.h"
#include "containers/hash/short_text_hash.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/pool/pool.h"
#include "base/pool/pool_kind.h"
#include "base/runtime/text_helpers.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

using chained::list_bucket;
using chained::MAX_BUCKETS;
using chained::report_too_big;

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t READ_LIST_CAPACITY = 1000;
constexpr uint32_t READ_REGION_BLOCK = 100000;
// Keys above this many bytes from a stream of unknown length are read before they are stored.
constexpr uint32_t KEY_PIECE = 65536;
constexpr uint32_t KEY_REGION_BLOCK = 256;

// Hash of n bytes continuing from h (h < B).
inline uint32_t hash_bytes(const uint8_t* p, uint64_t n, uint32_t h, const string_hasher& m) { return m.bytes(p, n, h); }

// Hash of a text modulo the bucket count and its stored length (text length + 1).
// Inlined into each lookup: a call would sit between the key's read and the bucket's.
__attribute__((always_inline)) inline uint32_t hash_text(const char* text, uint32_t buckets, uint32_t* length) {
  return hash_text_any(text, buckets, length);
}

inline bool same_key(const hash_string_entry* e, const void* key, uint32_t length) {
  return e->length == length && same_key_bytes(e->key, (const uint8_t*)key, length);
}

// First matching entry whose value is not ABSENT, else null.
inline hash_string_entry* lookup(hash_string* t, uint32_t bucket, const void* key, uint32_t length) {
  for (hash_string_entry* e = t->buckets[bucket]; e; e = e->next)
    if (e->value != ABSENT && same_key(e, key, length)) return e;
  return nullptr;
}

// First matching entry whatever its value, else null.
inline hash_string_entry* first_match(hash_string* t, uint32_t bucket, const void* key, uint32_t length) {
  for (hash_string_entry* e = t->buckets[bucket]; e; e = e->next)
    if (same_key(e, key, length)) return e;
  return nullptr;
}

// Adds the key (length bytes, stored with a NUL after them) at the head of its
// chain; text_length is the length of a text key for the id table, or -1.
// Returns the new count, or the old one with the table unchanged when no
// memory (the entry is linked only once its id, when it gets one, is recorded).
uint32_t insert(hash_string* t, uint32_t bucket, const void* key, uint32_t length, uint32_t value,
                int64_t text_length) {
  // The key bytes follow their entry in the entry region, so that a lookup
  // finds both in one place instead of following a pointer to another region.
  hash_string_entry* e;
  uint8_t* bytes;
  if (length <= UINT32_MAX - 32) {
    e = (hash_string_entry*)plmr_alloc(t->entry_region, (uint32_t)(sizeof(hash_string_entry) + length + 1));
    bytes = e ? (uint8_t*)(e + 1) : nullptr;
  } else {
    e = (hash_string_entry*)plmr_alloc(t->entry_region, sizeof(hash_string_entry));
    bytes = (uint8_t*)plmr_alloc(t->key_region, length + 1);
  }
  if (!e || !bytes) return t->count;
  memcpy(bytes, key, length);
  bytes[length] = 0;
  e->key = bytes;
  e->length = length;
  e->value = value;
  e->next = t->buckets[bucket];
  if (!e->next && !list_bucket(t, bucket)) return t->count;
  if (text_length >= 0 && t->id_offsets) {
    uint64_t at = t->id_text_used;
    if (!set_int_array(t->id_offsets, t->count, (int32_t)t->id_text_used) ||
        !reserve_factor_d_string(t->id_text, at + (uint64_t)text_length + 1, 2.0f))
      return t->count;
    memcpy(t->id_text->buf + at, key, (uint64_t)text_length + 1);
    t->id_text_used += (uint32_t)text_length + 1;
    set_len_d_string(t->id_text, t->id_text_used);
  }
  t->buckets[bucket] = e;
  return ++t->count;
}

// Sets a key whose hash is known: overwrites the first match, else inserts.
uint32_t set_hashed(hash_string* t, uint32_t bucket, const void* key, uint32_t length, uint32_t value,
                    int64_t text_length) {
  hash_string_entry* e = first_match(t, bucket, key, length);
  if (e) {
    e->value = value;
    return t->count;
  }
  return insert(t, bucket, key, length, value, text_length);
}

// A new record with B buckets, a used list of list_capacity cells, an entry
// region of block size block and a small key region (keys live beside their
// entries; only keys near 4 GiB or read in pieces go there); null (nothing
// kept) when no memory.
hash_string* new_table(uint32_t buckets, uint32_t list_capacity, uint32_t block) {
  hash_string* t = (hash_string*)alloc_zeroed_mem(sizeof(hash_string));
  if (!t) return nullptr;
  t->bucket_count = buckets;
  t->buckets = (hash_string_entry**)alloc_zeroed_mem((uint64_t)buckets * sizeof(void*));
  bool listed = chained::start_used_list(t, list_capacity);
  t->entry_region = new_plmr(block);
  t->key_region = new_plmr(KEY_REGION_BLOCK);
  if (!t->buckets || !listed || !t->entry_region || !t->key_region) {
    free_hash_string(t);
    return nullptr;
  }
  return t;
}

uint32_t set_text(hash_string* t, const char* key, uint32_t value) {
  uint32_t length;
  uint32_t bucket = hash_text(key, t->bucket_count, &length);
  return set_hashed(t, bucket, key, length, value, length - 1);
}

// A new entry whose n key bytes (then a NUL) come from the stream: with the
// key right after the entry when the stream is known to hold the bytes, else
// (a long key from a stream of unknown length) the bytes arrive, in bounded
// pieces, before the key region makes room for them, so that a stored length
// alone allocates nothing (keys near 4 GiB also go to the key region). Null
// when the stream cannot hold them or ends first. A key of at most KEY_PIECE
// bytes is bounded whatever the stream holds: it is read straight into its
// entry and a short read fails it, without asking the file's size for every key.
hash_string_entry* read_entry(FILE* f, hash_string* t, uint32_t n) {
  if ((uint64_t)n + 1 > UINT32_MAX) return nullptr;
  const bool long_key = n > KEY_PIECE;
  const uint64_t left = long_key ? stream_bytes_left(f) : 0;
  if (long_key && left < n) return nullptr;
  if (long_key && (left == UINT64_MAX || n > UINT32_MAX - 32)) {
    uint8_t* held = (uint8_t*)read_alloc_stream(f, n, n);
    if (!held) return nullptr;
    uint8_t* bytes = (uint8_t*)plmr_alloc(t->key_region, n + 1);
    hash_string_entry* e =
        bytes ? (hash_string_entry*)plmr_alloc(t->entry_region, sizeof(hash_string_entry)) : nullptr;
    if (e) {
      memcpy(bytes, held, n);
      bytes[n] = 0;
      e->key = bytes;
    }
    free_mem(held);
    return e;
  }
  hash_string_entry* e =
      (hash_string_entry*)plmr_alloc(t->entry_region, (uint32_t)(sizeof(hash_string_entry) + n + 1));
  if (!e) return nullptr;
  e->key = (uint8_t*)(e + 1);
  if (n && read_block_stream(e->key, 1, n, f) != n) return nullptr;
  e->key[n] = 0;
  return e;
}

// Reads one word; false when the stream ended inside it.
inline bool read_word(FILE* f, uint32_t* word) {
  *word = read_uint32_stream(f);
  return !feof(f) && !ferror(f);
}

hash_string* fail_read(hash_string* t) {
  free_hash_string(t);
  report_error_text(ERR_ERROR, "Incorrect file type");
  return nullptr;
}

// Reads the buckets and the id table into t; false on a truncated or corrupt form.
bool read_body(FILE* f, hash_string* t, uint32_t version) {
  for (;;) {
    uint32_t bucket;
    if (!read_word(f, &bucket)) return false;
    if (bucket == ABSENT) break;
    if (bucket >= t->bucket_count) return false;
    hash_string_entry* tail = t->buckets[bucket];
    while (tail && tail->next) tail = tail->next;
    for (;;) {
      uint32_t length;
      if (!read_word(f, &length)) return false;
      if (length == ABSENT) break;
      uint32_t stored = version == 2 ? length + 1 : length;
      if (version == 2 && length == UINT32_MAX) return false;
      hash_string_entry* e = read_entry(f, t, stored);
      if (!e || !read_word(f, &e->value)) return false;
      e->key[length] = 0;
      e->length = length;
      e->next = nullptr;
      if (tail) {
        tail->next = e;
      } else {
        if (!list_bucket(t, bucket)) return false;
        t->buckets[bucket] = e;
      }
      tail = e;
    }
  }
  uint32_t with_ids;
  if (!read_word(f, &with_ids)) return false;
  if (!with_ids) return true;
  if ((uint64_t)t->count + 1 > UINT32_MAX || !stream_may_hold(f, (uint64_t)t->count * 4 + 4)) return false;
  // The id offsets and texts arrive in bounded pieces: on a stream of unknown
  // length the stored sizes are honoured only as the bytes really come.
  uint32_t* offsets = (uint32_t*)read_alloc_stream(f, (uint64_t)t->count * 4, (uint64_t)t->count * 4 + 4);
  t->id_offsets = offsets ? new_int_array(t->count + 1) : nullptr;
  bool filled = t->id_offsets && (!t->count || set_range_int_array(t->id_offsets, 0, t->count, (const int32_t*)offsets));
  free_mem(offsets);
  if (!filled) return false;
  uint32_t text_used;
  if (!read_word(f, &text_used) || !stream_may_hold(f, text_used)) return false;
  char* text = (char*)read_alloc_stream(f, text_used, (uint64_t)text_used + 1);
  t->id_text = text ? new_d_string(text_used) : nullptr;
  if (t->id_text && text_used) memcpy(t->id_text->buf, text, text_used);
  free_mem(text);
  if (!t->id_text) return false;
  set_len_d_string(t->id_text, text_used);
  t->id_text_used = text_used;
  for (uint32_t i = 0; i < t->count; i++)
    if ((uint32_t)t->id_offsets->items[i] > text_used) return false;
  return true;
}

// The hash of a text of at most 31 bytes (and *length = its length + 1) for a
// table whose bucket count has the short hash's constants; false sends the
// lookup to its out-of-line path. The lookups call that path last, as a jump:
// a call would make them save and restore registers on every short key.
__attribute__((always_inline)) inline bool hash_short_text(const char* key, uint32_t buckets, uint32_t* bucket,
                                                           uint32_t* length) {
  const short_text_prime* c = short_text_prime_of(buckets);
  return c && short_text_hash_in_place(*c, key, bucket, length);
}

__attribute__((always_inline)) inline uint32_t find_hashed_text(hash_string* t, uint32_t bucket, const char* key,
                                                                uint32_t length) {
  if (length == 1) return ABSENT;  // the empty text: a key that lookups never find
  hash_string_entry* e = lookup(t, bucket, key, length);
  return e ? e->value : ABSENT;
}

__attribute__((noinline)) uint32_t find_text_long(const char* key, hash_string* t) {
  uint32_t length;
  uint32_t bucket = hash_long_text(key, t->bucket_count, &length);
  return find_hashed_text(t, bucket, key, length);
}

// A key the chain does not hold with a value: a stored match (e, its value
// 100000000) takes the next value, else the key is added.
__attribute__((noinline)) uint32_t add_text(hash_string* t, uint32_t bucket, const char* key, uint32_t length,
                                            hash_string_entry* e) {
  uint32_t value = t->count;
  report_too_big(value);
  if (e) {
    e->value = value;
    return value;
  }
  return insert(t, bucket, key, length, value, length - 1) == value ? ABSENT : value;
}

__attribute__((always_inline)) inline uint32_t find_or_add_hashed_text(hash_string* t, uint32_t bucket,
                                                                       const char* key, uint32_t length) {
  // One walk of the chain: the first match with a value answers (an empty key
  // never does); else the first match at all, stored without one, takes it.
  hash_string_entry* e = nullptr;
  for (hash_string_entry* c = t->buckets[bucket]; c; c = c->next) {
    if (!same_key(c, key, length)) continue;
    if (c->value != ABSENT && *key) return c->value;
    if (!e) e = c;
  }
  return add_text(t, bucket, key, length, e);
}

__attribute__((noinline)) uint32_t find_or_add_text_long(const char* key, hash_string* t) {
  uint32_t length;
  uint32_t bucket = hash_long_text(key, t->bucket_count, &length);
  return find_or_add_hashed_text(t, bucket, key, length);
}

int32_t add_line_visit(const uint8_t* key, uint32_t length, uint32_t value, void* user) {
  set_hash_string((hash_string*)user, (const char*)key, value);
  return 1;
}

struct shift_args {
  hash_string* target;
  uint32_t shift;
};

int32_t add_shifted_visit(const uint8_t* key, uint32_t length, uint32_t value, void* user) {
  shift_args* a = (shift_args*)user;
  set_hash_string(a->target, (const char*)key, value + a->shift);
  return 1;
}

// Adds each line of an open file (cut at its first CR or LF) not yet present, with value 1.
void add_lines(hash_string* t, FILE* f) {
  d_string* line = new_d_string(1024);
  if (!line) return;
  while (read_line_d_string(line, f)) {
    line->buf[strcspn(line->buf, "\r\n")] = 0;
    if (find_hash_string(line->buf, t) == ABSENT) set_hash_string(t, line->buf, 1);
  }
  free_d_string(line);
}

FILE* open_text(const char* path) {
  FILE* f = open_stream(path, "r");
  if (!f) {
    d_string* message = new_printf_d_string("Unable to open %s.", path);
    report_located_error(ERR_ERROR, __FILE__, __LINE__, "open_text", message);
  }
  return f;
}

}  // namespace

// ---- creation and lifetime

hash_string* new_hash_string(uint32_t hint, int32_t string_values) {
  uint32_t buckets = next_prime_size(hint);
  hash_string* t = new_table(buckets, buckets, buckets);
  if (t && string_values) {
    t->svalues = new_d_string(32 * (uint64_t)buckets - 1);
    if (!t->svalues) {
      free_hash_string(t);
      return nullptr;
    }
  }
  return t;
}

void clear_hash_string(hash_string* t) {
  if (t->owner == -1) return;  // rebuilt over an image: read-only
  chained::forget_buckets(t);
  reset_plmr(t->entry_region);
  reset_plmr(t->key_region);
  t->count = 0;
  t->svalues_used = 0;
  t->id_text_used = 0;
}

void free_hash_string(hash_string* t) {
  if (!t) return;
  if (t->owner == -1) {
    // The rebuild lives in a region: its own (freed here) or the caller's.
    if (t->key_region) free_plmr(t->key_region);
    return;
  }
  free_mem(t->buckets);
  free_mem(t->used);
  free_plmr(t->entry_region);
  free_plmr(t->key_region);
  free_d_string(t->svalues);
  if (t->id_offsets) free_array(t->id_offsets);
  free_d_string(t->id_text);
  free_mem(t);
}

void release_hash_string(hash_string* t, int32_t owner) {
  if (!t) return;
  if (owner != t->owner && t->owner != -1) return;
  if (t->refcount < 2)
    free_hash_string(t);
  else
    t->refcount--;
}

// ---- text keys

uint32_t set_hash_string(hash_string* t, const char* key, uint32_t value) {
  report_too_big(value);
  if (!key) return t->count;
  return set_text(t, key, value);
}

uint32_t find_hash_string(const char* key, hash_string* t) {
  if (!key) return ABSENT;
  uint32_t length, bucket;
  if (!hash_short_text(key, t->bucket_count, &bucket, &length)) return find_text_long(key, t);
  return find_hashed_text(t, bucket, key, length);
}

uint32_t bucket_of_hash_string(const char* key, const hash_string* t) {
  if (!key || !t || !t->buckets || !t->bucket_count) return ABSENT;
  uint32_t length;
  return hash_text(key, t->bucket_count, &length);
}

void prefetch_hash_string(const hash_string* t, uint32_t bucket, uint32_t stage) {
  if (!t || !t->buckets || bucket >= t->bucket_count) return;
  hash_string_entry* const* head = &t->buckets[bucket];
  if (stage == 0) {
    __builtin_prefetch(head);
    return;
  }
  // The chain's first entry; its key bytes follow it in the region.
  if (const hash_string_entry* e = *head) {
    __builtin_prefetch(e);
    __builtin_prefetch((const char*)(e + 1) + 31);
  }
}

uint32_t find_or_add_hash_string(const char* key, hash_string* t) {
  if (!key) return ABSENT;
  uint32_t length, bucket;
  if (!hash_short_text(key, t->bucket_count, &bucket, &length)) return find_or_add_text_long(key, t);
  return find_or_add_hashed_text(t, bucket, key, length);
}

int32_t update_hash_string(hash_string* t, const char* key, uint32_t value) {
  report_too_big(value);
  if (!key) return 1;
  uint32_t length;
  uint32_t bucket = hash_text(key, t->bucket_count, &length);
  for (hash_string_entry* e = t->buckets[bucket]; e; e = e->next)
    if (same_key(e, key, length)) e->value = value;
  return 1;
}

uint32_t remove_hash_string(hash_string* t, const char* key) {
  if (!key) return t->count;
  uint32_t length;
  uint32_t bucket = hash_text(key, t->bucket_count, &length);
  for (hash_string_entry** link = &t->buckets[bucket]; *link; link = &(*link)->next) {
    if (same_key(*link, key, length)) {
      *link = (*link)->next;
      t->count--;
      break;
    }
  }
  return t->count;
}

// ---- byte-string and (number, text) keys

uint32_t set_bytes_hash_string(hash_string* t, const void* bytes, uint32_t n, uint32_t value) {
  report_too_big(value);
  uint32_t bucket = hash_bytes((const uint8_t*)bytes, n, 0, string_hasher(t->bucket_count));
  return set_hashed(t, bucket, bytes, n, value, -1);
}

uint32_t find_bytes_hash_string(const void* bytes, uint32_t n, hash_string* t) {
  uint32_t bucket = hash_bytes((const uint8_t*)bytes, n, 0, string_hasher(t->bucket_count));
  hash_string_entry* e = lookup(t, bucket, bytes, n);
  return e ? e->value : ABSENT;
}

uint32_t remove_bytes_hash_string(hash_string* t, const void* bytes, uint32_t n) {
  uint32_t bucket = hash_bytes((const uint8_t*)bytes, n, 0, string_hasher(t->bucket_count));
  for (hash_string_entry** link = &t->buckets[bucket]; *link;) {
    if (same_key(*link, bytes, n)) {
      *link = (*link)->next;
      t->count--;
    } else {
      link = &(*link)->next;
    }
  }
  return t->count;
}

namespace {

// The stored form of (number, text): the number low byte first, then the text
// and its NUL. Keys longer than the scratch go to the memory layer; null when
// no memory.
uint8_t* num_key(uint32_t number, const char* text, uint8_t* scratch, uint64_t room, uint32_t* length) {
  uint64_t n = strlen(text);
  if (n + 5 > UINT32_MAX) return nullptr;
  uint8_t* key = n + 5 <= room ? scratch : (uint8_t*)alloc_mem(n + 5);
  if (!key) return nullptr;
  key[0] = (uint8_t)number;
  key[1] = (uint8_t)(number >> 8);
  key[2] = (uint8_t)(number >> 16);
  key[3] = (uint8_t)(number >> 24);
  memcpy(key + 4, text, n + 1);
  *length = (uint32_t)(n + 5);
  return key;
}

inline uint32_t num_bucket(uint32_t number, const uint8_t* key, uint32_t length, uint32_t buckets) {
  string_hasher m(buckets);
  return hash_bytes(key + 4, length - 5, m.mod(number), m);
}

}  // namespace

uint32_t set_num_hash_string(hash_string* t, uint32_t number, const char* text, uint32_t value) {
  report_too_big(value);
  uint8_t scratch[256];
  uint32_t length;
  uint8_t* key = num_key(number, text, scratch, sizeof scratch, &length);
  if (!key) return t->count;
  uint32_t count = set_hashed(t, num_bucket(number, key, length, t->bucket_count), key, length, value, -1);
  if (key != scratch) free_mem(key);
  return count;
}

uint32_t find_num_hash_string(uint32_t number, const char* text, hash_string* t) {
  uint8_t scratch[256];
  uint32_t length;
  uint8_t* key = num_key(number, text, scratch, sizeof scratch, &length);
  if (!key) return ABSENT;
  hash_string_entry* e = lookup(t, num_bucket(number, key, length, t->bucket_count), key, length);
  if (key != scratch) free_mem(key);
  return e ? e->value : ABSENT;
}

// ---- string values

uint32_t set_svalue_hash_string(hash_string* t, const char* key, const char* text) {
  if (!key) return t->count;
  if (!t->svalues) {
    t->svalues = new_d_string(32 * (uint64_t)t->bucket_count - 1);
    if (!t->svalues) return t->count;
  }
  uint64_t n = strlen(text);
  uint32_t length;
  uint32_t bucket = hash_text(key, t->bucket_count, &length);
  hash_string_entry* e = *key ? lookup(t, bucket, key, length) : nullptr;
  if (e && e->value < t->svalues_used && strlen(t->svalues->buf + e->value) >= n) {
    memcpy(t->svalues->buf + e->value, text, n + 1);
    return t->count;
  }
  uint32_t offset = t->svalues_used;
  report_too_big(offset);
  if ((uint64_t)offset + n + 1 > UINT32_MAX ||
      !reserve_factor_d_string(t->svalues, (uint64_t)offset + n + 1, 1.3f))
    return t->count;
  if (e)
    e->value = offset;
  else
    set_hashed(t, bucket, key, length, offset, length - 1);
  memcpy(t->svalues->buf + offset, text, n + 1);
  t->svalues_used = offset + (uint32_t)n + 1;
  return t->count;
}

uint32_t get_svalue_hash_string(d_string* out, const char* key, hash_string* t) {
  reset_d_string(out);
  uint32_t offset = find_hash_string(key, t);
  if (offset == ABSENT || !t->svalues || offset >= t->svalues_used) return ABSENT;
  set_d_string(out, t->svalues->buf + offset);
  return offset;
}

// ---- id table

void enable_ids_hash_string(hash_string* t) {
  if (t->id_offsets) return;
  t->id_offsets = new_int_array(1000);
  t->id_text = new_d_string(999);
  if (!t->id_offsets || !t->id_text) {
    if (t->id_offsets) free_array(t->id_offsets);
    free_d_string(t->id_text);
    t->id_offsets = nullptr;
    t->id_text = nullptr;
    return;
  }
  t->id_text_used = 0;
}

uint32_t get_key_hash_string(d_string* out, uint32_t id, hash_string* t) {
  if (!t->id_offsets || id >= t->count) return ABSENT;
  uint32_t offset = (uint32_t)get_int_array(t->id_offsets, id);
  if (offset >= t->id_text_used) return ABSENT;
  set_d_string(out, t->id_text->buf + offset);
  return 1;
}

uint32_t find_id_by_scan_hash_string(const char* key, hash_string* t) {
  if (!key || !*key || !t->id_offsets) return ABSENT;
  // Ids beyond the id table have no text (a rebuilt table may hold fewer than count).
  uint32_t ids = t->count < t->id_offsets->size ? t->count : t->id_offsets->size;
  for (uint32_t id = 0; id < ids; id++) {
    uint32_t offset = (uint32_t)get_int_array(t->id_offsets, id);
    if (offset < t->id_text_used && strcmp(t->id_text->buf + offset, key) == 0) return id;
  }
  return ABSENT;
}

// ---- walking, copying

uint32_t foreach_hash_string(hash_string* t, hash_string_visit_fn fn, void* user) {
  for (uint32_t b = 0; b < t->bucket_count; b++)
    for (hash_string_entry* e = t->buckets[b]; e; e = e->next)
      if (!fn(e->key, e->length, e->value, user)) return 0;
  return t->bucket_count;
}

uint32_t bucket_of_hash_string(const char* text, uint32_t n) {
  uint32_t length;
  return hash_text(text, n, &length);
}

hash_string* copy_hash_string(hash_string* t) {
  hash_string* copy = new_hash_string(t->count, t->svalues != nullptr);
  if (copy) foreach_hash_string(t, add_line_visit, copy);
  return copy;
}

hash_string* union_hash_string(hash_string* a, hash_string* b) {
  hash_string* u = new_hash_string(a->count + b->count + 1, a->svalues != nullptr);
  if (!u) return nullptr;
  shift_args first = {u, 0};
  shift_args second = {u, a->count};
  foreach_hash_string(a, add_shifted_visit, &first);
  foreach_hash_string(b, add_shifted_visit, &second);
  return u;
}

void assign_hash_string(hash_string* target, hash_string* source) {
  clear_hash_string(target);
  foreach_hash_string(source, add_line_visit, target);
}

// ---- text files

hash_string* build_membership_from_file_hash_string(const char* path) {
  FILE* f = open_text(path);
  if (!f) return nullptr;
  hash_string* t = new_hash_string(14057, 0);
  if (t) add_lines(t, f);
  close_file_cookies(f);
  return t;
}

void add_from_file_hash_string(hash_string* t, const char* path) {
  FILE* f = open_text(path);
  if (!f) return;
  add_lines(t, f);
  close_file_cookies(f);
}

// ---- binary form

void write_entries_hash_string(FILE* f, hash_string* t) {
  write_header_stream(f, HASH_STRING_TYPE, 3);
  write_uint32_stream(f, t->count);
  write_uint32_stream(f, t->bucket_count);
  for (uint32_t b = 0; b < t->bucket_count; b++) {
    hash_string_entry* e = t->buckets[b];
    if (!e) continue;
    write_uint32_stream(f, b);
    for (; e; e = e->next) {
      write_uint32_stream(f, e->length);
      write_block_stream(e->key, 1, e->length, f);
      write_uint32_stream(f, e->value);
    }
    write_uint32_stream(f, ABSENT);
  }
  write_uint32_stream(f, ABSENT);
}

void write_hash_string(FILE* f, hash_string* t) {
  write_entries_hash_string(f, t);
  write_uint32_stream(f, t->id_offsets ? 1 : 0);
  if (!t->id_offsets) return;
  for (uint32_t id = 0; id < t->count; id++) write_uint32_stream(f, (uint32_t)get_int_array(t->id_offsets, id));
  write_uint32_stream(f, t->id_text_used);
  write_block_stream(t->id_text->buf, 1, t->id_text_used, f);
}

hash_string* read_hash_string(FILE* f) {
  if (read_uint32_stream(f) != HASH_STRING_TYPE) {
    report_error_text(ERR_ERROR, "Incorrect file type");
    return nullptr;
  }
  uint32_t version = read_uint32_stream(f);
  if (version != 3 && version != 2) {
    report_error_text(ERR_ERROR, "Unknown version");
    return nullptr;
  }
  uint32_t count, buckets;
  if (!read_word(f, &count) || !read_word(f, &buckets) || buckets == 0 || buckets > MAX_BUCKETS)
    return fail_read(nullptr);
  hash_string* t = new_table(buckets, READ_LIST_CAPACITY, READ_REGION_BLOCK);
  if (!t) return nullptr;
  t->count = count;
  if (!read_body(f, t, version)) return fail_read(t);
  return t;
}

// ---- pool of tables

hash_string* take_hash_string_pool(object_pool* pool) {
  return take_or_make_pool<hash_string>(pool, [] { return new_hash_string(2777, 1); }, free_hash_string);
}

void free_hash_string_pool(object_pool* pool, int32_t owner) {
  if (pool) free_objects_pool<hash_string>(pool, owner, free_hash_string);
}
