// at_lt14: conversion, stream form, release, memory image and the FSO binding.
// An iterator is (state, current index, end index), all zero when it meets no
// transition. The band-0 letter alphabet is kept in attach0.
#include "automata/at_lt14/at_lt14.h"

#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/shared/at_offset.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t OBJECT_WORD = 106;
constexpr uint32_t EPSILON_LETTER = '0';

// Takes null or a half-built object. Passing the object's own owner makes release_at_lt14 accept
// the call, and fields not yet read are null from the zeroed allocation.
at_lt14* incorrect(at_lt14* a) {
  REPORT_ERROR(ERR_ERROR, "Incorrect object type\n");
  release_at_lt14(a, a ? a->owner : 0);
  return nullptr;
}

// Grows *array (of size bytes each) to room entries; false when no memory.
bool grow(void** array, uint32_t* room, uint32_t size) {
  // Room goes 0, 64, 128, 256 and so on, so adding one transition at a time seldom reallocates.
  uint32_t more = *room ? *room * 2 : 64;
  void* p = realloc_mem(*array, (uint64_t)more * size);
  // On failure *array and *room keep their old values, so the caller still holds the old block and
  // can free it.
  if (!p) return false;
  *array = p;
  *room = more;
  return true;
}

// True when starts rise from 0 to T and every arrival is a state.
bool rows_hold(const at_lt14* a) {
  // Together with the rising order checked next, this keeps each row within 0 to nb_transitions,
  // so find can use the starts without checking them against the arrays.
  if (a->starts[0] != 0 || a->starts[a->nb_states] != a->nb_transitions) return false;
  for (uint32_t s = 0; s < a->nb_states; s++)
    if (a->starts[s] > a->starts[s + 1]) return false;
  for (uint32_t i = 0; i < a->nb_transitions; i++)
    if (a->arrivals[i] >= a->nb_states) return false;
  return true;
}

}  // namespace

// Lays the transitions out row by row: those of state s are at starts[s] up to, but not including,
// starts[s + 1]. The source must have the stateType, iterator, labelX and arrStateX slots filled,
// as they are called without a test. Returns null when memory runs out.
at_lt14* fso_to_at_lt14(fsobject* fso) {
  at_lt14* a = (at_lt14*)alloc_zeroed_mem(sizeof(at_lt14));
  if (!a) return nullptr;
  uint32_t n = fso->nb_states;
  a->nb_states = n;
  a->state_capacity = n;
  a->props = new_props_fso(1);
  a->values = (uint32_t*)alloc_zeroed_mem(4 * (uint64_t)(n ? n : 1));
  // One more start than states, so the last row has an end too. Rows of 2, 0 and 1 transitions
  // give 0, 2, 2, 3.
  a->starts = (uint32_t*)alloc_zeroed_mem(4 * ((uint64_t)n + 1));
  fso_iter* it = fso->getTransX(fso);
  bool ok = a->props && a->values && a->starts && it;
  uint32_t t = 0, label_room = 0, arrival_room = 0;
  for (uint32_t s = 0; ok && s < n; s++) {
    a->values[s] = fso->stateType(fso, s);
    a->starts[s] = t;
    for (fso_iter* x = fso->firstTransX(fso, it, s); ok && x; x = fso->nextTransX(fso, x)) {
      // Labels and arrivals grow separately, each with its own room, because one may succeed and
      // the other fail.
      if (t == label_room) ok = grow((void**)&a->labels, &label_room, 1);
      if (ok && t == arrival_room) ok = grow((void**)&a->arrivals, &arrival_room, 4);
      if (!ok) break;
      // A label is held in one byte, so the source should use labels from 0 to 255.
      a->labels[t] = (uint8_t)fso->labelX(fso, x, 0);
      a->arrivals[t] = fso->arrStateX(fso, x);
      t++;
    }
  }
  // The iterator is freed before the result is tested, so the success and failure paths both give
  // it back.
  if (it) fso->freeTransX(fso, it);
  if (!ok) {
    // The structure began zeroed, so whatever was not allocated is null and the release can run on
    // a half-built object.
    release_at_lt14(a, 0);
    return nullptr;
  }
  a->starts[n] = t;
  a->nb_transitions = t;
  // Both rooms grow in the same steps, so after a success they are equal; an automaton without
  // transitions has 0 and null arrays.
  a->transition_capacity = label_room < arrival_room ? label_room : arrival_room;
  return a;
}

