// static_hash_string: building from a hash_string, bounded lookups and
// listings, merging, the file forms and the memory image.
#include "containers/static_hash/static_hash_string.h"

#include <string.h>

#include "containers/hash/hash_fastmod.h"
#include "containers/hash/hash_string.h"
#include "containers/hash/short_text_hash.h"
#include "containers/static_hash/static_hash_common.h"
#include "base/array/int_array.h"
#include "base/dstring/d_string.h"

using namespace static_hash_detail;

namespace {

// The version 3 layout (id table) appeared on this date.
constexpr int32_t ID_TABLE_DATE = 20120207;

void destroy(static_hash_string* t) {
  if (t->owner != -1) {
    free_mem(t->starts);
    free_mem(t->words);
    free_mem(t->keys);
    free_mem(t->svalues);
    free_mem(t->ids);
  }
  free_mem(t);
}

static_hash_string* fail_read(static_hash_string* t) {
  if (t) destroy(t);
  report_error_text(ERR_ERROR, "Unknown file type.");
  return nullptr;
}

// Bytes of an entry's key text: up to its stored length or its first NUL.
inline uint32_t key_text_length(const hash_string_entry* e) {
  const void* nul = memchr(e->key, 0, e->length);
  return nul ? (uint32_t)((const uint8_t*)nul - e->key) : e->length;
}

// Walks a chain from its entry word i on: the value of the first entry whose
// key text (at offset in a key array of k bytes) matches says so, else
// 100000000. Every index followed is checked against the arrays.
template <class Matches>
inline uint32_t walk_chain_from(const static_hash_string* t, uint64_t i, Matches matches) {
  const uint32_t* w = t->words;
  uint64_t n = w ? t->word_count : 0;
  uint64_t k = t->keys ? t->key_length : 0;
  for (; i + 1 < n; i += 2) {
    uint32_t offset = w[i];
    if (offset == SH_LIST_END) break;
    if (matches((uint64_t)offset, k)) return w[i + 1];
  }
  return SH_ABSENT;
}

// Value of the entry whose key is the len bytes at key, from the chain's
// entry word i on, or 100000000.
__attribute__((noinline)) uint32_t lookup_from(const static_hash_string* t, const char* key, uint64_t i, uint64_t len) {
  return walk_chain_from(t, i, [&](uint64_t offset, uint64_t k) {
    return offset + len < k && same_key_bytes(t->keys + offset, key, len) && t->keys[offset + len] == 0;
  });
}

// Value of the entry whose key is the len bytes at key in bucket, or 100000000.
uint32_t lookup(const static_hash_string* t, const char* key, uint32_t bucket, uint64_t len) {
  return lookup_from(t, key, t->starts[bucket], len);
}

// Bucket of key and its length in bytes.
inline uint32_t hash_key(const char* key, uint32_t buckets, uint64_t* len) {
  uint32_t length;
  uint32_t h = string_hasher(buckets).text(key, &length);
  *len = length - 1;
  return h;
}

// The value of key (a text of at most 31 bytes, already read) in bucket, or
// 100000000: lookup's answer, comparing each stored key 32 bytes at a time.
// A stored key within 32 bytes of the key text's end (the last few keys of
// the table) hands the rest of the chain to lookup_from, out of line, so that
// the common path stays short.
inline uint32_t lookup_short(const static_hash_string* t, const char* key, uint32_t bucket, const short_text& s) {
  const uint32_t* w = t->words;
  const char* keys = t->keys;
  uint64_t n = w ? t->word_count : 0;
  uint64_t k = keys ? t->key_length : 0;
  for (uint64_t i = t->starts[bucket]; i + 1 < n; i += 2) {
    uint64_t offset = w[i];
    if (offset == SH_LIST_END) break;
    if (offset + 32 > k) return lookup_from(t, key, i, s.length);
    if (same_short_text(keys + offset, s)) return w[i + 1];
  }
  return SH_ABSENT;
}

// The short hash's constants of bucket count b, or null: short_text_prime_of's
// answer, kept from the last call. Callers mostly look up in one table, or in
// tables of a few sizes, at a time; the kept answer saves the search of the
// constants on each lookup. Threads may replace it at any time: any entry
// kept is a valid one, checked against b before it is used.
inline const short_text_prime* prime_of(uint32_t b) {
  static const short_text_prime* last = &SHORT_TEXT_PRIMES.entry[0];
  const short_text_prime* c = __atomic_load_n(&last, __ATOMIC_RELAXED);
  if (c->prime == b) return c;
  c = short_text_prime_of(b);
  if (c) __atomic_store_n(&last, c, __ATOMIC_RELAXED);
  return c;
}

// Lookups the short path does not take: long keys, keys near a page's end,
// bucket counts without stored constants.
__attribute__((noinline)) uint32_t find_any(const char* key, const static_hash_string* t) {
  if (t->bucket_count == 0) return SH_ABSENT;
  uint64_t len;
  uint32_t bucket = hash_key(key, t->bucket_count, &len);
  return lookup(t, key, bucket, len);
}

// Keys whose NUL lies beyond their second aligned block: moved to their start
// and compared 32 bytes at a time, or the general path for longer keys.
__attribute__((noinline)) uint32_t find_moved(const char* key, const static_hash_string* t, const short_text_prime& c) {
  short_text s;
  if (read_short_text(key, &s)) return lookup_short(t, key, short_text_hash(c, s), s);
  return find_any(key, t);
}

#if defined(__SSE2__)

// The value of the NUL-ended key from the chain's entry word at on, by the
// byte compare, or 100000000. Takes the table, not its arrays: the caller's
// loop then keeps fewer values alive.
__attribute__((noinline)) uint32_t walk_careful(const static_hash_string* t, const uint32_t* at, const char* key) {
  return lookup_from(t, key, (uint64_t)(at - t->words), strlen(key));
}

// The value of key, or 100000000, for a key whose NUL lies in the first two
// aligned 16-byte blocks that hold its bytes (every key of up to 15 bytes,
// longer ones up to 31 when they start early enough in their block).
//
// The key is neither moved nor measured first: its blocks are hashed where
// they lie (leading zero bytes do not change the hash, so the bytes before the
// key are masked to zeros and the weights are those of the NUL's position in
// the blocks), and each stored key is compared at the same position, read
// from off bytes before its start. That read stays inside the key text: a
// stored key starting less than off bytes from the text's start, or within
// 32 bytes of its end, hands the rest of the chain to the byte compare.
//
// The key's blocks are read as read_short_text reads them (never a block
// without a byte of the key), so the address sanitizer must not check them.
__attribute__((no_sanitize_address)) inline uint32_t find_short(const char* key, const static_hash_string* t,
                                                                const short_text_prime& c) {
  using namespace short_text_detail;
  // The key's blocks where it lies; the bytes and NULs after its NUL are
  // where neither the weights nor the compare look.
  short_text_blocks b;
  locate_short_text(key, &b);
  const uint32_t off = b.off, e = b.e;
  const __m128i from = b.from, c0 = b.c0, c1 = b.c1;
  if (e == 32) return find_moved(key, t, c);
  const uint8_t* keep = KEEP_BEFORE + 48 - e;
  // The odd groups' weights read one cell on: one load instead of a move.
  const uint32_t* w = c.weight[e];
  __m128i low = weigh_groups(_mm_and_si128(c0, _mm_and_si128(_mm_loadu_si128((const __m128i*)keep), from)));
  __m128i high = weigh_groups(_mm_and_si128(c1, _mm_loadu_si128((const __m128i*)(keep + 16))));
  uint32_t bucket =
      sum_mod(c, _mm_add_epi64(weigh_block(low, _mm_load_si128((const __m128i*)w), _mm_loadu_si128((const __m128i*)(w + 1))),
                               weigh_block(high, _mm_load_si128((const __m128i*)(w + 4)),
                                           _mm_loadu_si128((const __m128i*)(w + 5)))));
  const uint32_t* words = t->words;
  const char* keys = t->keys;
  uint64_t k = t->key_length;
  // Missing arrays, and key text too short for one 32-byte read, take the general path.
  if (__builtin_expect(!words, 0)) return find_any(key, t);
  if (__builtin_expect(!keys, 0)) return find_any(key, t);
  if (__builtin_expect(k < 32, 0)) return find_any(key, t);
  uint64_t i = t->starts[bucket];
  // The chain's entry words as pointers, checked once against the array: the
  // loop keeps few values, none of them in a register it must save.
  uint64_t n = t->word_count;
  if (i + 1 >= n) return SH_ABSENT;
  const uint32_t* at = words + i;
  const uint32_t* end = words + n - 1;
  uint64_t last = k - 32;  // the last start of a 32-byte read inside the key text
  // The bytes of the blocks that must match: the key's and its NUL. (From e,
  // not from the NUL bytes found: those after the NUL come from bytes that
  // may lie outside the key's allocation, which a memory checker counts as
  // unset.) Kept as byte masks, made from the hash's own masks: each stored
  // key then costs one byte-mask test, with no bit mask built per key.
  const __m128i want0 = _mm_and_si128(_mm_loadu_si128((const __m128i*)(keep - 1)), from);
  const __m128i want1 = _mm_loadu_si128((const __m128i*)(keep + 15));
  do {
    uint64_t offset = at[0];
    if (offset == SH_LIST_END) break;
    uint64_t from_start = offset - off;  // wraps above last when the key starts less than off bytes in
    if (from_start > last) return walk_careful(t, at, key);
    const char* stored = keys + from_start;
    __m128i differ = _mm_or_si128(
        _mm_andnot_si128(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)stored), c0), want0),
        _mm_andnot_si128(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(stored + 16)), c1), want1));
    if (_mm_movemask_epi8(differ) == 0) return at[1];
    at += 2;
  } while (at < end);
  return SH_ABSENT;
}

