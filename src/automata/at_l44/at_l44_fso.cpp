// at_l44 behind a finite-state object (type code 649345). The iterator is one
// pointer to the current node. The deprecated handles are the numbers of the
// handle table (at_l44_internal.h); the band-0 alphabet is the automaton's.
#include <stdio.h>
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/at_l44/at_l44.h"
#include "automata/at_l44/at_l44_internal.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Bytes vlabel writes at most, its NUL included.
constexpr uint32_t VLABEL_BYTES = 100;

inline at_l44* inner_of(fsobject* fso) { return (at_l44*)fso->inner; }
// Answers a reference to the pointer stored in the iterator, so callers can both read and move it.
inline at_l44_trans*& node_of(fso_iter* it) { return *(at_l44_trans**)it; }

// Positions it on t (or zeroes it) and answers it or null.
inline fso_iter* place(fso_iter* it, at_l44_trans* t) {
  // The stored pointer becomes null at the end of a walk, so a further next call answers null
  // again instead of following an old node.
  node_of(it) = t;
  return t ? it : nullptr;
}

inline at_l44_trans* first_of(fsobject* fso, uint32_t state) {
  at_l44* a = inner_of(fso);
  return state < a->nb_states ? a->states[state].first : nullptr;
}

// Starts with t itself and scans on to the end without relying on label order, so it also finds
// labels in a list that chg_label_x has left unsorted.
inline at_l44_trans* with_label(at_l44_trans* t, uint32_t label) {
  while (t && t->label != label) t = t->next;
  return t;
}

// The FSO holds copies of both counts. Changes made directly on the at_l44 do not reach them, so
// each slot that alters a count must copy it again.
void sync_counts(fsobject* fso) {
  fso->nb_states = inner_of(fso)->nb_states;
  fso->nb_transitions = inner_of(fso)->nb_transitions;
}

uint32_t space_dim(fsobject*) { return 1; }

// A state that does not exist answers 0, the same as a state that is not terminal.
uint32_t state_type(fsobject* fso, uint32_t state) {
  at_l44* a = inner_of(fso);
  return state < a->nb_states ? a->states[state].value : 0;
}

void set_state_type(fsobject* fso, uint32_t state, uint32_t type) {
  at_l44* a = inner_of(fso);
  if (state < a->nb_states) a->states[state].value = type;
}

// Same size as get_trans_x allocates, for callers that supply the iterator's storage themselves.
uint32_t size_trans_x(fsobject*) { return sizeof(at_l44_trans*); }

// Zeroed, so an iterator not yet placed reads as one at its end.
fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(sizeof(at_l44_trans*)); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) { return place(it, first_of(fso, state)); }

fso_iter* next_trans_x(fsobject*, fso_iter* it) {
  at_l44_trans* t = node_of(it);
  return place(it, t ? t->next : nullptr);
}

// The unnamed last parameter of this and other slots is ignored, as there is a single band.
fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t) {
  return place(it, with_label(first_of(fso, state), label));
}

fso_iter* next_trans_let_x(fsobject*, fso_iter* it, uint32_t label, uint32_t) {
  at_l44_trans* t = node_of(it);
  // Starts after the current node; starting on it would find the same transition again.
  return place(it, t ? with_label(t->next, label) : nullptr);
}

// The iterator must stand on a transition: this and the accessors below read the node without a
// null check.
uint32_t labels_x(fsobject*, uint32_t* out, fso_iter* it) {
  *out = node_of(it)->label;
  return *out;
}

uint32_t label_x(fsobject*, fso_iter* it, uint32_t) { return node_of(it)->label; }

uint32_t arr_state_x(fsobject*, fso_iter* it) { return node_of(it)->arrival; }

// Changes the label in place and leaves the node where it is. If that breaks the label order,
// sort_trans restores it.
void chg_label_x(fsobject*, fso_iter* it, uint32_t, uint32_t label) { node_of(it)->label = label; }