// Replaces the 32-bit values by one byte each, so it is meant for values up to 255. Without wide
// values, as after an earlier call, it does nothing, and if memory runs out the wide values stay
// in use.
void narrow_values_at_lt14(at_lt14* a) {
  if (!a->values) return;
  uint8_t* bytes = (uint8_t*)alloc_mem(a->nb_states ? a->nb_states : 1);
  if (!bytes) return;
  for (uint32_t s = 0; s < a->nb_states; s++) bytes[s] = (uint8_t)a->values[s];
  free_mem(a->byte_values);
  free_mem(a->values);
  a->byte_values = bytes;
  a->values = nullptr;
}

// The order here is what read_at_lt14 expects: each kind of value has its own 0 or 1 word in
// front, and the starts have nb_states + 1 words. Capacities are not stored.
void write_at_lt14(FILE* f, const at_lt14* a) {
  write_header_stream(f, OBJECT_WORD, AT_LT14_TAG);
  write_props_fso(f, a->props);
  write_uint32_stream(f, a->nb_states);
  write_uint32_stream(f, a->nb_transitions);
  write_uint32_stream(f, a->byte_values ? 1 : 0);
  if (a->byte_values && a->nb_states) write_block_stream(a->byte_values, 1, a->nb_states, f);
  write_uint32_stream(f, a->values ? 1 : 0);
  if (a->values) write_uint32_block_stream(f, a->values, a->nb_states);
  write_uint32_block_stream(f, a->starts, (uint64_t)a->nb_states + 1);
  if (a->nb_transitions) write_block_stream(a->labels, 1, a->nb_transitions, f);
  write_uint32_block_stream(f, a->arrivals, a->nb_transitions);
}

at_lt14* read_at_lt14(FILE* f) {
  uint32_t first;
  // Nothing is allocated yet, so a wrong tag is reported without an object to free.
  if (read_header_stream(f, &first) != AT_LT14_TAG) return incorrect(nullptr);
  at_lt14* a = (at_lt14*)alloc_zeroed_mem(sizeof(at_lt14));
  if (!a) return nullptr;
  uint32_t has_bytes, has_values;
  if (!(a->props = read_props_fso(f)) || !read_uint32_checked_stream(f, &a->nb_states) ||
      !read_uint32_checked_stream(f, &a->nb_transitions) || !read_uint32_checked_stream(f, &has_bytes) ||
      has_bytes > 1)
    return incorrect(a);
  uint64_t n = a->nb_states, t = a->nb_transitions;
  // The values, the starts, the labels and the arrivals, at least.
  if (n >= UINT32_MAX || !stream_may_hold(f, (has_bytes ? n : 0) + 4 + 4 * (n + 1) + 5 * t)) return incorrect(a);
  if (has_bytes && !(a->byte_values = (uint8_t*)read_alloc_stream(f, n, n ? n : 1))) return incorrect(a);
  if (!read_uint32_checked_stream(f, &has_values) || has_values > 1) return incorrect(a);
  if (has_values && !(a->values = (uint32_t*)read_alloc_stream(f, 4 * n, 4 * (n ? n : 1)))) return incorrect(a);
  // Each array asks for room for at least one element, so an automaton without transitions still
  // gets arrays. rows_hold comes last because it reads the starts and arrivals.
  if (!(a->starts = (uint32_t*)read_alloc_stream(f, 4 * (n + 1), 4 * (n + 1))) ||
      !(a->labels = (uint8_t*)read_alloc_stream(f, t, t ? t : 1)) ||
      !(a->arrivals = (uint32_t*)read_alloc_stream(f, 4 * t, 4 * (t ? t : 1))) || !rows_hold(a))
    return incorrect(a);
  // The arrays were read at their exact size, so the capacities equal the counts.
  a->state_capacity = a->nb_states;
  a->transition_capacity = a->nb_transitions;
  return a;
}

void release_at_lt14(at_lt14* a, int32_t owner) {
  if (!a) return;
  if (a->refcount > 1) {
    // Another owner's release leaves a shared object and its count unchanged.
    if (owner == a->owner) a->refcount--;
    return;
  }
  free_props_fso(a->props);
  free_mem(a->byte_values);
  free_mem(a->values);
  free_mem(a->starts);
  free_mem(a->labels);
  free_mem(a->arrivals);
  free_mem(a);
}

