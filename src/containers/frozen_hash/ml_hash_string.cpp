// ml_hash_string: levels of growing bucket arrays over one entry array and
// one key text buffer; the 64-bit file form.
#include "containers/frozen_hash/ml_hash_string.h"

#include <string.h>

#include "memory/mem/mem.h"
#include "base/stream/stream.h"

namespace {

constexpr uint64_t FIRST_CAPACITY = 1024;

// Cells of level k (10 <= k <= 29).
inline uint64_t level_cells(uint64_t k) { return ((uint64_t)1 << (k + 1)) - 1; }

inline uint64_t hash_key(const char* key, uint64_t* len) {
  const uint8_t* p = (const uint8_t*)key;
  uint64_t h = 0, i = 0;
  for (; p[i]; i++) h = h * 31 + p[i];
  *len = i;
  return h;
}

// First entry of key over the existing levels, lowest first; 0 when none.
uint64_t find_entry(const ml_hash_string* t, const char* key, uint64_t h) {
  for (uint64_t k = ML_HASH_FIRST_LEVEL; k < ML_HASH_LEVELS && t->levels[k]; k++) {
    for (uint64_t e = t->levels[k][h % level_cells(k)]; e; e = t->entries[e].next)
      if (strcmp(t->keys + t->entries[e].key_offset, key) == 0) return e;
  }
  return 0;
}

// Grows a zero-filled buffer of *capacity units of size bytes until it holds
// need units; false (buffer unchanged) when no memory.
bool grow(void** buffer, uint64_t* capacity, uint64_t size, uint64_t used, uint64_t need) {
  uint64_t c = *capacity ? *capacity : 1;
  while (c < need) c *= 2;
  if (c == *capacity) return true;
  void* b = alloc_zeroed_mem(c * size);
  if (!b) return false;
  memcpy(b, *buffer, used * size);
  free_mem(*buffer);
  *buffer = b;
  *capacity = c;
  return true;
}

// The largest capacity a table holding used units can have grown to.
inline uint64_t capacity_bound(uint64_t capacity, uint64_t used) {
  uint64_t most = used * 2 > FIRST_CAPACITY ? used * 2 : FIRST_CAPACITY;
  return capacity < most ? capacity : most;
}

ml_hash_string* fail_read(ml_hash_string* t) {
  free_ml_hash_string(t);
  return nullptr;
}

}  // namespace

ml_hash_string* new_ml_hash_string(void) {
  ml_hash_string* t = (ml_hash_string*)alloc_zeroed_mem(sizeof(ml_hash_string));
  if (!t) return nullptr;
  t->current_level = ML_HASH_FIRST_LEVEL;
  t->entry_capacity = FIRST_CAPACITY;
  t->entry_count = 1;
  t->key_capacity = FIRST_CAPACITY;
  t->entries = (ml_hash_entry*)alloc_zeroed_mem(FIRST_CAPACITY * sizeof(ml_hash_entry));
  t->keys = (char*)alloc_zeroed_mem(FIRST_CAPACITY);
  if (!t->entries || !t->keys) return fail_read(t);
  return t;
}

