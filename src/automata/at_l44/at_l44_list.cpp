// Symbol lists into tree paths, chunks, and the binary counter of partial
// at_l44 automata that merges them.
#include "automata/at_l44/at_l44_list.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "containers/hash/hash_lset.h"
#include "automata/alp_int/alp_num.h"
#include "automata/at_l13/at_l13_list.h"
#include "automata/at_l13/at_l13_list_internal.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/regions/plmr.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/dstrings/d_ustring.h"
#include "base/error/error.h"
#include "base/load/load.h"
#include "base/runtime/wrappers.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t CHUNK_CAPACITY = 200000;
constexpr uint32_t WORK_BLOCK_BYTES = 10000;
constexpr uint32_t SET_TABLE = 10000;
constexpr uint32_t PAIR_TABLE = 200000;
// Slots of the binary counter: its depth grows with the logarithm of the
// number of chunks, so it never comes near this.
constexpr uint32_t COUNTER_SLOTS = 1000;

bool known_mode(int32_t mode) { return mode == 0 || mode == 1; }

bool report_unusable(int32_t mode, alph_o* alphabet) {
  if (!known_mode(mode)) {
    REPORT_ERROR(ERR_ERROR, "Unknown list mode %d: only modes 0 and 1 exist\n", (int)mode);
    return true;
  }
  if (!alphabet) {
    REPORT_ERROR(ERR_ERROR, "The automaton has no alphabet to number the symbols\n");
    return true;
  }
  return false;
}

// Stores label at index n of labels; false when no memory.
inline bool put_label(int_array* labels, uint32_t n, uint32_t label) {
  return set_int_array(labels, n, (int32_t)label) != nullptr;
}

// Appends to labels (from index *n) the ids of the non-empty symbols of
// text[0, len) cut at separator; false when no memory.
bool symbol_ids(int_array* labels, uint32_t* n, d_string* symbol, alph_o* alph, const char* text, uint64_t len,
                uint8_t separator) {
  uint64_t start = 0;
  for (uint64_t i = 0; i <= len; i++) {
    if (i < len && (uint8_t)text[i] != separator) continue;
    if (i > start) {
      set_n_reset_d_string(symbol, text + start, i - start);
      if (!put_label(labels, (*n)++, alph->add(alph, symbol->buf))) return false;
    }
    start = i + 1;
  }
  return true;
}

// Adds the first n labels (then ended) as a tree path with value.
void add_labels(at_l44* a, int_array* labels, uint32_t n, uint32_t value) {
  if (!put_label(labels, n, QB_LIST_END)) return;
  add_path_tree_at_l44(a, 0, (const uint32_t*)labels->items, value);
}

// ---- the binary counter

// Reads one chunk of at most lines lines into a (cleared first).
typedef void (*chunk_reader)(at_l44* a, FILE* stream, uint32_t lines, void* context);

struct counter {
  at_l44** slots;
  uint32_t* levels;
  plmr* work;
  plmr* keys;
  hash_lset* sets;
  hash_lpair* pairs;
  alph_o* alph;
};

// Slot i's automaton, made (capacity 200000, the alphabet) when empty.
at_l44* slot(counter* c, uint32_t i) {
  if (!c->slots[i] && (c->slots[i] = init_at_l44(CHUNK_CAPACITY))) set_alph_at_l44(c->slots[i], c->alph);
  return c->slots[i];
}

// Unites slots first and first + 1 into slot first + 2, minimizes the result
// and leaves it in slot first, the inputs cleared and first's old automaton in
// slot first + 2. False when no memory.
bool merge(counter* c, uint32_t first, int32_t flag) {
  at_l44* out = slot(c, first + 2);
  if (!out) return false;
  fsobject fo, fa, fb;
  wrap_temp_at_l44(&fo, out);
  wrap_temp_at_l44(&fa, c->slots[first]);
  wrap_temp_at_l44(&fb, c->slots[first + 1]);
  union_fso_buff(&fo, &fa, &fb, c->pairs);
  minimize_at_l44(out, flag, c->work, c->keys, c->sets);
  clear_at_l44(c->slots[first]);
  clear_at_l44(c->slots[first + 1]);
  c->slots[first + 2] = c->slots[first];
  c->slots[first] = out;
  return true;
}

