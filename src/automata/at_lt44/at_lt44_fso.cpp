// at_lt44 behind a finite-state object (type code 9995). An iterator is 8 bytes
// holding the word index of the current pair + 1, so a position is never zero
// and only an exhausted iterator is all zero bytes. The deprecated handles are
// the same number: the pair's word index + 1, 0 for none.
#include <stdio.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_lt44/at_lt44.h"
#include "automata/at_lt44/at_lt44_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

// Bytes vlabel writes at most, its NUL included.
constexpr uint32_t VLABEL_BYTES = 100;

inline at_lt44* inner_of(fsobject* fso) { return (at_lt44*)fso->inner; }
inline uint64_t& position_of(fso_iter* it) { return *(uint64_t*)it; }

// The handle of the pair at word index i, 0 when i is a closing word.
inline uint32_t handle_at(at_lt44* a, uint32_t i) { return a->words[i] == QB_LIST_END ? 0 : i + 1; }

// The word index of a handle's pair; false for 0 or a handle past the lists.
inline bool pair_of(at_lt44* a, uint32_t handle, uint32_t* i) {
  // This is a bounds check only, so a handle must come from first_trans or next_trans to name a
  // real label. For those, the arrival word and the word after it lie at or before end.
  if (handle == 0 || handle > a->end || a->nb_states == 0) return false;
  *i = handle - 1;
  return true;
}

// A state number past the last state answers 0, just as an empty list does. A list starting at
// word 3 with a pair in it answers 4.
inline uint32_t first_handle(at_lt44* a, uint32_t state) {
  return state < a->nb_states ? handle_at(a, a->starts[state]) : 0;
}

// The first handle from handle h on (h included) whose pair has label, 0 at the closing word.
uint32_t with_label(at_lt44* a, uint32_t h, uint32_t label) {
  while (h && a->words[h - 1] != label) h = handle_at(a, h + 1);
  return h;
}

// The position is stored even when it is 0, so an iterator that ran out reads as exhausted and
// further next calls keep returning null.
inline fso_iter* place(fso_iter* it, uint32_t handle) {
  position_of(it) = handle;
  return handle ? it : nullptr;
}

// The FSO record holds its own copies of both counts, so this must run whenever inner is set to an
// automaton that may already have states.
void sync_counts(fsobject* fso) {
  fso->nb_states = inner_of(fso)->nb_states;
  fso->nb_transitions = inner_of(fso)->nb_transitions;
}

uint32_t space_dim(fsobject*) { return 1; }

// The signed value comes out as unsigned bits: -4 is returned as 4294967292. A state out of range
// looks like a non-terminal one.
uint32_t state_type(fsobject* fso, uint32_t state) {
  at_lt44* a = inner_of(fso);
  return state < a->nb_states ? (uint32_t)a->values[state] : 0;
}

void set_state_type(fsobject* fso, uint32_t state, uint32_t type) {
  at_lt44* a = inner_of(fso);
  if (state < a->nb_states) a->values[state] = (int32_t)type;
}

uint32_t size_trans_x(fsobject*) { return sizeof(uint64_t); }

// Zeroed memory is the exhausted position, so a next call made before any first call returns null
// instead of reading a word.
fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(sizeof(uint64_t)); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) {
  return place(it, first_handle(inner_of(fso), state));
}

fso_iter* next_trans_x(fsobject* fso, fso_iter* it) {
  uint64_t h = position_of(it);
  // The position h is the pair's index + 1 and a pair takes two words, so the next pair starts at
  // word h + 1. From h = 1 (words 0 and 1) it looks at word 2: a label there gives position 3, a
  // closing word gives 0.
  return place(it, h ? handle_at(inner_of(fso), (uint32_t)h + 1) : 0);
}

// The list is scanned from its first pair and no label order is assumed. The last argument is
// ignored because there is only one band.
fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t) {
  at_lt44* a = inner_of(fso);
  return place(it, with_label(a, first_handle(a, state), label));
}

// The search resumes after the current pair, so several pairs with the same label are returned one
// by one, in list order.
fso_iter* next_trans_let_x(fsobject* fso, fso_iter* it, uint32_t label, uint32_t) {
  at_lt44* a = inner_of(fso);
  uint64_t h = position_of(it);
  return place(it, h ? with_label(a, handle_at(a, (uint32_t)h + 1), label) : 0);
}

uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) {
  *out = inner_of(fso)->words[position_of(it) - 1];
  return *out;
}

// The iterator must stand on a pair, since the position is not checked here. The label is at
// position - 1 and the arrival at position itself: position 1 reads words 0 and 1.
uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t) { return inner_of(fso)->words[position_of(it) - 1]; }

uint32_t arr_state_x(fsobject* fso, fso_iter* it) { return inner_of(fso)->words[position_of(it)]; }

// The label is overwritten in place. It must not be 100000001, which would be taken for the
// closing word and cut the list there. On a rebuilt automaton the write lands in the image.
void chg_label_x(fsobject* fso, fso_iter* it, uint32_t, uint32_t label) {
  inner_of(fso)->words[position_of(it) - 1] = label;
}