void chg_arr_state_x(fsobject*, fso_iter* it, uint32_t state) { node_of(it)->arrival = state; }

// Expects t to be unlinked already. The node may be reused once given back, so callers must read
// its next pointer beforehand.
void drop_one(fsobject* fso, at_l44_trans* t) {
  at_l44* a = inner_of(fso);
  give_back_at_l44(a, t);
  a->nb_transitions--;
  fso->nb_transitions = a->nb_transitions;
}

void delete_first_trans_x(fsobject* fso, uint32_t state) {
  at_l44* a = inner_of(fso);
  if (state >= a->nb_states || !a->states[state].first) return;
  lists_changed_at_l44(a);
  at_l44_state* s = &a->states[state];
  at_l44_trans* t = s->first;
  s->first = t->next;
  // True when t was the sole node, so the list is now empty.
  if (s->last == t) s->last = nullptr;
  drop_one(fso, t);
}

// Removes the transition under it and moves it to the following one. In a list A, B, C with
// previous on A and it on B, A is linked to C and it stands on C; previous need not move for the
// next removal. The answer is null when nothing follows or nothing was removed.
fso_iter* delete_trans_x(fsobject* fso, uint32_t state, fso_iter* previous, fso_iter* it) {
  at_l44* a = inner_of(fso);
  at_l44_trans* t = node_of(it);
  if (!t || state >= a->nb_states) return nullptr;
  at_l44_state* s = &a->states[state];
  at_l44_trans* before = previous ? node_of(previous) : nullptr;
  if (before && before->next == t) {
    // Taken when previous stands right before t; the next branch handles t at the head of the
    // list, where previous may be null.
    before->next = t->next;
  } else if (s->first == t) {
    // Dropped so that last becomes null below if t was the sole node.
    before = nullptr;
    s->first = t->next;
  } else {
    return nullptr;  // t does not follow previous in this state: nothing removed
  }
  lists_changed_at_l44(a);
  if (s->last == t) s->last = before;
  at_l44_trans* next = t->next;
  drop_one(fso, t);
  return place(it, next);
}

uint32_t first_trans(fsobject* fso, uint32_t state) {
  REPORT_ERROR(ERR_WARNING,
               "This function should not be used anymore; it is not 64 bit compatible. Use firstTransX_at_l44() "
               "instead.\n");
  // The handle counts transitions across the whole automaton, not within the state, and 0 means
  // the state has none.
  return first_handle_at_l44(inner_of(fso), state);
}

uint32_t next_trans(fsobject* fso, uint32_t handle) { return next_handle_at_l44(inner_of(fso), handle); }

uint32_t label_h(fsobject* fso, uint32_t handle, uint32_t) {
  at_l44_trans* t = node_of_handle_at_l44(inner_of(fso), handle);
  // An unknown handle answers QB_ABSENT, since 0 could be a real label.
  return t ? t->label : QB_ABSENT;
}

uint32_t labels_h(fsobject* fso, uint32_t* out, uint32_t handle) {
  *out = label_h(fso, handle, 0);
  return *out;
}

uint32_t arr_state_h(fsobject* fso, uint32_t handle) {
  at_l44_trans* t = node_of_handle_at_l44(inner_of(fso), handle);
  return t ? t->arrival : QB_ABSENT;
}

// Takes the label before the band, whereas chg_label_x takes the band first. The table stays
// right, because it holds node pointers and the node does not move.
void chg_label_h(fsobject* fso, uint32_t handle, uint32_t label, uint32_t) {
  REPORT_ERROR(ERR_WARNING,
               "Use chgLabelX_at_l44() instead (and check the order of the parameters, i.e. <let> vs. <pos>)\n");
  at_l44_trans* t = node_of_handle_at_l44(inner_of(fso), handle);
  if (t) t->label = label;
}

void chg_arr_state_h(fsobject* fso, uint32_t handle, uint32_t state) {
  at_l44_trans* t = node_of_handle_at_l44(inner_of(fso), handle);
  if (t) t->arrival = state;
}

