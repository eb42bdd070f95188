// The sequence alphabet as an alph_o of type 11112.
#include "containers/alphabet/alph_o.h"
#include "automata/alp4/alp4.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "memory/mem/mem.h"
#include "base/stream/stream.h"

namespace {

inline alp4* alp4_of(alph_o* a) { return (alp4*)a->impl; }

// The size is the next id rather than nb_symbols, so every id handed out lies below it; the two
// agree while first_id is 0.
uint32_t size_cell(alph_o* a) { return alp4_of(a)->next_id; }

uint32_t add_cell(alph_o* a, const char* text) { return in_add_alp4(nullptr, text, alp4_of(a)); }

uint32_t find_cell(alph_o* a, const char* text, scratch_pool*) { return find_alp4(nullptr, text, alp4_of(a)); }

uint32_t str_cell(alph_o* a, d_string* out, uint32_t id) { return get_str_alp4(out, nullptr, id, alp4_of(a)); }

void write_cell(alph_o* a, FILE* f) {
  write_header_stream(f, ALPH_OBJECT_WORD, ALP4_TYPE);
  write_alp4(f, alp4_of(a));
}

// The alphabet of the parts: a new alph_o over the part dictionary.
alph_o* parts_cell(alph_o* a) { return init_alp_dic_d143(alp4_of(a)->dic); }

// The last reference frees the wrapper whatever key is passed, while release_alp4 gets that key to
// apply its own rule to the record. With two or more references, only the wrapper's own key lowers
// the count.
void release_cell(alph_o* a, int32_t owner) {
  if (a->refcount < 2) {
    release_alp4(alp4_of(a), owner);
    free_mem(a);
  } else if (owner == a->owner) {
    a->refcount--;
  }
}

void free_cell(alph_o* a) {
  // The record goes first because it is reached through a->impl, which is gone once the wrapper is
  // freed.
  free_alp4(alp4_of(a));
  free_mem(a);
}

}  // namespace

alph_o* init_alp4(alp4* r) {
  alph_o* a = new_alph_o();
  if (!a) return nullptr;
  a->type = ALP4_TYPE;
  a->impl = r;
  a->size = size_cell;
  a->add = add_cell;
  a->find = find_cell;
  a->str = str_cell;
  a->write = write_cell;
  a->inner_dictionary = parts_cell;
  a->release = release_cell;
  a->free = free_cell;
  return a;
}