#else

inline uint32_t find_short(const char* key, const static_hash_string* t, const short_text_prime& c) {
  return find_moved(key, t, c);
}

#endif

// The first id of every key text in the source's id table (the answer of
// find_id_by_scan_hash_string for each key), gathered in one walk of the ids.
hash_string* first_ids(hash_string* source) {
  hash_string* first = new_hash_string(source->count, 0);
  if (!first) return nullptr;
  for (uint32_t id = 0; id < source->count; id++) {
    uint32_t offset = (uint32_t)get_int_array(source->id_offsets, id);
    if (offset >= source->id_text_used) continue;
    const char* text = source->id_text->buf + offset;
    if (*text && find_hash_string(text, first) == SH_ABSENT) set_hash_string(first, text, id);
  }
  return first;
}

struct merge_args {
  hash_string* target;
};

int32_t merge_visit(const char* key, uint32_t length, uint32_t value, void* user) {
  if (length) set_hash_string(((merge_args*)user)->target, key, value);
  return 1;
}

}  // namespace

static_hash_string* new_static_hash_string(hash_string* source) {
  uint32_t buckets = source->bucket_count;
  uint32_t n = source->count;
  // First pass: exact sizes of the entry words and the key text.
  uint64_t words = 0, text = 0, entries = 0;
  for (uint32_t b = 0; b < buckets; b++) {
    if (!source->buckets[b]) continue;
    for (hash_string_entry* e = source->buckets[b]; e; e = e->next) {
      entries++;
      text += key_text_length(e) + 1;
    }
    words++;
  }
  words += 2 * entries;
  if (words > UINT32_MAX || text > UINT32_MAX) return nullptr;

  static_hash_string* t = (static_hash_string*)alloc_zeroed_mem(sizeof(static_hash_string));
  if (!t) return nullptr;
  t->count = n;
  t->bucket_count = buckets;
  t->word_count = (uint32_t)words;
  t->key_length = (uint32_t)text;
  t->starts = (uint32_t*)alloc_array(cells_bytes(buckets));
  t->words = (uint32_t*)alloc_array(cells_bytes((uint32_t)words));
  t->keys = (char*)alloc_array(text);
  t->ids = (uint32_t*)alloc_array(cells_bytes(n));
  hash_string* first = source->id_offsets ? first_ids(source) : nullptr;
  if (source->svalues) {
    t->svalue_length = source->svalues_used;
    t->svalues = (char*)alloc_array(t->svalue_length);
    if (t->svalues) memcpy(t->svalues, source->svalues->buf, t->svalue_length);
  }
  if (!t->starts || !t->words || !t->keys || !t->ids || (source->id_offsets && !first) ||
      (source->svalues && !t->svalues)) {
    free_hash_string(first);
    destroy(t);
    return nullptr;
  }

  uint32_t at = 0, text_at = 0, counter = 0;
  for (uint32_t b = 0; b < buckets; b++) {
    if (!source->buckets[b]) {
      t->starts[b] = SH_ABSENT;
      continue;
    }
    t->starts[b] = at;
    for (hash_string_entry* e = source->buckets[b]; e; e = e->next) {
      t->words[at++] = text_at;
      uint32_t len = key_text_length(e);
      if (first) {
        // A key without an id (added before the ids were on, or empty) gets no cell.
        uint32_t id = len ? find_hash_string((const char*)e->key, first) : SH_ABSENT;
        if (id < n) t->ids[id] = text_at;
      } else if (counter < n) {
        t->ids[counter++] = text_at;
      }
      memcpy(t->keys + text_at, e->key, len);
      t->keys[text_at + len] = 0;
      text_at += len + 1;
      t->words[at++] = e->value;
    }
    t->words[at++] = SH_LIST_END;
  }
  free_hash_string(first);
  return t;
}

