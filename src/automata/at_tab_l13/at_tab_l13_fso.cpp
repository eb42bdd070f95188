// at_tab_l13 behind a finite-state object (type code 147). The iterator is
// (end index, current index) into the words. The format is read-only: the
// editing slots and the deprecated handle slots report and answer 0. The
// band-0 letter alphabet is kept in attach0.
#include "containers/alphabet/alph_o.h"
#include "automata/at_dir_13/read_only_format.h"
#include "automata/at_tab_l13/at_tab_l13.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/dstring/d_string.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace {

constexpr uint32_t DEFAULT_EPSILON_LETTER = 48;

// Both fields are indexes into the whole words array, not into one state's part, and end is one
// past the state's last word. That lets the next slots go on without being told the state.
struct cursor {
  uint32_t end;
  uint32_t current;
};

inline at_tab_l13* inner_of(fsobject* fso) { return (at_tab_l13*)fso->inner; }
// The iterator's storage is used directly as a cursor, so it must have at least the size that
// size_trans_x answers.
inline cursor& at(fso_iter* it) { return *(cursor*)it; }
// The iterator must rest on a transition. After an end it holds 0, and this would read the table's
// first word, whatever state the walk was on.
inline uint32_t word_at(fsobject* fso, fso_iter* it) { return inner_of(fso)->words[at(it).current]; }

// Setting both fields to 0 makes an ended iterator stay ended: a further next sees 0 + 1 >= 0, and
// a further search by label runs from 1 to 0, which is empty.
inline fso_iter* none(fso_iter* it) {
  at(it) = cursor{0, 0};
  return nullptr;
}

// The first word from `from` to `end` with label, or none.
fso_iter* find_label(fsobject* fso, fso_iter* it, uint32_t from, uint32_t end, uint32_t label) {
  const uint32_t* words = inner_of(fso)->words;
  for (uint32_t i = from; i < end; i++) {
    if (label_of_trans_at_l13(words[i]) == label) {
      at(it) = cursor{end, i};
      return it;
    }
  }
  return none(it);
}

// ---- refusals

uint32_t use_iterators() {
  REPORT_ERROR(ERR_ERROR, "Use firstTransX() instead\n");
  return 0;
}
uint32_t obsolete() {
  REPORT_ERROR(ERR_ERROR, "Obsolete function\n");
  return 0;
}
uint32_t not_implemented() {
  REPORT_ERROR(ERR_ERROR, "Not implemented\n");
  return 0;
}

uint32_t first_trans(fsobject*, uint32_t) { return use_iterators(); }
uint32_t next_trans(fsobject*, uint32_t) { return use_iterators(); }
uint32_t first_trans_let(fsobject*, uint32_t, uint32_t, uint32_t) { return use_iterators(); }
uint32_t next_trans_let(fsobject*, uint32_t, uint32_t, uint32_t) { return use_iterators(); }
uint32_t label_h(fsobject*, uint32_t, uint32_t) { return use_iterators(); }
uint32_t labels_h(fsobject*, uint32_t*, uint32_t) { return use_iterators(); }
void vlabel(char*, fsobject*, uint32_t, uint32_t) { use_iterators(); }
uint32_t arr_state_h(fsobject*, uint32_t) { return use_iterators(); }
uint32_t add_state(fsobject*) { return use_iterators(); }
uint32_t adjust_state_size(fsobject*, uint32_t) { return use_iterators(); }
uint32_t add_trans(fsobject*, uint32_t, const uint32_t*, uint32_t) { return use_iterators(); }
uint32_t delete_obsolete(fsobject*) { return obsolete(); }
void set_state_type(fsobject*, uint32_t, uint32_t) { not_implemented(); }
void set_state_number(fsobject*, uint32_t) { not_implemented(); }
void delete_first_trans_x(fsobject*, uint32_t) { not_implemented(); }
fso_iter* delete_trans_x(fsobject*, uint32_t, fso_iter*, fso_iter*) {
  not_implemented();
  return nullptr;
}
void clear_fso(fsobject*) { not_implemented(); }
void set_alph(fsobject*, uint32_t, alph_o*) { not_implemented(); }
void chg_label_h(fsobject*, uint32_t, uint32_t, uint32_t) { not_implemented(); }
void chg_arr_state_h(fsobject*, uint32_t, uint32_t) { not_implemented(); }
void chg_arr_state_x(fsobject*, fso_iter*, uint32_t) { not_implemented(); }

// ---- reading slots

uint32_t space_dim(fsobject*) { return 1; }

// A state number not below N answers 0, the same as a state that is not terminal.
uint32_t state_type(fsobject* fso, uint32_t state) {
  at_tab_l13* t = inner_of(fso);
  return state < t->nb_states ? (uint32_t)t->values[state] : 0;
}

uint32_t epsilon(fsobject* fso) { return inner_of(fso)->props->epsilon[0]; }

uint32_t interog(fsobject* fso) { return inner_of(fso)->props->defaults[0]; }

uint32_t size_trans_x(fsobject*) { return sizeof(cursor); }

fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(sizeof(cursor)); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

// A state with start 4 and count 3 gives the cursor {7, 4}, and the walk visits words 4, 5 and 6.
// An unknown state or one without transitions ends the iterator at once.
fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) {
  at_tab_l13* t = inner_of(fso);
  if (state >= t->nb_states || t->counts[state] == 0) return none(it);
  at(it) = cursor{t->starts[state] + t->counts[state], t->starts[state]};
  return it;
}

fso_iter* next_trans_x(fsobject*, fso_iter* it) {
  // The test looks one word ahead: with end 7, current 5 moves to 6, and current 6 ends the walk.
  if (at(it).current + 1 >= at(it).end) return none(it);
  at(it).current++;
  return it;
}

