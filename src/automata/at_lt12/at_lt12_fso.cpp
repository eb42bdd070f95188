// at_lt12 behind a finite-state object (type code 20394). An iterator is the
// current entry index, 0 when it meets no transition. The band-0 letter
// alphabet is kept in attach0.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/at_lt12/at_lt12.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t EPSILON_LETTER = '0';

inline at_lt12* inner_of(fsobject* fso) { return (at_lt12*)fso->inner; }
// The iterator's whole memory is one 32-bit entry index, so size_trans_x and get_trans_x must give
// at least 4 bytes.
inline uint32_t& entry_of(fso_iter* it) { return *(uint32_t*)it; }


// The index is stored even when it is 0, so a finished iterator holds 0 and can be tested later,
// as delete_trans_x does with previous.
fso_iter* at(fso_iter* it, uint32_t e) {
  entry_of(it) = e;
  return e ? it : nullptr;
}

// A state out of range gives 0, the same answer as a state without transitions. The stored start
// goes through settle_at_lt12 because it may be a marker rather than a transition.
uint32_t first_entry(const at_lt12* a, uint32_t state) {
  return state < a->nb_states ? settle_at_lt12(a, a->states[state]) : 0;
}

uint32_t space_dim(fsobject*) { return 1; }

// For the float kind the result is the bit pattern of the float, not its rounded number.
uint32_t state_type(fsobject* fso, uint32_t state) { return value_at_lt12(inner_of(fso), state); }

// Only the int and float kinds are written here; for bytes and words the call does nothing, and
// callers fill state_bytes or state_words themselves. For floats the number itself is converted,
// so 3 becomes 3.0f.
void set_state_type(fsobject* fso, uint32_t state, uint32_t value) {
  at_lt12* a = inner_of(fso);
  if (a->kind == AT_LT12_INTS) set_int_value_at_lt12(a, state, (int32_t)value);
  else if (a->kind == AT_LT12_FLOATS) set_float_value_at_lt12(a, state, (float)value);
}

uint32_t epsilon(fsobject* fso) { return inner_of(fso)->props->epsilon[0]; }
uint32_t interog(fsobject* fso) { return inner_of(fso)->props->defaults[0]; }

uint32_t add_state(fsobject* fso) {
  uint32_t n = add_state_at_lt12(inner_of(fso));
  // Generic code reads the count from the wrapper, so it is copied back after each call. On a
  // refusal n is 0 and the copied count has not changed.
  fso->nb_states = inner_of(fso)->nb_states;
  return n;
}

// Returns 1 whatever add_trans_at_lt12 answers; a caller that must know whether the transition
// went in compares nb_transitions before and after.
uint32_t add_trans(fsobject* fso, uint32_t state, const uint32_t* labels, uint32_t arrival) {
  at_lt12* a = inner_of(fso);
  add_trans_at_lt12(a, state, labels[0], arrival);
  // One more transition may give a state a second parent or close a cycle, so a YES is no longer
  // proven. A NO stays as it is, since adding cannot undo it.
  if (a->props->tree == FSO_YES) a->props->tree = FSO_UNKNOWN;
  if (a->props->acyclic == FSO_YES) a->props->acyclic = FSO_UNKNOWN;
  fso->nb_transitions = a->nb_transitions;
  return 1;
}

void sort_trans(fsobject* fso) { sort_trans_at_lt12(inner_of(fso)); }

uint32_t size_trans_x(fsobject*) { return 4; }
fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(4); }
void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) {
  return at(it, first_entry(inner_of(fso), state));
}

// Steps to the following entry; if that is a marker, settle_at_lt12 follows its link to the
// state's next run, or gives 0 at the end. Call it only while the iterator is on a transition,
// because from 0 it would look at entry 1, which may belong to another state.
fso_iter* next_trans_x(fsobject* fso, fso_iter* it) { return at(it, settle_at_lt12(inner_of(fso), entry_of(it) + 1)); }

// The transition on label from entry e on (e itself included), 0 when none.
uint32_t find_label(const at_lt12* a, uint32_t e, uint32_t label) {
  // Labels are bytes, so 256 and above cannot match, and the marker byte closes runs and is no
  // label.
  if (label >= 256 || label == a->marker) return 0;
  for (; e; e = settle_at_lt12(a, e + 1))
    if (a->labels[e] == label) return e;
  return 0;
}

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band) {
  at_lt12* a = inner_of(fso);
  return at(it, band ? 0 : find_label(a, first_entry(a, state), label));
}

// The search starts one entry past the current one, so further transitions on the same label are
// found, in later runs too.
fso_iter* next_trans_let_x(fsobject* fso, fso_iter* it, uint32_t label, uint32_t band) {
  at_lt12* a = inner_of(fso);
  return at(it, band ? 0 : find_label(a, settle_at_lt12(a, entry_of(it) + 1), label));
}

uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) {
  out[0] = inner_of(fso)->labels[entry_of(it)];
  return out[0];
}

uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t) { return inner_of(fso)->labels[entry_of(it)]; }

uint32_t arr_state_x(fsobject* fso, fso_iter* it) { return inner_of(fso)->links[entry_of(it)]; }