void vlabel(char* buffer, fsobject* fso, uint32_t handle, uint32_t) {
  // Gives an empty text for an unknown handle.
  buffer[0] = 0;
  at_l44* a = inner_of(fso);
  at_l44_trans* t = node_of_handle_at_l44(a, handle);
  if (!t) return;
  if (a->alph && a->alph->str_buf) a->alph->str_buf(a->alph, buffer, VLABEL_BYTES, t->label);
  else snprintf(buffer, VLABEL_BYTES, "%u", t->label);
}

uint32_t add_state(fsobject* fso) {
  uint32_t n = add_state_at_l44(inner_of(fso));
  // Copied even when adding fails, which leaves the count as it was.
  fso->nb_states = inner_of(fso)->nb_states;
  return n;
}

uint32_t add_trans(fsobject* fso, uint32_t state, const uint32_t* labels, uint32_t arrival) {
  at_l44* a = inner_of(fso);
  // With one band, just the first label is read. An equal transition already present is not looked
  // for, so duplicates are stored and counted.
  if (!add_trans_at_l44(a, state, labels[0], arrival)) return 0;
  // A new transition may close a cycle or give a state a second way in, so a yes becomes unknown.
  // A no stays, as adding a transition cannot undo it.
  if (a->props->acyclic == FSO_YES) a->props->acyclic = FSO_UNKNOWN;
  if (a->props->tree == FSO_YES) a->props->tree = FSO_UNKNOWN;
  fso->nb_transitions = a->nb_transitions;
  return 1;
}

// A new empty FSO over an at_l44 of capacity states; null when no memory.
fsobject* new_wrapped(uint32_t capacity) {
  at_l44* a = init_at_l44(capacity);
  if (!a) return nullptr;
  fsobject* fso = fso_from_at_l44(a);
  // fso_from_at_l44 takes its reference after its own allocation has worked, so on failure the
  // automaton still belongs here.
  if (!fso) free_at_l44(a);
  return fso;
}

void set_alph(fsobject* fso, uint32_t, alph_o* alph) { set_alph_at_l44(inner_of(fso), alph); }

// Makes an empty FSO, not a copy of the transitions: the state count serves as the capacity and
// the alphabet is shared under a reference of its own.
fsobject* init_new(fsobject* fso) {
  fsobject* copy = new_wrapped(fso->nb_states);
  if (copy) set_alph(copy, 0, inner_of(fso)->alph);
  return copy;
}

// Fills both handle-based delete slots; it reports and removes nothing. Deleting works through the
// iterator slots instead.
uint32_t obsolete(fsobject*) {
  REPORT_ERROR(ERR_ERROR, "Obsolete function\n");
  return 0;
}

// Lends the alphabet without adding a reference.
alph_o* get_alph(fsobject* fso, uint32_t) { return inner_of(fso)->alph; }

int32_t write_fso_slot(fsobject* fso, FILE* f) {
  // This type code comes before the header that write_at_l44 writes. read_fso_slot begins at that
  // header, so the code must be taken off the stream before it is called.
  write_uint32_stream(f, FSO_AT_L44);
  write_at_l44(f, inner_of(fso));
  return 1;
}

int32_t read_fso_slot(fsobject* fso, FILE* f) {
  at_l44* a = read_at_l44(f);
  if (!a) return 0;
  // Becomes the FSO's own reference, given back in release_fso.
  if (a->owner == 0) a->refcount++;
  // Overwrites the inner pointer without releasing an earlier one, so the slot suits a blank FSO.
  // On a failed read the FSO is left untouched.
  fso->inner = a;
  fso->fso_type_code = FSO_AT_L44;
  sync_counts(fso);
  return 1;
}

void clear_fso(fsobject* fso) {
  fso->nb_states = fso->nb_transitions = 0;
  clear_at_l44(inner_of(fso));
}