uint32_t find_static_hash_string(const char* key, static_hash_string* t) {
  if (!t || !key || !t->starts) return SH_ABSENT;
  const short_text_prime* c = prime_of(t->bucket_count);
  if (c) return find_short(key, t, *c);
  return find_any(key, t);
}

uint32_t bucket_of_static_hash_string(const char* key, const static_hash_string* t) {
  if (!t || !key || !t->starts || !t->bucket_count) return SH_ABSENT;
  // Hashed where the key lies: moving it through a buffer would make a key
  // that does not start a 16-byte block wait for the buffer's stores.
  uint32_t length;
  return hash_text_any(key, t->bucket_count, &length);
}

void prefetch_static_hash_string(const static_hash_string* t, uint32_t bucket, uint32_t stage) {
  if (!t || !t->starts || bucket >= t->bucket_count) return;
  if (stage == 0) {
    __builtin_prefetch(&t->starts[bucket]);
    return;
  }
  uint32_t at = t->starts[bucket];
  if (t->words && (uint64_t)at + 1 < t->word_count) __builtin_prefetch(&t->words[at]);
}

uint32_t get_key_static_hash_string(d_string* out, uint32_t id, static_hash_string* t) {
  if (!t || !t->ids || id >= t->count || !t->keys) return SH_ABSENT;
  uint32_t offset = t->ids[id];
  if (offset >= t->key_length) return SH_ABSENT;
  set_bytes_d_string(out, t->keys + offset, strnlen(t->keys + offset, t->key_length - offset));
  return 0;
}

