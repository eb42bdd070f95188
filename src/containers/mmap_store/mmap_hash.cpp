#include "containers/mmap_store/mmap_hash.h"

#include <string.h>

#include "containers/mmap_store/store_file.h"
#include "memory/mem/mem.h"

namespace {

// Entry blocks are read word by word: they lie on 8-byte boundaries.
constexpr store_blocks LAYOUT = {0, 8, 8, MMAP_HASH_HEADER_BYTES, 8};

// Words of an entry block.
constexpr uint64_t CLASS_AT = 0, LINK_AT = 8, KEY_LENGTH_AT = 16, COUNT_AT = 24, KEY_AT = 32;

inline uint64_t level_at(uint64_t j) { return MMAP_HASH_LEVEL_TABLE_AT + 24 * j; }

uint64_t entry_need(uint64_t n, uint64_t m) { return 40 + n + 8 * (m ? m - 1 : 0); }

// -1, 0 or 1 as block key a (length na) sorts before, with or after b.
int32_t compare_keys(const uint8_t* a, uint64_t na, const uint8_t* b, uint64_t nb) {
  uint64_t n = na < nb ? na : nb;
  int c = n ? memcmp(a, b, n) : 0;
  if (c) return c < 0 ? -1 : 1;
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

// Level j's bucket array offset and bucket count, or 0 when the level does
// not lie inside the file.
uint64_t level_buckets(const mmap_hash* h, uint64_t j, uint64_t* count) {
  uint64_t at = load_word(h->base, level_at(j));
  uint64_t b = load_word(h->base, level_at(j) + 16);
  if (b == 0 || b > (h->size >> 3) || !block_inside_store(&LAYOUT, h->base, h->size, at, 8 * b)) return 0;
  *count = b;
  return at;
}

// 1 when an entry block at offset e lies whole inside the allocated part.
int32_t entry_sound(const mmap_hash* h, uint64_t e) {
  if (e % 8 || !block_inside_store(&LAYOUT, h->base, h->size, e, KEY_AT)) return 0;
  uint64_t k = load_word(h->base, e + CLASS_AT);
  if (k < 6 || k > 47) return 0;
  uint64_t bytes = (uint64_t)1 << k;
  if (!block_inside_store(&LAYOUT, h->base, h->size, e, bytes)) return 0;
  uint64_t n = load_word(h->base, e + KEY_LENGTH_AT), m = load_word(h->base, e + COUNT_AT);
  return n <= bytes && m <= bytes / 8 && KEY_AT + n + 8 * m <= bytes;
}

struct search {
  uint64_t entry;      // matching block, 0 when absent
  uint64_t link_at;    // word that names the match (a bucket or a predecessor's link)
  uint64_t level;      // level of the match
  uint64_t bucket[MMAP_HASH_MAX_LEVELS];  // per level: the bucket word of the key
  uint64_t pred[MMAP_HASH_MAX_LEVELS];    // per level: last block with a greater key, 0 for none
};

// Walks the key's chain in each level; a block that does not hold together
// ends that level's walk as if the chain ended there.
void find_entry(const mmap_hash* h, const uint8_t* key, uint64_t n, search* s) {
  s->entry = 0;
  uint64_t levels = load_word(h->base, MMAP_HASH_LEVELS_AT);
  if (levels > MMAP_HASH_MAX_LEVELS) levels = 0;
  uint64_t hash = hash_bytes_mmap_hash(key, n);
  uint64_t max_steps = h->size / 64 + 1;
  for (uint64_t j = 0; j < levels; j++) {
    s->bucket[j] = 0;
    s->pred[j] = 0;
    uint64_t count = 0;
    uint64_t array = level_buckets(h, j, &count);
    if (!array) continue;
    uint64_t link_at = array + 8 * (hash % count);
    s->bucket[j] = link_at;
    for (uint64_t steps = 0; steps < max_steps; steps++) {
      uint64_t e = load_word(h->base, link_at);
      if (!e || !entry_sound(h, e)) break;
      int32_t c = compare_keys(h->base + e + KEY_AT, load_word(h->base, e + KEY_LENGTH_AT), key, n);
      if (c < 0) break;
      if (c == 0) {
        s->entry = e;
        s->link_at = link_at;
        s->level = j;
        return;
      }
      s->pred[j] = e;
      link_at = e + LINK_AT;
    }
  }
}

// Allocates and fills a block of class k holding the key and count m; the
// values are left to the caller. 0 when the file cannot grow.
uint64_t new_entry(mmap_hash* h, uint32_t k, const uint8_t* key, uint64_t n, uint64_t m, uint64_t link) {
  uint64_t e = alloc_store_block(&LAYOUT, h->fd, &h->base, &h->size, k);
  if (!e) return 0;
  store_word(h->base, e + CLASS_AT, k);
  store_word(h->base, e + LINK_AT, link);
  store_word(h->base, e + KEY_LENGTH_AT, n);
  store_word(h->base, e + COUNT_AT, m);
  if (n) memcpy(h->base + e + KEY_AT, key, n);
  return e;
}

// M5: a new key with one value, in the first level under half full, else in a new level.
void insert_entry(mmap_hash* h, const uint8_t* key, uint64_t n, uint64_t value, const search* s) {
  uint64_t e = new_entry(h, class_for_store(entry_need(n, 1)), key, n, 1, 0);
  if (!e) return;
  store_word(h->base, e + KEY_AT + n, value);
  uint64_t levels = load_word(h->base, MMAP_HASH_LEVELS_AT);
  for (uint64_t j = 0; j < levels && j < MMAP_HASH_MAX_LEVELS; j++) {
    uint64_t count = 0;
    if (!level_buckets(h, j, &count) || !s->bucket[j]) continue;
    uint64_t entries = load_word(h->base, level_at(j) + 8);
    if (entries >= count / 2) continue;
    uint64_t link_at = s->pred[j] ? s->pred[j] + LINK_AT : s->bucket[j];
    store_word(h->base, e + LINK_AT, load_word(h->base, link_at));
    store_word(h->base, link_at, e);
    store_word(h->base, level_at(j) + 8, entries + 1);
    return;
  }
  if (levels >= MMAP_HASH_MAX_LEVELS) {  // no room for a level: the block goes back
    free_store_block(&LAYOUT, h->base, e, (uint32_t)load_word(h->base, e + CLASS_AT));
    return;
  }
  uint64_t count = h->initial_buckets << levels;
  if (count >> levels != h->initial_buckets || count > ((uint64_t)1 << 40)) {
    free_store_block(&LAYOUT, h->base, e, (uint32_t)load_word(h->base, e + CLASS_AT));
    return;
  }
  // The bucket array is cut at the allocation end, after the new block.
  uint64_t array = load_word(h->base, 0);
  uint64_t end = array + 8 * count;
  if (end > h->size && !resize_store_file(h->fd, &h->base, &h->size, 2 * end)) return;
  store_word(h->base, 0, end);
  memset(h->base + array, 0, 8 * count);
  store_word(h->base, array + 8 * (hash_bytes_mmap_hash(key, n) % count), e);
  store_word(h->base, level_at(levels), array);
  store_word(h->base, level_at(levels) + 8, 1);
  store_word(h->base, level_at(levels) + 16, count);
  store_word(h->base, MMAP_HASH_LEVELS_AT, levels + 1);
}

// Initial content of a new or empty file. The file grows from nothing, so
// every byte already reads 0: the bucket array is left untouched, and its
// pages take disk space only as keys reach them.
int32_t format_new_file(mmap_hash* h) {
  uint64_t bytes = MMAP_HASH_HEADER_BYTES + 8 * h->initial_buckets;
  if (!resize_store_file(h->fd, &h->base, &h->size, bytes)) return 0;
  store_word(h->base, 0, bytes);
  store_word(h->base, MMAP_HASH_LEVELS_AT, 1);
  store_word(h->base, level_at(0), MMAP_HASH_HEADER_BYTES);
  store_word(h->base, level_at(0) + 16, h->initial_buckets);
  return 1;
}

// The key's entry, found into s; a new key is inserted with value and gives 0.
uint64_t find_or_insert(mmap_hash* h, const uint8_t* key, uint64_t n, uint64_t value, search* s) {
  find_entry(h, key, n, s);
  if (s->entry) return s->entry;
  insert_entry(h, key, n, value, s);
  return 0;
}

// 1 when the header of an existing file describes a table that fits the file.
int32_t header_sound(mmap_hash* h) {
  if (h->size < MMAP_HASH_HEADER_BYTES) return 0;
  uint64_t end = load_word(h->base, 0);
  uint64_t levels = load_word(h->base, MMAP_HASH_LEVELS_AT);
  if (end < MMAP_HASH_HEADER_BYTES || end > h->size || levels < 1 || levels > MMAP_HASH_MAX_LEVELS) return 0;
  if (load_word(h->base, level_at(0)) != MMAP_HASH_HEADER_BYTES) return 0;
  for (uint64_t j = 0; j < levels; j++) {
    uint64_t at = load_word(h->base, level_at(j)), count = load_word(h->base, level_at(j) + 16);
    if (count == 0 || count > (end >> 3) || at < MMAP_HASH_HEADER_BYTES || at > end || 8 * count > end - at) {
      return 0;
    }
  }
  h->initial_buckets = load_word(h->base, level_at(0) + 16);
  return 1;
}

}  // namespace

uint64_t hash_bytes_mmap_hash(const void* key, uint64_t n) {
  const uint8_t* b = (const uint8_t*)key;
  uint64_t h = 0;
  for (uint64_t i = 0; i < n; i++) h ^= (h * 32) + (h / 4) + b[i];
  return h;
}

mmap_hash* new_mmap_hash(uint64_t initial_buckets) {
  mmap_hash* h = (mmap_hash*)alloc_zeroed_mem(sizeof(mmap_hash));
  if (!h) return nullptr;
  h->fd = -1;
  h->initial_buckets = initial_buckets;
  return h;
}

int32_t open_mmap_hash(mmap_hash* h, const char* path, int32_t truncate) {
  if (!h || h->base || h->fd >= 0) return -1;
  uint64_t size = 0;
  int32_t fd = open_store_file(path, truncate, &size);
  if (fd < 0) return -1;
  h->fd = fd;
  int32_t ok;
  if (size == 0) {
    ok = h->initial_buckets > 0 && h->initial_buckets < ((uint64_t)1 << 40) && format_new_file(h);
  } else {
    h->base = map_store_file(fd, size);
    h->size = h->base ? size : 0;
    ok = h->base && header_sound(h);
  }
  if (!ok) {
    close_mmap_hash(h);
    return -1;
  }
  return 0;
}

void close_mmap_hash(mmap_hash* h) {
  if (!h) return;
  close_store_file(h->fd, h->base, h->size);
  h->fd = -1;
  h->base = nullptr;
  h->size = 0;
}

uint64_t get_mmap_hash(mmap_hash* h, const void* key, uint64_t n, uint64_t i, uint64_t* out) {
  if (!h || !h->base || (!key && n)) return 0;
  search s;
  find_entry(h, (const uint8_t*)key, n, &s);
  if (!s.entry) return 0;
  uint64_t m = load_word(h->base, s.entry + COUNT_AT);
  if (i < m && out) *out = load_word(h->base, s.entry + KEY_AT + n + 8 * i);
  return m;
}

void set_mmap_hash(mmap_hash* h, const void* key, uint64_t n, uint64_t value) {
  if (!h || !h->base || (!key && n)) return;
  const uint8_t* k8 = (const uint8_t*)key;
  search s;
  uint64_t e = find_or_insert(h, k8, n, value, &s);
  if (!e) return;
  uint32_t k = (uint32_t)load_word(h->base, e + CLASS_AT);
  uint32_t fit = class_for_store(40 + n);
  if (k >= 1 && ((uint64_t)1 << (k - 1)) <= 40 + n && 40 + n <= ((uint64_t)1 << k)) {  // the block stays
    store_word(h->base, e + KEY_AT + n, value);
    store_word(h->base, e + COUNT_AT, 1);
    return;
  }
  // The old block is freed first, so its chain link is read before the free
  // list overwrites that word; the replacement is of a smaller class.
  uint64_t link = load_word(h->base, e + LINK_AT);
  free_store_block(&LAYOUT, h->base, e, k);
  uint64_t f = new_entry(h, fit, k8, n, 1, link);
  if (!f) {
    if (h->base) {  // keep the chain whole: the old block goes back in place
      alloc_store_block(&LAYOUT, h->fd, &h->base, &h->size, k);
      store_word(h->base, e + LINK_AT, link);
    }
    return;
  }
  store_word(h->base, f + KEY_AT + n, value);
  store_word(h->base, s.link_at, f);
}

void add_mmap_hash(mmap_hash* h, const void* key, uint64_t n, uint64_t value) {
  if (!h || !h->base || (!key && n)) return;
  const uint8_t* k8 = (const uint8_t*)key;
  search s;
  uint64_t e = find_or_insert(h, k8, n, value, &s);
  if (!e) return;
  uint32_t k = (uint32_t)load_word(h->base, e + CLASS_AT);
  uint64_t m = load_word(h->base, e + COUNT_AT);
  uint64_t need = 40 + n + 8 * m;
  if (need <= ((uint64_t)1 << k)) {
    store_word(h->base, e + KEY_AT + n + 8 * m, value);
    store_word(h->base, e + COUNT_AT, m + 1);
    return;
  }
  uint64_t f = new_entry(h, class_for_store(need), k8, n, m + 1, load_word(h->base, e + LINK_AT));
  if (!f) return;
  memcpy(h->base + f + KEY_AT + n, h->base + e + KEY_AT + n, 8 * m);  // offsets: the base may have moved
  store_word(h->base, f + KEY_AT + n + 8 * m, value);
  store_word(h->base, s.link_at, f);
  free_store_block(&LAYOUT, h->base, e, k);
}

void remove_mmap_hash(mmap_hash* h, const void* key, uint64_t n) {
  if (!h || !h->base || (!key && n)) return;
  search s;
  find_entry(h, (const uint8_t*)key, n, &s);
  if (!s.entry) return;
  uint64_t e = s.entry;
  store_word(h->base, s.link_at, load_word(h->base, e + LINK_AT));
  free_store_block(&LAYOUT, h->base, e, (uint32_t)load_word(h->base, e + CLASS_AT));
  uint64_t entries = load_word(h->base, level_at(s.level) + 8);
  if (entries) store_word(h->base, level_at(s.level) + 8, entries - 1);
}

uint64_t walk_mmap_hash(mmap_hash* h, walk_mmap_hash_fn visit, void* user) {
  if (!h || !h->base || !visit) return 0;
  uint64_t levels = load_word(h->base, MMAP_HASH_LEVELS_AT);
  if (levels > MMAP_HASH_MAX_LEVELS) return 0;
  const uint64_t max_steps = h->size / 64 + 1;
  // Most buckets of a large table are empty: runs of them are passed over a
  // page at a time.
  static const uint8_t zeros[4096] = {};
  constexpr uint64_t RUN = sizeof zeros / 8;
  uint64_t seen = 0;
  for (uint64_t j = 0; j < levels; j++) {
    uint64_t count = 0;
    uint64_t array = level_buckets(h, j, &count);
    for (uint64_t b = 0; array && b < count; b++) {
      if (b % RUN == 0 && count - b >= RUN && memcmp(h->base + array + 8 * b, zeros, sizeof zeros) == 0) {
        b += RUN - 1;
        continue;
      }
      uint64_t e = load_word(h->base, array + 8 * b);
      // A chain that does not hold together ends where it stops making sense.
      for (uint64_t steps = 0; e && steps < max_steps && entry_sound(h, e); steps++) {
        uint64_t n = load_word(h->base, e + KEY_LENGTH_AT), m = load_word(h->base, e + COUNT_AT);
        seen++;
        if (!visit(h->base + e + KEY_AT, n, h->base + e + KEY_AT + n, m, user)) return seen;
        e = load_word(h->base, e + LINK_AT);
      }
    }
  }
  return seen;
}

uint64_t count_mmap_hash(mmap_hash* h) {
  if (!h || !h->base) return 0;
  uint64_t levels = load_word(h->base, MMAP_HASH_LEVELS_AT), total = 0;
  for (uint64_t j = 0; j < levels && j < MMAP_HASH_MAX_LEVELS; j++) total += load_word(h->base, level_at(j) + 8);
  return total;
}
