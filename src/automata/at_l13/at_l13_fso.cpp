// at_l13 behind a finite-state object (type code 24). The iterator is one
// pointer to the current transition node; the deprecated handles are the
// nodes' numbers. The band-0 letter alphabet is kept in attach0.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/at_l13/at_l13.h"
#include "automata/at_l13/at_l13_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_list_walk.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Fills an fsobject's function slots with adapters that forward to the at_l13 kept in inner.
// Transitions are reached in two ways: the slots ending in X work straight on the node an iterator
// points to, while the handle slots first look the node up by its number. The counts in the
// fsobject are copies of the inner ones, so adapters that add states or transitions here refresh
// them afterwards. An object starts blank and gets its at_l13 from fso_from_at_l13, read_fso_slot
// or wrap_temp_at_l13; of these, wrap_temp_at_l13 takes no reference.
constexpr uint32_t DEFAULT_EPSILON_LETTER = 48;

inline at_l13* inner_of(fsobject* fso) { return (at_l13*)fso->inner; }
inline at_l13_trans*& node_of(fso_iter* it) { return fso_list_walk::node_of<at_l13_trans>(it); }
inline uint32_t label_of(const at_l13_trans* t) { return label_of_trans_at_l13(t->word); }
using fso_list_walk::place;

// A state out of range gives null, the same answer as a state without transitions, so the searches
// built on this need no check of their own.
inline at_l13_trans* first_of(fsobject* fso, uint32_t state) {
  at_l13* a = inner_of(fso);
  return state < a->nb_states ? a->states[state].first : nullptr;
}

// Scans to the end of the list instead of stopping at a larger label, because chg_label_h can
// leave a list out of label order.
inline at_l13_trans* with_label(at_l13_trans* t, uint32_t label) {
  while (t && label_of(t) != label) t = t->next;
  return t;
}

inline uint32_t handle_of(const at_l13_trans* t) { return t ? t->handle : 0; }

void sync_counts(fsobject* fso) {
  fso->nb_states = inner_of(fso)->nb_states;
  fso->nb_transitions = inner_of(fso)->nb_transitions;
}

uint32_t space_dim(fsobject*) { return 1; }

uint32_t state_type(fsobject* fso, uint32_t state) {
  at_l13* a = inner_of(fso);
  return state < a->nb_states ? a->states[state].value : 0;
}

void set_state_type(fsobject* fso, uint32_t state, uint32_t type) {
  at_l13* a = inner_of(fso);
  if (state < a->nb_states) a->states[state].value = type;
}

// Raising the capacity first spares the repeated doubling in add_state_atl13. With capacity 10, 4
// states and n = 20, the capacity becomes 20 and 16 states are added; the last add finds 19
// states, one below the capacity, and doubles it to 40. If an add fails, the count stays below n
// and the fsobject shows the number reached.
void set_state_number(fsobject* fso, uint32_t n) {
  at_l13* a = inner_of(fso);
  // The records up to n must exist before the count says they do.
  if (n > a->capacity) adjust_to_size_atl13(a, n);
  while (a->nb_states < n)
    if (!add_state_atl13(a)) break;
  // Lowering the count leaves the old records in the block; add_state_atl13 resets a record when
  // its number is used again.
  if (n < a->nb_states) a->nb_states = n;
  fso->nb_states = a->nb_states;
}

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) { return place(it, first_of(fso, state)); }

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t) {
  return place(it, with_label(first_of(fso, state), label));
}

// Resumes after the current node, so repeated calls step through several transitions with the same
// label.
fso_iter* next_trans_let_x(fsobject*, fso_iter* it, uint32_t label, uint32_t) {
  at_l13_trans* t = node_of(it);
  return place(it, t ? with_label(t->next, label) : nullptr);
}

// The iterator must stand on a transition: this and the next three adapters read the node without
// a null test, unlike the handle forms, which check the lookup.
uint32_t labels_x(fsobject*, uint32_t* out, fso_iter* it) {
  *out = label_of(node_of(it));
  return *out;
}

uint32_t label_x(fsobject*, fso_iter* it, uint32_t) { return label_of(node_of(it)); }

uint32_t arr_state_x(fsobject*, fso_iter* it) { return arr_state_of_trans_at_l13(node_of(it)->word); }

