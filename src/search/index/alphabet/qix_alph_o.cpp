// The index alphabet as an alph_o (type ALPH_INDEX).
#include "search/index/alphabet/qix_alph.h"
#include "containers/alphabet/alph_o.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

inline qix_alph* alph_of(alph_o* w) { return (qix_alph*)w->impl; }

uint32_t size_cell(alph_o* w) { return alph_of(w)->term_count; }

// The case rule may rewrite the text: it works on a copy.
uint32_t add_cell(alph_o* w, const char* text) {
  if (!text) return QB_ABSENT;
  d_string* copy = new_copy_d_string(text);
  if (!copy) return QB_ABSENT;
  uint32_t id = lookup_term_qix_alph(alph_of(w), copy->buf, 1, 1, 1, nullptr);
  free_d_string(copy);
  return id;
}

// Neither normalised nor added: the text is only read.
uint32_t find_cell(alph_o* w, const char* text, scratch_pool* pool) {
  return lookup_term_qix_alph(alph_of(w), (char*)text, 0, 0, 0, pool);
}

uint32_t str_cell(alph_o* w, d_string* out, uint32_t id) {
  const char* text = get_term_qix_alph(alph_of(w), id);
  set_d_string(out, text ? text : "");
  return id;
}

void write_cell(alph_o* w, FILE* f) {
  write_header_stream(f, ALPH_OBJECT_WORD, ALPH_INDEX);
  write_qix_alph_stream(alph_of(w), f);
}

// The wrapper holds a reference only on an alphabet whose owner key is 0; it
// gives back only what it holds, so a mapped alphabet stays with its owner.
void drop_alphabet(alph_o* w, int32_t owner) {
  qix_alph* a = alph_of(w);
  if (a && a->owner == 0) release_qix_alph(a, owner);
}

void release_cell(alph_o* w, int32_t owner) {
  if (w->refcount <= 1) {
    drop_alphabet(w, owner);
    free_mem(w);
  } else if (owner == w->owner) {
    w->refcount--;
  }
}

void destroy_cell(alph_o* w) {
  drop_alphabet(w, 0);
  free_mem(w);
}

}  // namespace

alph_o* wrap_qix_alph(qix_alph* a) {
  alph_o* w = new_alph_o();
  if (!w) return nullptr;
  w->type = ALPH_INDEX;
  w->impl = a;
  w->size = size_cell;
  w->add = add_cell;
  w->find = find_cell;
  w->str = str_cell;
  w->write = write_cell;
  w->release = release_cell;
  w->free = destroy_cell;
  if (a && a->owner == 0) a->refcount++;
  return w;
}
