// The byte view: the bytes of a d_string as a one-path FSO (type code
// 298374839, not in the registry). Iterators hold the position of the byte.
#include "containers/alphabet/alph_o.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fso_view/fso_view.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t TEXT_ROOM = 300;
constexpr uint32_t DEFAULT_EPSILON_LETTER = 48;

inline byte_view_fso* view_of(fsobject* fso) { return (byte_view_fso*)fso->inner; }
// The iterator is nothing but a 4-byte position, so its allocation, its reported size and this
// cast must agree.
inline uint32_t& position_at(fso_iter* it) { return *(uint32_t*)it; }

// The cast keeps high bytes positive: 0xE9 gives label 233, where a signed char would widen to
// 0xFFFFFFE9. The position is not checked here.
inline uint32_t byte_at(byte_view_fso* v, uint32_t position) { return (uint8_t)v->text->buf[position]; }

uint32_t space_dim(fsobject*) { return 1; }

uint32_t state_type(fsobject* fso, uint32_t state) { return state == view_of(fso)->length ? 1 : 0; }

uint32_t size_trans_x(fsobject*) { return sizeof(uint32_t); }

fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(sizeof(uint32_t)); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

// An iterator that finds nothing is left zero.
fso_iter* none(fso_iter* it) {
  // Zero is also the valid position of the first byte, so only the null result tells the caller
  // that nothing was found.
  position_at(it) = 0;
  return nullptr;
}

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) {
  if (state >= view_of(fso)->length) return none(it);
  position_at(it) = state;
  return it;
}

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t) {
  byte_view_fso* v = view_of(fso);
  // The length test comes first so that no byte beyond the exposed text is read.
  if (state >= v->length || byte_at(v, state) != label) return none(it);
  position_at(it) = state;
  return it;
}

// A state has at most one transition, so there is never a next one.
fso_iter* next_trans_x(fsobject*, fso_iter* it) { return none(it); }

fso_iter* next_trans_let_x(fsobject*, fso_iter* it, uint32_t, uint32_t) { return none(it); }

uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) {
  *out = byte_at(view_of(fso), position_at(it));
  return *out;
}

uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t) { return byte_at(view_of(fso), position_at(it)); }

uint32_t arr_state_x(fsobject*, fso_iter* it) { return position_at(it) + 1; }

// Built on first use and kept in attach0. If building fails the slot stays empty, so a later call
// tries again.
alph_o* get_alph(fsobject* fso, uint32_t) {
  if (!fso->attach0) {
    alph_o* a = new_alph_o_ascii(DEFAULT_EPSILON_LETTER);
    if (!a) return nullptr;
    // This reference belongs to the FSO and is given back in free_record.
    if (a->owner == 0) add_ref_alph_o(a);
    fso->attach0 = a;
  }
  return (alph_o*)fso->attach0;
}

void free_record(fsobject* fso) {
  release_alph_o((alph_o*)fso->attach0, fso->owner);
  free_mem(fso);
}

void release_fso(fsobject* fso, int32_t owner) {
  if (owner != fso->owner) return;
  if (fso->refcount < 2) {
    // Key 0 matches the reference taken at wrapping. A view with another owner key ignores this
    // call and stays with its holder.
    free_byte_view(view_of(fso), 0);
    free_record(fso);
  } else {
    fso->refcount--;
  }
}

fso_props* props(fsobject* fso) { return view_of(fso)->props; }

fsobject* init_new(fsobject*) {
  byte_view_fso* v = new_byte_view();
  if (!v) return nullptr;
  fsobject* fso = fso_from_byte_view(v);
  // A failed wrap has taken no reference, so the count is still 0 and the view is freed at once.
  if (!fso) free_byte_view(v, v->owner);
  return fso;
}

}  // namespace

byte_view_fso* new_byte_view(void) {
  byte_view_fso* v = (byte_view_fso*)alloc_zeroed_mem(sizeof(byte_view_fso));
  if (!v) return nullptr;
  v->text = new_d_string(TEXT_ROOM);
  v->props = new_props_fso(1);
  if (!v->text || !v->props) {
    free_byte_view(v, v->owner);
    return nullptr;
  }
  return v;
}

void free_byte_view(byte_view_fso* v, int32_t owner) {
  if (!v || owner != v->owner) return;
  if (v->refcount >= 2) {
    v->refcount--;
    return;
  }
  free_d_string(v->text);
  free_props_fso(v->props);
  free_mem(v);
}

// Slots filled: 16.
fsobject* fso_from_byte_view(byte_view_fso* v) {
  fsobject* fso = alloc_fso();
  if (!fso) return nullptr;
  fso->spaceDim = space_dim;
  fso->stateType = state_type;
  fso->sizeTransX = size_trans_x;
  fso->getTransX = get_trans_x;
  fso->freeTransX = free_trans_x;
  fso->firstTransX = first_trans_x;
  fso->firstTransLetX = first_trans_let_x;
  fso->nextTransX = next_trans_x;
  fso->nextTransLetX = next_trans_let_x;
  fso->labelsX = labels_x;
  fso->labelX = label_x;
  fso->arrStateX = arr_state_x;
  fso->getAlph = get_alph;
  fso->releaseFSO = release_fso;
  fso->props = props;
  fso->init_new_fso = init_new;
  fso->inner = v;
  fso->fso_type_code = FSO_BYTE_VIEW;
  // A new view goes from 0 to 1, so releasing its one FSO frees it; wrapping it twice gives 2, and
  // the first release only lowers the count.
  if (v->owner == 0) v->refcount++;
  // These counts are a snapshot, while state_type and the transition lookups read the length live.
  // Changing the length later moves the terminal state but not nb_states, so wrap again or update
  // both counts.
  fso->nb_states = v->length + 1;
  fso->nb_transitions = v->length;
  return fso;
}