uint32_t get_svalue_static_hash_string(d_string* out, const char* key, static_hash_string* t) {
  if (!t || !t->svalues) return SH_ABSENT;
  uint32_t offset = find_static_hash_string(key, t);
  if (offset >= t->svalue_length) return SH_ABSENT;
  set_bytes_d_string(out, t->svalues + offset, strnlen(t->svalues + offset, t->svalue_length - offset));
  return offset;
}

const char* find_key_of_value_static_hash_string(d_string* out, uint32_t value, static_hash_string* t) {
  if (!out || !t || t->count == 0) return nullptr;
  // Without ids every round would look up the same text: once answers for all.
  if (!t->ids) return find_static_hash_string(out->buf, t) == value ? out->buf : nullptr;
  for (uint32_t id = 0; id < t->count; id++) {
    get_key_static_hash_string(out, id, t);
    if (find_static_hash_string(out->buf, t) == value) return out->buf;
  }
  return nullptr;
}

void for_each_static_hash_string(static_hash_string* t, static_hash_string_visit_fn fn, void* user) {
  if (!t || !t->starts || !t->words || !t->keys) return;
  uint64_t n = t->word_count;
  uint32_t k = t->key_length;
  for (uint32_t b = 0; b < t->bucket_count; b++) {
    for (uint64_t i = t->starts[b]; i + 1 < n && t->words[i] != SH_LIST_END; i += 2) {
      uint32_t offset = t->words[i];
      if (offset >= k) continue;
      const char* key = t->keys + offset;
      if (!fn(key, (uint32_t)strnlen(key, k - offset), t->words[i + 1], user)) return;
    }
  }
}

