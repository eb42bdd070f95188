/*
 * Builds the composition of two objects by exploring pairs of their states. A hash table numbers
 * each pair (s, t) when it is first met, and that number is also its state in the output. The main
 * loop visits the numbers in order while emit adds newly met pairs at the end, so it stops once no
 * unvisited pair is left. The run structure carries shared buffers: project must fill out_labels
 * before emit reads them. close_run must follow open_run even when opening failed, since it
 * releases whatever had been taken.
 */
#include "automata/fsobject/fso_band_match.h"

#include "containers/hash/hash_lset.h"
#include "automata/fso_props/fso_props.h"
#include "automata/fsobject/fso_band_match_internal.h"
#include "automata/fsobject/fso_intersect.h"
#include "automata/fsobject/fso_labels.h"
#include "automata/fsobject/fso_union.h"
#include "automata/fsobject/fsobject.h"
#include "base/regions/plmr.h"
#include "base/error/error.h"
#include "base/stream/stream.h"

namespace band_match {

namespace {

// Block size of a region made for one call.
constexpr uint32_t REGION_BLOCK = 1000;
// Terminal value of the final pair's output state.
constexpr uint32_t FINAL_VALUE = 5;

// Label buffers come from the region, so they are not freed singly: close_run frees or resets the
// region as a whole.
uint32_t* take_labels(plmr* region, uint32_t n) { return (uint32_t*)plmr_alloc(region, (n ? n : 1) * 4); }

// Gives the side three separate cursors, so that one scan does not overwrite the position of
// another. On failure the iterators already taken stay in x for close_side.
bool open_side(side* x, fsobject* fso, uint32_t band, plmr* region) {
  x->fso = fso;
  x->props = fso->props(fso);
  x->dim = fso->spaceDim(fso);
  x->band = band;
  // The band must exist in the properties as well, because epsilon is indexed with it just below.
  if (CHECK_CONDITION(band < x->dim && band < x->props->dimension)) return false;
  x->epsilon = x->props->epsilon[band];
  x->deflt = default_symbol(fso, band);
  x->trash = x->props->trash_state;
  x->walk = fso->getTransX(fso);
  x->find = fso->getTransX(fso);
  x->more = fso->getTransX(fso);
  x->labels = take_labels(region, x->dim);
  x->found = take_labels(region, x->dim);
  x->extra = take_labels(region, x->dim);
  return x->walk && x->find && x->more && x->labels && x->found && x->extra;
}

void close_side(side* x) {
  // fso is still null when open_run gave up before reaching this side.
  if (!x->fso) return;
  if (x->walk) x->fso->freeTransX(x->fso, x->walk);
  if (x->find) x->fso->freeTransX(x->fso, x->find);
  if (x->more) x->fso->freeTransX(x->fso, x->more);
}

inline side& side_of(run* r, uint32_t source) { return source ? r->b : r->a; }

// The first final output of band j's state into out_labels[j] (its epsilon symbol when none).
void first_final(run* r, uint32_t j, uint32_t s, uint32_t t) {
  const fso_projection& e = r->projection[j];
  fsobject* f = side_of(r, e.source).fso;
  uint32_t value = 0;
  // Source 1 reads the outputs of t, source 0 those of s. An object without the firstRho slot
  // counts as having no final outputs.
  r->cursors[j] = f->firstRho ? f->firstRho(f, &value, e.source ? t : s, e.band) : nullptr;
  r->out_labels[j] = r->cursors[j] ? value : r->out_epsilon[j];
}

// The final state is made on first need and then shared. Its pair lies one past the last state on
// both sides: for objects of 3 and 4 states it is (3, 4), while real pairs end at (2, 3).
uint32_t final_state(run* r) {
  if (r->final_id == QB_ABSENT) r->final_id = add_pair_hash_lpair(r->pairs, r->a.fso->nb_states, r->b.fso->nb_states);
  return r->final_id;
}

// Every combination of the final outputs of the terminal pair (s, t), band 0 fastest.
void final_outputs(run* r, uint32_t q, uint32_t s, uint32_t t) {
  for (uint32_t j = 0; j < r->out_dim; j++) first_final(r, j, s, t);
  uint32_t final_q = final_state(r);
  r->out->addTrans(r->out, q, r->out_labels, final_q);
  // With p below 2 only the first combination is written.
  if (r->p < 2) return;
  // Counts like an odometer: outputs x, y on band 0 and u, v on band 1 come out as xu, yu, xv, yv.
  for (;;) {
    uint32_t j = 0;
    for (; j < r->out_dim; j++) {
      if (!r->cursors[j]) continue;
      fsobject* f = side_of(r, r->projection[j].source).fso;
      uint32_t value = 0;
      r->cursors[j] = f->nextRho ? f->nextRho(f, &value, r->cursors[j]) : nullptr;
      if (r->cursors[j]) {
        r->out_labels[j] = value;
        break;
      }
    }
    // Every band has run out, so all combinations are done.
    if (j == r->out_dim) return;
    // The bands below j ran out and start again from their first output.
    for (uint32_t k = 0; k < j; k++) first_final(r, k, s, t);
    r->out->addTrans(r->out, q, r->out_labels, final_q);
  }
}

// A's transitions of s with label x on band i1 paired with t's transitions with x on band i2.
void match_label(run* r, uint32_t q, uint32_t ra, uint32_t x, uint32_t t) {
  // r->a.labels must still hold the labels of A's current transition, since project combines them
  // with each match found in B.
  side& b = r->b;
  for (fso_iter* u = first_let_fso(b.fso, b.find, t, x, b.band); u; u = next_let_fso(b.fso, b.find, x, b.band)) {
    b.fso->labelsX(b.fso, b.found, u);
    project(r, r->a.labels, b.found);
    emit(r, q, ra, b.fso->arrStateX(b.fso, u));
  }
}

}  // namespace

uint32_t default_symbol(fsobject* fso, uint32_t band) {
  const fso_props* p = fso->props(fso);
  if (p->default_band == QB_ABSENT || band >= p->dimension) return QB_ABSENT;
  return p->defaults[band];
}

bool open_run(run* r, fsobject* out, fsobject* a, fsobject* b, uint32_t i1, uint32_t i2,
              const fso_projection* projection, hash_lpair* pairs, plmr* region) {
  *r = {};
  r->out = out;
  r->projection = projection;
  r->out_dim = out->spaceDim(out);
  r->final_id = r->out_trash = r->result = QB_ABSENT;
  // own_pairs and own_region record what was made here, so that close_run frees those and only
  // empties the caller's.
  r->pairs = pairs ? pairs : (r->own_pairs = new_hash_lpair(pair_room_fso(a)));
  r->region = region ? region : (r->own_region = new_plmr(REGION_BLOCK));
  if (!r->pairs || !r->region) return false;
  // Pair numbers serve as output states, so leftovers in a caller's table would shift the
  // numbering.
  if (pairs) clear_hash_lpair(pairs);
  if (!open_side(&r->a, a, i1, r->region) || !open_side(&r->b, b, i2, r->region)) return false;
  for (uint32_t j = 0; j < r->out_dim; j++) {
    const fso_projection& e = projection[j];
    if (CHECK_CONDITION(e.source <= 1 && e.band < side_of(r, e.source).dim)) return false;
  }
  r->out_labels = take_labels(r->region, r->out_dim);
  r->out_epsilon = take_labels(r->region, r->out_dim);
  r->cursors = (void**)plmr_alloc(r->region, (r->out_dim ? r->out_dim : 1) * sizeof(void*));
  if (!r->out_labels || !r->out_epsilon || !r->cursors) return false;
  for (uint32_t j = 0; j < r->out_dim; j++) {
    const side& x = side_of(r, projection[j].source);
    // The properties may cover fewer bands than the object has; such a band gets no epsilon
    // symbol.
    r->out_epsilon[j] = projection[j].band < x.props->dimension ? x.props->epsilon[projection[j].band] : QB_ABSENT;
  }
  // B's value wins when it is nonzero. It decides in terminal_step whether results go on the state
  // itself or on transitions to the final state.
  r->p = r->b.props->global_p ? r->b.props->global_p : r->a.props->global_p;
  return true;
}

void close_run(run* r) {
  close_side(&r->a);
  close_side(&r->b);
  if (r->own_pairs) free_hash_lpair(r->own_pairs);
  else if (r->pairs) clear_hash_lpair(r->pairs);
  if (r->own_region) free_plmr(r->own_region);
  else if (r->region) reset_plmr(r->region);
}

void start_output(run* r) {
  fsobject* out = r->out;
  out->clearFSO(out);
  fso_props* p = out->props(out);
  for (uint32_t j = 0; j < r->out_dim && j < p->dimension; j++) p->epsilon[j] = r->out_epsilon[j];
  // The start pair must be the first one added, so that it gets number 0, the output's start
  // state.
  add_pair_hash_lpair(r->pairs, 0, 0);
}

// Adds one output state per call, even when it returns false, so that state numbers keep step with
// pair numbers. False means that the state has no pair to expand.
bool next_pair(run* r, uint32_t q, uint32_t* s, uint32_t* t) {
  r->out->addState(r->out);
  if (q == r->final_id) {
    r->out->setStateType(r->out, q, FINAL_VALUE);
    return false;
  }
  get_pair_hash_lpair(s, t, q, r->pairs);
  // The trash pair of an output whose inputs have one trash state only.
  return *s != QB_ABSENT && *t != QB_ABSENT;
}

// Both states must be terminal, but the value comes from A alone. result keeps the value of the
// last terminal pair visited.
void terminal_step(run* r, uint32_t q, uint32_t s, uint32_t t) {
  fsobject* a = r->a.fso;
  fsobject* b = r->b.fso;
  uint32_t value = a->stateType(a, s);
  if (!value || !b->stateType(b, t)) return;
  r->result = value;
  if (r->p == 0) r->out->setStateType(r->out, q, value);
  else final_outputs(r, q, s, t);
}

// Default transitions are not followed here, only reported through the result, for a caller that
// handles them.
bool a_transitions(run* r, uint32_t q, uint32_t s, uint32_t t) {
  side& a = r->a;
  bool has_default = false;
  for (fso_iter* tr = a.fso->firstTransX(a.fso, a.walk, s); tr; tr = a.fso->nextTransX(a.fso, tr)) {
    a.fso->labelsX(a.fso, a.labels, tr);
    uint32_t ra = a.fso->arrStateX(a.fso, tr);
    uint32_t x = a.labels[a.band];
    if (x == a.epsilon) {
      // A moves alone on epsilon: t stays, and bands taken from B receive their epsilon symbol.
      project(r, a.labels, nullptr);
      emit(r, q, ra, t);
    } else if (x == a.deflt) {
      has_default = true;
    } else {
      match_label(r, q, ra, x, t);
    }
  }
  return has_default;
}

// The counterpart for B: s stays while B moves alone, and bands taken from A receive epsilon.
void b_epsilon_moves(run* r, uint32_t q, uint32_t s, uint32_t t) {
  side& b = r->b;
  if (b.epsilon == QB_ABSENT) return;
  for (fso_iter* u = first_let_fso(b.fso, b.more, t, b.epsilon, b.band); u;
       u = next_let_fso(b.fso, b.more, b.epsilon, b.band)) {
    b.fso->labelsX(b.fso, b.found, u);
    project(r, nullptr, b.found);
    emit(r, q, s, b.fso->arrStateX(b.fso, u));
  }
}

// A null label array means that side does not move, so its bands get the epsilon symbol.
void project(run* r, const uint32_t* la, const uint32_t* lb) {
  for (uint32_t j = 0; j < r->out_dim; j++) {
    const fso_projection& e = r->projection[j];
    const uint32_t* labels = e.source ? lb : la;
    r->out_labels[j] = labels ? labels[e.band] : r->out_epsilon[j];
  }
}

// When out_trash is set, a pair with either side in its trash state goes to that single state.
// open_run leaves it unset, and then such pairs are numbered like the others.
void emit(run* r, uint32_t q, uint32_t s, uint32_t t) {
  uint32_t target;
  if (r->out_trash != QB_ABSENT && ((r->a.trash != QB_ABSENT && s == r->a.trash) ||
                                    (r->b.trash != QB_ABSENT && t == r->b.trash)))
    target = r->out_trash;
  else
    target = add_pair_hash_lpair(r->pairs, s, t);
  r->out->addTrans(r->out, q, r->out_labels, target);
}

}  // namespace band_match

using namespace band_match;

uint32_t trace_inter_match_1_fso(fsobject* out, fsobject* a, fsobject* b, uint32_t i1, uint32_t i2,
                                 const fso_projection* projection, hash_lpair* pairs, plmr* region) {
  unify_alph_fso(b, a->getAlph(a, 0), 0);
  // The loop below ignores default transitions, so inputs that have a default symbol on a matched
  // band take the other routine.
  if (default_symbol(a, i1) != QB_ABSENT || default_symbol(b, i2) != QB_ABSENT)
    return inter_match_1_fso_with_defaults(out, a, b, i1, i2, projection, pairs, region);
  run r;
  if (open_run(&r, out, a, b, i1, i2, projection, pairs, region)) {
    start_output(&r);
    // pair_count is read again on each pass because the steps below add pairs.
    for (uint32_t q = 0; q < r.pairs->pair_count; q++) {
      uint32_t s, t;
      if (!next_pair(&r, q, &s, &t)) continue;
      terminal_step(&r, q, s, t);
      a_transitions(&r, q, s, t);
      b_epsilon_moves(&r, q, s, t);
    }
  }
  close_run(&r);
  // Still QB_ABSENT when opening failed or no terminal pair was reached.
  return r.result;
}