// Moves the state's start to its second transition, or to 0 if there was one only. The entry
// itself stays in the array unused, so deleting frees no room.
void delete_first_trans_x(fsobject* fso, uint32_t state) {
  at_lt12* a = inner_of(fso);
  uint32_t first = first_entry(a, state);
  if (!first) return;
  a->states[state] = settle_at_lt12(a, first + 1);
  a->nb_transitions--;
  fso->nb_transitions = a->nb_transitions;
}

// previous must be on the transition just before it in the same state, since whatever lies between
// them is dropped as well. Afterwards the iterator is on the transition that followed the deleted
// one, or null is returned.
fso_iter* delete_trans_x(fsobject* fso, uint32_t state, fso_iter* previous, fso_iter* it) {
  at_lt12* a = inner_of(fso);
  uint32_t current = entry_of(it);
  if (!current) return nullptr;
  if (!previous || !entry_of(previous)) {
    delete_first_trans_x(fso, state);
    return at(it, first_entry(a, state));
  }
  // The entry after the previous transition links past the current one.
  uint32_t after = entry_of(previous) + 1;
  // With 'a' at entry 1, 'b' at 2 and a marker at 3 linking to 6, deleting 'b' turns entry 2 into
  // a marker linking to 3, and the chain goes on from there to 6. If the current transition opens
  // a later run, the entry rewritten is the old marker of the previous run.
  a->labels[after] = a->marker;
  a->links[after] = (uint16_t)(current + 1);
  a->nb_transitions--;
  fso->nb_transitions = a->nb_transitions;
  return at(it, settle_at_lt12(a, current + 1));
}

alph_o* get_alph(fsobject* fso, uint32_t) { return read_only_format::attached_letters(fso, EPSILON_LETTER); }

void set_alph(fsobject*, uint32_t, alph_o*) { REPORT_ERROR(ERR_ERROR, "Not implemented\n"); }

fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

int32_t write_slot(fsobject* fso, FILE* f) {
  // The type code goes out first, but read_slot does not read it, so the caller must have consumed
  // that word before it calls read.
  write_uint32_stream(f, FSO_AT_LT12);
  write_at_lt12(f, inner_of(fso));
  return 1;
}

int32_t read_slot(fsobject* fso, FILE* f) { return read_only_format::adopt_read(fso, read_at_lt12(f), FSO_AT_LT12); }

void clear_fso(fsobject* fso) {
  fso->nb_states = fso->nb_transitions = 0;
  clear_at_lt12(inner_of(fso));
}

// Frees the wrapper, its alphabet and its name buffer but leaves the inner automaton alone, which
// release_fso has to release first.
void free_surface(fsobject* fso) {
  release_alph_o((alph_o*)fso->attach0, 0);
  free_d_string(fso->state_name_buf);
  free_mem(fso);
}

void release_fso(fsobject* fso, int32_t owner) {
  if (fso->refcount >= 2) {
    // While the object is shared, only a caller naming the recorded owner lowers the count; other
    // calls change nothing.
    if (owner == fso->owner) fso->refcount--;
    return;
  }
  release_at_lt12(inner_of(fso), owner);
  free_surface(fso);
}

// The new object is empty and has the same value kind as this one.
fsobject* init_new(fsobject* fso) {
  at_lt12* a = init_at_lt12(inner_of(fso)->kind);
  if (!a) return nullptr;
  fsobject* made = fso_from_at_lt12(a);
  // Without a wrapper nothing else holds the new automaton, so it is released here.
  if (!made) release_at_lt12(a, 0);
  return made;
}

uint32_t answer_0(fsobject*, uint32_t) { return 0; }
uint32_t answer_1(fsobject*) { return 1; }

}  // namespace

// Slots filled: 31.
fsobject* new_fso_at_lt12(void) {
  fsobject* fso = alloc_fso();
  if (!fso) return nullptr;
  fso->spaceDim = space_dim;
  fso->stateType = state_type;
  fso->setStateType = set_state_type;
  fso->epsilon = epsilon;
  fso->interog = interog;
  fso->addState = add_state;
  fso->addTrans = add_trans;
  fso->sortTrans = sort_trans;
  fso->init_new_fso = init_new;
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
  fso->deleteFirstTransX = delete_first_trans_x;
  fso->deleteTransX = delete_trans_x;
  fso->getAlph = get_alph;
  fso->setAlph = set_alph;
  fso->write = write_slot;
  fso->read = read_slot;
  fso->clearFSO = clear_fso;
  fso->releaseFSO = release_fso;
  fso->freeSurface = free_surface;
  fso->props = props;
  fso->isDirectBand = answer_0;
  fso->statesContiguous = answer_1;
  fso->fso_type_code = FSO_AT_LT12;
  return fso;
}

fsobject* fso_from_at_lt12(at_lt12* a) { return read_only_format::wrap_inner(new_fso_at_lt12(), a); }

// Read from files only: no image, no empty or like objects.
extern const fso_format at_lt12_fso_format = {FSO_AT_LT12, new_fso_at_lt12, nullptr, nullptr, nullptr,
                                              nullptr,     nullptr,         nullptr, nullptr, nullptr};