hash_string* merge_static_hash_string(static_hash_string* a, static_hash_string* b) {
  uint32_t hint = (uint32_t)(((double)a->count + (double)b->count) * 1.3 + 1);
  hash_string* h = new_hash_string(hint, 0);
  if (!h) return nullptr;
  merge_args args = {h};
  for_each_static_hash_string(a, merge_visit, &args);
  for_each_static_hash_string(b, merge_visit, &args);
  return h;
}

void release_static_hash_string(static_hash_string* t, int32_t owner) {
  if (!t || owner != t->owner) return;
  if (t->refcount < 2)
    destroy(t);
  else
    t->refcount--;
}

// ---- file forms

void write_static_hash_string(FILE* f, static_hash_string* t) {
  bool before_ids = wants_layout_before(ID_TABLE_DATE);
  write_header_stream(f, STATIC_HASH_STRING_TYPE, before_ids ? 2 : 3);
  write_uint32_stream(f, t->count);
  if (!before_ids) {
    if (t->ids) {
      write_uint32_stream(f, t->count);
      write_uint32_block_stream(f, t->ids, t->count);
    } else {
      write_uint32_stream(f, SH_ABSENT);
    }
  }
  write_uint32_stream(f, t->bucket_count);
  write_uint32_block_stream(f, t->starts, t->bucket_count);
  write_uint32_stream(f, t->word_count);
  write_uint32_block_stream(f, t->words, t->word_count);
  write_uint32_stream(f, t->key_length);
  write_block_stream(t->keys, 1, t->key_length, f);
  if (t->svalues) {
    write_uint32_stream(f, 1);
    write_uint32_stream(f, t->svalue_length);
    write_block_stream(t->svalues, 1, t->svalue_length, f);
  } else {
    write_uint32_stream(f, SH_ABSENT);
  }
}

static_hash_string* read_static_hash_string(FILE* f) {
  uint32_t tag = 0, version = 0;
  if (!read_uint32_checked_stream(f, &tag) || tag != STATIC_HASH_STRING_TYPE) return fail_read(nullptr);
  if (!read_uint32_checked_stream(f, &version)) return fail_read(nullptr);
  if (version < 1 || version > 3) {
    report_error_text(ERR_ERROR, "Unknown version.");
    return nullptr;
  }
  static_hash_string* t = (static_hash_string*)alloc_zeroed_mem(sizeof(static_hash_string));
  if (!t) return nullptr;
  if (!read_uint32_checked_stream(f, &t->count)) return fail_read(t);
  if (version == 3) {
    uint32_t mark;
    if (!read_uint32_checked_stream(f, &mark)) return fail_read(t);
    // Whatever the mark says, an id table has N cells.
    if (mark != SH_ABSENT && !(t->ids = read_cells(f, t->count))) return fail_read(t);
  }
  if (!read_uint32_checked_stream(f, &t->bucket_count) || !(t->starts = read_cells(f, t->bucket_count)) ||
      !read_uint32_checked_stream(f, &t->word_count) || !(t->words = read_cells(f, t->word_count)) ||
      !read_uint32_checked_stream(f, &t->key_length) || !(t->keys = (char*)read_bytes(f, t->key_length)) ||
      !texts_end(t->keys, t->key_length))
    return fail_read(t);
  if (version >= 2) {
    uint32_t mark;
    if (!read_uint32_checked_stream(f, &mark)) return fail_read(t);
    if (mark == 1) {
      if (!read_uint32_checked_stream(f, &t->svalue_length) ||
          !(t->svalues = (char*)read_bytes(f, t->svalue_length)) || !texts_end(t->svalues, t->svalue_length))
        return fail_read(t);
    }
  }
  return t;
}

