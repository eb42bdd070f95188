// alp4: splitting texts into parts, the tree walk, the stored form and the release.
#include "automata/alp4/alp4.h"

#include <string.h>

#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/at_l44/at_l44.h"
#include "automata/fso_props/fso_props.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/array/ptr_array.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t NEW_DICTIONARY_CAPACITY = 100;
constexpr uint32_t TREE_STATES_PER_SYMBOL = 10;
constexpr uint32_t BUILT_SCRATCH_PARTS = 1000;
constexpr uint32_t READ_SCRATCH_PARTS = 100;
constexpr uint64_t SCRATCH_TEXT_BYTES = 100;

void report_incorrect_type() {
  d_string* text = new_printf_d_string("[%s,%d] error 0 read_alp4.\n%s", __FILE__, __LINE__,
                                       "The file is of incorrect type.");
  report_error_text(ERR_ERROR, text ? text->buf : "The file is of incorrect type.");
  free_d_string(text);
}

// Gives the tree an alph_o over the dictionary, holding one reference on it; false when no memory.
bool give_tree_alph(alp4* a) {
  alph_o* parts = init_alp_dic_d143(a->dic);
  if (!parts) return false;
  add_ref_alph_o(parts);
  a->tree->alph = parts;
  return true;
}

// The part ids of text into a->parts, ended by 100000001: through the
// dictionary's additions when adding, else its lookups. False when a part is
// not there (lookups) or cannot be added.
bool split(alp4* a, const char* text, bool adding) {
  uint32_t n = 0;
  const char* p = text;
  while (*p) {
    const char* end = strchr(p, a->separator);
    uint64_t len = end ? (uint64_t)(end - p) : strlen(p);
    if (!set_n_d_string(a->text, p, len)) return false;
    uint32_t value = ALP_DIC_D143_DEFAULT_VALUE;
    uint32_t id = adding ? in_add_alp_dic_d143(&value, a->text->buf, a->dic)
                         : find_alp_dic_d143(nullptr, a->text->buf, a->dic, nullptr);
    if (id == QB_ABSENT || !set_int_array(a->parts, n++, (int32_t)id)) return false;
    // A trailing separator ends the text without another part.
    p = end ? end + 1 : p + len;
  }
  return set_int_array(a->parts, n, (int32_t)QB_LIST_END) != nullptr;
}

// The state the part sequence leads to from the tree's first state, or
// 100000000; *followed is the number of parts followed, *reached the last state.
uint32_t walk(alp4* a, uint32_t* followed, uint32_t* reached) {
  uint32_t state = 0, i = 0;
  for (;; i++) {
    uint32_t part = (uint32_t)a->parts->items[i];
    if (part == QB_LIST_END) break;
    at_l44_trans* t = first_trans_at_l44(a->tree, state);
    while (t && t->label < part) t = t->next;
    if (!t || t->label != part) break;
    state = t->arrival;
  }
  *followed = i;
  *reached = state;
  return (uint32_t)a->parts->items[i] == QB_LIST_END ? state : QB_ABSENT;
}

// The id whose sequence ends on state (its value into *value), or 100000000.
uint32_t symbol_at(alp4* a, uint32_t state, uint32_t* value) {
  uint32_t v = a->tree->states[state].value;
  if (v == 0) return QB_ABSENT;
  if (value && a->values) *value = (uint32_t)get_int_array(a->values, v - 1 - a->first_id);
  return v - 1;
}

// Adds the parts from followed on below state as new tree states, and the
// sequence as the symbol next id; its id, or 100000000 when no memory.
uint32_t add_symbol(alp4* a, uint32_t followed, uint32_t state, uint32_t value) {
  for (uint32_t i = followed; (uint32_t)a->parts->items[i] != QB_LIST_END; i++) {
    uint32_t next = a->tree->nb_states;
    if (!add_state_at_l44(a->tree) || !add_trans_at_l44(a->tree, state, (uint32_t)a->parts->items[i], next))
      return QB_ABSENT;
    state = next;
  }
  uint32_t id = a->next_id, index = id - a->first_id, length = 0;
  while ((uint32_t)a->parts->items[length] != QB_LIST_END) length++;
  if (!set_int_array(a->offsets, index, (int32_t)a->store_used) ||
      (a->values && !set_int_array(a->values, index, (int32_t)value)) ||
      !set_range_int_array(a->store, a->store_used, length + 1, a->parts->items))
    return QB_ABSENT;
  a->tree->states[state].value = id + 1;
  a->next_id++;
  a->nb_symbols++;
  a->store_used += length + 1;
  return id;
}