void chg_arr_state_x(fsobject*, fso_iter* it, uint32_t state) { set_arr_state_of_trans_at_l13(&node_of(it)->word, state); }

void delete_first_trans_x(fsobject* fso, uint32_t state) {
  at_l13* a = inner_of(fso);
  if (state >= a->nb_states) return;
  // With 0 here the next add_trans_at_l13 walks from the head of the list.
  a->states[state].last = 0;  // the hinted node may be the one unlinked
  fso_list_walk::delete_first<at_l13>(fso, &a->states[state].first);
}

fso_iter* delete_trans_x(fsobject* fso, uint32_t state, fso_iter* previous, fso_iter* it) {
  at_l13* a = inner_of(fso);
  if (state >= a->nb_states) return nullptr;
  a->states[state].last = 0;  // the hinted node may be the one unlinked
  return fso_list_walk::delete_at<at_l13>(fso, &a->states[state].first, previous, it);
}

uint32_t first_trans(fsobject* fso, uint32_t state) { return handle_of(first_of(fso, state)); }

// Answers 0 both at the end of the list and for a handle that was not given; node numbers start at
// 1, so 0 is free for this.
uint32_t next_trans(fsobject* fso, uint32_t handle) {
  at_l13_trans* t = trans_of_handle_at_l13(inner_of(fso), handle);
  return t ? handle_of(t->next) : 0;
}

uint32_t first_trans_let(fsobject* fso, uint32_t state, uint32_t label, uint32_t) {
  return handle_of(with_label(first_of(fso, state), label));
}

uint32_t next_trans_let(fsobject* fso, uint32_t label, uint32_t, uint32_t handle) {
  at_l13_trans* t = trans_of_handle_at_l13(inner_of(fso), handle);
  return t ? handle_of(with_label(t->next, label)) : 0;
}

// An unknown handle gives QB_ABSENT rather than 0, since 0 is a possible label.
uint32_t label_h(fsobject* fso, uint32_t handle, uint32_t) {
  at_l13_trans* t = trans_of_handle_at_l13(inner_of(fso), handle);
  return t ? label_of(t) : QB_ABSENT;
}

uint32_t labels_h(fsobject* fso, uint32_t* out, uint32_t handle) {
  *out = label_h(fso, handle, 0);
  return *out;
}

uint32_t arr_state_h(fsobject* fso, uint32_t handle) {
  at_l13_trans* t = trans_of_handle_at_l13(inner_of(fso), handle);
  return t ? arr_state_of_trans_at_l13(t->word) : QB_ABSENT;
}

// The node keeps its place in the list. With labels 97, 99 and the insertion hint on 99,
// relabelling 97 to 120 leaves 120, 99; adding 100 then walks from the head and goes before 120.
// The flag covers all states until clear_at_l13 resets it.
void chg_label_h(fsobject* fso, uint32_t handle, uint32_t label, uint32_t) {
  at_l13_trans* t = trans_of_handle_at_l13(inner_of(fso), handle);
  if (!t) return;
  set_label_of_trans_at_l13(&t->word, label);
  // The node's state is unknown here: no list's insertion hint can be trusted.
  inner_of(fso)->relabelled = 1;
}

void chg_arr_state_h(fsobject* fso, uint32_t handle, uint32_t state) {
  at_l13_trans* t = trans_of_handle_at_l13(inner_of(fso), handle);
  if (t) set_arr_state_of_trans_at_l13(&t->word, state);
}

void vlabel(char*, fsobject*, uint32_t, uint32_t) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, "UNKNOWN_FUNCTION_NAME",
                       new_printf_d_string("Erroneous code, please see source file\n"));
}

uint32_t epsilon(fsobject* fso) { return inner_of(fso)->props->epsilon[0]; }

uint32_t interog(fsobject* fso) { return inner_of(fso)->props->defaults[0]; }

// Returns the new number of states, so the added state is numbered one less; 0 means nothing was
// added.
uint32_t add_state(fsobject* fso) {
  uint32_t n = add_state_atl13(inner_of(fso));
  fso->nb_states = inner_of(fso)->nb_states;
  return n;
}

