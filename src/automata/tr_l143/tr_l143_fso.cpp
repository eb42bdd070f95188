// tr_l143 behind a finite-state object (type code 154). The iterator is one
// pointer to the current transition node. The record caches the band-0 letter
// alphabet in attach0 and the band-1 alphabet it makes in attach1.
//
// The older 32-bit transition-handle protocol is refused: a node's address does
// not fit a handle, so the handle forms meet no transition.
#include "containers/alphabet/alph_o.h"
#include "automata/alp_dic_d143/alp_dic_d143.h"
#include "automata/alp_int/alp_num.h"
#include "automata/alph_o_fs/alp_ascii.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_list_walk.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "automata/tr_l143/tr_l143.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

// Both letter alphabets made here use this epsilon: the cached band-0 one and the band-1 one built
// for output type 72923.
constexpr uint32_t DEFAULT_EPSILON_LETTER = 48;

// The cast is unchecked, so the record must be of type FSO_TR_L143; on a blank record the result
// is null until read_slot or fso_from_tr_l143 sets inner.
inline tr_l143* inner_of(fsobject* fso) { return (tr_l143*)fso->inner; }
// The iterator holds the node's address itself, and nodes live in the transducer's region, so no
// iterator may be used after clear_fso has reset that region.
inline tr_l143_trans*& node_of(fso_iter* it) { return fso_list_walk::node_of<tr_l143_trans>(it); }
using fso_list_walk::place;

// A state past the end counts as having no transitions. This matters because add_trans_tr_l143
// accepts arrivals that have not been added as states yet.
inline tr_l143_trans* first_of(fsobject* fso, uint32_t state) {
  tr_l143* t = inner_of(fso);
  return state < t->nb_states ? t->states[state]->first : nullptr;
}

// The first node from t on that carries symbol: as output on band 1, as input byte
// (its low byte) on the others.
inline tr_l143_trans* with_symbol(tr_l143_trans* t, uint32_t symbol, uint32_t band) {
  // Nodes are sorted by input byte and then output, so equal bytes stand together while equal
  // outputs may be scattered; both scans simply run on to a match or the end. On band 0 the symbol
  // 0x161 is cut to 0x61 and finds byte 97.
  if (band == 1) {
    while (t && t->output != symbol) t = t->next;
  } else {
    while (t && byte_of_tr_l143(t) != (symbol & 0xFFu)) t = t->next;
  }
  return t;
}

// The record keeps its own copy of both counts. Changes made directly on the tr_l143 do not reach
// it until this runs again, which is what the syncCounts slot offers.
void sync(fsobject* fso) {
  fso->nb_states = inner_of(fso)->nb_states;
  fso->nb_transitions = inner_of(fso)->nb_transitions;
}

void refuse(const char* name) {
  report_located_error(ERR_ERROR, __FILE__, __LINE__, name, new_printf_d_string("Do not use this function\n"));
}

uint32_t space_dim(fsobject*) { return 2; }

// A missing state answers 0, the same as a state that is not terminal.
uint32_t state_type(fsobject* fso, uint32_t state) {
  tr_l143* t = inner_of(fso);
  return state < t->nb_states ? t->states[state]->value : 0;
}

void set_state_type(fsobject* fso, uint32_t state, uint32_t type) {
  tr_l143* t = inner_of(fso);
  if (state < t->nb_states) t->states[state]->value = type;
}

uint32_t first_trans(fsobject*, uint32_t) {
  refuse("firstTrans_tr_l143");
  return 0;
}

uint32_t next_trans(fsobject*, uint32_t) {
  refuse("nextTrans_tr_l143");
  return 0;
}

uint32_t first_trans_let(fsobject*, uint32_t, uint32_t, uint32_t) {
  refuse("firstTransLet_tr_l143");
  return 0;
}

uint32_t next_trans_let(fsobject*, uint32_t, uint32_t, uint32_t) {
  refuse("nextTransLet_tr_l143");
  return 0;
}