// Must count the same blocks as serialize_at_lt14 writes, or the caller's buffer will not fit.
// With 3 states, wide values and 5 transitions the arrays take 12, 16, 5 and 20 bytes, each
// rounded by align8_size.
uint64_t serialized_size_at_lt14(const at_lt14* a) {
  uint64_t n = a->nb_states, t = a->nb_transitions;
  uint64_t size = sizeof(at_lt14) + align8_size(serialized_size_props_fso(a->props));
  if (a->byte_values) size += align8_size(n);
  if (a->values) size += align8_size(4 * n);
  return size + align8_size(4 * (n + 1)) + align8_size(t) + align8_size(4 * t);
}

// Copies the structure first and then each array behind it, setting the pointers in the copy to
// addresses inside the block. block needs serialized_size_at_lt14 bytes; the return value is the
// number used.
uint64_t serialize_at_lt14(void* block, const at_lt14* a) {
  char* base = (char*)block;
  uint64_t pos = 0, n = a->nb_states, t = a->nb_transitions;
  at_lt14* image = (at_lt14*)place_block(base, &pos, a, sizeof(at_lt14));
  image->props = (fso_props*)(base + pos);
  pos = align8_size(pos + serialize_props_fso(base + pos, a->props));
  // A missing value array is skipped, and the pointer copied with the structure is already null.
  if (a->byte_values) image->byte_values = (uint8_t*)place_block(base, &pos, a->byte_values, n);
  if (a->values) image->values = (uint32_t*)place_block(base, &pos, a->values, 4 * n);
  image->starts = (uint32_t*)place_block(base, &pos, a->starts, 4 * (n + 1));
  image->labels = (uint8_t*)place_block(base, &pos, a->labels, t);
  image->arrivals = (uint32_t*)place_block(base, &pos, a->arrivals, 4 * t);
  return pos;
}

// ---- FSO binding

namespace {

// Keeping the row's end here lets next_of go on without reading the starts again.
struct position {
  uint32_t state;
  uint32_t current;
  uint32_t end;
};

inline at_lt14* inner_of(fsobject* fso) { return (at_lt14*)fso->inner; }
inline position* pos_of(fso_iter* it) { return (position*)it; }

// Zeroing makes a finished iterator harmless to advance: next_of then looks from 1 up to 0 and
// ends here again.
fso_iter* none(fso_iter* it) {
  *pos_of(it) = position{};
  return nullptr;
}

// The iterator on the first index from i below end whose label is label (any
// label when any is set); all zero and null when there is none.
fso_iter* find(const at_lt14* a, fso_iter* it, uint32_t state, uint32_t i, uint32_t end, uint32_t label, bool any) {
  // A plain scan in stored order, so rows need not be sorted by label and repeated labels are all
  // met. A label above 255 matches nothing, since each stored label is a byte.
  for (; i < end; i++) {
    if (any || a->labels[i] == label) {
      *pos_of(it) = position{state, i, end};
      return it;
    }
  }
  return none(it);
}

uint32_t space_dim(fsobject*) { return 1; }

uint32_t state_type(fsobject* fso, uint32_t state) {
  // Byte values are looked at first, then wide ones. A state out of range, or an automaton with
  // neither array, gives 0.
  const at_lt14* a = inner_of(fso);
  if (state >= a->nb_states) return 0;
  if (a->byte_values) return a->byte_values[state];
  return a->values ? a->values[state] : 0;
}

// Changes an existing state only. Once the values have been narrowed, only the low 8 bits are
// kept.
void set_state_type(fsobject* fso, uint32_t state, uint32_t value) {
  at_lt14* a = inner_of(fso);
  if (state >= a->nb_states) return;
  if (a->byte_values) a->byte_values[state] = (uint8_t)value;
  else if (a->values) a->values[state] = value;
}

uint32_t size_trans_x(fsobject*) { return sizeof(position); }

fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(sizeof(position)); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

fso_iter* first_of(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, bool any) {
  const at_lt14* a = inner_of(fso);
  // This test comes first because starts[state + 1] exists only for a state below nb_states.
  if (state >= a->nb_states) return none(it);
  return find(a, it, state, a->starts[state], a->starts[state + 1], label, any);
}

fso_iter* next_of(fsobject* fso, fso_iter* it, uint32_t label, bool any) {
  const position p = *pos_of(it);
  // Begins one past the current index, so the transition just visited is not returned again.
  return find(inner_of(fso), it, p.state, p.current + 1, p.end, label, any);
}

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) { return first_of(fso, it, state, 0, true); }

fso_iter* next_trans_x(fsobject* fso, fso_iter* it) { return next_of(fso, it, 0, true); }

// The band argument is ignored, as there is one band only.
fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t) {
  return first_of(fso, it, state, label, false);
}