// ---- memory image

uint64_t size_serialized_static_hash_string(static_hash_string* t) {
  uint64_t size = sizeof(static_hash_string) + align8_size(cells_bytes(t->bucket_count)) +
                  align8_size(cells_bytes(t->word_count)) + align8_size(t->key_length);
  if (t->svalues) size += align8_size(t->svalue_length);
  if (t->ids) size += align8_size(cells_bytes(t->count));
  return size;
}

uint64_t serialize_static_hash_string(void* dest, static_hash_string* t) {
  uint8_t* base = (uint8_t*)dest;
  static_hash_string* image = (static_hash_string*)base;
  memcpy(image, t, sizeof(static_hash_string));
  uint64_t at = sizeof(static_hash_string);
  image->starts = (uint32_t*)place_array(base, &at, t->starts, cells_bytes(t->bucket_count));
  image->words = (uint32_t*)place_array(base, &at, t->words, cells_bytes(t->word_count));
  image->keys = (char*)place_array(base, &at, t->keys, t->key_length);
  image->svalues = (char*)place_array(base, &at, t->svalues, t->svalue_length);
  image->ids = (uint32_t*)place_array(base, &at, t->ids, cells_bytes(t->count));
  return at;
}

static_hash_string* offset_pointers_static_hash_string_with_plmr(static_hash_string* image, uint64_t delta,
                                                                 int32_t direction, plmr* region) {
  static_hash_string* t = (static_hash_string*)record_from(region, sizeof(static_hash_string));
  if (!t) return nullptr;
  memcpy(t, image, sizeof(static_hash_string));
  t->owner = -1;
  t->refcount = 0;  // counted by the rebuild's holder, not the writer
  t->starts = (uint32_t*)moved(t->starts, delta, direction);
  t->words = (uint32_t*)moved(t->words, delta, direction);
  t->keys = (char*)moved(t->keys, delta, direction);
  t->svalues = (char*)moved(t->svalues, delta, direction);
  t->ids = (uint32_t*)moved(t->ids, delta, direction);
  return t;
}

static_hash_string* offset_pointers_in_range_static_hash_string(const static_hash_string* image,
                                                                image_move move, plmr* region,
                                                                image_range range) {
  if (!image_range_holds_items(range, image, 1)) return fail_image();
  static_hash_string moved_image;
  memcpy(&moved_image, image, sizeof(static_hash_string));
  static_hash_string* m = &moved_image;
  m->starts = (uint32_t*)moved(m->starts, move.magnitude, move.direction);
  m->words = (uint32_t*)moved(m->words, move.magnitude, move.direction);
  m->keys = (char*)moved(m->keys, move.magnitude, move.direction);
  m->svalues = (char*)moved(m->svalues, move.magnitude, move.direction);
  m->ids = (uint32_t*)moved(m->ids, move.magnitude, move.direction);
  if (!array_holds(range, m->starts, cells_bytes(m->bucket_count)) ||
      !array_holds(range, m->words, cells_bytes(m->word_count)) || !array_holds(range, m->keys, m->key_length) ||
      (m->svalues && !array_holds(range, m->svalues, m->svalue_length)) ||
      (m->ids && !array_holds(range, m->ids, cells_bytes(m->count))) ||
      (m->keys && !texts_end(m->keys, m->key_length)) || (m->svalues && !texts_end(m->svalues, m->svalue_length)))
    return fail_image();
  static_hash_string* t = (static_hash_string*)record_from(region, sizeof(static_hash_string));
  if (!t) return nullptr;
  memcpy(t, m, sizeof(static_hash_string));
  t->owner = -1;
  t->refcount = 0;  // counted by the rebuild's holder, not the writer
  return t;
}