void* first_rho(fsobject*, uint32_t*, uint32_t, uint32_t) {
  refuse("firstRho_tr_l143");
  return nullptr;
}

void* next_rho(fsobject*, uint32_t*, void*) {
  refuse("nextRho_tr_l143");
  return nullptr;
}

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) { return place(it, first_of(fso, state)); }

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t symbol, uint32_t band) {
  return place(it, with_symbol(first_of(fso, state), symbol, band));
}

// The search starts after the current node, which would otherwise match again and never be left.
// An iterator already at the end stays there.
fso_iter* next_trans_let_x(fsobject*, fso_iter* it, uint32_t symbol, uint32_t band) {
  tr_l143_trans* t = node_of(it);
  return place(it, t ? with_symbol(t->next, symbol, band) : nullptr);
}

// Reads the node without a null test, so the iterator must stand on a transition. out needs room
// for two labels; the input byte is also the result.
uint32_t labels_x(fsobject*, uint32_t* out, fso_iter* it) {
  tr_l143_trans* t = node_of(it);
  out[0] = byte_of_tr_l143(t);
  out[1] = t->output;
  return out[0];
}

uint32_t label_x(fsobject*, fso_iter* it, uint32_t band) {
  tr_l143_trans* t = node_of(it);
  return band == 1 ? t->output : byte_of_tr_l143(t);
}

uint32_t arr_state_x(fsobject*, fso_iter* it) { return arrival_of_tr_l143(node_of(it)); }

// The at_l13 helper fits because both automata pack byte and arrival into one word in the same
// way. The list needs no reordering, since its order depends only on byte and output.
void chg_arr_state_x(fsobject*, fso_iter* it, uint32_t state) { set_arr_state_of_trans_at_l13(&node_of(it)->word, state); }

void delete_first_trans_x(fsobject* fso, uint32_t state) {
  tr_l143* t = inner_of(fso);
  if (state < t->nb_states) fso_list_walk::delete_first<tr_l143>(fso, &t->states[state]->first);
}

fso_iter* delete_trans_x(fsobject* fso, uint32_t state, fso_iter* previous, fso_iter* it) {
  tr_l143* t = inner_of(fso);
  return state < t->nb_states ? fso_list_walk::delete_at<tr_l143>(fso, &t->states[state]->first, previous, it)
                              : nullptr;
}

// The handle forms: no handle names a node (see above).
uint32_t label_h(fsobject*, uint32_t, uint32_t) { return QB_ABSENT; }

uint32_t labels_h(fsobject*, uint32_t*, uint32_t) { return QB_ABSENT; }

uint32_t arr_state_h(fsobject*, uint32_t) { return QB_ABSENT; }

void chg_label_h(fsobject*, uint32_t, uint32_t, uint32_t) {}

void chg_arr_state_h(fsobject*, uint32_t, uint32_t) {}

// Leaves an empty C string, so buffer must have room for at least one byte.
void vlabel(char* buffer, fsobject*, uint32_t, uint32_t) { buffer[0] = 0; }

uint32_t epsilon(fsobject* fso) { return inner_of(fso)->props->epsilon[0]; }

uint32_t interog(fsobject* fso) { return inner_of(fso)->props->defaults[0]; }

uint32_t add_state(fsobject* fso) {
  uint32_t n = add_state_tr_l143(inner_of(fso));
  fso->nb_states = inner_of(fso)->nb_states;
  return n;
}

// labels must hold two entries: the input byte, of which only the low 8 bits are kept, and the
// output. A transition already present also answers 1, with the count unchanged.
uint32_t add_trans(fsobject* fso, uint32_t state, const uint32_t* labels, uint32_t arrival) {
  tr_l143* t = inner_of(fso);
  if (!add_trans_tr_l143(t, state, labels[0], labels[1], arrival)) return 0;
  // A new arc may close a cycle or give a state a second parent, so a yes no longer holds and
  // becomes unknown. A no can stay, as adding an arc never removes a cycle.
  if (t->props->acyclic == FSO_YES) t->props->acyclic = FSO_UNKNOWN;
  if (t->props->tree == FSO_YES) t->props->tree = FSO_UNKNOWN;
  fso->nb_transitions = t->nb_transitions;
  return 1;
}