void chg_arr_state_x(fsobject* fso, fso_iter* it, uint32_t state) { inner_of(fso)->words[position_of(it)] = state; }

uint32_t first_trans(fsobject* fso, uint32_t state) { return first_handle(inner_of(fso), state); }

uint32_t next_trans(fsobject* fso, uint32_t handle) {
  uint32_t i;
  return pair_of(inner_of(fso), handle, &i) ? handle_at(inner_of(fso), i + 2) : 0;
}

uint32_t label_h(fsobject* fso, uint32_t handle, uint32_t) {
  uint32_t i;
  return pair_of(inner_of(fso), handle, &i) ? inner_of(fso)->words[i] : QB_ABSENT;
}

// A handle that names no pair stores the absent value in out as well as returning it.
uint32_t labels_h(fsobject* fso, uint32_t* out, uint32_t handle) {
  *out = label_h(fso, handle, 0);
  return *out;
}

uint32_t arr_state_h(fsobject* fso, uint32_t handle) {
  uint32_t i;
  return pair_of(inner_of(fso), handle, &i) ? inner_of(fso)->words[i + 1] : QB_ABSENT;
}

void chg_label_h(fsobject* fso, uint32_t handle, uint32_t label, uint32_t) {
  uint32_t i;
  if (pair_of(inner_of(fso), handle, &i)) inner_of(fso)->words[i] = label;
}

void chg_arr_state_h(fsobject* fso, uint32_t handle, uint32_t state) {
  uint32_t i;
  if (pair_of(inner_of(fso), handle, &i)) inner_of(fso)->words[i + 1] = state;
}

// The buffer must have room for 100 bytes; a handle that names no pair leaves it an empty string.
void vlabel(char* buffer, fsobject* fso, uint32_t handle, uint32_t) {
  buffer[0] = 0;
  at_lt44* a = inner_of(fso);
  uint32_t i;
  if (!pair_of(a, handle, &i)) return;
  // Asking for the alphabet has a side effect: an automaton without one gets its integer alphabet
  // here and keeps it. The plain number is printed only when there is still no alphabet or it has
  // no str_buf.
  alph_o* alph = alph_of_at_lt44(a);
  if (alph && alph->str_buf) alph->str_buf(alph, buffer, VLABEL_BYTES, a->words[i]);
  else snprintf(buffer, VLABEL_BYTES, "%u", a->words[i]);
}

// The result is a count, so the new state's number is n - 1. An unchanged count means nothing was
// added.
uint32_t add_state(fsobject* fso) {
  uint32_t n = add_state_at_lt44(inner_of(fso));
  fso->nb_states = n;
  return n;
}

// The state argument is ignored: the pair goes to the last state added. A caller must therefore
// append all transitions of one state before adding the next.
uint32_t add_trans(fsobject* fso, uint32_t, const uint32_t* labels, uint32_t arrival) {
  at_lt44* a = inner_of(fso);
  append_trans_at_lt44(a, labels[0], arrival);
  // A new pair can close a cycle or give a state a second way in, so a known yes falls back to
  // unknown. For example, 0 -> 0 makes a loop.
  if (a->props->tree == FSO_YES) a->props->tree = FSO_UNKNOWN;
  if (a->props->acyclic == FSO_YES) a->props->acyclic = FSO_UNKNOWN;
  fso->nb_transitions = a->nb_transitions;
  return 1;
}

// Takes the automaton over, even on failure: it is then released under its own key, and the caller
// must not touch it again.
fsobject* wrap(at_lt44* a) {
  fsobject* fso = new_fso_at_lt44();
  if (!fso) {
    release_at_lt44(a, a->owner);
    return nullptr;
  }
  fso->inner = a;
  // Key 0 marks an ordinary automaton, whose count takes in this record's reference. One rebuilt
  // over an image has key -1 and its count is left alone.
  if (a->owner == 0) a->refcount++;
  sync_counts(fso);
  return fso;
}

// Only the state count of fso is used, as the capacity of a separate new object that starts with
// no states.
fsobject* init_new(fsobject* fso) {
  at_lt44* a = init_at_lt44(fso->nb_states, 1);
  return a ? wrap(a) : nullptr;
}

alph_o* get_alph(fsobject* fso, uint32_t) { return alph_of_at_lt44(inner_of(fso)); }

int32_t write_slot(fsobject* fso, FILE* f) {
  write_uint32_stream(f, FSO_AT_LT44);
  write_at_lt44(f, inner_of(fso));
  return 1;
}

// The type code that write_slot puts first must already have been consumed, as reading starts at
// the automaton's own form. On failure the record is left without an automaton.
int32_t read_slot(fsobject* fso, FILE* f) {
  at_lt44* a = read_at_lt44(f);
  if (!a) return 0;
  if (a->owner == 0) a->refcount++;
  fso->inner = a;
  fso->fso_type_code = FSO_AT_LT44;
  sync_counts(fso);
  return 1;
}

