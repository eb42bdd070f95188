// string_map: two string lists indexed by a hash_string from key to index.
#include "containers/string_map/string_map.h"

#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_strings.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t ABSENT = 100000000;
constexpr uint32_t FIRST_SIZE = 19;
constexpr uint32_t FILE_VERSION = 1;

// Stops the walk at an index the map never handed out.
int32_t index_known(const uint8_t* key, uint32_t length, uint32_t value, void* user) {
  return value < ((string_map*)user)->count ? 1 : 0;
}

// The parts read from a file agree: the lists hold every index handed out and
// the key hash names no other index (a wrong index would later make a set
// write far beyond the lists).
bool parts_agree(string_map* m) {
  return m->count <= m->keys->count && m->count <= m->values->count &&
         foreach_hash_string(m->key_hash, index_known, m) != 0;
}

void free_parts(string_map* m) {
  if (m->keys) free_d_strings(m->keys, m->keys->owner);
  if (m->values) free_d_strings(m->values, m->values->owner);
  free_hash_string(m->key_hash);
  free_mem(m);
}

}  // namespace

string_map* new_string_map(void) {
  string_map* m = (string_map*)alloc_zeroed_mem(sizeof(string_map));
  if (!m) return nullptr;
  m->keys = new_d_strings(FIRST_SIZE);
  m->values = new_d_strings(FIRST_SIZE);
  m->key_hash = new_hash_string(FIRST_SIZE, 0);
  if (!m->keys || !m->values || !m->key_hash) {
    free_parts(m);
    return nullptr;
  }
  return m;
}

// The lists are emptied too, keeping their memory: left as they were, a
// value longer than the one at its index is appended, so a map refilled
// after every clear would grow without end.
uint32_t get_count_string_map(string_map* m) { return m->count; }

void clear_string_map(string_map* m) {
  clear_hash_string(m->key_hash);
  clear_d_strings(m->keys);
  clear_d_strings(m->values);
  m->count = 0;
}

int32_t remove_string_map(string_map* m, const char* key) {
  if (find_hash_string(key, m->key_hash) == ABSENT) return 0;
  remove_hash_string(m->key_hash, key);
  return 1;
}

int32_t set_value_string_map(string_map* m, const char* key, const char* value) {
  uint32_t index = find_hash_string(key, m->key_hash);
  if (index != ABSENT) return set_d_strings(m->values, index, value);
  // A new key takes the next index only once its texts and its hash entry are
  // all stored: a refused one leaves the map as it was, and its index is
  // offered again to the next new key.
  index = m->count;
  if (!set_d_strings(m->keys, index, key) || !set_d_strings(m->values, index, value)) return 0;
  uint32_t before = m->key_hash->count;
  if (set_hash_string(m->key_hash, key, index) == before && *key) return 0;
  m->count++;
  return 1;
}

const char* get_key_string_map(string_map* m, uint32_t index) { return get_d_strings(nullptr, m->keys, index); }

void release_string_map(string_map* m, int32_t owner) {
  if (!m || owner != m->owner) return;
  if (m->refcount < 2)
    free_parts(m);
  else
    m->refcount--;
}

const char* find_value_string_map(const char* key, string_map* m) {
  uint32_t index = find_hash_string(key, m->key_hash);
  return index == ABSENT ? nullptr : get_d_strings(nullptr, m->values, index);
}

int32_t get_value_string_map(d_string* out, const char* key, string_map* m) {
  const char* value = find_value_string_map(key, m);
  if (!value) return 0;
  if (out) set_d_string(out, value);
  return 1;
}

int32_t get_pair_string_map(d_string* key, d_string* value, string_map* m, uint32_t index) {
  if (index >= m->count) return 0;
  if (key) set_d_string(key, get_d_strings(nullptr, m->keys, index));
  if (value) set_d_string(value, get_d_strings(nullptr, m->values, index));
  return 1;
}

void assign_string_map(string_map* source, string_map* target) {
  clear_string_map(target);
  for (uint32_t i = 0; i < source->count; i++)
    set_value_string_map(target, get_d_strings(nullptr, source->keys, i), get_d_strings(nullptr, source->values, i));
}

void save_string_map(string_map* m, const char* path) {
  FILE* f = open_stream(path, "wb");
  if (!f) return;
  write_uint32_stream(f, FILE_VERSION);
  write_uint32_stream(f, m->count);
  write_le_d_strings(m->keys, f);
  write_le_d_strings(m->values, f);
  write_hash_string(f, m->key_hash);
  close_file_cookies(f);
}

string_map* load_string_map(const char* path) {
  FILE* f = open_stream(path, "rb");
  if (!f) return nullptr;
  string_map* m = (string_map*)alloc_zeroed_mem(sizeof(string_map));
  if (!m) {
    close_file_cookies(f);
    return nullptr;
  }
  read_uint32_stream(f);  // version: only files of this form exist
  bool ok = read_uint32_checked_stream(f, &m->count) && (m->keys = read_le_d_strings(f)) &&
            (m->values = read_le_d_strings(f)) && (m->key_hash = read_hash_string(f)) && parts_agree(m);
  close_file_cookies(f);
  if (ok) return m;
  free_parts(m);
  return nullptr;
}
