// The alph_o kind 2987832: a read-only alphabet over a static_hash_string
// whose values are the symbols' ids.
#include "containers/alphabet/alph_o.h"
#include "containers/static_hash/static_hash_string.h"
#include "memory/mem/mem.h"
#include "base/stream/stream.h"

namespace {

inline static_hash_string* table_of(alph_o* a) { return (static_hash_string*)a->impl; }

uint32_t size_cell(alph_o* a) { return table_of(a)->count; }

uint32_t find_cell(alph_o* a, const char* text, scratch_pool*) { return find_static_hash_string(text, table_of(a)); }

uint32_t str_cell(alph_o* a, d_string* out, uint32_t id) { return get_key_static_hash_string(out, id, table_of(a)); }

void write_cell(alph_o* a, FILE* f) {
  write_header_stream(f, ALPH_OBJECT_WORD, ALPH_STATIC_HASH_STRING);
  write_static_hash_string(f, table_of(a));
}

// At the last reference the table is released with the caller's owner key
// and the record goes; before that only the wrapper's owner counts down.
void release_cell(alph_o* a, int32_t owner) {
  if (a->refcount < 2) {
    release_static_hash_string(table_of(a), owner);
    free_mem(a);
  } else if (owner == a->owner) {
    a->refcount--;
  }
}

uint64_t size_serialized_cell(alph_o* a) { return size_serialized_static_hash_string(table_of(a)); }

uint64_t serialize_cell(alph_o* a, void* block) { return serialize_static_hash_string(block, table_of(a)); }

}  // namespace

alph_o* new_alph_o_static_hash_string(static_hash_string* t) {
  alph_o* a = new_alph_o();
  if (!a) return nullptr;
  a->type = ALPH_STATIC_HASH_STRING;
  a->impl = t;
  a->size = size_cell;
  a->find = find_cell;
  a->str = str_cell;
  a->write = write_cell;
  a->release = release_cell;
  a->size_serialized = size_serialized_cell;
  a->serialize = serialize_cell;
  if (t->owner == 0) t->refcount++;
  return a;
}
