// The graph as a finite-state object: two bands, states are token
// boundaries and extra states, a transition carries (item label, item id).
// Iterators are four bytes: the number of the current transition.
#include <string.h>

#include "containers/alphabet/alph_o.h"
#include "automata/fsobject/fso_registry.h"
#include "automata/fsobject/fsobject.h"
#include "memory/mem/mem.h"
#include "base/array/int_array.h"
#include "base/stream/stream.h"
#include "facts/engine/lei_d.h"
#include "facts/engine/text_item_graph_internal.h"

namespace {

constexpr uint32_t NONE = QB_ABSENT;
constexpr uint32_t W = TEXT_ITEM_TRANSITION_WORDS;

text_item_fst* fst_of(fsobject* fso) { return (text_item_fst*)fso->inner; }

uint32_t word(text_item_fst* f, uint32_t t, uint32_t k) { return (uint32_t)f->transitions->items[t * W + k]; }

uint32_t space_dim(fsobject*) { return 2; }

uint32_t state_type(fsobject* fso, uint32_t state) {
  text_item_fst* f = fst_of(fso);
  return state < f->state_count ? (uint32_t)get_int_array(f->finals, state) : 0;
}

void set_state_type(fsobject* fso, uint32_t state, uint32_t type) {
  text_item_fst* f = fst_of(fso);
  if (state < f->state_count) set_int_array(f->finals, state, (int32_t)type);
}

uint32_t add_state(fsobject* fso) {
  text_item_fst* f = fst_of(fso);
  add_state_text_item_fst(f);
  sync_fso_text_item_fst(fso);
  return f->state_count;
}

uint32_t add_trans(fsobject* fso, uint32_t state, const uint32_t* labels, uint32_t arrival) {
  uint32_t t = add_transition_text_item_fst(fst_of(fso), state, arrival, labels[0], labels[1]);
  sync_fso_text_item_fst(fso);
  return t == NONE ? 0 : 1;
}

// The one constant answer of the view: the byte size of its iterators.
uint32_t four(fsobject*) { return 4; }

// Every walker of a finite-state object takes its iterators from the object
// itself; the pattern matchers that find fact starts refuse objects without.
fso_iter* get_trans_x(fsobject*) { return (fso_iter*)alloc_zeroed_mem(4); }

void free_trans_x(fsobject*, fso_iter* it) { free_mem(it); }

fso_iter* position(fso_iter* it, uint32_t t) {
  if (t == NONE) {
    memset(it, 0, 4);
    return nullptr;
  }
  memcpy(it, &t, 4);
  return it;
}

uint32_t current(fso_iter* it) {
  uint32_t t;
  memcpy(&t, it, 4);
  return t;
}

fso_iter* first_trans_x(fsobject* fso, fso_iter* it, uint32_t state) {
  text_item_fst* f = fst_of(fso);
  return position(it, state < f->state_count ? (uint32_t)get_int_array(f->first, state) : NONE);
}

fso_iter* next_trans_x(fsobject* fso, fso_iter* it) {
  text_item_fst* f = fst_of(fso);
  uint32_t t = current(it);
  return position(it, t < f->transition_count ? word(f, t, 2) : NONE);
}

uint32_t arr_state_x(fsobject* fso, fso_iter* it) {
  text_item_fst* f = fst_of(fso);
  uint32_t t = current(it);
  return t < f->transition_count ? word(f, t, 3) : NONE;
}

uint32_t labels_x(fsobject* fso, uint32_t* out, fso_iter* it) {
  text_item_fst* f = fst_of(fso);
  uint32_t t = current(it);
  if (t >= f->transition_count) {
    out[0] = out[1] = NONE;
    return NONE;
  }
  out[0] = word(f, t, 4);
  out[1] = word(f, t, 5);
  return out[0];
}

uint32_t label_x(fsobject* fso, fso_iter* it, uint32_t band) {
  text_item_fst* f = fst_of(fso);
  uint32_t t = current(it);
  return t < f->transition_count && band < 2 ? word(f, t, 4 + band) : NONE;
}

void clear(fsobject* fso) {
  clear_text_item_fst(fst_of(fso));
  sync_fso_text_item_fst(fso);
}

// Owner-key rule: another key does nothing; above one reference the count
// drops; the last one frees the graph record and the view.
void release(fsobject* fso, int32_t owner) {
  if (owner != fso->owner) return;
  if (fso->refcount > 1) {
    fso->refcount--;
    return;
  }
  free_text_item_fst(fst_of(fso));
  free_mem(fso);
}

fso_props* props(fsobject* fso) { return fst_of(fso)->props; }

alph_o* get_alph(fsobject* fso, uint32_t band) { return band < 2 ? fst_of(fso)->alphabets[band] : nullptr; }

// The view holds its alphabets: a different previous one is released.
void set_alph(fsobject* fso, uint32_t band, alph_o* a) {
  if (band >= 2) return;
  text_item_fst* f = fst_of(fso);
  if (f->alphabets[band] && f->alphabets[band] != a) release_alph_o(f->alphabets[band], 0);
  f->alphabets[band] = a;
}

}  // namespace

fsobject* blank_fso_text_item_graph(void) {
  fsobject* fso = alloc_fso();
  if (!fso) return nullptr;
  fso->spaceDim = space_dim;
  fso->stateType = state_type;
  fso->setStateType = set_state_type;
  fso->addState = add_state;
  fso->addTrans = add_trans;
  fso->firstTransX = first_trans_x;
  fso->nextTransX = next_trans_x;
  fso->arrStateX = arr_state_x;
  fso->labelsX = labels_x;
  fso->labelX = label_x;
  fso->clearFSO = clear;
  fso->releaseFSO = release;
  fso->props = props;
  fso->getAlph = get_alph;
  fso->setAlph = set_alph;
  fso->sizeTransX = four;
  fso->getTransX = get_trans_x;
  fso->freeTransX = free_trans_x;
  fso->fso_type_code = FSO_TEXT_ITEM_GRAPH;
  return fso;
}

fsobject* new_fso_text_item_fst(text_item_fst* f) {
  fsobject* fso = blank_fso_text_item_graph();
  if (!fso) return nullptr;
  fso->refcount = 1;
  fso->inner = f;
  sync_fso_text_item_fst(fso);
  return fso;
}

void sync_fso_text_item_fst(fsobject* fso) {
  text_item_fst* f = fst_of(fso);
  fso->nb_states = f->state_count;
  fso->nb_transitions = f->transition_count;
}

fsobject* get_fso_text_item_graph(text_item_graph* graph) { return graph ? graph->fso : nullptr; }

sentence_tkzo* sentence_tokenizer_of_engine(lei_d* engine) { return engine ? engine->sentence_tokenizer : nullptr; }

// A view kind: it has a blank record for the registry, and no stored form.
extern const fso_format text_item_graph_fso_format = {FSO_TEXT_ITEM_GRAPH, blank_fso_text_item_graph,
                                                      nullptr,             nullptr,
                                                      nullptr,             nullptr,
                                                      nullptr,             nullptr,
                                                      nullptr,             nullptr};
