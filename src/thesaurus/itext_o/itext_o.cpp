// The t_i_combo kind of indexed text.
#include "thesaurus/itext_o/itext_o.h"

#include "memory/mem/mem.h"
#include "base/error/error.h"
#include "base/stream/stream.h"
#include "thesaurus/index_o/index_o.h"
#include "thesaurus/t_i_combo/t_i_combo.h"
#include "thesaurus/text_o/text_o.h"

namespace {

t_i_combo* pair_of(itext_o* t) { return (t_i_combo*)t->impl; }

void write_combo(itext_o* t, FILE* stream) {
  // read_internal_itext_o consumes this word to choose the object, so read_combo begins after it.
  write_uint32_stream(stream, t->kind);
  write_t_i_combo(stream, pair_of(t));
}

int32_t read_combo(itext_o* t, FILE* stream) {
  t_i_combo* p = read_t_i_combo(stream);
  if (!p) return 0;
  // The pair arrives without a holder; counting this object lets free_combo release it later.
  p->refcount++;
  t->impl = p;
  return 1;
}

void free_combo(itext_o* t) {
  if (t->refcount > 1) {
    t->refcount--;
    return;
  }
  // Reached with count 0 or 1. The pair must go before the record that holds the pointer to it.
  free_t_i_combo(pair_of(t));
  free_mem(t);
}

uint32_t count_combo(itext_o* t, const char* word) {
  index_o* x = pair_of(t)->index;
  // The operation gets the inner index object, not t, because it reads its own impl from its
  // argument.
  return x->count_positions(x, word);
}

uint32_t positions_combo(itext_o* t, int_array* out, const char* word) {
  index_o* x = pair_of(t)->index;
  return x->positions(x, out, word);
}

uint32_t get_text_combo(itext_o* t, d_string* out, uint32_t pos, uint32_t count) {
  text_o* x = pair_of(t)->text;
  return x->get_text(x, out, pos, count);
}

// The last slot, relocate, is null, so a caller must test it before calling.
const itext_o COMBO_OPS = {0,           ITEXT_O_T_I_COMBO, nullptr,         write_combo,    read_combo,
                           free_combo,  count_combo,       positions_combo, get_text_combo, nullptr};

}  // namespace

itext_o* new_t_i_combo_itext_o(void) {
  itext_o* t = (itext_o*)alloc_mem(sizeof(itext_o));
  // Copying the table gives each object its own count and impl.
  if (t) *t = COMBO_OPS;
  return t;
}

itext_o* read_internal_itext_o(FILE* stream) {
  uint32_t kind = read_uint32_stream(stream);
  if (kind != ITEXT_O_T_I_COMBO) {
    REPORT_ERROR(ERR_ERROR, "Unknown object type.");
    return nullptr;
  }
  itext_o* t = new_t_i_combo_itext_o();
  if (!t) return nullptr;
  if (!t->read(t, stream)) {
    // A failed read has stored no pair, so only the record is released.
    free_mem(t);
    return nullptr;
  }
  return t;
}