uint64_t add_ml_hash_string(ml_hash_string* t, const char* key, uint64_t value, int32_t replace) {
  uint64_t len;
  uint64_t h = hash_key(key, &len);
  uint64_t e = find_entry(t, key, h);
  if (e) {
    if (replace || t->entries[e].value == 0) t->entries[e].value = value;
    return t->entries[e].value;
  }
  // The first level from the current one with room; past level 29 the cell
  // count would no longer fit, so level 29 keeps taking keys when full.
  uint64_t k = t->current_level;
  while (k < ML_HASH_LAST_LEVEL && t->level_counts[k] >= level_cells(k)) k++;
  if (!t->levels[k]) {
    t->levels[k] = (uint64_t*)alloc_zeroed_mem(level_cells(k) * 8);
    if (!t->levels[k]) return 0;
  }
  t->current_level = k;
  if (t->entry_count >= t->entry_capacity &&
      !grow((void**)&t->entries, &t->entry_capacity, sizeof(ml_hash_entry), t->entry_count, t->entry_count + 1))
    return 0;
  if (t->key_used + len >= t->key_capacity &&
      !grow((void**)&t->keys, &t->key_capacity, 1, t->key_used, t->key_used + len + 1))
    return 0;
  memcpy(t->keys + t->key_used, key, len + 1);
  uint64_t* cell = &t->levels[k][h % level_cells(k)];
  e = t->entry_count;
  t->entries[e].next = *cell;
  t->entries[e].value = value;
  t->entries[e].key_offset = t->key_used;
  *cell = e;
  t->entry_count++;
  t->key_used += len + 1;
  t->level_counts[k]++;
  return value;
}

uint64_t find_ml_hash_string(ml_hash_string* t, const char* key) {
  uint64_t len;
  uint64_t e = find_entry(t, key, hash_key(key, &len));
  return e ? t->entries[e].value : 0;
}

uint64_t remove_ml_hash_string(ml_hash_string* t, const char* key) {
  uint64_t len;
  uint64_t e = find_entry(t, key, hash_key(key, &len));
  if (e) t->entries[e].value = 0;
  return 0;
}

void clear_ml_hash_string(ml_hash_string* t) {
  // Only the cells the entries' keys hash to can be non-zero: emptying them
  // costs the entries, not the (possibly large) levels.
  for (uint64_t e = 1; e < t->entry_count; e++) {
    uint64_t len;
    uint64_t h = hash_key(t->keys + t->entries[e].key_offset, &len);
    for (uint64_t k = ML_HASH_FIRST_LEVEL; k < ML_HASH_LEVELS && t->levels[k]; k++) t->levels[k][h % level_cells(k)] = 0;
  }
  memset(t->entries, 0, t->entry_count * sizeof(ml_hash_entry));
  memset(t->keys, 0, t->key_used);
  memset(t->level_counts, 0, sizeof t->level_counts);
  t->current_level = ML_HASH_FIRST_LEVEL;
  t->entry_count = 1;
  t->key_used = 0;
}

void write_ml_hash_string(ml_hash_string* t, FILE* f) {
  write_uint64_stream(f, ML_HASH_STRING_TYPE);
  write_uint64_stream(f, 1);
  write_uint64_stream(f, t->current_level);
  write_uint64_stream(f, t->entry_count);
  write_uint64_stream(f, t->key_used);
  // A table emptied in place keeps room and levels beyond what its entries
  // need; the file states what a table of these entries would have, so that
  // it reads back.
  write_uint64_stream(f, capacity_bound(t->entry_capacity, t->entry_count));
  write_uint64_stream(f, capacity_bound(t->key_capacity, t->key_used));
  for (uint32_t k = 0; k < ML_HASH_LEVELS; k++) write_uint64_stream(f, t->level_counts[k]);
  for (uint64_t e = 0; e < t->entry_count; e++) {
    write_uint64_stream(f, t->entries[e].next);
    write_uint64_stream(f, t->entries[e].value);
    write_uint64_stream(f, t->entries[e].key_offset);
  }
  write_block_stream(t->keys, 1, t->key_used, f);
  for (uint32_t k = ML_HASH_FIRST_LEVEL; k < ML_HASH_LEVELS; k++) {
    if (!t->levels[k] || k > t->current_level || (t->entry_count == 1 && t->level_counts[k] == 0)) {
      write_uint32_stream(f, 0);
      continue;
    }
    write_uint32_stream(f, 1);
    write_block_stream(t->levels[k], 8, level_cells(k), f);
  }
}