// Frees the wrapper and its name buffer but not the automaton, which lets the freeSurface slot
// detach one from the other.
void free_record(fsobject* fso) {
  free_d_string(fso->state_name_buf);
  free_mem(fso);
}

// Frees the automaton whatever its count, so no other holder may use it afterwards; release_fso is
// the one that respects sharing.
void destroy(fsobject* fso) {
  free_at_l44(inner_of(fso));
  free_record(fso);
}

void release_fso(fsobject* fso, int32_t owner) {
  if (fso->refcount < 2) {
    // Drops one reference on the automaton, which lives on if others hold it. One with a nonzero
    // owner key is left alone, matching fso_from_at_l44, which took no reference on it.
    release_at_l44(inner_of(fso), 0);
    free_record(fso);
  } else if (owner == fso->owner) {
    fso->refcount--;
  }
}

// A blank FSO has no automaton yet, hence the test.
fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

void sort_trans(fsobject* fso) { sort_trans_at_l44(inner_of(fso)); }

uint32_t answer_0(fsobject*, uint32_t) { return 0; }

uint32_t answer_1(fsobject*) { return 1; }

// Connects the wrapper to the functions above. Slots ending in X work on iterators and the nodes
// directly, while firstTrans, nextTrans, label, labels, arrState, vlabel, chgLabel and chgArrState
// go through the handle table. The inner pointer is not set here, so most slots must wait until it
// is.
void fill_slots(fsobject* fso) {
  fso->spaceDim = space_dim;
  fso->stateType = state_type;
  fso->setStateType = set_state_type;
  fso->firstTrans = first_trans;
  fso->nextTrans = next_trans;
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
  fso->chgArrStateX = chg_arr_state_x;
  fso->deleteFirstTransX = delete_first_trans_x;
  fso->deleteTransX = delete_trans_x;
  fso->chgLabelX = chg_label_x;
  fso->label = label_h;
  fso->labels = labels_h;
  fso->arrState = arr_state_h;
  fso->vlabel = vlabel;
  fso->addState = add_state;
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
  fso->sortTrans = sort_trans;
  fso->isDirectBand = answer_0;
  fso->statesContiguous = answer_1;
  fso->fso_type_code = FSO_AT_L44;
}

// Reads the stored form without a leading type code, unlike what write_fso_slot produces.
fsobject* read_bare(FILE* f) {
  at_l44* a = read_at_l44(f);
  if (!a) return nullptr;
  fsobject* fso = fso_from_at_l44(a);
  if (!fso) free_at_l44(a);
  return fso;
}

// Any dimension other than 1 gives null, as a transition holds one label.
fsobject* new_empty_dim(uint32_t capacity, uint32_t dimension) {
  return dimension == 1 ? new_wrapped(capacity) : nullptr;
}

}  // namespace

// Slots filled: 42.
fsobject* blank_fso_at_l44(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

fsobject* fso_from_at_l44(at_l44* a) {
  fsobject* fso = blank_fso_at_l44();
  if (!fso) return nullptr;
  fso->inner = a;
  // Taken after the allocation succeeded, so a null answer leaves the automaton's count unchanged.
  if (a->owner == 0) a->refcount++;
  sync_counts(fso);
  return fso;
}

// Fills a record supplied by the caller and takes no reference on a. The caller keeps both, and
// release_fso or destroy must not be used on it, as they free the record and let go of the
// automaton.
void wrap_temp_at_l44(fsobject* fso, at_l44* a) {
  *fso = fsobject{};
  fill_slots(fso);
  fso->inner = a;
  sync_counts(fso);
}

// The entries are matched by position, so their order must follow the fields of fso_format; null
// marks an operation this type does not offer. The extern keyword gives the constant external
// linkage, which a const at namespace scope lacks by default.
extern const fso_format at_l44_fso_format = {FSO_AT_L44, blank_fso_at_l44, read_bare, nullptr, new_wrapped,
                                             nullptr,      nullptr,          nullptr,   new_empty_dim, nullptr};