at_l44* run_counter(FILE* stream, uint32_t chunk, alph_o* alph, chunk_reader read, void* context) {
  if (chunk == 0) chunk = 1;
  counter c = {};
  c.alph = alph;
  c.work = new_plmr(WORK_BLOCK_BYTES);
  c.keys = new_plmr(WORK_BLOCK_BYTES);
  c.sets = new_hash_lset(SET_TABLE, SET_TABLE);
  c.pairs = new_hash_lpair(PAIR_TABLE);
  c.slots = (at_l44**)alloc_zeroed_mem(COUNTER_SLOTS * sizeof(at_l44*));
  c.levels = (uint32_t*)alloc_zeroed_mem(COUNTER_SLOTS * sizeof(uint32_t));
  at_l44* result = nullptr;
  if (c.work && c.keys && c.sets && c.pairs && c.slots && c.levels && slot(&c, 0)) {
    progress_builders(0);
    uint32_t filled = 0, total = 0;
    bool ok = true;
    while (ok && !feof(stream) && !ferror(stream)) {
      uint32_t i = filled;
      if (i + 2 >= COUNTER_SLOTS || !slot(&c, i)) {
        ok = false;
        break;
      }
      read(c.slots[i], stream, chunk, context);
      total += chunk;
      progress_builders(total);
      minimize_at_l44(c.slots[i], 0, c.work, c.keys, c.sets);
      c.levels[i] = 1;
      for (; ok && i > 0 && c.levels[i] == c.levels[i - 1]; i--) {
        ok = merge(&c, i - 1, 0);
        c.levels[i - 1]++;
      }
      filled = i + 1;
    }
    progress_done_builders();
    for (uint32_t d = filled; ok && d > 1; d--) ok = merge(&c, d - 2, d == 2);
    if (ok) {
      minimize_at_l44(c.slots[0], 0, c.work, c.keys, c.sets);
      result = c.slots[0];
      c.slots[0] = nullptr;
    }
  }
  if (c.slots)
    for (uint32_t i = 0; i < COUNTER_SLOTS; i++) free_at_l44(c.slots[i]);
  free_mem(c.slots);
  free_mem(c.levels);
  free_hash_lpair(c.pairs);
  free_hash_lset(c.sets);
  free_plmr(c.work);
  free_plmr(c.keys);
  return result;
}

struct byte_lines {
  uint8_t symbol_separator;
  uint8_t value_separator;
  int32_t mode;
  plmr* region;
};

void read_byte_chunk(at_l44* a, FILE* stream, uint32_t lines, void* context) {
  byte_lines* b = (byte_lines*)context;
  reset_plmr(b->region);
  lst_at_l44_buff(a, stream, b->symbol_separator, b->mode, b->value_separator, lines, b->region);
}

struct unit_lines {
  uint16_t key;
  int32_t mode;
  int32_t little_endian;
};

void read_unit_chunk(at_l44* a, FILE* stream, uint32_t lines, void* context) {
  unit_lines* u = (unit_lines*)context;
  read_ulist_at_l44(a, stream, u->mode, u->key, lines, &u->little_endian);
}

// Clears a and gives it state 0.
void start_chunk(at_l44* a) {
  clear_at_l44(a);
  add_state_at_l44(a);
}

}  // namespace

uint32_t lst_at_l44_buff(at_l44* a, FILE* stream, uint8_t symbol_separator, int32_t mode, uint8_t value_separator,
                         uint32_t line_count, plmr* region) {
  start_chunk(a);
  if (report_unusable(mode, a->alph)) return 0;
  if (line_count == 0) line_count = 1;
  d_string* line = region ? new_pool_d_string(1024, region) : new_d_string(1024);
  d_string* symbol = region ? new_pool_d_string(64, region) : new_d_string(64);
  int_array* labels = region ? new_pool_int_array(64, region) : new_int_array(64);
  uint32_t added = 0;
  while (line && symbol && labels && added < line_count && read_line_d_string(line, stream)) {
    if (line->len == 0) break;
    uint64_t symbols_end = line->len;
    uint32_t value = LIST_WORD_VALUE;
    if (mode == 1) {
      const char* sep = (const char*)memchr(line->buf, value_separator, line->len);
      if (!sep) {
        REPORT_ERROR(ERR_ERROR, "Incorrectly formatted line, expected a separator character '%c'\n=> %s\n",
                     (int)value_separator, line->buf);
        continue;
      }
      symbols_end = (uint64_t)(sep - line->buf);
      value = (uint32_t)parse_int_string(sep + 1) + 1;
    }
    uint32_t n = 0;
    if (!symbol_ids(labels, &n, symbol, a->alph, line->buf, symbols_end, symbol_separator)) break;
    add_labels(a, labels, n, value);
    added++;
  }
  if (!region) {
    free_d_string(line);
    free_d_string(symbol);
    free_array(labels);
  }
  set_chunk_flags(a->props);
  return added;
}

