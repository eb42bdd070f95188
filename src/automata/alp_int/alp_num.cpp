// Numeric alphabets: the record, the checks of setEpsilon and the integer kind.
#include "automata/alp_int/alp_num.h"

#include <stdlib.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_int/alp_num_internal.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t INT_WEIGHTS_KIND = 1;
constexpr uint32_t SYMBOL_ROOM = 30;

uint32_t add_cell(alph_o*, const char* text) { return (uint32_t)strtol(text, nullptr, 10); }

uint32_t str_buf_cell(alph_o*, char* buf, uint32_t n, uint32_t id) {
  return print_symbol_alp_num(buf, n, "%d", (int32_t)id);
}

uint32_t str_cell(alph_o*, d_string* out, uint32_t id) {
  reserve_d_string(out, SYMBOL_ROOM);
  set_printf_d_string(out, "%d", (int32_t)id);
  return 1;
}

alph_o* none_cell(alph_o*) { return nullptr; }

void write_cell(alph_o*, FILE* f) { write_header_stream(f, ALPH_OBJECT_WORD, ALPH_INT_WEIGHTS); }

uint32_t get_epsilon_cell(alph_o* a) {
  uint32_t kind = kind_of_alp_num(a);
  return kind <= 1 ? 0 : kind == 2 ? 1 : QB_ABSENT;
}

uint32_t set_epsilon_cell(alph_o* a, uint32_t value) { return setEpsilon_alp_int(a, value); }

uint32_t product_cell(alph_o*, uint32_t x, uint32_t y) { return x + y; }

uint32_t sum_cell(alph_o*, uint32_t x, uint32_t y) { return (int32_t)x < (int32_t)y ? x : y; }

uint32_t residual_cell(alph_o*, uint32_t x, uint32_t y) { return y - x; }

alph_o* self_cell(alph_o* a) { return a; }

}  // namespace

// ---- shared with the float kind

uint32_t print_symbol_alp_num(char* buf, uint32_t n, const char* format, ...) {
  if (n == 0) return 0;
  va_list args;
  va_start(args, format);
  d_string* text = new_vprintf_d_string(format, args);
  va_end(args);
  if (!text) return 0;
  uint64_t len = text->len < n - 1 ? text->len : n - 1;
  for (uint64_t i = 0; i < len; i++) buf[i] = text->buf[i];
  buf[len] = 0;
  uint32_t fitted = text->len < n ? 1 : 0;
  free_d_string(text);
  return fitted;
}

uint32_t kind_of_alp_num(alph_o* a) { return ((alp_num*)a->impl)->kind; }

void report_prefixed_epsilon(const char* name, int32_t which, const char* sentence) {
  d_string* text = new_printf_d_string("[%s,%d] error %s %d.\n%s", __FILE__, __LINE__, name, which, sentence);
  report_error_text(ERR_WARNING, text ? text->buf : sentence);
  free_d_string(text);
}

void release_alp_num_alph_o(alph_o* a, int32_t owner) {
  if (a->refcount < 2) {
    alp_num* n = (alp_num*)a->impl;
    if (n->refcount < 2) free_mem(n);
    else if (owner == n->owner) n->refcount--;
    free_mem(a);
  } else if (owner == a->owner) {
    a->refcount--;
  }
}

int32_t set_owner_alp_num(alph_o* a, int32_t owner) {
  a->owner = owner;
  return 1;
}

void free_alp_num_alph_o(alph_o* a) {
  free_mem(a->impl);
  free_mem(a);
}

alph_o* new_numeric_alph_o(alp_num* n, uint32_t type, const numeric_cells& cells) {
  alph_o* a = new_alph_o();
  if (!a) return nullptr;
  a->type = type;
  a->impl = n;
  a->size = [](alph_o*) -> uint32_t { return QB_ABSENT; };
  a->find = [](alph_o*, const char*, scratch_pool*) -> uint32_t { return QB_ABSENT; };
  a->release = release_alp_num_alph_o;
  a->set_owner = set_owner_alp_num;
  a->free = free_alp_num_alph_o;
  a->add = cells.add;
  a->str_buf = cells.str_buf;
  a->str = cells.str;
  a->hook8 = (void*)cells.self_or_none;
  a->write = cells.write;
  a->get_epsilon = cells.get_epsilon;
  a->set_epsilon = cells.set_epsilon;
  return a;
}

// ---- the integer kind

alp_num* new_alp_num(uint32_t kind) {
  alp_num* n = (alp_num*)alloc_zeroed_mem(sizeof(alp_num));
  if (n) n->kind = kind;
  return n;
}

uint32_t setEpsilon_alp_int(alph_o* a, uint32_t value) {
  uint32_t kind = kind_of_alp_num(a);
  if ((kind == 0 || kind == 1) && value != 0)
    report_prefixed_epsilon("setEpsilon_alp_int", 0, "Epsilon can only be 0 in the case of additive weights");
  else if (kind == 2 && value != 1)
    report_prefixed_epsilon("setEpsilon_alp_int", 1, "Epsilon can only be 1 in the case of multiplicative weights");
  return 1;
}

alph_o* init_alp_int(alp_num* n) {
  static const numeric_cells cells = {add_cell,  str_buf_cell,     str_cell,        none_cell,
                                      write_cell, get_epsilon_cell, set_epsilon_cell};
  alph_o* a = new_numeric_alph_o(n, ALPH_INT_WEIGHTS, cells);
  if (!a) return nullptr;
  a->extend = product_cell;
  a->plus = sum_cell;
  a->divide = residual_cell;
  a->to_dictionary = self_cell;
  return a;
}

alph_o* new_alph_o_int(void) {
  alp_num* n = new_alp_num(INT_WEIGHTS_KIND);
  if (!n) return nullptr;
  alph_o* a = init_alp_int(n);
  if (!a) free_mem(n);
  return a;
}
