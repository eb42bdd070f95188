// mul_dir_4: conversion of any finite-state object into the direct form.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_build.h"
#include "automata/fsobject/fso_prune.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_dir_4/mul_dir_4.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/bitset/bit_set.h"
#include "base/error/error.h"
#include "base/shared/shared_bodies.h"

namespace {

int32_t verbose = 0;

// Bit numbers a bit_set can hold.
constexpr uint64_t BIT_LIMIT = 0x7FFFFFFFu;

inline uint32_t width_for(uint32_t max) { return max <= 255 ? 1 : max <= 65535 ? 2 : 4; }

inline void store_entry(void* column, uint32_t width, uint32_t i, uint32_t value) {
  if (width == 1) ((uint8_t*)column)[i] = (uint8_t)value;
  else if (width == 2) ((uint16_t*)column)[i] = (uint16_t)value;
  else ((uint32_t*)column)[i] = value;
}

// The work of one conversion, freed by finish().
struct conversion {
  fsobject* source;
  fsobject* pruned;    // the pruned copy converted instead of the source, or null
  int_array* marks;    // source state -> pruned state, with pruned
  uint32_t* bases;     // base per converted state
  uint32_t* labels;    // direct labels of one state
  uint32_t label_room;
  fso_iter* it;
  uint32_t* tuple;     // one label per band
  bit_set* used;       // direct labels used
  bit_set* base_table;
  bit_set* cell_table;
};

void finish(conversion* c) {
  if (c->it) c->source->freeTransX(c->source, c->it);
  if (c->pruned) c->pruned->releaseFSO(c->pruned, 0);
  free_array(c->marks);
  free_mem(c->bases);
  free_mem(c->labels);
  free_mem(c->tuple);
  // A conversion that ran out of memory may not have made every table.
  if (c->used) free_record_with_buffer(c->used);
  if (c->base_table) free_record_with_buffer(c->base_table);
  if (c->cell_table) free_record_with_buffer(c->cell_table);
}

inline bool is_free(const bit_set* table, uint64_t i) {
  if (i >= BIT_LIMIT) return false;
  const uint64_t byte = i >> 3;
  return byte >= table->size || !(table->bytes[byte] & (0x80u >> (i & 7)));
}

// The 64 bits of table from bit p on, bit p the most significant; bits past
// the table's bytes read as clear.
inline uint64_t bits_at(const bit_set* table, uint64_t p) {
  const uint64_t byte = p >> 3;
  const uint32_t shift = (uint32_t)(p & 7);
  uint8_t spare[9];
  const uint8_t* b = table->bytes + byte;
  if (byte + 9 > table->size) {
    for (uint32_t i = 0; i < 9; i++) spare[i] = byte + i < table->size ? table->bytes[byte + i] : 0;
    b = spare;
  }
  uint64_t raw;
  memcpy(&raw, b, 8);
  const uint64_t word = __builtin_bswap64(raw);
  return shift ? (word << shift) | (uint64_t)(b[8] >> (8 - shift)) : word;
}

// bits_at for bytes that hold the 9 bytes from bit p's on.
inline uint64_t bits_inside(const uint8_t* bytes, uint64_t p) {
  const uint8_t* b = bytes + (p >> 3);
  const uint32_t shift = (uint32_t)(p & 7);
  uint64_t raw;
  memcpy(&raw, b, 8);
  return (__builtin_bswap64(raw) << shift) | (((uint64_t)b[8] << shift) >> 8);
}

// Whether the 64 bits of table from bit p on (p a multiple of 64) are all set.
inline bool all_set(const bit_set* table, uint64_t p) {
  const uint64_t byte = p >> 3;
  if (byte + 8 > table->size) return false;
  uint64_t raw;
  memcpy(&raw, table->bytes + byte, 8);
  return raw == ~0ull;
}

// The bases from `from` on (bit 63 for `from` itself) where the state's base
// cell is unused and its type cell (when typed) and the cells of labels
// [skip, count) are free; max_label bounds the labels.
inline uint64_t fits_at(const conversion* c, uint64_t from, uint32_t skip, uint32_t count, uint32_t marker,
                        bool typed, uint32_t max_label) {
  uint64_t fits = ~bits_at(c->base_table, from);
  if (typed && fits) fits &= ~bits_at(c->cell_table, from + marker);
  if (((from + max_label) >> 3) + 9 <= c->cell_table->size) {
    // Every label's 64 cells lie inside the table.
    const uint8_t* bytes = c->cell_table->bytes;
    for (uint32_t i = skip; fits && i < count; i++) fits &= ~bits_inside(bytes, from + c->labels[i]);
  } else {
    for (uint32_t i = skip; fits && i < count; i++) fits &= ~bits_at(c->cell_table, from + c->labels[i]);
  }
  return fits;
}

// The first base from k on where the state fits: its base cell unused, its
// type cell (when typed) and every label's cell free. False when the first
// fit lies in a run of 64 bases from k whose last label would pass the bit
// tables' reach, or past it.
//
// Below the last placed states the cells are nearly all used, so the search
// goes by the cells of one label (the anchor): a run of 64 of them all used
// rules out 64 bases at the cost of one load, and only the runs where the
// anchor has a free cell are tested in full.
bool first_fit(conversion* c, uint64_t k, uint32_t count, uint32_t marker, bool typed, uint32_t max_label,
               uint64_t* base) {
  if (k + max_label >= BIT_LIMIT) return false;
  uint64_t fits = fits_at(c, k, 0, count, marker, typed, max_label);
  uint64_t found = 0;
  if (fits) {
    found = k + (uint64_t)__builtin_clzll(fits);
  } else if (count == 0 && !typed) {
    // Only the base cell to test: no anchor to go by.
    for (uint64_t from = k + 64;; from += 64) {
      if (from + max_label >= BIT_LIMIT) return false;
      if ((fits = ~bits_at(c->base_table, from))) {
        found = from + (uint64_t)__builtin_clzll(fits);
        break;
      }
    }
  } else {
    const uint64_t next = k + 64;  // the first base not yet tried
    // The anchor is the smallest offset: its cells lie nearest to k, where
    // the table is densest.
    uint32_t first = 0;
    for (uint32_t i = 1; i < count; i++)
      if (c->labels[i] < c->labels[first]) first = i;
    const bool by_type = typed && (count == 0 || marker < c->labels[first]);
    const uint32_t anchor = by_type ? marker : c->labels[first];
    if (!by_type && first) {
      c->labels[first] = c->labels[0];
      c->labels[0] = anchor;
    }
    const uint32_t skip = by_type ? 0 : 1;
    const bool test_type = typed && !by_type;
    for (uint64_t cell = (next + anchor) & ~63ull;; cell += 64) {
      while (all_set(c->cell_table, cell)) cell += 64;
      const uint64_t from = cell - anchor;  // at least next - 63
      // Every base from here on lies in a run whose last label passes the reach.
      if (from + max_label >= BIT_LIMIT + 63) return false;
      fits = ~bits_at(c->cell_table, cell);
      if (from < next) fits &= ~0ull >> (next - from);
      if (fits) fits &= fits_at(c, from, skip, count, marker, test_type, max_label);
      if (fits) {
        found = from + (uint64_t)__builtin_clzll(fits);
        break;
      }
    }
    // The run of 64 bases from k that holds the fit.
    if (k + ((found - k) & ~63ull) + max_label >= BIT_LIMIT) return false;
  }
  *base = found;
  return found + max_label < BIT_LIMIT;
}

// The reserved labels of the direct band (its max label raised to cover them).
void reserve_labels(mul_dir_4* m, fsobject* f, const bit_set* used, bool any) {
  uint32_t d = m->direct_band;
  uint32_t max = m->max_labels[d];
  alph_o* a = f->getAlph ? f->getAlph(f, d) : nullptr;
  if (a && a->type == ALPH_DICTIONARY && a->size) {
    uint32_t n = a->size(a);
    m->filler = n;
    m->type_marker = n + 1;
    uint32_t raised = (any ? max : 0) + 2;
    m->max_labels[d] = raised > n + 1 ? raised : n + 1;
    return;
  }
  uint32_t found[2], count = 0;
  for (uint32_t l = 0; l < max && count < 2; l++)
    if (!test_bit_set(used, l)) found[count++] = l;
  if (count == 2) {
    m->filler = found[0];
    m->type_marker = found[1];
  } else if (count == 1) {
    m->filler = found[0];
    m->type_marker = max + 1;
    m->max_labels[d] = max + 1;
  } else {
    m->filler = max + 1;
    m->type_marker = max + 2;
    m->max_labels[d] = max + 2;
  }
}

// The direct labels of state j's transitions into c->labels; their number.
uint32_t collect(conversion* c, fsobject* f, uint32_t j, uint32_t d, bool* ok) {
  uint32_t n = 0;
  for (fso_iter* t = f->firstTransX(f, c->it, j); t; t = f->nextTransX(f, t)) {
    if (n == c->label_room) {
      uint32_t* more = (uint32_t*)realloc_mem(c->labels, (uint64_t)c->label_room * 8);
      if (!more) {
        *ok = false;
        return n;
      }
      c->labels = more;
      c->label_room *= 2;
    }
    c->labels[n++] = f->labelX(f, t, d);
  }
  return n;
}

// Places every state: bases into c->bases; false when a base would pass the bit tables' reach.
bool place_states(conversion* c, fsobject* f, mul_dir_4* m, uint32_t* largest_base, uint32_t* largest_type) {
  uint32_t n = f->nb_states, d = m->direct_band, marker = m->type_marker;
  uint64_t k = 0;
  uint32_t r = 0;
  *largest_base = 0;
  *largest_type = 0;
  if (verbose) REPORT_ERROR(ERR_MESSAGE, "Compressing %d states: ", (int)n);
  for (uint32_t j = 0; j < n; j++) {
    r++;
    if (j > 0 && j % 1000 == 0 && k < 300) k = 300;
    if (r == 120) {
      r = 0;
      k += 100;
    }
    while (!is_free(c->base_table, k) || !is_free(c->cell_table, k)) {
      if (k >= BIT_LIMIT) return false;
      k++;
      r = 0;
    }
    bool ok = true;
    uint32_t count = collect(c, f, j, d, &ok);
    if (!ok) return false;
    uint32_t type = f->stateType(f, j);
    uint64_t l;
    if (!first_fit(c, k, count, marker, type != 0, m->max_labels[d], &l)) return false;
    set_bit_set(c->base_table, (uint32_t)l, 1);
    if (type) set_bit_set(c->cell_table, (uint32_t)(l + marker), 1);
    for (uint32_t i = 0; i < count; i++) set_bit_set(c->cell_table, (uint32_t)(l + c->labels[i]), 1);
    c->bases[j] = (uint32_t)l;
    if (l > *largest_base) *largest_base = (uint32_t)l;
    if (type > *largest_type) *largest_type = type;
    if (verbose && j % 1024 == 0) REPORT_ERROR(ERR_MESSAGE, "%d...", (int)j);
  }
  if (verbose) REPORT_ERROR(ERR_MESSAGE, "%d.", (int)n);
  return true;
}

// Allocates and fills the columns from the placed states.
bool fill_columns(conversion* c, fsobject* f, mul_dir_4* m) {
  uint32_t dim = m->dimension, d = m->direct_band, cells = m->cells;
  m->columns = (void**)alloc_zeroed_mem(8 * (uint64_t)dim);
  if (!m->columns) return false;
  for (uint32_t b = 0; b < dim; b++) {
    m->columns[b] = alloc_zeroed_mem((uint64_t)cells * m->widths[b]);
    if (!m->columns[b]) return false;
  }
  for (uint32_t i = 0; i < cells; i++) store_entry(m->columns[d], m->widths[d], i, m->filler);
  m->arrivals = alloc_zeroed_mem((uint64_t)cells * m->arrival_width);
  if (!m->arrivals) return false;
  for (uint32_t j = 0; j < f->nb_states; j++) {
    uint32_t s = c->bases[j];
    if (uint32_t type = f->stateType(f, j)) {
      store_entry(m->columns[d], m->widths[d], s + m->type_marker, m->type_marker);
      store_entry(m->arrivals, m->arrival_width, s + m->type_marker, type);
    }
    for (fso_iter* t = f->firstTransX(f, c->it, j); t; t = f->nextTransX(f, t)) {
      f->labelsX(f, c->tuple, t);
      uint32_t cell = s + c->tuple[d];
      for (uint32_t b = 0; b < dim; b++) store_entry(m->columns[b], m->widths[b], cell, c->tuple[b]);
      uint32_t to = f->arrStateX(f, t);
      store_entry(m->arrivals, m->arrival_width, cell, to < f->nb_states ? c->bases[to] : 0);
    }
  }
  return true;
}

mul_dir_4* convert(fsobject* source, uint32_t d, int_array* map) {
  fso_props* sp = source->props ? source->props(source) : nullptr;
  uint32_t dim = source->spaceDim(source);
  if (d >= dim) return nullptr;
  if (sp && sp->deterministic == FSO_YES && dim == 1 && sp->subsequential) sp->subsequential[0] = FSO_YES;
  conversion c = {};
  c.source = source;
  fsobject* f = source;
  bool contiguous = !source->statesContiguous || source->statesContiguous(source);
  if (!sp || sp->trimmed != FSO_YES || sp->accessible != FSO_YES || !contiguous) {
    c.pruned = new_fso_like(source, 1);
    c.marks = c.pruned ? new_int_array(source->nb_states) : nullptr;
    if (!c.marks) {
      finish(&c);
      return nullptr;
    }
    if (source->nb_states) prune_fso_buff(c.pruned, source, c.marks, 0);
    f = c.pruned;
  }
  mul_dir_4* m = new_mul_dir_4(dim);
  c.it = f->getTransX(f);
  c.source = f;
  c.tuple = (uint32_t*)alloc_zeroed_mem(4 * (uint64_t)dim);
  c.label_room = 16;
  c.labels = (uint32_t*)alloc_mem(4 * (uint64_t)c.label_room);
  c.bases = (uint32_t*)alloc_zeroed_mem(4 * (uint64_t)(f->nb_states ? f->nb_states : 1));
  c.base_table = new_bit_set(1024);
  c.cell_table = new_bit_set(1024);
  bool ok = m && c.it && c.tuple && c.labels && c.bases && c.base_table && c.cell_table;
  if (ok) {
    m->direct_band = d;
    if (fso_props* fp = f->props ? f->props(f) : nullptr) copy_props_fso(m->props, fp);
    for (uint32_t b = 0; b < dim; b++) {
      alph_o* a = f->getAlph ? f->getAlph(f, b) : nullptr;
      if (a && a->owner == 0) add_ref_alph_o(a);
      m->alphs[b] = a;
    }
    // Maxima of every band and the direct labels used.
    bool any = false;
    for (uint32_t j = 0; j < f->nb_states; j++)
      for (fso_iter* t = f->firstTransX(f, c.it, j); t; t = f->nextTransX(f, t)) {
        f->labelsX(f, c.tuple, t);
        any = true;
        for (uint32_t b = 0; b < dim; b++)
          if (c.tuple[b] > m->max_labels[b]) m->max_labels[b] = c.tuple[b];
      }
    uint64_t max = m->max_labels[d];
    // Labels past what the bit tables reach are refused below.
    if (max + 3 < BIT_LIMIT) {
      ok = (c.used = new_bit_set((uint32_t)max + 1)) != nullptr;
      for (uint32_t j = 0; ok && j < f->nb_states; j++)
        for (fso_iter* t = f->firstTransX(f, c.it, j); t; t = f->nextTransX(f, t))
          set_bit_set(c.used, f->labelX(f, t, d), 1);
      if (ok) reserve_labels(m, f, c.used, any);
    }
  }
  uint32_t largest_base = 0, largest_type = 0;
  bool too_big = false;
  if (ok && (uint64_t)m->max_labels[d] + 3 >= BIT_LIMIT) too_big = true;
  else if (ok) too_big = !place_states(&c, f, m, &largest_base, &largest_type);
  uint64_t cells = (uint64_t)largest_base + (m ? m->max_labels[d] : 0) + 1;
  if (too_big || cells > UINT32_MAX) {
    REPORT_ERROR(ERR_ERROR, "Too many cells for a direct automaton (%llu)\n", (unsigned long long)cells);
    ok = false;
  }
  if (ok) {
    m->cells = (uint32_t)cells;
    for (uint32_t b = 0; b < dim; b++) m->widths[b] = width_for(m->max_labels[b]);
    m->arrival_width = largest_base > 65535 || largest_type > 65535 ? 4 : 2;
    ok = fill_columns(&c, f, m);
  }
  if (ok) {
    m->nb_states = f->nb_states;
    m->nb_transitions = f->nb_transitions;
    if (map) {
      map->may_grow = 0;
      uint32_t n = source->nb_states;
      for (uint32_t i = 0; i < n; i++) {
        uint32_t j = c.marks ? (uint32_t)get_int_array(c.marks, i) : i;
        map->items[i] = (int32_t)(j < f->nb_states ? c.bases[j] : QB_ABSENT);
      }
      if (map->size < n) map->size = n;
    }
  }
  finish(&c);
  if (!ok) {
    release_mul_dir_4(m, 0);
    return nullptr;
  }
  return m;
}

}  // namespace

void set_verbose_mul_dir_4(int32_t flag) { verbose = flag; }

mul_dir_4* new_mul_dir_4(uint32_t dimension) {
  mul_dir_4* m = (mul_dir_4*)alloc_zeroed_mem(sizeof(mul_dir_4));
  if (!m) return nullptr;
  m->dimension = dimension;
  m->direct_band = QB_ABSENT;
  uint64_t n = dimension ? dimension : 1;
  m->alphs = (alph_o**)alloc_zeroed_mem(8 * n);
  m->widths = (uint32_t*)alloc_zeroed_mem(4 * n);
  m->max_labels = (uint32_t*)alloc_zeroed_mem(4 * n);
  m->props = new_props_fso(dimension);
  if (!m->alphs || !m->widths || !m->max_labels || !m->props) {
    release_mul_dir_4(m, 0);
    return nullptr;
  }
  return m;
}

mul_dir_4* fso_to_mul_dir_4(fsobject* fso, uint32_t direct) { return convert(fso, direct, nullptr); }

mul_dir_4* fso_to_mul_dir_4_with_state_map(fsobject* fso, uint32_t direct, int_array* map) {
  return convert(fso, direct, map);
}