// Takes over a fresh transducer whose count is still 0; fso_from_tr_l143 raises it to 1. When no
// record can be made t is freed here, so callers may pass a constructor's result straight in, null
// included.
fsobject* wrap_new(tr_l143* t) {
  if (!t) return nullptr;
  fsobject* fso = fso_from_tr_l143(t);
  if (!fso) free_tr_l143(t);
  return fso;
}

// Only the number of states is taken over, as the room of the new table; the result is empty and
// has output type 72923. new_like is the one that keeps props and output parts.
fsobject* init_new(fsobject* fso) { return wrap_new(init_tr_l143(inner_of(fso)->nb_states)); }

uint32_t obsolete(fsobject*) {
  REPORT_ERROR(ERR_ERROR, "Obsolete function\n");
  return 0;
}

// Keeps a as the cached alphabet in *slot (a reference taken when its owner key is 0).
alph_o* cache(void** slot, alph_o* a) {
  // This reference belongs to the record and is given back in free_record. A null is stored as it
  // is, so the next get_alph tries again.
  if (a && a->owner == 0) add_ref_alph_o(a);
  *slot = a;
  return a;
}

// For band 1 the transducer's own alphabet wins, then the cached one, and only then is one made. A
// numbering transducer (77927, no output parts) gets an integer alphabet on the first call and the
// same one from attach1 afterwards.
alph_o* get_alph(fsobject* fso, uint32_t band) {
  tr_l143* t = inner_of(fso);
  if (band != 1) return read_only_format::attached_letters(fso, DEFAULT_EPSILON_LETTER);
  if (t->output_alph) return t->output_alph;
  if (fso->attach1) return (alph_o*)fso->attach1;
  alph_o* a = nullptr;
  // A dictionary decides before the output type is looked at. With neither a dictionary nor one of
  // the two plain types, a stays null.
  if (t->output_dic) a = init_alp_dic_d143(t->output_dic);
  else if (t->output_type == TR_L143_OUT_LETTERS) a = new_alph_o_ascii(DEFAULT_EPSILON_LETTER);
  else if (t->output_type == TR_L143_OUT_INTEGERS) a = new_alph_o_int();
  return cache(&fso->attach1, a);
}

// Puts a in *slot, releasing the former one (owner 0) unless it is a.
void replace(alph_o** slot, alph_o* a) {
  // Without this test, releasing the slot's reference could destroy the very alphabet about to be
  // stored.
  if (*slot == a) return;
  release_alph_o(*slot, 0);
  if (a && a->owner == 0) add_ref_alph_o(a);
  *slot = a;
}

// The band-1 alphabet goes into the transducer, so every record over the same t sees it; any other
// band is cached in this record alone.
void set_alph(fsobject* fso, uint32_t band, alph_o* a) {
  if (band == 1) replace(&inner_of(fso)->output_alph, a);
  else replace((alph_o**)&fso->attach0, a);
}

// The type code precedes the transducer's own header. read_slot does not read it back, so the
// caller must have consumed it before.
int32_t write_slot(fsobject* fso, FILE* f) {
  write_uint32_stream(f, FSO_TR_L143);
  write_tr_l143(f, inner_of(fso));
  return 1;
}

int32_t read_slot(fsobject* fso, FILE* f) {
  tr_l143* t = read_tr_l143(f);
  if (!t) return 0;
  // read_tr_l143 returns a count of 0; this is the record's own reference, as in fso_from_tr_l143.
  // inner is overwritten without a release, so the record should be a blank one.
  if (t->owner == 0) t->refcount++;
  fso->inner = t;
  fso->fso_type_code = FSO_TR_L143;
  sync(fso);
  return 1;
}

void clear_fso(fsobject* fso) {
  fso->nb_states = fso->nb_transitions = 0;
  clear_tr_l143(inner_of(fso));
}

