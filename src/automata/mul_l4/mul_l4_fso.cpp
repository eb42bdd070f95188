// mul_l4 behind a finite-state object (type code 17765). The iterator is one
// pointer to the current transition; a rho cursor is the address of the rho
// element whose value was handed out.
//
// The older 32-bit transition-handle protocol is refused: a transition's
// address does not fit a handle, so the handle walks answer none (0) and the
// handle readers, never given one, answer 100000000, an empty text or nothing.
#include "containers/alphabet/alph_o.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_copy.h"
#include "automata/fsobject/fso_list_walk.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/mul_l4/mul_l4.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

using fso_list_walk::place;

namespace {

// Added to the estimate of the inner object: the FSO record.
constexpr uint64_t FSO_RECORD_BYTES = 544;

// The cast is unchecked: the slots below count on inner holding a mul_l4, which fso_from_mul_l4 or
// read_slot puts there. Only props tolerates a null one.
inline mul_l4* inner_of(fsobject* fso) { return (mul_l4*)fso->inner; }
inline mul_l4_trans*& trans_of(fso_iter* it) { return fso_list_walk::node_of<mul_l4_trans>(it); }

// A state not below N reads as one without transitions, so walks over it end at once instead of
// reading past the table.
inline mul_l4_trans* first_of(fsobject* fso, uint32_t state) {
  mul_l4* m = inner_of(fso);
  return state < m->nb_states ? m->states[state].first : nullptr;
}

// The first transition from t on whose label on band is label.
inline mul_l4_trans* with_label(mul_l4* m, mul_l4_trans* t, uint32_t label, uint32_t band) {
  // labels holds D labels and then the arrival, so without this test band D would match against
  // arrival states.
  if (band >= m->dimension) return nullptr;
  while (t && t->labels[band] != label) t = t->next;
  // The scan goes to the end of the list, because the order is by whole vector: on band 1 equal
  // labels can lie apart, as 5 does in (0,5), (1,2), (3,5).
  return t;
}

// The FSO carries its own copies of both counts. Code that changes the inner automaton directly,
// without going through a slot, leaves them stale until this runs.
void sync(fsobject* fso) {
  fso->nb_states = inner_of(fso)->nb_states;
  fso->nb_transitions = inner_of(fso)->nb_transitions;
}

uint32_t space_dim(fsobject* fso) { return inner_of(fso)->dimension; }

// A state not there answers 0, the same as an ordinary one, so the result cannot be used to test
// whether a state exists.
uint32_t state_type(fsobject* fso, uint32_t state) {
  mul_l4* m = inner_of(fso);
  return state < m->nb_states ? (uint32_t)m->states[state].type : 0;
}

void set_state_type(fsobject* fso, uint32_t state, uint32_t type) {
  mul_l4* m = inner_of(fso);
  if (state < m->nb_states) m->states[state].type = (int32_t)type;
}

uint32_t first_trans(fsobject*, uint32_t) {
  REPORT_ERROR(ERR_WARNING, "Old protocol\n");
  return 0;
}

uint32_t next_trans(fsobject*, uint32_t) { return 0; }

uint32_t first_trans_let(fsobject*, uint32_t, uint32_t, uint32_t) {
  REPORT_ERROR(ERR_ERROR, "Erroneous code -- bad cast\n");
  return 0;
}

uint32_t next_trans_let(fsobject*, uint32_t, uint32_t, uint32_t) { return 0; }

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) { return place(it, first_of(fso, state)); }

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t band) {
  return place(it, with_label(inner_of(fso), first_of(fso, state), label, band));
}

// Resumes one past the current transition, since starting at it would find the same one again. An
// iterator already at the end stays there.
fso_iter* next_trans_let_x(fsobject* fso, fso_iter* it, uint32_t label, uint32_t band) {
  mul_l4_trans* t = trans_of(it);
  return place(it, t ? with_label(inner_of(fso), t->next, label, band) : nullptr);
}

// The iterator must stand on a transition and out needs room for D words. The return value is band
// 0's label, or QB_ABSENT when there are no bands.
uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) {
  mul_l4_trans* t = trans_of(it);
  uint32_t d = inner_of(fso)->dimension;
  for (uint32_t b = 0; b < d; b++) out[b] = t->labels[b];
  return d ? out[0] : QB_ABSENT;
}

uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t band) {
  return band < inner_of(fso)->dimension ? trans_of(it)->labels[band] : QB_ABSENT;
}

uint32_t arr_state_x(fsobject* fso, fso_iter* it) { return arrival_of_mul_l4(inner_of(fso), trans_of(it)); }

// The arrival is the word after the D labels and takes no part in the order, so the list stays
// sorted. The new state is not compared with N.
void chg_arr_state_x(fsobject* fso, fso_iter* it, uint32_t state) {
  trans_of(it)->labels[inner_of(fso)->dimension] = state;
}

// Changing a label can put the list out of order, and nothing is moved here: (0,9) turned into
// (6,9) still stands before (1,5) until sortTrans runs. The band test also keeps band D from
// overwriting the arrival.
void chg_label_x(fsobject* fso, fso_iter* it, uint32_t band, uint32_t label) {
  if (band < inner_of(fso)->dimension) trans_of(it)->labels[band] = label;
}

// The helper gets the address of the list head, so it can relink the head itself. The node's
// memory stays in the region until that is reset or freed.
void delete_first_trans_x(fsobject* fso, uint32_t state) {
  mul_l4* m = inner_of(fso);
  if (state < m->nb_states) fso_list_walk::delete_first<mul_l4>(fso, &m->states[state].first);
}

// The list is singly linked, so the caller supplies a second iterator, previous, for the
// transition before the one to delete.
fso_iter* delete_trans_x(fsobject* fso, uint32_t state, fso_iter* previous, fso_iter* it) {
  mul_l4* m = inner_of(fso);
  return state < m->nb_states ? fso_list_walk::delete_at<mul_l4>(fso, &m->states[state].first, previous, it) : nullptr;
}

uint32_t label_h(fsobject*, uint32_t, uint32_t) { return QB_ABSENT; }

uint32_t labels_h(fsobject*, uint32_t*, uint32_t) { return QB_ABSENT; }

uint32_t arr_state_h(fsobject*, uint32_t) { return QB_ABSENT; }

void chg_label_h(fsobject*, uint32_t, uint32_t, uint32_t) {}

void chg_arr_state_h(fsobject*, uint32_t, uint32_t) {}

// The terminator makes the buffer a valid empty text; it needs room for at least one byte.
void vlabel(char* buffer, fsobject*, uint32_t, uint32_t) { buffer[0] = 0; }

// Answers the new N, not the new state's number: the first call gives 1 and the state is 0. A
// result of 0 means nothing was added.
uint32_t add_state(fsobject* fso) {
  uint32_t n = adjust_to_size_mul_l4(inner_of(fso));
  sync(fso);
  return n;
}

// Also answers 1 when the identical transition was already there; the count is then unchanged, as
// it is copied from the inner automaton rather than incremented.
uint32_t add_trans(fsobject* fso, uint32_t state, const uint32_t* labels, uint32_t arrival) {
  mul_l4* m = inner_of(fso);
  if (!add_trans_mul_l4(m, state, labels, arrival)) return 0;
  // Only a yes is withdrawn: a new transition may close a cycle, but it cannot remove one, so a no
  // stays true.
  if (m->props->acyclic == FSO_YES) m->props->acyclic = FSO_UNKNOWN;
  if (m->props->tree == FSO_YES) m->props->tree = FSO_UNKNOWN;
  fso->nb_transitions = m->nb_transitions;
  return 1;
}

// Takes over m. If no FSO can be made, m is freed here, because the callers keep no pointer to it.
// A null m passes through, so a failed creation or read needs no test of its own.
fsobject* wrap_new(mul_l4* m) {
  if (!m) return nullptr;
  fsobject* fso = fso_from_mul_l4(m);
  if (!fso) free_mul_l4(m);
  return fso;
}

// The capacity is the source's N, not N + 1, so refilling it to the same size doubles the tables
// once: with 3 states, adding the third takes the capacity from 3 to 6.
fsobject* init_new(fsobject* fso) { return wrap_new(init_mul_l4(fso->nb_states, space_dim(fso))); }

