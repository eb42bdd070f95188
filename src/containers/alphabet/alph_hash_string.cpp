// The alph_o kind 8389273: a hash_string with its id table as an alphabet.
#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_string.h"
#include "memory/mem/mem.h"
#include "base/stream/stream.h"

namespace {

inline hash_string* table_of(alph_o* a) { return (hash_string*)a->impl; }

uint32_t size_cell(alph_o* a) { return table_of(a)->count; }

uint32_t add_cell(alph_o* a, const char* text) { return find_or_add_hash_string(text, table_of(a)); }

uint32_t find_cell(alph_o* a, const char* text, scratch_pool*) { return find_hash_string(text, table_of(a)); }

uint32_t str_cell(alph_o* a, d_string* out, uint32_t id) { return get_key_hash_string(out, id, table_of(a)); }

void write_cell(alph_o* a, FILE* f) {
  write_header_stream(f, ALPH_OBJECT_WORD, ALPH_HASH_STRING);
  write_hash_string(f, table_of(a));
}

// At the last reference the table gets back the wrapper's reference (owner 0)
// and the record goes, whatever owner; before that only the owner counts down.
void release_cell(alph_o* a, int32_t owner) {
  if (a->refcount < 2) {
    release_hash_string(table_of(a), 0);
    free_mem(a);
  } else if (owner == a->owner) {
    a->refcount--;
  }
}

int32_t set_owner_cell(alph_o* a, int32_t owner) {
  a->owner = owner;
  return 1;
}

void free_cell(alph_o* a) {
  free_hash_string(table_of(a));
  free_mem(a);
}

void clear_cell(alph_o* a) { clear_hash_string(table_of(a)); }

}  // namespace

alph_o* new_alph_o_hash_string(hash_string* t) {
  alph_o* a = new_alph_o();
  if (!a) return nullptr;
  a->type = ALPH_HASH_STRING;
  a->impl = t;
  a->size = size_cell;
  a->add = add_cell;
  a->find = find_cell;
  a->str = str_cell;
  a->write = write_cell;
  a->release = release_cell;
  a->set_owner = set_owner_cell;
  a->free = free_cell;
  a->clear = clear_cell;
  if (t->owner == 0) t->refcount++;
  return a;
}