void free_arrays(alp4* a) {
  free_array(a->values);
  free_array(a->offsets);
  free_array(a->store);
  free_array(a->parts);
  free_d_string(a->text);
}

// What a stored alphabet counts must lie in what it holds: additions store at
// these places.
bool counts_hold(const alp4* a) {
  return a->next_id >= a->first_id && a->next_id - a->first_id == a->nb_symbols &&
         a->nb_symbols <= a->offsets->size && (!a->values || a->nb_symbols <= a->values->size) &&
         a->store_used <= a->store->size && a->tree->nb_states > 0;
}

// Gives back what a failed read holds (after the report when report is set); null.
alp4* drop_read(alp4* a, bool report) {
  if (report) report_incorrect_type();
  a->refcount = 0;
  release_alp4(a, a->owner);
  return nullptr;
}

}  // namespace

alp4* new_alp4(uint32_t capacity, alp_dic_d143* dic, int32_t with_values) {
  alp4* a = (alp4*)alloc_zeroed_mem(sizeof(alp4));
  if (!a) return nullptr;
  a->separator = ALP4_DEFAULT_SEPARATOR;
  a->dic = dic ? dic : new_alp_dic_d143(NEW_DICTIONARY_CAPACITY);
  if (a->dic) a->dic->refcount++;
  uint64_t tree_room = (uint64_t)capacity * TREE_STATES_PER_SYMBOL;
  a->tree = init_at_l44(tree_room > UINT32_MAX ? UINT32_MAX : (uint32_t)tree_room);
  a->offsets = new_int_array(capacity);
  a->store = new_int_array(capacity > UINT32_MAX / 2 ? UINT32_MAX : 2 * capacity);
  a->parts = new_int_array(BUILT_SCRATCH_PARTS);
  a->text = new_d_string(SCRATCH_TEXT_BYTES);
  if (with_values) a->values = new_int_array(capacity);
  if (!a->dic || !a->tree || !a->offsets || !a->store || !a->parts || !a->text || (with_values && !a->values) ||
      !give_tree_alph(a) || !add_state_at_l44(a->tree)) {
    release_alp4(a, 0);
    return nullptr;
  }
  a->tree->props->tree = FSO_YES;
  return a;
}

uint32_t in_add_alp4(uint32_t* value, const char* text, alp4* a) {
  if (!split(a, text, true)) return QB_ABSENT;
  uint32_t followed, state;
  uint32_t end = walk(a, &followed, &state);
  if (end != QB_ABSENT) {
    uint32_t id = symbol_at(a, end, value);
    if (id != QB_ABSENT) return id;
  }
  return add_symbol(a, followed, state, value ? *value : ALP4_DEFAULT_VALUE);
}

uint32_t find_alp4(uint32_t* value, const char* text, alp4* a) {
  if (!split(a, text, false)) return QB_ABSENT;
  uint32_t followed, state;
  uint32_t end = walk(a, &followed, &state);
  return end == QB_ABSENT ? QB_ABSENT : symbol_at(a, end, value);
}