// Frees the record and its cached alphabets but not the transducer, so as freeSurface it leaves
// inner to whoever still holds it.
void free_record(fsobject* fso) {
  release_alph_o((alph_o*)fso->attach0, fso->owner);
  release_alph_o((alph_o*)fso->attach1, fso->owner);
  free_d_string(fso->state_name_buf);
  free_mem(fso);
}

// The transducer goes whatever its count, so nobody else may still hold it. It must go first,
// because inner is read from the record.
void destroy(fsobject* fso) {
  free_tr_l143(inner_of(fso));
  free_record(fso);
}

void release_fso(fsobject* fso, int32_t owner) {
  // The last reference to the record gives back one reference on the transducer, which lives on if
  // others hold it.
  if (fso->refcount < 2) {
    release_tr_l143(inner_of(fso), owner);
    free_record(fso);
  } else if (owner == fso->owner) {
    fso->refcount--;
  }
}

// Unlike the other slots, this one can be asked of a blank record, which has no inner yet.
fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

void add_rho(fsobject* fso, uint32_t state, uint32_t band, uint32_t symbol) {
  add_rho_tr_l143(inner_of(fso), state, band, symbol);
}

uint32_t answer_0(fsobject*, uint32_t) { return 0; }

// States are only ever appended, so their numbers run from 0 to nb_states - 1 without gaps.
uint32_t answer_1(fsobject*) { return 1; }

uint32_t sync_counts(fsobject* fso) {
  sync(fso);
  return fso->nb_states;
}

// An estimate built from region and table sizes, not the exact number of bytes write_slot
// produces.
uint64_t serialized_size(fsobject* fso) { return size_tr_l143(inner_of(fso)); }

uint32_t check_struct(fsobject* fso) { return check_tr_l143(inner_of(fso)); }

// Sets only functions and the type code; inner and the counts are filled in later by
// fso_from_tr_l143 or read_slot.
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
  fso->nextTransX = fso_list_walk::next_trans_x<tr_l143_trans>;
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
  fso->addTrans = add_trans;
  fso->init_new_fso = init_new;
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
  fso->isDirectBand = answer_0;
  fso->statesContiguous = answer_1;
  fso->syncCounts = sync_counts;
  fso->serializedSize = serialized_size;
  fso->checkStruct = check_struct;
  fso->fso_type_code = FSO_TR_L143;
}

fsobject* new_empty(uint32_t capacity) { return wrap_new(init_tr_l143(capacity)); }

fsobject* new_empty_bands(uint32_t capacity, uint32_t band1_kind) {
  // Dictionary and alphabet outputs need a part that an empty transducer does not have, so only
  // letters and integers are accepted.
  if (band1_kind != TR_L143_OUT_LETTERS && band1_kind != TR_L143_OUT_INTEGERS) return nullptr;
  tr_l143* t = init_tr_l143(capacity);
  if (t) t->output_type = band1_kind;
  return wrap_new(t);
}

fsobject* new_like(fsobject* fso, int32_t share) {
  // The type code is compared before inner is cast. A share of 0 also ends in null, through
  // new_like_tr_l143.
  return fso->fso_type_code == FSO_TR_L143 ? wrap_new(new_like_tr_l143(inner_of(fso), share)) : nullptr;
}

}  // namespace

// Slots filled: 50.
fsobject* blank_fso_tr_l143(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

fsobject* fso_from_tr_l143(tr_l143* t) {
  fsobject* fso = blank_fso_tr_l143();
  // Returns before the count is touched, so on failure t is unchanged and still the caller's;
  // wrap_new relies on this to free it.
  if (!fso) return nullptr;
  fso->inner = t;
  if (t->owner == 0) t->refcount++;
  sync(fso);
  return fso;
}

// A const at namespace scope is local to its file in C++, so extern is needed for other files to
// link to this table.
extern const fso_format tr_l143_fso_format = {FSO_TR_L143, blank_fso_tr_l143, nullptr, nullptr, new_empty,
                                              nullptr,     new_empty_bands,   new_like, nullptr, nullptr};