fso_iter* first_trans_let_x(fsobject* fso, fso_iter* it, uint32_t state, uint32_t label, uint32_t) {
  at_tab_l13* t = inner_of(fso);
  if (state >= t->nb_states) return none(it);
  // No test for a count of 0 is needed, since the range is then empty and find_label ends the
  // iterator.
  return find_label(fso, it, t->starts[state], t->starts[state] + t->counts[state], label);
}

fso_iter* next_trans_let_x(fsobject* fso, fso_iter* it, uint32_t label, uint32_t) {
  // The search starts one past the current word, so it finds a further transition with the same
  // label and not the current one again.
  return find_label(fso, it, at(it).current + 1, at(it).end, label);
}

// With one band there is one label, so out needs room for a single value, which is also returned.
uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) {
  *out = label_of_trans_at_l13(word_at(fso, it));
  return *out;
}

uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t) { return label_of_trans_at_l13(word_at(fso, it)); }

uint32_t arr_state_x(fsobject* fso, fso_iter* it) { return arr_state_of_trans_at_l13(word_at(fso, it)); }

alph_o* get_alph(fsobject* fso, uint32_t) {
  // An object made without a table has a null inner until it is read, hence the test. An absent
  // epsilon is replaced by the default letter before the alphabet is asked for.
  uint32_t e = inner_of(fso) ? inner_of(fso)->props->epsilon[0] : QB_ABSENT;
  return read_only_format::attached_letters(fso, e == QB_ABSENT ? DEFAULT_EPSILON_LETTER : e);
}

int32_t write_slot(fsobject* fso, FILE* f) {
  // This type code comes before the table's own header, so the stream starts 147, 147, 2.
  write_uint32_stream(f, FSO_AT_TAB_L13);
  write_at_tab_l13(f, inner_of(fso));
  return 1;
}

// The count goes up only for owner key 0, so a new table goes from 0 to 1, while a rebuild with
// key -1 keeps its count. N and T are copied into the object and not refreshed later.
void take(fsobject* fso, at_tab_l13* t) {
  fso->inner = t;
  if (t->owner == 0) t->refcount++;
  fso->nb_states = t->nb_states;
  fso->nb_transitions = t->nb_transitions;
}

int32_t read_slot(fsobject* fso, FILE* f) {
  // When the read fails the object is left as it was, and the report has already been made by
  // read_at_tab_l13.
  at_tab_l13* t = read_at_tab_l13(f);
  if (!t) return 0;
  take(fso, t);
  fso->fso_type_code = FSO_AT_TAB_L13;
  return 1;
}

// Frees the object and what hangs on it but not the table. It therefore serves as the freeSurface
// slot and as the last step of destroy and release_fso, after they have released the table.
void free_record(fsobject* fso) {
  release_alph_o((alph_o*)fso->attach0, fso->owner);
  fso->attach0 = nullptr;
  free_d_string(fso->state_name_buf);
  free_mem(fso);
}

// Unlike release_fso, this does not look at the object's own count: the object goes at once, and
// the table loses one reference under key 0.
void destroy(fsobject* fso) {
  release_at_tab_l13(inner_of(fso), 0);
  free_record(fso);
}

// At count 0 or 1 the caller's key is handed on to the table, which applies its own release rule,
// and the object is freed. Above that, only the object's count changes, and only for its own key.
void release_fso(fsobject* fso, int32_t owner) {
  if (fso->refcount < 2) {
    release_at_tab_l13(inner_of(fso), owner);
    free_record(fso);
  } else if (owner == fso->owner) {
    fso->refcount--;
  }
}

fso_props* props(fsobject* fso) { return inner_of(fso) ? inner_of(fso)->props : nullptr; }

uint32_t answer_0(fsobject*, uint32_t) { return 0; }

uint32_t answer_1(fsobject*) { return 1; }

// The slots are filled before any table is attached, so they must not depend on inner. The same
// functions then serve objects that are read and objects made over a table.
void fill_slots(fsobject* fso) {
  fso->spaceDim = space_dim;
  fso->stateType = state_type;
  fso->setStateType = set_state_type;
  fso->setStateNumber = set_state_number;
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
  fso->deleteFirstTrans = delete_obsolete;
  fso->deleteTrans = delete_obsolete;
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
  fso->isDirectBand = answer_0;
  fso->statesContiguous = answer_1;
  // checkStruct answers 1 without looking at the table.
  fso->checkStruct = answer_1;
  fso->fso_type_code = FSO_AT_TAB_L13;
}

fsobject* read_bare(FILE* f) {
  at_tab_l13* t = read_at_tab_l13(f);
  if (!t) return nullptr;
  fsobject* fso = fso_from_at_tab_l13(t);
  // Without an object nobody took a reference, so the table still has count 0 and must be released
  // here.
  if (!fso) release_at_tab_l13(t, 0);
  return fso;
}

}  // namespace

fsobject* new_fso_at_tab_l13(void) {
  fsobject* fso = alloc_fso();
  if (fso) fill_slots(fso);
  return fso;
}

fsobject* fso_from_at_tab_l13(at_tab_l13* t) {
  fsobject* fso = new_fso_at_tab_l13();
  // When no object can be made, t's count is untouched and t stays with the caller.
  if (fso) take(fso, t);
  return fso;
}

// A const object at namespace scope is local to its file in C++ unless declared extern, and the
// registry needs to name this one.
extern const fso_format at_tab_l13_fso_format = {FSO_AT_TAB_L13, new_fso_at_tab_l13, read_bare, nullptr, nullptr,
                                                 nullptr,        nullptr,            nullptr, nullptr, nullptr};
