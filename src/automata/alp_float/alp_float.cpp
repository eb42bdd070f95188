// The float alphabet (type 77940): ids are the bits of 32-bit floats.
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alp_int/alp_num_internal.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t FLOAT_WEIGHTS_KIND = 0;
constexpr uint32_t SYMBOL_ROOM = 30;

locale_t numeric_c_locale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return loc;
}

inline float float_of(uint32_t id) {
  float v;
  memcpy(&v, &id, 4);
  return v;
}

uint32_t add_cell(alph_o*, const char* text) {
  float v = (float)strtod_l(text, nullptr, numeric_c_locale());
  uint32_t id;
  memcpy(&id, &v, 4);
  return id;
}

uint32_t str_buf_cell(alph_o*, char* buf, uint32_t n, uint32_t id) {
  return print_symbol_alp_num(buf, n, "%f", (double)float_of(id));
}

uint32_t str_cell(alph_o*, d_string* out, uint32_t id) {
  reserve_d_string(out, SYMBOL_ROOM);
  set_printf_d_string(out, "%f", (double)float_of(id));
  return 1;
}

alph_o* self_cell(alph_o* a) { return a; }

void write_cell(alph_o*, FILE* f) { write_header_stream(f, ALPH_OBJECT_WORD, ALPH_FLOAT_WEIGHTS); }

uint32_t get_epsilon_cell(alph_o* a) {
  uint32_t kind = kind_of_alp_num(a);
  return kind == 0 ? 0 : kind == 1 ? 1 : QB_ABSENT;
}

uint32_t set_epsilon_cell(alph_o* a, uint32_t value) { return setEpsilon_alp_float(a, value); }

}  // namespace

// The epsilon values of a float alphabet are the words 0 and 1, compared as words.
uint32_t setEpsilon_alp_float(alph_o* a, uint32_t value) {
  uint32_t kind = kind_of_alp_num(a);
  if (kind == 0 && value != 0)
    report_prefixed_epsilon("setEpsilon_alp_float", 0, "Epsilon can only be 0 in the case of additive weights");
  else if (kind == 1 && value != 1)
    report_prefixed_epsilon("setEpsilon_alp_float", 1,
                            "Epsilon can only be 1 in the case of multiplicative weights");
  return 1;
}

alph_o* init_alp_float(alp_num* n) {
  static const numeric_cells cells = {add_cell,  str_buf_cell,     str_cell,        self_cell,
                                      write_cell, get_epsilon_cell, set_epsilon_cell};
  return new_numeric_alph_o(n, ALPH_FLOAT_WEIGHTS, cells);
}

alph_o* new_alph_o_float(void) {
  alp_num* n = new_alp_num(FLOAT_WEIGHTS_KIND);
  if (!n) return nullptr;
  alph_o* a = init_alp_float(n);
  if (!a) free_mem(n);
  return a;
}