ml_hash_string* read_ml_hash_string(FILE* f) {
  uint64_t tag = 0, version = 0;
  if (!read_uint64_checked_stream(f, &tag) || tag != ML_HASH_STRING_TYPE ||
      !read_uint64_checked_stream(f, &version) || version != 1)
    return nullptr;
  ml_hash_string* t = (ml_hash_string*)alloc_zeroed_mem(sizeof(ml_hash_string));
  if (!t) return nullptr;
  uint64_t* heads[5] = {&t->current_level, &t->entry_count, &t->key_used, &t->entry_capacity, &t->key_capacity};
  for (uint64_t* word : heads)
    if (!read_uint64_checked_stream(f, word)) return fail_read(t);
  for (uint32_t k = 0; k < ML_HASH_LEVELS; k++)
    if (!read_uint64_checked_stream(f, &t->level_counts[k])) return fail_read(t);
  // Capacities only double when full, so a genuine table's are at most
  // twice its use (or the first 1024): this bounds what a file can make us allocate.
  if (t->current_level < ML_HASH_FIRST_LEVEL || t->current_level > ML_HASH_LAST_LEVEL || t->entry_count < 1 ||
      t->entry_count > t->entry_capacity || t->key_used > t->key_capacity ||
      t->entry_capacity > (t->entry_count * 2 > FIRST_CAPACITY ? t->entry_count * 2 : FIRST_CAPACITY) ||
      t->key_capacity > (t->key_used * 2 > FIRST_CAPACITY ? t->key_used * 2 : FIRST_CAPACITY) ||
      t->entry_count > UINT64_MAX / 48)
    return fail_read(t);
  t->entries = (ml_hash_entry*)read_alloc_stream(f, t->entry_count * sizeof(ml_hash_entry),
                                                 t->entry_capacity * sizeof(ml_hash_entry));
  if (!t->entries) return fail_read(t);
  t->keys = (char*)read_alloc_stream(f, t->key_used, t->key_capacity);
  if (!t->keys || (t->key_used && t->keys[t->key_used - 1] != 0)) return fail_read(t);
  // Chains run from newer to older entries, which also rules out cycles.
  for (uint64_t e = 1; e < t->entry_count; e++)
    if (t->entries[e].next >= e || t->entries[e].key_offset >= t->key_used) return fail_read(t);
  for (uint32_t k = ML_HASH_FIRST_LEVEL; k < ML_HASH_LEVELS; k++) {
    uint32_t flag = 0;
    if (!read_uint32_checked_stream(f, &flag) || flag > 1) return fail_read(t);
    if (!flag) continue;
    if (k > ML_HASH_LAST_LEVEL) return fail_read(t);
    uint64_t cells = level_cells(k);
    t->levels[k] = (uint64_t*)read_alloc_stream(f, cells * 8, cells * 8);
    if (!t->levels[k]) return fail_read(t);
    for (uint64_t c = 0; c < cells; c++)
      if (t->levels[k][c] >= t->entry_count) return fail_read(t);
  }
  // Levels are made only at the current level as entries arrive, so the
  // counts add up to the entries and only existing levels hold any: a file
  // cannot make the next add allocate a level its entries do not justify.
  uint64_t counted = 0;
  for (uint32_t k = 0; k < ML_HASH_LEVELS; k++) {
    if (!t->levels[k] && t->level_counts[k] != 0) return fail_read(t);
    if (t->levels[k] && k > t->current_level) return fail_read(t);
    counted += t->level_counts[k];
    if (counted > t->entry_count) return fail_read(t);
  }
  if (counted != t->entry_count - 1) return fail_read(t);
  if (t->entry_count == 1 ? t->current_level != ML_HASH_FIRST_LEVEL : !t->levels[t->current_level])
    return fail_read(t);
  return t;
}

void free_ml_hash_string(ml_hash_string* t) {
  if (!t) return;
  for (uint32_t k = 0; k < ML_HASH_LEVELS; k++) free_mem(t->levels[k]);
  free_mem(t->entries);
  free_mem(t->keys);
  free_mem(t);
}