fsobject* duplicate(fsobject* fso, fsobject* target) {
  // A target of another shape would take labels it has no room for.
  if (target && (target->fso_type_code != FSO_MUL_L4 || target->spaceDim(target) != space_dim(fso))) {
    REPORT_ERROR(ERR_ERROR, "Cannot duplicate an FSO into a buffer of incorrect type\n");
    return nullptr;
  }
  // A target is created only after the shape check, and with the source's own band count, so it
  // always fits.
  if (!target && !(target = init_new(fso))) return nullptr;
  copy_fso(target, fso);
  return target;
}

uint32_t obsolete(fsobject*) {
  REPORT_ERROR(ERR_ERROR, "Obsolete function\n");
  return 0;
}

alph_o* get_alph(fsobject* fso, uint32_t band) {
  mul_l4* m = inner_of(fso);
  return band < m->dimension ? m->alphs[band] : nullptr;
}

// References are held only on alphabets whose owner key is 0; others are stored as plain pointers
// that must outlive their use here. A null a just empties the band.
void set_alph(fsobject* fso, uint32_t band, alph_o* a) {
  mul_l4* m = inner_of(fso);
  // Setting the same alphabet again has to stop here: releasing it first could drop its last
  // reference and free it before the new one is taken.
  if (band >= m->dimension || m->alphs[band] == a) return;
  alph_o* old = m->alphs[band];
  if (old && old->owner == 0) release_alph_o(old, 0);
  if (a && a->owner == 0) add_ref_alph_o(a);
  m->alphs[band] = a;
}

int32_t write_slot(fsobject* fso, FILE* f) {
  write_uint32_stream(f, FSO_MUL_L4);
  return write_mul_l4(f, inner_of(fso));
}

// Expects the stream just past the type code that write_slot puts first. The reference taken
// matches the one in fso_from_mul_l4. On failure the FSO is left as it was.
int32_t read_slot(fsobject* fso, FILE* f) {
  mul_l4* m = read_mul_l4(f);
  if (!m) return 0;
  if (m->owner == 0) m->refcount++;
  fso->inner = m;
  fso->fso_type_code = FSO_MUL_L4;
  sync(fso);
  return 1;
}

// Alphabets and capacity survive. Iterators and rho cursors taken earlier point into the region
// that is reset, so they must not be used afterwards.
void clear_fso(fsobject* fso) {
  fso->nb_states = fso->nb_transitions = 0;
  clear_mul_l4(inner_of(fso));
}

// Frees the name buffer and the record but not the inner automaton, which lets the freeSurface
// slot discard the wrapper alone.
void free_record(fsobject* fso) {
  free_d_string(fso->state_name_buf);
  free_mem(fso);
}

// Ignores the reference counts of both the FSO and the inner automaton, so no other holder may
// remain.
void destroy(fsobject* fso) {
  free_mul_l4(inner_of(fso));
  free_record(fso);
}

void release_fso(fsobject* fso, int32_t owner) {
  if (fso->refcount < 2) {
    release_mul_l4(inner_of(fso), owner);
    free_record(fso);
  } else if (owner == fso->owner) {
    fso->refcount--;
  }
}

// An FSO from new_fso_mul_l4 has no inner automaton until it is read, hence the null test.
fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

void add_rho(fsobject* fso, uint32_t state, uint32_t band, uint32_t value) {
  add_rho_mul_l4(inner_of(fso), state, band, value);
}

// The end shows in the returned pointer, not in the value, since 0 can be a stored rho value. At
// the end out keeps what it held.
void* rho_cursor(uint32_t* out, mul_l4_rho* r) {
  if (r) *out = r->value;
  return r;
}

void* first_rho(fsobject* fso, uint32_t* out, uint32_t state, uint32_t band) {
  mul_l4* m = inner_of(fso);
  return state < m->nb_states && band < m->dimension ? rho_cursor(out, m->rho[band][state]) : nullptr;
}

void* next_rho(fsobject*, uint32_t* out, void* cursor) {
  return cursor ? rho_cursor(out, ((mul_l4_rho*)cursor)->next) : nullptr;
}