uint32_t get_str_alp4(d_string* out, uint32_t* value, uint32_t id, alp4* a) {
  reset_d_string(out);
  if (id < a->first_id || id >= a->next_id) return QB_ABSENT;
  uint32_t index = id - a->first_id;
  if (value && a->values) *value = (uint32_t)get_int_array(a->values, index);
  // A stored sequence ends at its 100000001, or where the store's used words end.
  for (uint32_t at = (uint32_t)get_int_array(a->offsets, index), first = at; at < a->store_used; at++) {
    uint32_t part = (uint32_t)a->store->items[at];
    if (part == QB_LIST_END) break;
    if (at > first) append_char_d_string(out, (char)a->separator);
    // A part id the dictionary does not know adds nothing.
    reset_d_string(a->text);
    get_str_alp_dic_d143(a->text, nullptr, part, a->dic);
    append_n_d_string(out, a->text->buf, a->text->len);
  }
  return id;
}

void write_alp4(FILE* f, alp4* a) {
  write_header_stream(f, ALP4_TAG, ALP4_TYPE);
  write_alp_dic_d143(f, a->dic);
  write_uint8_stream(f, a->separator);
  write_uint32_stream(f, a->next_id);
  write_uint32_stream(f, a->first_id);
  write_uint32_stream(f, a->nb_symbols);
  write_uint32_stream(f, 0);
  // The tree is stored without its alphabet: the dictionary stands before it.
  alph_o* parts = a->tree->alph;
  a->tree->alph = nullptr;
  write_at_l44(f, a->tree);
  a->tree->alph = parts;
  if (a->values) {
    write_uint32_stream(f, ALP4_VALUES_MARKER);
    write_int_array(f, a->values);
  } else {
    write_uint32_stream(f, 0);
  }
  write_int_array(f, a->offsets);
  write_int_array(f, a->store);
  write_uint32_stream(f, a->store_used);
}

alp4* read_alp4(FILE* f) {
  uint32_t tag;
  if (read_header_stream(f, &tag) != ALP4_TYPE) report_incorrect_type();
  alp4* a = (alp4*)alloc_zeroed_mem(sizeof(alp4));
  if (!a) return nullptr;
  if (!(a->dic = read_alp_dic_d143(f))) return drop_read(a, false);
  a->dic->refcount++;
  int separator = fgetc(f);
  uint32_t reserved, marker;
  a->separator = (uint8_t)separator;
  // Texts end at their NUL: a NUL separator would let splitting step past the end of every text.
  if (separator == EOF || separator == 0 || !read_uint32_checked_stream(f, &a->next_id) ||
      !read_uint32_checked_stream(f, &a->first_id) || !read_uint32_checked_stream(f, &a->nb_symbols) ||
      !read_uint32_checked_stream(f, &reserved))
    return drop_read(a, true);
  if (!(a->tree = read_at_l44(f))) return drop_read(a, false);
  // A tree stored with an alphabet of its own takes the dictionary's instead.
  if (a->tree->alph && a->tree->alph->owner == 0) release_alph_o(a->tree->alph, 0);
  a->tree->alph = nullptr;
  if (!give_tree_alph(a)) return drop_read(a, false);
  if (!read_uint32_checked_stream(f, &marker)) return drop_read(a, true);
  if (marker == ALP4_VALUES_MARKER && !(a->values = read_int_array(f))) return drop_read(a, false);
  if (!(a->offsets = read_int_array(f)) || !(a->store = read_int_array(f))) return drop_read(a, false);
  if (!read_uint32_checked_stream(f, &a->store_used) || !counts_hold(a)) return drop_read(a, true);
  a->parts = new_int_array(READ_SCRATCH_PARTS);
  a->text = new_d_string(SCRATCH_TEXT_BYTES);
  if (!a->parts || !a->text) return drop_read(a, false);
  a->refcount = 1;
  return a;
}

void release_alp4(alp4* a, int32_t owner) {
  if (!a || owner != a->owner) return;
  if (a->refcount > 1) {
    a->refcount--;
    return;
  }
  rm_alp_dic_d143(a->dic, 0);
  release_at_l44(a->tree, 0);
  free_arrays(a);
  free_mem(a);
}

void free_alp4(alp4* a) {
  if (!a) return;
  // The tree first: its alphabet gives back the reference it holds on the
  // dictionary, which must still be there.
  free_at_l44(a->tree);
  if (a->dic) free_alp_dic_d143(a->dic);
  free_arrays(a);
  free_mem(a);
}