uint32_t read_ulist_at_l44(at_l44* a, FILE* stream, int32_t mode, uint16_t key_unit, uint32_t line_count,
                           int32_t* little_endian) {
  start_chunk(a);
  if (!known_mode(mode)) {
    report_unusable(mode, a->alph);
    return 0;
  }
  if (line_count == 0) line_count = 1;
  d_ustring* line = new_d_ustring(256);
  int_array* labels = new_int_array(64);
  // The states of the last path added: a line that starts as the one before
  // goes on from where their shared labels lead instead of finding them again
  // from the start (the first state of a list holds thousands of transitions).
  int_array* path = new_int_array(64);
  uint32_t known_states = 0;
  // The arrivals of the first state's transitions by label (16-bit units), so
  // that a line's first unit is not looked for in that long list.
  uint32_t* first_arrivals = (uint32_t*)alloc_zeroed_mem(FIRST_ARRIVALS_AT_L44 * sizeof(uint32_t));
  uint32_t read = 0;
  while (line && labels && read < line_count && read_line_d_ustring(line, stream, little_endian)) {
    // The length counts the final 0 unit; a line end at the very end reads as an empty line.
    uint32_t len = line->length ? line->length - 1 : 0;
    if (len == 0) continue;
    read++;
    uint32_t end = len, value = LIST_WORD_VALUE;
    if (mode == 1) {
      for (end = 0; end < len && line->units[end] != key_unit; end++) {
      }
      if (end == len) continue;
      value = parse_number_d_ustring(line->units + end + 1) + 1;
    }
    uint32_t n = 0, shared = 0;
    for (; n < end; n++) {
      if (shared == n && n < known_states && (uint32_t)labels->items[n] == line->units[n]) shared++;
      if (!put_label(labels, n, line->units[n])) break;
    }
    if (n < end) break;
    bool room = path && put_label(labels, n, QB_LIST_END) && (n < path->size || set_int_array(path, n, 0)) &&
                set_int_array(path, 0, 0);
    if (room) {
      known_states = add_path_tree_known_at_l44(a, (const uint32_t*)labels->items, shared, (uint32_t*)path->items,
                                                first_arrivals, value);
    } else {
      known_states = 0;
      add_labels(a, labels, n, value);
      // The list went on without the table: it no longer says what state 0 holds.
      free_mem(first_arrivals);
      first_arrivals = nullptr;
    }
  }
  free_d_ustring(line);
  free_array(labels);
  free_array(path);
  free_mem(first_arrivals);
  set_chunk_flags(a->props);
  return read;
}

at_l44* build_from_list_file_at_l44(FILE* stream, uint32_t chunk, uint8_t symbol_separator, uint8_t value_separator,
                                    int32_t mode, alph_o* alphabet) {
  if (report_unusable(mode, alphabet)) return nullptr;
  byte_lines b = {symbol_separator, value_separator, mode, new_plmr(WORK_BLOCK_BYTES)};
  at_l44* a = b.region ? run_counter(stream, chunk, alphabet, read_byte_chunk, &b) : nullptr;
  free_plmr(b.region);
  return a;
}

at_l44* build_from_ulist_file_at_l44(FILE* stream, uint16_t key_unit, uint32_t chunk, int32_t mode) {
  if (!known_mode(mode)) {
    report_unusable(mode, nullptr);
    return nullptr;
  }
  alph_o* integers = new_alph_o_int();
  if (!integers) return nullptr;
  add_ref_alph_o(integers);  // held through the build
  unit_lines u = {key_unit, mode, 1};
  at_l44* a = run_counter(stream, chunk, integers, read_unit_chunk, &u);
  release_alph_o(integers, 0);
  if (a) a->props->subsequential[0] = FSO_YES;
  return a;
}

fsobject* build_from_list_file_at_l44_fso(FILE* stream, uint16_t separator, uint32_t chunk, int32_t flag) {
  at_l44* a = build_from_ulist_file_at_l44(stream, separator, chunk, flag);
  if (!a) return nullptr;
  fsobject* fso = fso_from_at_l44(a);
  if (!fso) free_at_l44(a);
  return fso;
}