void sort_trans(fsobject* fso) { sort_trans_mul_l4(inner_of(fso)); }

uint32_t answer_0(fsobject*, uint32_t) { return 0; }

uint32_t answer_1(fsobject*) { return 1; }

// An estimate of the memory held, not the number of bytes write produces.
uint64_t serialized_size(fsobject* fso) { return size_mul_l4(inner_of(fso)) + FSO_RECORD_BYTES; }

// Sets function pointers and the type code only, so it can run before there is an inner automaton.
void fill_slots(fsobject* fso) {
  fso->spaceDim = space_dim;
  fso->stateType = state_type;
  fso->setStateType = set_state_type;
  fso->firstTrans = first_trans;
  fso->nextTrans = next_trans;
  fso->sizeTransX = fso_list_walk::size_trans_x;
  fso->getTransX = fso_list_walk::get_trans_x;
  fso->freeTransX = fso_list_walk::free_trans_x;
  fso->firstTransX = first_trans_x;
  fso->nextTransX = fso_list_walk::next_trans_x<mul_l4_trans>;
  fso->firstTransLetX = first_trans_let_x;
  fso->nextTransLetX = next_trans_let_x;
  fso->labelsX = labels_x;
  fso->labelX = label_x;
  fso->arrStateX = arr_state_x;
  fso->chgArrStateX = chg_arr_state_x;
  fso->deleteFirstTransX = delete_first_trans_x;
  fso->deleteTransX = delete_trans_x;
  fso->chgLabelX = chg_label_x;
  fso->firstTransLet = first_trans_let;
  fso->nextTransLet = next_trans_let;
  fso->label = label_h;
  fso->labels = labels_h;
  fso->arrState = arr_state_h;
  fso->vlabel = vlabel;
  fso->addState = add_state;
  fso->addTrans = add_trans;
  fso->init_new_fso = init_new;
  fso->duplicate = duplicate;
  fso->deleteFirstTrans = obsolete;
  fso->deleteTrans = obsolete;
  fso->chgLabel = chg_label_h;
  fso->chgArrState = chg_arr_state_h;
  fso->getAlph = get_alph;
  fso->setAlph = set_alph;
  fso->write = write_slot;
  fso->read = read_slot;
  fso->clearFSO = clear_fso;
  fso->destroy = destroy;
  fso->releaseFSO = release_fso;
  fso->freeSurface = free_record;
  fso->props = props;
  fso->addRho = add_rho;
  fso->firstRho = first_rho;
  fso->nextRho = next_rho;
  fso->sortTrans = sort_trans;
  fso->isDirectBand = answer_0;
  // States are numbered 0 to N - 1 without gaps.
  fso->statesContiguous = answer_1;
  fso->serializedSize = serialized_size;
  fso->fso_type_code = FSO_MUL_L4;
}

fsobject* new_empty(uint32_t capacity) { return wrap_new(init_mul_l4(capacity, 1)); }

fsobject* new_empty_dim(uint32_t capacity, uint32_t dimension) { return wrap_new(init_mul_l4(capacity, dimension)); }

// A bare file: its two-word header read, the stored form follows.
fsobject* read_bare(FILE* f) {
  mul_l4* m = read_mul_l4(f);
  return m ? wrap_new(m) : nullptr;
}

}  // namespace

// Slots filled: 49.
fsobject* new_fso_mul_l4(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

// m must not be null, as its owner key is read. When this fails no reference has been taken and m
// still belongs to the caller.
fsobject* fso_from_mul_l4(mul_l4* m) {
  fsobject* fso = new_fso_mul_l4();
  if (!fso) return nullptr;
  fso->inner = m;
  if (m->owner == 0) m->refcount++;
  sync(fso);
  return fso;
}

// A const object at namespace scope has internal linkage by default; extern lets other source
// files refer to this one.
extern const fso_format mul_l4_fso_format = {FSO_MUL_L4, new_fso_mul_l4, read_bare, nullptr, new_empty,
                                             nullptr,    nullptr,        nullptr,   new_empty_dim, nullptr};