uint32_t adjust_state_size(fsobject* fso, uint32_t n) { return adjust_to_size_atl13(inner_of(fso), n); }

// Reads just labels[0], as there is one band. Answers 0 when the state is out of range or no node
// could be taken.
uint32_t add_trans(fsobject* fso, uint32_t state, const uint32_t* labels, uint32_t arrival) {
  at_l13* a = inner_of(fso);
  if (!add_trans_at_l13(a, state, labels[0], arrival)) return 0;
  // A new transition may close a cycle or give a state a second way in, so a yes becomes unknown.
  // A no stays, because adding a transition cannot undo either.
  if (a->props->acyclic == FSO_YES) a->props->acyclic = FSO_UNKNOWN;
  if (a->props->tree == FSO_YES) a->props->tree = FSO_UNKNOWN;
  fso->nb_transitions = a->nb_transitions;
  return 1;
}

// The result is empty: the source's number of states serves as capacity only, and neither its
// transitions nor its property flags are carried over.
fsobject* init_new(fsobject* fso) {
  at_l13* a = init_at_l13(inner_of(fso)->nb_states);
  if (!a) return nullptr;
  fsobject* copy = fso_from_at_l13(a);
  if (!copy) free_at_l13(a);
  return copy;
}

uint32_t obsolete(fsobject*) {
  REPORT_ERROR(ERR_ERROR, "Obsolete function\n");
  return 0;
}

void release_alph(fsobject* fso) {
  release_alph_o((alph_o*)fso->attach0, fso->owner);
  fso->attach0 = nullptr;
}

// Built on first request from the epsilon symbol of that moment; later changes to the props do not
// reach an alphabet already attached. A blank object without inner gets the default letter.
alph_o* get_alph(fsobject* fso, uint32_t) {
  if (!fso->attach0) {
    uint32_t e = inner_of(fso) ? inner_of(fso)->props->epsilon[0] : QB_ABSENT;
    alph_o* a = new_alph_o_ascii(e == QB_ABSENT ? DEFAULT_EPSILON_LETTER : e);
    if (!a) return nullptr;
    if (a->owner == 0) add_ref_alph_o(a);
    fso->attach0 = a;
  }
  return (alph_o*)fso->attach0;
}

void set_alph(fsobject* fso, uint32_t, alph_o* a) {
  // Setting the attached alphabet again must stop here: releasing it first could drop its last
  // reference before the new one is taken.
  if (a == fso->attach0) return;
  release_alph(fso);
  if (a && a->owner == 0) add_ref_alph_o(a);
  fso->attach0 = a;
}

// The type code goes ahead of the at_l13's own header. read_fso_slot starts at that header, so its
// caller must have consumed the code.
int32_t write_fso_slot(fsobject* fso, FILE* f) {
  write_uint32_stream(f, FSO_AT_L13);
  write_at_l13(f, inner_of(fso));
  return 1;
}

// Meant for a blank object, since inner is overwritten without a release. On failure the object is
// left as it was.
int32_t read_fso_slot(fsobject* fso, FILE* f) {
  at_l13* a = read_at_l13(f);
  if (!a) return 0;
  if (a->owner == 0) a->refcount++;
  fso->inner = a;
  fso->fso_type_code = FSO_AT_L13;
  sync_counts(fso);
  return 1;
}

void clear_fso(fsobject* fso) {
  fso->nb_states = fso->nb_transitions = 0;
  clear_at_l13(inner_of(fso));
}

// Leaves inner alone, so callers that also give up the at_l13 do so first, while the record can
// still be read.
void free_record(fsobject* fso) {
  release_alph(fso);
  free_d_string(fso->state_name_buf);
  free_mem(fso);
}

void destroy(fsobject* fso) {
  free_at_l13(inner_of(fso));
  free_record(fso);
}

// The owner key is compared only when the count would drop; at the last reference the object goes
// whatever key is passed. Key 0 for the at_l13 matches the reference taken in fso_from_at_l13, so
// one with another owner key stays alive.
void release_fso(fsobject* fso, int32_t owner) {
  if (fso->refcount < 2) {
    release_at_l13(inner_of(fso), 0);
    free_record(fso);
  } else if (owner == fso->owner) {
    fso->refcount--;
  }
}

fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