void free_record(fsobject* fso) {
  free_d_string(fso->state_name_buf);
  free_mem(fso);
}

// The last reference releases the automaton whatever the key, as every FSO's does.
void release_fso(fsobject* fso, int32_t owner) {
  if (fso->refcount < 2) {
    // A blank record has no automaton yet. Passing the automaton's own key makes its owner check
    // match, also for the -1 of a rebuilt one.
    if (inner_of(fso)) release_at_lt44(inner_of(fso), inner_of(fso)->owner);
    free_record(fso);
  } else if (owner == fso->owner) {
    fso->refcount--;
  }
}

fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

uint32_t answer_0(fsobject*, uint32_t) { return 0; }

uint32_t answer_1(fsobject*) { return 1; }

uint64_t serialized_size(fsobject* fso) { return sizeof(fsobject) + serialized_size_at_lt44(inner_of(fso)); }

uint64_t serialize(fsobject* fso, void* buffer) {
  fsobject* image = (fsobject*)buffer;
  // The raw copy carries pointers that hold only in this process. The rebuilds below take just
  // inner from it and get fresh slots from a new record.
  memcpy(image, fso, sizeof(fsobject));
  image->image_base = (uint64_t)(uintptr_t)buffer;
  // This is an absolute address inside the block as written, so a rebuild at another address has
  // to shift it.
  image->inner = (char*)buffer + sizeof(fsobject);
  // What the record keeps on the heap means nothing in an image.
  image->attach0 = image->attach1 = nullptr;
  image->state_name_buf = nullptr;
  return sizeof(fsobject) + serialize_at_lt44(image->inner, inner_of(fso));
}

void fill_slots(fsobject* fso) {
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
  fso->chgLabelX = chg_label_x;
  fso->chgArrStateX = chg_arr_state_x;
  fso->firstTrans = first_trans;
  fso->nextTrans = next_trans;
  fso->label = label_h;
  fso->labels = labels_h;
  fso->arrState = arr_state_h;
  fso->vlabel = vlabel;
  fso->chgLabel = chg_label_h;
  fso->chgArrState = chg_arr_state_h;
  fso->addState = add_state;
  fso->addTrans = add_trans;
  fso->init_new_fso = init_new;
  fso->getAlph = get_alph;
  fso->write = write_slot;
  fso->read = read_slot;
  fso->releaseFSO = release_fso;
  fso->props = props;
  fso->isDirectBand = answer_0;
  // States are numbered 0 to N - 1 without gaps.
  fso->statesContiguous = answer_1;
  fso->serializedSize = serialized_size;
  fso->serialize = serialize;
  fso->fso_type_code = FSO_AT_LT44;
}

}  // namespace

// Slots filled: 35 (and no destroy: a blank record whose read failed is freed by
// the registry).
fsobject* new_fso_at_lt44(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

fsobject* offset_pointers_fso_at_lt44_with_plmr(fsobject* image, uint64_t delta, int32_t direction, plmr* region) {
  void* inner;
  memcpy(&inner, (char*)image + offsetof(fsobject, inner), sizeof inner);
  if (!inner) return nullptr;
  // The same move applies to inner and to the pointers inside the automaton's image. Written at
  // 4096 and mapped at 8192, inner goes from 4640 to 8736, which is 544 bytes into the new place.
  at_lt44* a = offset_pointers_at_lt44_with_plmr(offset_pointer(inner, delta, direction), delta, direction, region);
  if (!a) return nullptr;
  fsobject* fso = wrap(a);
  if (fso) fso->owner = -1;
  return fso;
}

fsobject* offset_pointers_fso_in_range_at_lt44(fsobject* image, image_move move, plmr* region, image_range range) {
  // The record's extent is checked before inner is read from it.
  if (!image_range_holds(range, image, sizeof(fsobject))) {
    incorrect_object_at_lt44(nullptr);
    return nullptr;
  }
  void* inner;
  memcpy(&inner, (char*)image + offsetof(fsobject, inner), sizeof inner);
  char* moved = inner ? (char*)offset_pointer(inner, move.magnitude, move.direction) : nullptr;
  // The automaton's image is written right after the record.
  if (moved != (char*)image + sizeof(fsobject)) {
    incorrect_object_at_lt44(nullptr);
    return nullptr;
  }
  at_lt44* a = offset_pointers_in_range_at_lt44(moved, move, region, range);
  if (!a) return nullptr;
  fsobject* fso = wrap(a);
  if (fso) fso->owner = -1;
  return fso;
}

// A const object at namespace scope is local to its file by default, so extern is needed for other
// files to link to this table.
extern const fso_format at_lt44_fso_format = {FSO_AT_LT44, new_fso_at_lt44, nullptr, offset_pointers_fso_at_lt44_with_plmr,
                                              nullptr,     nullptr,         nullptr, nullptr,
                                              nullptr,     offset_pointers_fso_in_range_at_lt44};