fso_iter* next_trans_let_x(fsobject* fso, fso_iter* it, uint32_t label, uint32_t) {
  return next_of(fso, it, label, false);
}

uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) {
  out[0] = inner_of(fso)->labels[pos_of(it)->current];
  return out[0];
}

// Valid only while the iterator is on a transition; the index is not checked here or in
// arr_state_x.
uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t) { return inner_of(fso)->labels[pos_of(it)->current]; }

uint32_t arr_state_x(fsobject* fso, fso_iter* it) { return inner_of(fso)->arrivals[pos_of(it)->current]; }

// The label changes in place and the iterator stays where it is. Lookup by letter still works
// because find does not rely on any order.
void chg_label_x(fsobject* fso, fso_iter* it, uint32_t, uint32_t label) {
  inner_of(fso)->labels[pos_of(it)->current] = (uint8_t)label;
}

// The new arrival should stay below nb_states, or rows_hold will refuse the automaton when it is
// read back from a file.
void chg_arr_state_x(fsobject* fso, fso_iter* it, uint32_t state) {
  inner_of(fso)->arrivals[pos_of(it)->current] = state;
}

alph_o* get_alph(fsobject* fso, uint32_t) { return read_only_format::attached_letters(fso, EPSILON_LETTER); }

fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

int32_t write_slot(fsobject* fso, FILE* f) {
  // This word is for whoever picks the format; read_slot starts at the header behind it, so the
  // caller must have read it already.
  write_uint32_stream(f, FSO_AT_LT14);
  write_at_lt14(f, inner_of(fso));
  return 1;
}

int32_t read_slot(fsobject* fso, FILE* f) { return read_only_format::adopt_read(fso, read_at_lt14(f), FSO_AT_LT14); }

void release_fso(fsobject* fso, int32_t owner) {
  if (fso->refcount >= 2) {
    if (owner == fso->owner) fso->refcount--;
    return;
  }
  // The inner automaton has its own count and may outlive this wrapper if others share it.
  release_at_lt14(inner_of(fso), owner);
  release_alph_o((alph_o*)fso->attach0, 0);
  free_d_string(fso->state_name_buf);
  free_mem(fso);
}

uint32_t answer_0(fsobject*, uint32_t) { return 0; }
uint32_t answer_1(fsobject*) { return 1; }

uint64_t serialized_size(fsobject* fso) { return sizeof(fsobject) + serialized_size_at_lt14(inner_of(fso)); }

// The wrapper record goes first and the automaton at the address place_fso_record returns. The
// total must agree with serialized_size.
uint64_t serialize(fsobject* fso, void* buffer) {
  void* inner = read_only_format::place_fso_record(fso, buffer);
  return sizeof(fsobject) + serialize_at_lt14(inner, inner_of(fso));
}

}  // namespace

// Slots filled: 24.
fsobject* new_fso_at_lt14(void) {
  fsobject* fso = alloc_fso();
  if (!fso) return nullptr;
  fso->spaceDim = space_dim;
  fso->stateType = state_type;
  fso->setStateType = set_state_type;
  fso->sizeTransX = size_trans_x;
  fso->getTransX = get_trans_x;
  fso->freeTransX = free_trans_x;
  fso->firstTransX = first_trans_x;
  fso->nextTransX = next_trans_x;
  fso->firstTransLetX = first_trans_let_x;
  fso->nextTransLetX = next_trans_let_x;
  fso->labelsX = labels_x;
  fso->labelX = label_x;
  fso->arrStateX = arr_state_x;
  // Labels, arrivals and state values can be changed in place, but no slot is set here for adding
  // or deleting states or transitions: the row layout is fixed once the automaton is built.
  fso->chgLabelX = chg_label_x;
  fso->chgArrStateX = chg_arr_state_x;
  fso->getAlph = get_alph;
  fso->props = props;
  fso->write = write_slot;
  fso->read = read_slot;
  fso->releaseFSO = release_fso;
  fso->isDirectBand = answer_0;
  fso->statesContiguous = answer_1;
  fso->serializedSize = serialized_size;
  fso->serialize = serialize;
  fso->fso_type_code = FSO_AT_LT14;
  return fso;
}

fsobject* fso_from_at_lt14(at_lt14* a) { return read_only_format::wrap_inner(new_fso_at_lt14(), a); }

// Read from files only: no image, no empty or like objects.
extern const fso_format at_lt14_fso_format = {FSO_AT_LT14, new_fso_at_lt14, nullptr, nullptr, nullptr,
                                              nullptr,     nullptr,         nullptr, nullptr, nullptr};