uint32_t answer_0(fsobject*, uint32_t) { return 0; }

uint32_t answer_1(fsobject*) { return 1; }

uint32_t check_struct(fsobject* fso) { return check_struct_at_l13(inner_of(fso)); }

// Touches neither inner nor the counts, which lets blank objects and temporary views share it.
void fill_slots(fsobject* fso) {
  fso->spaceDim = space_dim;
  fso->stateType = state_type;
  fso->setStateType = set_state_type;
  fso->setStateNumber = set_state_number;
  fso->firstTrans = first_trans;
  fso->nextTrans = next_trans;
  fso->sizeTransX = fso_list_walk::size_trans_x;
  fso->getTransX = fso_list_walk::get_trans_x;
  fso->freeTransX = fso_list_walk::free_trans_x;
  fso->firstTransX = first_trans_x;
  fso->nextTransX = fso_list_walk::next_trans_x<at_l13_trans>;
  fso->firstTransLetX = first_trans_let_x;
  fso->nextTransLetX = next_trans_let_x;
  fso->labelsX = labels_x;
  fso->labelX = label_x;
  fso->arrStateX = arr_state_x;
  fso->chgArrStateX = chg_arr_state_x;
  fso->deleteFirstTransX = delete_first_trans_x;
  fso->deleteTransX = delete_trans_x;
  fso->firstTransLet = first_trans_let;
  fso->nextTransLet = next_trans_let;
  fso->label = label_h;
  fso->labels = labels_h;
  fso->arrState = arr_state_h;
  fso->vlabel = vlabel;
  fso->epsilon = epsilon;
  fso->interog = interog;
  fso->addState = add_state;
  fso->adjustStateSize = adjust_state_size;
  fso->addTrans = add_trans;
  fso->init_new_fso = init_new;
  fso->deleteFirstTrans = obsolete;
  fso->deleteTrans = obsolete;
  fso->chgLabel = chg_label_h;
  fso->chgArrState = chg_arr_state_h;
  fso->getAlph = get_alph;
  fso->setAlph = set_alph;
  fso->write = write_fso_slot;
  fso->read = read_fso_slot;
  fso->clearFSO = clear_fso;
  fso->destroy = destroy;
  fso->releaseFSO = release_fso;
  fso->freeSurface = free_record;
  fso->props = props;
  fso->isDirectBand = answer_0;
  fso->statesContiguous = answer_1;
  fso->checkStruct = check_struct;
  fso->fso_type_code = FSO_AT_L13;
}

fsobject* read_bare(FILE* f) {
  at_l13* a = read_at_l13(f);
  if (!a) return nullptr;
  fsobject* fso = fso_from_at_l13(a);
  if (!fso) free_at_l13(a);
  return fso;
}

fsobject* new_empty(uint32_t capacity) {
  at_l13* a = init_at_l13(capacity);
  if (!a) return nullptr;
  fsobject* fso = fso_from_at_l13(a);
  if (!fso) free_at_l13(a);
  return fso;
}

uint32_t direct_lookup(const char* text, void* inner) { return follow_string_at_l13(text, (at_l13*)inner); }

}  // namespace

// Slots filled: 47.
fsobject* blank_fso_at_l13(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

// On null no reference has been taken and the at_l13 still belongs to the caller, which is why
// init_new, read_bare and new_empty free it themselves.
fsobject* fso_from_at_l13(at_l13* a) {
  fsobject* fso = blank_fso_at_l13();
  if (!fso) return nullptr;
  fso->inner = a;
  if (a->owner == 0) a->refcount++;
  sync_counts(fso);
  return fso;
}

// The record is the caller's, often an uninitialised local, hence the full reset before the slots
// are set. The view must not outlive the at_l13 or go through releaseFSO, which would free both.
void wrap_temp_at_l13(fsobject* fso, at_l13* a) {
  *fso = fsobject{};
  fill_slots(fso);
  fso->inner = a;
  sync_counts(fso);
}

// A const object at namespace scope is local to its source file by default in C++; extern makes it
// visible to others.
extern const fso_format at_l13_fso_format = {FSO_AT_L13, blank_fso_at_l13, read_bare, nullptr, new_empty,
                                             direct_lookup, nullptr, nullptr, nullptr, nullptr};
